/*
 * Start-up steps outside the window: SIGPIPE is ignored on POSIX, an optional extra CA file is
 * merged into Qt's default TLS setup, and the per-user instance lock is taken on the
 * application-data folder, which is first made a real folder.
 */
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
    // A missing or unreadable file yields no certificates and leaves the default configuration
    // untouched.
    if (extra.isEmpty())
        return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(extra);
    QSslConfiguration::setDefaultConfiguration(config);
}

namespace {

QString lockFolder()
{
    // Made real first: a lock taken through a link would be on a folder not ours.
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    replaceLinkWithDir(appData);
    QDir().mkpath(appData);
    return appData;
}

} // namespace

InstanceLock::InstanceLock()
{
    const QByteArray folder = QFile::encodeName(lockFolder());
    // Only HeldByAnother counts; Taken and Unavailable both leave held false, so the start goes
    // on.
    held = holdInstanceLock(BuildSettings::productId, folder.constData())
        == InstanceLockState::HeldByAnother;
}
