# Build-time settings of the installer. Every value is a cache variable so a
# release (or a demo/test build) can set it on the cmake command line.

set(INSTALLER_PRODUCT_ID "win-framquill" CACHE STRING "Product id matched against the configuration")
set(INSTALLER_PRODUCT_NAME "Win Framquill" CACHE STRING "Product display name")
set(INSTALLER_EXE_RELATIVE_PATH "Win Framquill\\xframquill.exe" CACHE STRING
    "Product executable relative to a program-files folder")

set(INSTALLER_CONFIG_URL_1 "https://config.framquill.example/download_config.json" CACHE STRING
    "First configuration mirror")
set(INSTALLER_CONFIG_URL_2 "https://mirror.framquill-cdn.example/download_config.json" CACHE STRING
    "Second configuration mirror")
set(INSTALLER_CONFIG_URL_3 "https://backup.framquill-static.example/download_config.json" CACHE STRING
    "Third configuration mirror")

set(INSTALLER_DEFAULT_URL_EDITOR
    "https://download.framquill.example/download_default/framquill-editor-x64.exe" CACHE STRING
    "Default download for product ids containing 'editor'")
set(INSTALLER_DEFAULT_URL_CONVERTER
    "https://download.framquill.example/download_default/framquill-converter-x64.exe" CACHE STRING
    "Default download for product ids containing 'converter'")
set(INSTALLER_DEFAULT_URL_PRODUCT
    "https://download.framquill.example/download_default/framquill-x64.exe" CACHE STRING
    "Default download for every other product id")

set(INSTALLER_PRIVACY_URL "https://www.framquill.example/privacy.html" CACHE STRING "Privacy page")
set(INSTALLER_EULA_URL "https://www.framquill.example/eula.html" CACHE STRING "Licence page")

set(INSTALLER_ANALYTICS_ORIGIN "https://www.google-analytics.com" CACHE STRING
    "Measurement Protocol collection origin (scheme and host)")
# No secret lives in the repository: empty id or secret means no analytics request.
set(INSTALLER_ANALYTICS_MEASUREMENT_ID "" CACHE STRING "Measurement Protocol measurement id")
set(INSTALLER_ANALYTICS_API_SECRET "" CACHE STRING "Measurement Protocol api secret")

# Extra CA file trusted in addition to the system store (test and demo builds only).
set(INSTALLER_EXTRA_CA_FILE "" CACHE FILEPATH
    "PEM bundle the download engine and Qt trust; empty in a release build")

# Escape for a C string literal.
function(_installer_c_escape out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

foreach(var PRODUCT_ID PRODUCT_NAME EXE_RELATIVE_PATH CONFIG_URL_1 CONFIG_URL_2 CONFIG_URL_3
        DEFAULT_URL_EDITOR DEFAULT_URL_CONVERTER DEFAULT_URL_PRODUCT PRIVACY_URL EULA_URL
        ANALYTICS_ORIGIN ANALYTICS_MEASUREMENT_ID ANALYTICS_API_SECRET EXTRA_CA_FILE)
    _installer_c_escape(INSTALLER_${var}_C "${INSTALLER_${var}}")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/buildsettings.h.in
               ${CMAKE_BINARY_DIR}/generated/buildsettings.h @ONLY)
