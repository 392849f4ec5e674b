#pragma once

#include <QString>

// Folder with the test certificates made by the `testca` build target (cmake/TestCA.cmake):
// ca.pem, server.pem/.key, other-ca.pem, other-server.pem/.key and ca-bundle.pem (system
// roots followed by the test CA, for engines whose CA option replaces the system store).
QString testCaDir();

// Adds ca.pem to Qt's default TLS configuration, so every request of this process trusts the
// test CA while peer verification stays on. Safe to call more than once.
void trustTestCa();
