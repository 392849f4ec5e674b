#include "startup.h"

#include "buildsettings.h"
#include "helpers.h"

#include <QDir>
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
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    replaceLinkWithDir(appData);
    QDir().mkpath(appData);
    return appData + QStringLiteral("/installer.lock");
}

} // namespace

InstanceLock::InstanceLock()
    : lock(lockPath())
{
    // An installer holds its lock for as long as it runs, so the lock's age says nothing; one
    // whose process has gone is taken over.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return;
    if (lock.error() != QLockFile::LockFailedError)
        return;
    // A lock file that names no process (cut short by a power loss) would stop every later
    // start. The system refuses to remove one that a running installer still holds open.
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) && lock.removeStaleLockFile()
        && lock.tryLock(0)) {
        return;
    }
    held = lock.error() == QLockFile::LockFailedError;
}
