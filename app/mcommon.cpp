#include "mcommon.h"

#include "buildsettings.h"
#include "helpers.h"
#include "httpget.h"
#include "mga4tracker.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

constexpr int configFetchTimeoutMs = 15000;
// A mirror's text longer than this is taken at once; a shorter one only from the last mirror.
constexpr int shortConfigLength = 100;
constexpr int lastMirrorIndex = 2;

// Longer, as it goes on the wire, than common web servers take in a request line: no mirror
// could serve it, and the engine would spend seconds and much memory on it first.
constexpr int longestDownloadUrl = 16 * 1024;

// The setup from a download URL runs with administrator rights, so it must come over
// verified TLS: a configuration URL counts only when it is valid, uses https and names a host
// (the engine spends its first step on one without, and then fails).
bool isUsableDownloadUrl(const MUrl &candidate)
{
    if (!candidate.valid)
        return false;
    const QUrl url(candidate.url, QUrl::TolerantMode);
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty() && url.toEncoded().size() <= longestDownloadUrl;
}

} // namespace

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
    , defaultUrlEditor(QString::fromUtf8(BuildSettings::defaultUrlEditor))
    , defaultUrlConverter(QString::fromUtf8(BuildSettings::defaultUrlConverter))
    , defaultUrlProduct(QString::fromUtf8(BuildSettings::defaultUrlProduct))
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
    if (!widget)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream stream(&file);
    widget->setStyleSheet(stream.readAll());
    file.close();
}

void MCommon::loadConfig()
{
    QString text;
    for (int i = 0; i < configUrls.size(); ++i) {
        const QString fetched = httpGet(configUrls.at(i), configFetchTimeoutMs);
        if (fetched.size() > shortConfigLength || (i >= lastMirrorIndex && !fetched.isEmpty())) {
            text = fetched;
            break;
        }
    }
    if (text.isEmpty()) {
        reportEvent(QStringLiteral("DefaultConfig"), productName);
        text = readTextFile(QStringLiteral(":/resource/download_config.json"));
        if (text.isEmpty())
            return;
    }
    applyConfig(text);
}

void MCommon::applyConfig(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        reportEvent(QStringLiteral("JsonError"), productName);
        return;
    }
    if (!document.isObject()) {
        reportEvent(QStringLiteral("JsonDocError"), productName);
        return;
    }
    const QJsonArray apps = document.object().value(QLatin1String("app_data")).toArray();
    if (apps.isEmpty())
        return;

    qDeleteAll(candidateUrls);
    candidateUrls.clear();
    for (const QJsonValue &entry : apps) {
        const QJsonObject app = entry.toObject();
        const QJsonValue id = app.value(QLatin1String("id"));
        if (!id.isString()
            || id.toString().trimmed().compare(productId, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QJsonArray urls = app.value(QLatin1String("download_url")).toArray();
        if (urls.isEmpty())
            continue;
        for (const QJsonValue &value : urls) {
            const QString url = value.toString().trimmed();
            // A first measure before it is parsed, as parsing a huge one costs time of its
            // own: encoded, it is no shorter.
            if (url.isEmpty() || url.size() > longestDownloadUrl)
                continue;
            // Parented only once kept: deleting a child searches the parent's children, so
            // dropping after parenting costs kept x dropped on a long list.
            std::unique_ptr<MUrl> candidate(new MUrl(url, nullptr));
            if (isUsableDownloadUrl(*candidate)) {
                candidate->setParent(this);
                candidateUrls.append(candidate.release());
            }
        }
        // Only the first matching entry with URLs counts, even when none of them is usable.
        break;
    }

    // Fisher-Yates, so the mirrors of the download host share the load.
    for (int i = candidateUrls.size() - 1; i > 0; --i)
        candidateUrls.swapItemsAt(i, QRandomGenerator::global()->bounded(i + 1));

    // The default goes last whatever its validity; it is also the page for the browser.
    auto *fallback = new MUrl(defaultDownloadUrl(), this);
    candidateUrls.append(fallback);
    fallbackUrl = fallback->url;

    downloadUrls.clear();
    for (const MUrl *candidate : qAsConst(candidateUrls)) {
        if (candidate->valid)
            downloadUrls.append(candidate->url);
    }
}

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

void MCommon::reportEvent(const QString &name, const QString &label)
{
    MGA4Tracker::instance(QString(), productName)->trackEvent(name, label, QString());
}

QString MCommon::defaultDownloadUrl() const
{
    if (productId.contains(QLatin1String("editor")))
        return defaultUrlEditor;
    if (productId.contains(QLatin1String("converter")))
        return defaultUrlConverter;
    return defaultUrlProduct;
}
