# Test certificates for the TLS tests, made at build time with the openssl command.
#
# include() it: defines the variable TEST_CA_DIR (${CMAKE_BINARY_DIR}/testca) and the target
# `testca`, which fills that folder when any file is missing:
#   ca.pem, ca.key                  test root CA
#   server.pem, server.key          server certificate for 127.0.0.1 / localhost, signed by it
#   other-ca.pem                    an unrelated CA
#   other-server.pem, other-server.key  same names, signed by the unrelated CA
#   ca-bundle.pem                   system trust bundle followed by ca.pem
#
# The same file runs as `cmake -P` to do the generation itself.

if(CMAKE_SCRIPT_MODE_FILE AND TESTCA_GENERATE)
    function(testca_run)
        execute_process(COMMAND ${ARGN}
            WORKING_DIRECTORY "${work}"
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "testca: '${ARGN}' failed (${rc}):\n${out}${err}")
        endif()
    endfunction()

    # One request config per certificate; prompt = no so nothing waits for a terminal.
    function(testca_write_config file cn)
        string(CONCAT ext ${ARGN})
        file(WRITE "${file}" "[req]\nprompt = no\ndistinguished_name = dn\n"
            "[dn]\nO = Web Installer Tests\nCN = ${cn}\n[ext]\n${ext}")
    endfunction()

    function(testca_make_ca name cn)
        testca_write_config("${work}/${name}.cnf" "${cn}"
            "basicConstraints = critical, CA:TRUE\n"
            "keyUsage = critical, keyCertSign, cRLSign\n"
            "subjectKeyIdentifier = hash\n")
        testca_run("${OPENSSL}" genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048
            -out "${name}.key")
        testca_run("${OPENSSL}" req -x509 -new -config "${name}.cnf" -extensions ext
            -key "${name}.key" -sha256 -days 3650 -out "${name}.pem")
    endfunction()

    # GnuTLS (libaria2) wants a positive serial, v3 extensions and the names in subjectAltName.
    function(testca_make_server name ca)
        testca_write_config("${work}/${name}.cnf" "localhost"
            "basicConstraints = critical, CA:FALSE\n"
            "keyUsage = critical, digitalSignature, keyEncipherment\n"
            "extendedKeyUsage = serverAuth\n"
            "subjectAltName = IP:127.0.0.1, DNS:localhost\n"
            "subjectKeyIdentifier = hash\n"
            "authorityKeyIdentifier = keyid:always\n")
        string(RANDOM LENGTH 15 ALPHABET 0123456789abcdef serial)
        testca_run("${OPENSSL}" genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048
            -out "${name}.key")
        testca_run("${OPENSSL}" req -new -config "${name}.cnf" -key "${name}.key"
            -out "${name}.csr")
        testca_run("${OPENSSL}" x509 -req -in "${name}.csr" -CA "${ca}.pem" -CAkey "${ca}.key"
            -set_serial "0x1${serial}" -sha256 -days 1095
            -extfile "${name}.cnf" -extensions ext -out "${name}.pem")
    endfunction()

    # Built in a scratch folder and moved in at the end, so an interrupted run leaves files
    # missing (and is redone) rather than half-made.
    set(work "${OUT_DIR}/.work")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")

    testca_make_ca(ca "Web Installer Test CA")
    testca_make_server(server ca)
    testca_make_ca(other-ca "Unrelated Test CA")
    testca_make_server(other-server other-ca)

    set(bundle "")
    if(SYSTEM_BUNDLE AND EXISTS "${SYSTEM_BUNDLE}")
        file(READ "${SYSTEM_BUNDLE}" bundle)
        if(NOT bundle MATCHES "\n$")
            string(APPEND bundle "\n")
        endif()
    endif()
    file(READ "${work}/ca.pem" ca_pem)
    file(WRITE "${work}/ca-bundle.pem" "${bundle}${ca_pem}")

    foreach(f ca.pem ca.key server.pem server.key other-ca.pem other-ca.key
            other-server.pem other-server.key ca-bundle.pem)
        file(RENAME "${work}/${f}" "${OUT_DIR}/${f}")
    endforeach()
    file(REMOVE_RECURSE "${work}")
    return()
endif()

include_guard(GLOBAL)

find_program(TESTCA_OPENSSL_EXECUTABLE openssl)
if(NOT TESTCA_OPENSSL_EXECUTABLE)
    message(FATAL_ERROR "The tests need the openssl command to make their certificates.")
endif()

set(TEST_CA_DIR "${CMAKE_BINARY_DIR}/testca")
set(TEST_CA_SYSTEM_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "System trust bundle that ca-bundle.pem starts with (skipped when missing)")

set(_testca_outputs "")
foreach(f ca.pem ca.key server.pem server.key other-ca.pem other-ca.key
        other-server.pem other-server.key ca-bundle.pem)
    list(APPEND _testca_outputs "${TEST_CA_DIR}/${f}")
endforeach()

# No DEPENDS: the files are made again only when one of them is missing.
add_custom_command(OUTPUT ${_testca_outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${TEST_CA_DIR}"
    COMMAND "${CMAKE_COMMAND}" -DTESTCA_GENERATE=ON
            "-DOPENSSL=${TESTCA_OPENSSL_EXECUTABLE}" "-DOUT_DIR=${TEST_CA_DIR}"
            "-DSYSTEM_BUNDLE=${TEST_CA_SYSTEM_BUNDLE}" -P "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Making test certificates in ${TEST_CA_DIR}"
    VERBATIM)
add_custom_target(testca DEPENDS ${_testca_outputs})
unset(_testca_outputs)
