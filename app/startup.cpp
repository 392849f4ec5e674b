#include "startup.h"

#include "buildsettings.h"
#include "helpers.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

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

namespace {

QString lockPath()
{
    // The folder is made real first: a lock file behind a link would lie in a folder not ours.
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    replaceLinkWithDir(appData);
    QDir().mkpath(appData);
    return appData + QStringLiteral("/installer.lock");
}

} // namespace

InstanceLock::InstanceLock()
{
    const QByteArray file = QFile::encodeName(lockPath());
    held = holdInstanceLock(BuildSettings::productId, file.constData())
        == InstanceLockState::HeldByAnother;
}
