# Embedded resources: two collections (general files, pictures) compiled by rcc
# into an object library that every executable links next to the installer
# library (objects linked directly keep their static initialisers, so ":/"
# paths work before main).

set(_res_src ${PROJECT_SOURCE_DIR}/resource)
set(_res_bin ${CMAKE_BINARY_DIR}/resource)
file(MAKE_DIRECTORY ${_res_bin})

# Pictures: the logo and the slideshow are painted at build time by picgen.
set(PICTURE_FOLDERS cn de en es fr it jp kr pt tc)
set(_pictures ${_res_bin}/win_logo.png ${_res_bin}/app.ico)
foreach(folder ${PICTURE_FOLDERS})
    foreach(n 1 2 3 4)
        list(APPEND _pictures ${_res_bin}/win/framquill/${folder}/intro${n}.jpg)
    endforeach()
endforeach()
add_custom_command(
    OUTPUT ${_pictures}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:picgen> ${_res_bin}
            ${PICTURE_FOLDERS}
    DEPENDS picgen
    COMMENT "Painting logo and slideshow pictures"
    VERBATIM)

# Catalogues: every resource/lang/*.ts compiled by lrelease.
file(GLOB _ts_files CONFIGURE_DEPENDS ${_res_src}/lang/*.ts)
set_source_files_properties(${_ts_files} PROPERTIES OUTPUT_LOCATION ${_res_bin}/lang)
qt5_add_translation(INSTALLER_QM_FILES ${_ts_files})

function(_write_qrc qrc_path prefix)
    set(body "<RCC>\n  <qresource prefix=\"${prefix}\">\n")
    foreach(pair ${ARGN})
        string(REPLACE "=" ";" parts "${pair}")
        list(GET parts 0 alias)
        list(GET parts 1 file)
        string(APPEND body "    <file alias=\"${alias}\">${file}</file>\n")
    endforeach()
    string(APPEND body "  </qresource>\n</RCC>\n")
    file(GENERATE OUTPUT ${qrc_path} CONTENT "${body}")
endfunction()

function(_add_rcc name qrc_path)
    set(out ${CMAKE_BINARY_DIR}/generated/qrc_${name}.cpp)
    add_custom_command(
        OUTPUT ${out}
        COMMAND Qt5::rcc --name ${name} --output ${out} ${qrc_path}
        DEPENDS ${qrc_path} ${ARGN}
        COMMENT "Compiling resource collection ${name}"
        VERBATIM)
    set(RCC_OUTPUTS ${RCC_OUTPUTS} ${out} PARENT_SCOPE)
endfunction()

set(_general_files
    main.qss=${_res_src}/main.qss
    resource/Skin/miuns_0.svg=${_res_src}/Skin/miuns_0.svg
    resource/Skin/miuns_1.svg=${_res_src}/Skin/miuns_1.svg
    resource/Skin/close_0.svg=${_res_src}/Skin/close_0.svg
    resource/Skin/close_1.svg=${_res_src}/Skin/close_1.svg
    resource/win_logo.png=${_res_bin}/win_logo.png
    resource/download_config.json=${_res_src}/download_config.json)
foreach(qm ${INSTALLER_QM_FILES})
    get_filename_component(qm_name ${qm} NAME)
    list(APPEND _general_files resource/lang/${qm_name}=${qm})
endforeach()
set(_picture_files)
foreach(folder ${PICTURE_FOLDERS})
    foreach(n 1 2 3 4)
        list(APPEND _picture_files
             resource/win/framquill/${folder}/intro${n}.jpg=${_res_bin}/win/framquill/${folder}/intro${n}.jpg)
    endforeach()
endforeach()

_write_qrc(${_res_bin}/general.qrc "/" ${_general_files})
_write_qrc(${_res_bin}/pictures.qrc "/" ${_picture_files})

set(RCC_OUTPUTS)
set(_general_deps)
foreach(pair ${_general_files})
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 1 file)
    list(APPEND _general_deps ${file})
endforeach()
_add_rcc(general ${_res_bin}/general.qrc ${_general_deps})
_add_rcc(pictures ${_res_bin}/pictures.qrc ${_pictures})

add_library(installer_resources OBJECT ${RCC_OUTPUTS})
set_target_properties(installer_resources PROPERTIES AUTOMOC OFF AUTORCC OFF)
target_link_libraries(installer_resources PRIVATE Qt5::Core)
