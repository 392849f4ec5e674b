#include "testca.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtDebug>

#ifndef TEST_CA_DIR
#error "TEST_CA_DIR must name the folder of the testca target (see cmake/TestCA.cmake)"
#endif

QString testCaDir()
{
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
    if (config.caCertificates().contains(ca.constFirst()))
        return;
    config.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(config);
}
