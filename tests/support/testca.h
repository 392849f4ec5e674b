#pragma once

#include <QString>

// Folder with the test certificates made by the `testca` build target (cmake/TestCA.cmake):
// ca.pem, server.pem/.key, other-ca.pem, other-server.pem/.key and ca-bundle.pem (system
// roots followed by the test CA, for engines whose CA option replaces the system store).
QString testCaDir();

// Adds ca.pem to Qt's default TLS configuration, so every request of this process trusts the
// test CA while peer verification stays on. Safe to call more than once.
void trustTestCa();

// Why TLS tests cannot pass in this build, or an empty text. The test CA must have been made
// and, when the download engine takes part, INSTALLER_EXTRA_CA_FILE must name a bundle that
// holds it: otherwise every download of a TLS case would only fail its certificate check.
QString testCaProblem(bool engineTakesPart);
