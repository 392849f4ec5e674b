// Linked into every test program: run on its own, outside ctest, a test program gets the
// folders and environment ctest would give it, so that neither it nor the programs it starts
// (the stand-in setup, the installer itself) read or write the developer's own home.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace {

void enterSandbox()
{
    // ctest's environment names the sandbox it gave the test.
    if (qEnvironmentVariableIsSet("TEST_SANDBOX"))
        return;
    const QString home = QStringLiteral(TEST_BIN_DIR "/sandbox/" TEST_NAME "-alone");
    const QString runtime = home + QStringLiteral("/runtime");
    for (const char *sub : {"data", "config", "cache", "runtime"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray base = QFile::encodeName(home);
    qputenv("TEST_SANDBOX", base);
    qputenv("HOME", base);
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nor does a proxy of the developer's take part (the tests that need one set it).
    for (const char *proxy : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy",
                              "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"})
        qunsetenv(proxy);
}

} // namespace

// Before main, so before Qt or the test reads any of it.
Q_CONSTRUCTOR_FUNCTION(enterSandbox)
