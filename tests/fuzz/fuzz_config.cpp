// libFuzzer harness over what the loader does with a configuration text after the fetch: parse,
// walk "app_data", shuffle, append the default, rebuild the lists. Any input must leave the lists
// in one of the two shapes the loader promises; anything else stops the fuzzer.

#include "mcommon.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

const QString kDefault
    = QStringLiteral("https://downloads.framquill.example/download_default/framquill-x64.exe");

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool isHttps(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode).scheme().compare(QLatin1String("https"),
                                                          Qt::CaseInsensitive)
        == 0;
}

// Either the text changed nothing (lists as they were), or the lists were rebuilt: valid https
// URLs, trimmed, then the default last, which is also the fallback; no candidate left over.
void checkLists(const MCommon &common, const QStringList &before, const QString &fallbackBefore)
{
    const int children = common.findChildren<MUrl *>(QString(), Qt::FindDirectChildrenOnly).size();
    require(children == common.candidateUrls.size());
    if (common.downloadUrls == before && common.fallbackUrl == fallbackBefore)
        return;
    require(common.fallbackUrl == kDefault);
    require(!common.downloadUrls.isEmpty() && common.downloadUrls.constLast() == kDefault);
    require(common.candidateUrls.size() == common.downloadUrls.size());
    for (int i = 0; i + 1 < common.downloadUrls.size(); ++i) {
        const QString &url = common.downloadUrls.at(i);
        require(!url.isEmpty() && url == url.trimmed() && isHttps(url));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Built like the program; the build has no analytics credentials, so the events of bad
    // texts ("JsonError", "JsonDocError") are dropped without a request or an event loop.
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    MCommon common(nullptr);
    common.defaultUrlProduct = kDefault;

    common.applyConfig(text);
    checkLists(common, QStringList(), QString());

    // Again on the same object: the old candidates go, the lists come back whole.
    const QStringList first = common.downloadUrls;
    const QString firstFallback = common.fallbackUrl;
    common.takeNextUrl();
    common.applyConfig(text);
    checkLists(common, first.mid(1), firstFallback);
    if (!first.isEmpty() && common.fallbackUrl == kDefault)
        require(common.downloadUrls.size() == first.size());
    return 0;
}
