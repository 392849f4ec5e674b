/*
 * Locates the folder of test certificates, adds its ca.pem to Qt's process-wide default TLS
 * configuration, and explains in words when this build cannot run TLS tests. trustTestCa and
 * testCaProblem each load ca.pem themselves, so neither depends on the other having run first.
 */
#include "testca.h"

#include "buildsettings.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtDebug>

#ifndef TEST_CA_DIR
#error "TEST_CA_DIR must name the folder of the testca target (see cmake/TestCA.cmake)"
#endif

QString testCaDir()
{
    // cleanPath drops a doubled or trailing slash from the built-in folder name, so appending
    // "/ca.pem" yields a single separator.
    return QDir::cleanPath(QString::fromUtf8(TEST_CA_DIR));
}

void trustTestCa()
{
    const QString caFile = testCaDir() + QStringLiteral("/ca.pem");
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (ca.isEmpty()) {
        qWarning("trustTestCa: no certificate in %s (was the testca target built?)",
                 qPrintable(caFile));
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // An early return when the first certificate is already trusted keeps repeated calls from
    // adding ca.pem again.
    if (config.caCertificates().contains(ca.constFirst()))
        return;
    config.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(config);
}

QString testCaProblem(bool engineTakesPart)
{
    const QString caFile = testCaDir() + QStringLiteral("/ca.pem");
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (ca.isEmpty())
        return QStringLiteral("no test CA at %1: build the testca target").arg(caFile);
    if (!engineTakesPart)
        return QString();

    const QString bundle = QString::fromUtf8(BuildSettings::extraCaFile);
    const QString how = QStringLiteral("configure the test build with "
                                       "-DINSTALLER_EXTRA_CA_FILE=<build>/testca/ca-bundle.pem");
    if (bundle.isEmpty())
        return QStringLiteral("INSTALLER_EXTRA_CA_FILE is empty, so the download engine does "
                              "not trust the test CA: ")
            + how;
    // Only the first certificate of ca.pem is looked for in the bundle.
    if (!QSslCertificate::fromPath(bundle, QSsl::Pem).contains(ca.constFirst()))
        return QStringLiteral("INSTALLER_EXTRA_CA_FILE (%1) does not hold the test CA of %2: ")
                   .arg(bundle, caFile)
            + how;
    return QString();
}
