#include "mcommon.h"

#include "buildsettings.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

MUrl::MUrl(const QString &url, QObject *parent)
    : QObject(parent)
    , url(url)
{
    valid = QUrl(url, QUrl::TolerantMode).isValid();
}

MCommon::MCommon(QObject *parent)
    : QObject(parent)
    , configUrls({QString::fromUtf8(BuildSettings::configUrl1),
                  QString::fromUtf8(BuildSettings::configUrl2),
                  QString::fromUtf8(BuildSettings::configUrl3)})
    , productId(QString::fromUtf8(BuildSettings::productId))
    , productName(QString::fromUtf8(BuildSettings::productName))
    , privacyUrl(QString::fromUtf8(BuildSettings::privacyUrl))
    , eulaUrl(QString::fromUtf8(BuildSettings::eulaUrl))
    , exeRelativePath(QString::fromUtf8(BuildSettings::exeRelativePath))
{
}

void MCommon::ensureDir(const QString &path)
{
    QDir dir(QDir::toNativeSeparators(path));
    if (!dir.exists())
        dir.mkdir(path);
}

void MCommon::loadStyleSheet(QWidget *widget, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream stream(&file);
    widget->setStyleSheet(stream.readAll());
    file.close();
}

// The configuration members below arrive with the configuration loader.
void MCommon::loadConfig() {}
QString MCommon::takeNextUrl()
{
    return downloadUrls.isEmpty() ? QString() : downloadUrls.takeFirst();
}
void MCommon::clearUrls()
{
    downloadUrls.clear();
}
int MCommon::urlCount() const
{
    return downloadUrls.size();
}
void MCommon::reportEvent(const QString &, const QString &) {}
void MCommon::applyConfig(const QString &) {}
