#include "startup.h"

#include "buildsettings.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <csignal>

void prepareProcess()
{
#ifndef Q_OS_WIN
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void applyExtraTrust()
{
    const QString file = QString::fromUtf8(BuildSettings::extraCaFile);
    if (file.isEmpty())
        return;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(file, QSsl::Pem);
    if (extra.isEmpty())
        return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(extra);
    QSslConfiguration::setDefaultConfiguration(config);
}
