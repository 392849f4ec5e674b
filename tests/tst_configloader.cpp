/*
 * Tests how MCommon chooses its download URLs: its built-in settings and embedded configuration,
 * the order in which it asks three configuration mirrors, how applyConfig walks app_data to build
 * shuffled candidates ahead of a per-product default, and the queue that takeNextUrl and clearUrls
 * drain. Three mirror servers and an analytics collector start once in initTestCase and stay up
 * for every case. init removes each mirror's configuration route and clears every request log, so
 * each case sees only its own requests. prepare points an MCommon at these servers and the local
 * defaults, and sentEvents reads the reported events back from the collector's requests.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "analyticsendpoint.h"
#include "buildsettings.h"
#include "helpers.h"
#include "mcommon.h"
#include "support/sanitizedbuild.h"
#include "support/testca.h"
#include "support/testserver.h"

#include <limits>

namespace {

// Paths the mirrors serve the configuration on and the collector takes events on.
const QString configPath = QStringLiteral("/download_config.json");
const QString collectPath = QStringLiteral("/mp/collect");

// Local defaults that prepare installs, so the expected lists do not depend on the build's
// settings.
const QString defaultEditor = QStringLiteral("https://127.0.0.1/download_default/editor-x64.exe");
const QString defaultConverter
    = QStringLiteral("https://127.0.0.1/download_default/converter-x64.exe");
const QString defaultProduct = QStringLiteral("https://127.0.0.1/download_default/product-x64.exe");
// The URL of this product in the embedded configuration.
const QString embeddedUrl
    = QStringLiteral("https://download.framquill.example/download_default/framquill-x64.exe");

QString fileUrl(const char *file)
{
    return QStringLiteral("https://127.0.0.1/") + QLatin1String(file);
}

// A document whose entry for the product offers one URL; under 100 characters.
QByteArray offering(const char *file)
{
    // The product id is written literally; a test that changes common.productId gets no match from
    // these documents.
    return "{\"app_data\":[{\"id\":\"win-framquill\",\"download_url\":[\"" + fileUrl(file).toUtf8()
        + "\"]}]}";
}

// A document whose entry for the product offers these URLs.
QString offeringAll(const QStringList &urls)
{
    // Building the array with QJsonArray quotes and escapes each URL.
    return QStringLiteral(R"({"app_data":[{"id":"win-framquill","download_url":)")
        + QString::fromUtf8(
               QJsonDocument(QJsonArray::fromStringList(urls)).toJson(QJsonDocument::Compact))
        + QStringLiteral("}]}");
}

// The same JSON, widened with white space to exactly size characters.
QByteArray padded(QByteArray json, int size)
{
    // The spaces go in before the final closing brace or bracket, so the JSON stays valid. The
    // input must be non-empty, and a text already at least size long is left as it is. For
    // example, offering("a-x64.exe") padded to 101 gains enough spaces to pass the length at which
    // the first mirrors are accepted.
    json.insert(json.size() - 1, QByteArray(qMax(0, size - json.size()), ' '));
    return json;
}

QByteArray htmlPage()
{
    // Well over 100 characters and not JSON, so it passes the length test but fails to parse.
    return "<!DOCTYPE html><html><head><title>Mirror</title></head><body>" + QByteArray(200, 'x')
        + "</body></html>";
}

QString productName()
{
    // The label and category the loader puts on its events, read from a fresh MCommon.
    return MCommon(nullptr).productName;
}

QStringList productEvent(const char *name)
{
    // The sentEvents text of an event whose label is the product name; since its category is the
    // product name too, no category suffix follows.
    return QStringList {QString(QLatin1String(name) + QLatin1Char('|') + productName())};
}

QString hostOf(const QString &url)
{
    // An unparsable URL gives an empty host, which fails the ".example" test below.
    return QUrl(url, QUrl::TolerantMode).host();
}

// The vendor hosts of the settings' defaults all lie under ".example"; a demo or release build
// points some of them elsewhere.
bool buildKeepsVendorHosts()
{
    const MCommon common(nullptr);
    const QStringList urls = common.configUrls
        + QStringList {common.privacyUrl, common.eulaUrl, common.defaultUrlEditor,
                       common.defaultUrlConverter, common.defaultUrlProduct};
    // One host outside ".example" among the mirrors, the two pages or the three defaults is enough
    // to make this false.
    for (const QString &url : urls) {
        if (!hostOf(url).endsWith(QLatin1String(".example")))
            return false;
    }
    return true;
}

// A JSON string's text, or a marker no pattern of the tests matches.
QString jsonText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QStringLiteral("<no string>");
}

} // namespace

// Each slot is a QTest case; the servers are members so they stay up from initTestCase to the last
// case.
class TestConfigLoader final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtInValues_data();
    void builtInValues();
    void mirrors_data();
    void mirrors();
    void walk_data();
    void walk();
    void defaultByProductId_data();
    void defaultByProductId();
    void defaultKeptWhateverItsValidity_data();
    void defaultKeptWhateverItsValidity();
    void shuffleIsUniform();
    void shuffleNewInEachRun();
    void takeNextUrl();
    void secondLoadReplacesListsOnlyAtTheWalk();
    void longListReadInLinearTime();

private:
    // Points an MCommon at the three test mirrors in order and at the local defaults.
    void prepare(MCommon *common);
    // "name|label" of every event that reached the endpoint, in order.
    QStringList sentEvents() const;

    // Mirror i serves configUrls[i] after prepare.
    TestServer mirror[3];
    // Receives every event MCommon reports; its endpoint is set once in initTestCase.
    TestServer analytics;
};

void TestConfigLoader::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    trustTestCa();
    for (TestServer &server : mirror)
        QVERIFY(server.start());
    QVERIFY(analytics.start());
    // 204 with an empty body answers each event.
    analytics.setRoute(collectPath, QByteArray(), 204);
    // Set once for the whole process, before any case can report an event.
    setAnalyticsEndpointForTesting({analytics.url(QString()), QStringLiteral("G-CFG0123456"),
                                    QStringLiteral("cfg_secret-0123456789a")});
}

void TestConfigLoader::init()
{
    // Without its route a mirror answers 404, so a case serves only the bodies it sets itself.
    for (TestServer &server : mirror) {
        server.removeRoute(configPath);
        server.clearRequests();
    }
    analytics.clearRequests();
}

void TestConfigLoader::prepare(MCommon *common)
{
    common->configUrls = QStringList {mirror[0].url(configPath), mirror[1].url(configPath),
                                      mirror[2].url(configPath)};
    common->defaultUrlEditor = defaultEditor;
    common->defaultUrlConverter = defaultConverter;
    common->defaultUrlProduct = defaultProduct;
}

QStringList TestConfigLoader::sentEvents() const
{
    QStringList events;
    // Each request is taken to carry one event, and only the first element of events is read.
    for (const TestServer::Request &request : analytics.requests(collectPath)) {
        const QJsonObject event = QJsonDocument::fromJson(request.body)
                                      .object()
                                      .value(QLatin1String("events"))
                                      .toArray()
                                      .first()
                                      .toObject();
        const QJsonObject params = event.value(QLatin1String("params")).toObject();
        QString text = event.value(QLatin1String("name")).toString() + QLatin1Char('|')
            + params.value(QLatin1String("event_label")).toString();
        // The category is added only when it differs from the product name, so a wrong category
        // shows in the comparison while the usual text stays short.
        if (params.value(QLatin1String("event_category")).toString() != productName())
            text += QStringLiteral(" (category: %1)")
                        .arg(params.value(QLatin1String("event_category")).toString());
        events.append(text);
    }
    return events;
}

void TestConfigLoader::builtInValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern"); // a regular expression for the whole value
    QTest::addColumn<bool>("vendorHostsOnly"); // holds while the build keeps the vendor's hosts

    // vendorHostsOnly defaults to false; rows that pass true are skipped in builds that move the
    // vendor's hosts.
    const auto row = [](const QString &name, const QString &value, const QString &pattern,
                        bool vendorHostsOnly = false) {
        QTest::newRow(qPrintable(name)) << value << pattern << vendorHostsOnly;
    };
    // Escaped, so the value must equal the text literally once the pattern is anchored.
    const auto exactly = [](const QString &text) {
        return QRegularExpression::escape(text);
    };
    // Any path may come before download_config.json here; the "path" rows below require it at the
    // root and hold only for the vendor's hosts.
    const QString anyPathToConfig
        = QStringLiteral(R"(https://[^/?#]+(/[^?#]*)?/download_config\.json)");
    const QString defaultDownload
        = QStringLiteral(R"(https://[^/?#]+/download_default/[^/?#]+-x64\.exe)");

    // A fresh MCommon, not passed through prepare, so these rows check the built-in values.
    const MCommon common(nullptr);
    row(QStringLiteral("product id"), common.productId, exactly(QStringLiteral("win-framquill")));
    row(QStringLiteral("display name"), common.productName,
        exactly(QStringLiteral("Win Framquill")));
    row(QStringLiteral("executable path"), common.exeRelativePath,
        exactly(QStringLiteral("Win Framquill\\xframquill.exe")));

    // The three mirror settings, compared one to one with configUrls; value(i) yields an empty
    // string past the end, which fails its rows.
    const char *const mirrorSettings[]
        = {BuildSettings::configUrl1, BuildSettings::configUrl2, BuildSettings::configUrl3};
    row(QStringLiteral("three mirrors"), QString::number(common.configUrls.size()),
        QStringLiteral("3"));
    // Hosts are collected so that a size of 3 shows three distinct hosts.
    QSet<QString> mirrorHosts;
    for (int i = 0; i < 3; ++i) {
        const QString url = common.configUrls.value(i);
        const QString name = QStringLiteral("mirror %1").arg(i + 1);
        mirrorHosts.insert(hostOf(url));
        row(name + QStringLiteral(" is its setting"), url,
            exactly(QString::fromUtf8(mirrorSettings[i])));
        row(name + QStringLiteral(" over https"), url, anyPathToConfig);
        row(name + QStringLiteral(" path"), url,
            QStringLiteral(R"(https://[^/?#]+/download_config\.json)"), true);
    }
    row(QStringLiteral("mirrors on three hosts"), QString::number(mirrorHosts.size()),
        QStringLiteral("3"), true);

    row(QStringLiteral("privacy page is its setting"), common.privacyUrl,
        exactly(QString::fromUtf8(BuildSettings::privacyUrl)));
    row(QStringLiteral("privacy page"), common.privacyUrl,
        QStringLiteral(R"(https://[^/?#]+/privacy\.html)"));
    row(QStringLiteral("licence page is its setting"), common.eulaUrl,
        exactly(QString::fromUtf8(BuildSettings::eulaUrl)));
    row(QStringLiteral("licence page"), common.eulaUrl,
        QStringLiteral(R"(https://[^/?#]+/eula\.html)"));
    // The licence page's host must equal the privacy page's host.
    row(QStringLiteral("licence page on the privacy page's site"), hostOf(common.eulaUrl),
        exactly(hostOf(common.privacyUrl)), true);

    const struct
    {
        const char *kind;
        QString url;
        const char *setting;
    } defaults[] = {
        {"editor", common.defaultUrlEditor, BuildSettings::defaultUrlEditor},
        {"converter", common.defaultUrlConverter, BuildSettings::defaultUrlConverter},
        {"product", common.defaultUrlProduct, BuildSettings::defaultUrlProduct},
    };
    // The three defaults must be pairwise different, so this set must end with 3 members.
    QSet<QString> defaultUrls;
    for (const auto &entry : defaults) {
        const QString name = QStringLiteral("default for the ") + QLatin1String(entry.kind);
        defaultUrls.insert(entry.url);
        row(name + QStringLiteral(" is its setting"), entry.url,
            exactly(QString::fromUtf8(entry.setting)));
        row(name, entry.url, defaultDownload);
        row(name + QStringLiteral(" on the download host"), hostOf(entry.url),
            exactly(hostOf(common.defaultUrlProduct)), true);
    }
    row(QStringLiteral("three different defaults"), QString::number(defaultUrls.size()),
        QStringLiteral("3"));
    // The origin must be scheme and host only: no path and no trailing slash.
    row(QStringLiteral("analytics origin"), QString::fromUtf8(BuildSettings::analyticsOrigin),
        QStringLiteral("https://[^/?#]+"));

    // The embedded copy, read as the loader reads it, and its first bytes as stored.
    const QString embeddedPath = QStringLiteral(":/resource/download_config.json");
    QFile embedded(embeddedPath);
    // A failed open leaves stored empty, and the byte-order-mark row then fails with an empty hex
    // text.
    const QByteArray stored
        = embedded.open(QIODevice::ReadOnly) ? embedded.readAll() : QByteArray();
    row(QStringLiteral("embedded copy begins with a byte-order mark"),
        QString::fromLatin1(stored.left(3).toHex()), QStringLiteral("efbbbf"));
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(readTextFile(embeddedPath).toUtf8(), &error);
    // A default QJsonParseError's message stands for "no error", so any parse error gives a text
    // that differs from it.
    row(QStringLiteral("embedded copy parses"), error.errorString(),
        exactly(QJsonParseError().errorString()));
    const QJsonObject root = document.object();
    row(QStringLiteral("embedded version"), jsonText(root.value(QLatin1String("version"))),
        exactly(QStringLiteral("9.2")));
    const QJsonArray apps = root.value(QLatin1String("app_data")).toArray();
    // Either a single digit from 2 to 9, or a number of two or more digits without a leading zero.
    row(QStringLiteral("embedded entries, two or more"), QString::number(apps.size()),
        QStringLiteral(R"([2-9]|[1-9]\d+)"));
    QSet<QString> ids;
    int productEntries = 0;
    for (int i = 0; i < apps.size(); ++i) {
        const QJsonObject app = apps.at(i).toObject();
        const QString name = QStringLiteral("embedded entry %1").arg(i + 1);
        QStringList keys = app.keys();
        keys.sort();
        // Sorted and joined, so each entry must have exactly these four keys, in any order.
        row(name + QStringLiteral(" keys"), keys.join(QLatin1Char(' ')),
            exactly(QStringLiteral("download_url download_url_1 download_url_2 id")));
        const QString id = jsonText(app.value(QLatin1String("id")));
        ids.insert(id);
        // Counts the entries whose id is exactly this product's id; the last row requires one.
        productEntries += id == common.productId ? 1 : 0;
        row(name + QStringLiteral(" id"), id, QStringLiteral(".+"));
        const QJsonArray urls = app.value(QLatin1String("download_url")).toArray();
        row(name + QStringLiteral(" holds one URL"), QString::number(urls.size()),
            QStringLiteral("1"));
        const QString url = jsonText(urls.at(0));
        row(name + QStringLiteral(" URL"), url, defaultDownload);
        row(name + QStringLiteral(" URL on the download host"), hostOf(url),
            exactly(hostOf(common.defaultUrlProduct)), true);
        // An empty pattern, once anchored, matches only the empty string, so both extra keys must
        // be empty strings; a non-string yields the marker and fails.
        row(name + QStringLiteral(" download_url_1"),
            jsonText(app.value(QLatin1String("download_url_1"))), QString());
        row(name + QStringLiteral(" download_url_2"),
            jsonText(app.value(QLatin1String("download_url_2"))), QString());
    }
    // Every id must be distinct: the set size must equal the entry count.
    row(QStringLiteral("embedded entries for several products"), QString::number(ids.size()),
        QString::number(apps.size()));
    row(QStringLiteral("embedded entries for this product"), QString::number(productEntries),
        QStringLiteral("1"));
}

void TestConfigLoader::builtInValues()
{
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    QFETCH(bool, vendorHostsOnly);

    if (vendorHostsOnly && !buildKeepsVendorHosts())
        QSKIP("this build points the vendor's hosts elsewhere");
    // anchoredPattern makes the pattern cover the whole value, not just a part of it.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
    QVERIFY2(whole.match(value).hasMatch(),
             qPrintable(QStringLiteral("\"%1\" does not match %2").arg(value, pattern)));
}

void TestConfigLoader::mirrors_data()
{
    QTest::addColumn<QByteArrayList>("bodies"); // empty: the mirror answers 404
    // How often each mirror was asked for the configuration: 1, or 0 when an earlier mirror
    // already settled it.
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("events");

    const QByteArray a = offering("a-x64.exe");
    const QByteArray b = offering("b-x64.exe");
    const QByteArray c = offering("c-x64.exe");
    const QString urlA = fileUrl("a-x64.exe");
    const QString urlB = fileUrl("b-x64.exe");
    const QString urlC = fileUrl("c-x64.exe");

    // 101 characters exceed 100, so mirror 1 is enough and the others are never asked.
    QTest::newRow("101 characters from mirror 1")
        << QByteArrayList {padded(a, 101), padded(b, 200), padded(c, 200)} << QList<int> {1, 0, 0}
        << QStringList {urlA, defaultProduct} << QStringList();
    // 100 characters are not enough from mirror 1, so mirror 2's 101 are taken.
    QTest::newRow("100 characters from mirror 1 dropped")
        << QByteArrayList {padded(a, 100), padded(b, 101), padded(c, 200)} << QList<int> {1, 1, 0}
        << QStringList {urlB, defaultProduct} << QStringList();
    // Mirror 1 answers 404, and mirror 2's unpadded document, under 100 characters, is dropped;
    // mirror 3's equally short one is taken.
    QTest::newRow("short text dropped from mirror 2, taken from mirror 3")
        << QByteArrayList {QByteArray(), b, c} << QList<int> {1, 1, 1}
        << QStringList {urlC, defaultProduct} << QStringList();
    // At mirror 3 even 20 characters are taken. Its one entry has no id, so only the default is
    // offered.
    QTest::newRow("20 characters from mirror 3")
        << QByteArrayList {QByteArray(), QByteArray(), padded("{\"app_data\":[{}]}", 20)}
        << QList<int> {1, 1, 1} << QStringList {defaultProduct} << QStringList();
    // When all three fail, the embedded copy is applied, its URL is offered ahead of the default,
    // and DefaultConfig is reported.
    QTest::newRow("all mirrors fail: embedded copy")
        << QByteArrayList {QByteArray(), QByteArray(), QByteArray()} << QList<int> {1, 1, 1}
        << QStringList {embeddedUrl, defaultProduct} << productEvent("DefaultConfig");
    // Mirror 3 answers 404, so both short texts from the earlier mirrors count as failures.
    QTest::newRow("short texts from mirrors 1 and 2 only: embedded copy")
        << QByteArrayList {a, b, QByteArray()} << QList<int> {1, 1, 1}
        << QStringList {embeddedUrl, defaultProduct} << productEvent("DefaultConfig");
    // A long body that is not JSON still ends the search at mirror 1: the lists stay empty and
    // JsonError is reported.
    QTest::newRow("HTML page from mirror 1")
        << QByteArrayList {htmlPage(), padded(b, 200), padded(c, 200)} << QList<int> {1, 0, 0}
        << QStringList() << productEvent("JsonError");
    QTest::newRow("short HTML from mirror 3")
        << QByteArrayList {QByteArray(), QByteArray(), "<html></html>"} << QList<int> {1, 1, 1}
        << QStringList() << productEvent("JsonError");
    // Valid JSON whose root is not an object is reported as JsonDocError rather than JsonError.
    QTest::newRow("root array") << QByteArrayList {padded("[{\"app_data\":[]}]", 150),
                                                   padded(b, 200), QByteArray()}
                                << QList<int> {1, 0, 0} << QStringList()
                                << productEvent("JsonDocError");
    // With app_data missing or empty, nothing is reported and the lists stay empty.
    QTest::newRow("app_data missing")
        << QByteArrayList {padded("{\"version\":\"9.2\"}", 150), padded(b, 200), QByteArray()}
        << QList<int> {1, 0, 0} << QStringList() << QStringList();
    QTest::newRow("app_data empty")
        << QByteArrayList {padded("{\"app_data\":[]}", 150), padded(b, 200), QByteArray()}
        << QList<int> {1, 0, 0} << QStringList() << QStringList();
}

void TestConfigLoader::mirrors()
{
    QFETCH(QByteArrayList, bodies);
    QFETCH(QList<int>, asked);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, events);

    for (int i = 0; i < 3; ++i) {
        // Empty bodies get no route, so init's removal leaves that mirror answering 404.
        if (!bodies.at(i).isEmpty())
            mirror[i].setRoute(configPath, bodies.at(i));
    }
    MCommon common(nullptr);
    prepare(&common);
    common.loadConfig();

    for (int i = 0; i < 3; ++i) {
        QVERIFY2(mirror[i].requestCount(configPath) == asked.at(i),
                 qPrintable(QStringLiteral("mirror %1 asked %2 time(s)")
                                .arg(i + 1)
                                .arg(mirror[i].requestCount(configPath))));
    }
    QCOMPARE(common.downloadUrls, urls);
    // The fallback is the last URL, which these rows always make the default, or empty when
    // nothing was applied.
    QCOMPARE(common.fallbackUrl, urls.isEmpty() ? QString() : urls.constLast());
    QCOMPARE(sentEvents(), events);
}

void TestConfigLoader::walk_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("applied"); // false: the lists stay empty
    QTest::addColumn<QStringList>("offered"); // any order, before the default
    QTest::addColumn<QStringList>("events");

    const QString u1 = fileUrl("one-x64.exe");
    const QString u2 = fileUrl("two-x64.exe");

    // The id matches after trimming white space and ignoring case.
    QTest::newRow("id in other case with spaces") << QByteArray(
        R"({"app_data":[{"id":"  WIN-Framquill\t ","download_url":[")" + u1.toUtf8() + R"("]}]})")
                                                  << true << QStringList {u1} << QStringList();
    // An entry with an empty download_url array is passed over, and the next entry with the same
    // id supplies the URL.
    QTest::newRow("empty download_url passed over")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":[]},)"
                      R"({"id":"win-framquill","download_url":[")"
                      + u2.toUtf8() + R"("]}]})")
        << true << QStringList {u2} << QStringList();
    // A missing download_url or one that is a string instead of an array is passed over as well.
    QTest::newRow("missing or non-array download_url passed over")
        << QByteArray(R"({"app_data":[{"id":"win-framquill"},)"
                      R"({"id":"win-framquill","download_url":"https://127.0.0.1/s.exe"},)"
                      R"({"id":"win-framquill","download_url":[")"
                      + u2.toUtf8() + R"("]}]})")
        << true << QStringList {u2} << QStringList();
    // The walk ends at the first entry whose array is non-empty, even when none of its items is
    // usable, so u2 is never read and only the default is left.
    QTest::newRow("first non-empty download_url ends the walk")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":["", " ", 5]},)"
                      R"({"id":"win-framquill","download_url":[")"
                      + u2.toUtf8() + R"("]}]})")
        << true << QStringList() << QStringList();
    // The first matching entry wins; a later entry with the same id is not looked at.
    QTest::newRow("later entry with the same id not looked at")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":[")" + u1.toUtf8()
                      + R"("]},{"id":"win-framquill","download_url":[")" + u2.toUtf8() + R"("]}]})")
        << true << QStringList {u1} << QStringList();
    // Items are trimmed, only strings count, and URLs nested in objects or arrays are not
    // searched.
    QTest::newRow("trimmed; non-strings and empty strings skipped")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":[)"
                      R"("  )"
                      + u1.toUtf8() + R"(\t ", 42, "", null, true, {"u":")" + u2.toUtf8()
                      + R"("}, [")" + u2.toUtf8() + R"("], "   "]}]})")
        << true << QStringList {u1} << QStringList();
    // Rejected here: a space in the host, a bracketed host that is no IPv6 address, and a port
    // above 65535.
    QTest::newRow("invalid URLs skipped")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":[)"
                      R"("https://exa mple/x.exe","https://[zz]/x.exe",)"
                      R"("https://127.0.0.1:99999/x.exe",")"
                      + u1.toUtf8() + R"("]}]})")
        << true << QStringList {u1} << QStringList();
    // Only the https scheme is kept, compared without case; the upper-case URL is kept exactly as
    // it was written.
    QTest::newRow("only https URLs kept")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":[)"
                      R"("http://127.0.0.1/plain.exe","ftp://127.0.0.1/f.exe",)"
                      R"("file:///tmp/setup.exe","127.0.0.1/no-scheme.exe",)"
                      R"("//127.0.0.1/relative.exe","httpss://127.0.0.1/typo.exe",)"
                      R"("HTTPS://127.0.0.1/upper.exe",")"
                      + u1.toUtf8() + R"("]}]})")
        << true << QStringList {QStringLiteral("HTTPS://127.0.0.1/upper.exe"), u1} << QStringList();
    // An https URL must also name a host, so an empty host or a relative form is skipped.
    QTest::newRow("URLs without a host skipped")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":[)"
                      R"("https:relative.exe","https:///x.exe","https://:443/x.exe",")"
                      + u1.toUtf8() + R"("]}]})")
        << true << QStringList {u1} << QStringList();
    // No common web server takes a longer request line; counted after the trimming, as it goes
    // on the wire ("\u00e9" as "%C3%A9").
    const auto urlOfLength = [](int length, QChar fill) -> QString {
        const QString start = fileUrl("");
        // The 18-character prefix plus length - 22 fill characters plus ".exe" give exactly length
        // characters. For 3000 characters of U+00E9, the 2978 fill characters encode to 6 bytes
        // each, which comes to 17890 bytes on the wire.
        return start + QString(length - start.size() - 4, fill) + QStringLiteral(".exe");
    };
    const QString longest = urlOfLength(16384, QLatin1Char('a'));
    const QString tooLong = urlOfLength(16385, QLatin1Char('b'));
    const QString tooLongEncoded = urlOfLength(3000, QChar(0xE9));
    // longest is padded with a leading space and a trailing tab, so it is kept only if the length
    // is counted after trimming; tooLongEncoded has only 3000 characters but is skipped by its
    // encoded length.
    QTest::newRow("URL of 16384 bytes kept, of 16385 skipped")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":[" )" + longest.toUtf8()
                      + R"(\t",")" + tooLong.toUtf8() + R"(",")" + tooLongEncoded.toUtf8()
                      + R"("]}]})")
        << true << QStringList {longest} << QStringList();
    // Entries that are numbers, strings, null or arrays are skipped, and the object after them is
    // used.
    QTest::newRow("entries that are no objects have no keys")
        << QByteArray(R"({"app_data":[7,"win-framquill",null,["win-framquill"],)"
                      R"({"id":"win-framquill","download_url":[")"
                      + u1.toUtf8() + R"("]}]})")
        << true << QStringList {u1} << QStringList();
    // An id that is an array, null or missing never matches, so none of these URLs is offered and
    // only the default remains.
    QTest::newRow("id that is no string never matches")
        << QByteArray(R"({"app_data":[{"id":["win-framquill"],"download_url":[")" + u1.toUtf8()
                      + R"("]},{"id":null,"download_url":[")" + u1.toUtf8()
                      + R"("]},{"download_url":[")" + u1.toUtf8() + R"("]}]})")
        << true << QStringList() << QStringList();
    // The id must match the whole id, not a prefix, so only this product's default is left.
    QTest::newRow("no matching entry") << QByteArray(
        R"({"app_data":[{"id":"win-framquill-editor","download_url":[")" + u1.toUtf8() + R"("]}]})")
                                       << true << QStringList() << QStringList();
    // Offered and then appended again as the default, so downloadUrls holds two copies of the
    // default URL.
    QTest::newRow("configuration URL equal to the default is tried twice")
        << QByteArray(R"({"app_data":[{"id":"win-framquill","download_url":[")"
                      + defaultProduct.toUtf8() + R"("]}]})")
        << true << QStringList {defaultProduct} << QStringList();
    // Both URLs are offered, in whichever order the shuffle gives.
    QTest::newRow("two URLs") << QByteArray(R"({"app_data":[{"id":"win-framquill",)"
                                            R"("download_url":[")"
                                            + u1.toUtf8() + R"(",")" + u2.toUtf8() + R"("]}]})")
                              << true << QStringList {u1, u2} << QStringList();

    // Text that is not JSON, empty or cut short leaves the lists empty and reports JsonError.
    QTest::newRow("not JSON") << QByteArray("download_url") << false << QStringList()
                              << productEvent("JsonError");
    QTest::newRow("empty text") << QByteArray() << false << QStringList()
                                << productEvent("JsonError");
    QTest::newRow("cut short") << offering("a-x64.exe").left(40) << false << QStringList()
                               << productEvent("JsonError");
    QTest::newRow("root array") << QByteArray("[]") << false << QStringList()
                                << productEvent("JsonDocError");
    QTest::newRow("app_data missing")
        << QByteArray(R"({"version":"9.2"})") << false << QStringList() << QStringList();
    QTest::newRow("app_data empty")
        << QByteArray(R"({"app_data":[]})") << false << QStringList() << QStringList();
    // An app_data that is an object instead of an array is treated like a missing one: no event,
    // and the lists stay empty.
    QTest::newRow("app_data no array") << QByteArray(
        R"({"app_data":{"id":"win-framquill","download_url":[")" + u1.toUtf8() + R"("]}})")
                                       << false << QStringList() << QStringList();
}

void TestConfigLoader::walk()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, applied);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, events);

    MCommon common(nullptr);
    prepare(&common);
    // applyConfig takes the text directly, without asking any mirror.
    common.applyConfig(QString::fromUtf8(json));

    // Events are compared in both branches, so a failed parse must report exactly the listed
    // event.
    QCOMPARE(sentEvents(), events);
    if (!applied) {
        QCOMPARE(common.downloadUrls, QStringList());
        QCOMPARE(common.fallbackUrl, QString());
        QVERIFY(common.candidateUrls.isEmpty());
        return;
    }
    QVERIFY(!common.downloadUrls.isEmpty());
    QCOMPARE(common.downloadUrls.constLast(), defaultProduct);
    QCOMPARE(common.fallbackUrl, defaultProduct);
    // All but the default, sorted on both sides, since the shuffle makes their order random.
    QStringList before = common.downloadUrls.mid(0, common.downloadUrls.size() - 1);
    before.sort();
    offered.sort();
    QCOMPARE(before, offered);
    // Each URL in downloadUrls must have one candidate.
    QCOMPARE(common.candidateUrls.size(), common.downloadUrls.size());
    // Skipped candidates are gone at once.
    QCOMPARE(common.findChildren<MUrl *>().size(), common.candidateUrls.size());
}

void TestConfigLoader::defaultByProductId_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("expected");

    // The default comes from the product id: an id containing "editor" gets the editor default,
    // otherwise one containing "converter" gets the converter default, otherwise the product
    // default. The test is case-sensitive; "converter-editor" gets the editor default because
    // "editor" is tested first.
    QTest::newRow("this product") << QStringLiteral("win-framquill") << defaultProduct;
    QTest::newRow("editor") << QStringLiteral("win-framquill-editor") << defaultEditor;
    QTest::newRow("converter") << QStringLiteral("video-converter") << defaultConverter;
    QTest::newRow("editor before converter") << QStringLiteral("converter-editor") << defaultEditor;
    QTest::newRow("Editor in capitals") << QStringLiteral("acme-Editor") << defaultProduct;
    QTest::newRow("CONVERTER in capitals") << QStringLiteral("CONVERTER") << defaultProduct;
}

void TestConfigLoader::defaultByProductId()
{
    QFETCH(QString, productId);
    QFETCH(QString, expected);

    MCommon common(nullptr);
    prepare(&common);
    common.productId = productId;
    // The only entry has another id, so the default is the only URL left.
    common.applyConfig(QStringLiteral(R"({"app_data":[{"id":"someone-else"}]})"));
    QCOMPARE(common.downloadUrls, QStringList {expected});
    QCOMPARE(common.fallbackUrl, expected);
}

void TestConfigLoader::defaultKeptWhateverItsValidity_data()
{
    QTest::addColumn<QString>("defaultUrl");
    QTest::addColumn<bool>("tried");

    // An invalid default is left out of downloadUrls but stays the fallback.
    QTest::newRow("invalid default: fallback page only")
        << QStringLiteral("https://exa mple/setup-x64.exe") << false;
    // The https-only rule for offered URLs does not apply to the default, so a plain-http default
    // is still tried.
    QTest::newRow("plain http default still tried")
        << QStringLiteral("http://127.0.0.1/setup-x64.exe") << true;
}

void TestConfigLoader::defaultKeptWhateverItsValidity()
{
    QFETCH(QString, defaultUrl);
    QFETCH(bool, tried);

    MCommon common(nullptr);
    prepare(&common);
    common.defaultUrlProduct = defaultUrl;
    common.applyConfig(QString::fromUtf8(offering("a-x64.exe")));
    QStringList expected {fileUrl("a-x64.exe")};
    if (tried)
        expected.append(defaultUrl);
    QCOMPARE(common.downloadUrls, expected);
    QCOMPARE(common.fallbackUrl, defaultUrl);
    // A candidate exists for the default whether or not it is valid, so the count stays two even
    // when downloadUrls holds one URL.
    QCOMPARE(common.candidateUrls.size(), 2);
    QCOMPARE(common.candidateUrls.constLast()->url, defaultUrl);
}

void TestConfigLoader::shuffleIsUniform()
{
    const QStringList offered {fileUrl("1.exe"), fileUrl("2.exe"), fileUrl("3.exe")};
    const QString json = offeringAll(offered);

    MCommon common(nullptr);
    prepare(&common);
    // 18000 draws over 6 orders give 3000 expected per order.
    constexpr int draws = 18000;
    QHash<QString, int> counts;
    for (int i = 0; i < draws; ++i) {
        // Each call shuffles again and replaces the lists from the previous pass.
        common.applyConfig(json);
        QCOMPARE(common.downloadUrls.size(), 4);
        QCOMPARE(common.downloadUrls.constLast(), defaultProduct);
        QStringList order = common.downloadUrls.mid(0, 3);
        ++counts[order.join(QLatin1Char(' '))];
        order.sort();
        QCOMPARE(order, offered);
    }
    // Pearson's chi-square over the six orders (5 degrees of freedom). A uniform shuffle
    // exceeds 40 with a chance of 1.5e-7; an index drawn from the whole list (27 equally
    // likely paths to 6 orders) gives about 230 on average.
    const double expected = draws / 6.0;
    double chiSquare = 0;
    QStringList seen;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        chiSquare += (it.value() - expected) * (it.value() - expected) / expected;
        seen.append(QStringLiteral("%1: %2").arg(it.key()).arg(it.value()));
    }
    // An order never drawn adds (0 - 3000)² / 3000 = 3000, so missing even one order fails the
    // test.
    chiSquare += (6 - counts.size()) * expected; // orders never drawn
    QVERIFY2(chiSquare < 40,
             qPrintable(QStringLiteral("chi-square %1 over %2")
                            .arg(chiSquare)
                            .arg(seen.join(QStringLiteral("; ")))));
    // The candidates of earlier passes are gone.
    QCOMPARE(common.findChildren<MUrl *>().size(), 4);
}

void TestConfigLoader::shuffleNewInEachRun()
{
    // Two processes each print 20 orders of four URLs; alike by chance once in 1e27 pairs.
    const QStringList arguments {QStringLiteral("20"), fileUrl("1.exe"), fileUrl("2.exe"),
                                 fileUrl("3.exe"), fileUrl("4.exe")};
    QByteArray printed[2];
    for (QByteArray &orders : printed) {
        QProcess child;
        // child_shuffle is a separate program in the test binary directory; its first argument is
        // how many orders to print.
        child.start(QStringLiteral(TEST_BIN_DIR "/child_shuffle"), arguments);
        QVERIFY2(child.waitForFinished(30000), qPrintable(child.errorString()));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardError().constData());
        orders = child.readAllStandardOutput();
        const QList<QByteArray> lines = orders.trimmed().split('\n');
        QCOMPARE(lines.size(), 20);
        // The child's first line must end with a space and the built-in product default, so the
        // child uses its own built-in defaults, not prepare's.
        QVERIFY2(lines.constFirst().endsWith(' ' + MCommon(nullptr).defaultUrlProduct.toUtf8()),
                 lines.constFirst().constData());
    }
    // Identical output from both runs would mean the shuffle starts the same way in every process.
    QVERIFY2(
        printed[0] != printed[1],
        qPrintable(QStringLiteral("two runs shuffled alike:\n") + QString::fromUtf8(printed[0])));
}

void TestConfigLoader::takeNextUrl()
{
    MCommon common(nullptr);
    prepare(&common);
    // Before any configuration has been applied, the queue is empty and takeNextUrl gives a null
    // string.
    QCOMPARE(common.urlCount(), 0);
    QVERIFY(common.takeNextUrl().isNull());

    common.applyConfig(QString::fromUtf8(offering("a-x64.exe")));
    const QStringList all = common.downloadUrls;
    QCOMPARE(common.urlCount(), 2);
    // URLs come out in the order of downloadUrls, and each one taken lowers urlCount by one.
    QCOMPARE(common.takeNextUrl(), all.at(0));
    QCOMPARE(common.urlCount(), 1);
    QCOMPARE(common.takeNextUrl(), all.at(1));
    // Once the queue is empty, further calls keep giving null and the count stays at 0.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(common.takeNextUrl().isNull());
        QCOMPARE(common.urlCount(), 0);
    }

    common.applyConfig(QString::fromUtf8(offering("a-x64.exe")));
    QCOMPARE(common.urlCount(), 2);
    // clearUrls empties the queue but keeps fallbackUrl.
    common.clearUrls();
    QCOMPARE(common.urlCount(), 0);
    QVERIFY(common.takeNextUrl().isNull());
    QCOMPARE(common.fallbackUrl, defaultProduct);
}

void TestConfigLoader::secondLoadReplacesListsOnlyAtTheWalk()
{
    MCommon common(nullptr);
    prepare(&common);
    // 150 characters from mirror 1, so mirrors 2 and 3 stay unasked.
    mirror[0].setRoute(configPath, padded(offering("a-x64.exe"), 150));
    common.loadConfig();
    QCOMPARE(common.downloadUrls, QStringList({fileUrl("a-x64.exe"), defaultProduct}));
    QCOMPARE(common.takeNextUrl(), fileUrl("a-x64.exe"));
    // Kept to show that loads which stop before the walk leave the candidates untouched.
    const QList<MUrl *> candidates = common.candidateUrls;

    // Stopped before the walk: everything stays, even the taken URL stays taken.
    const QByteArrayList early {htmlPage(), padded("[1,2,3]", 150),
                                padded("{\"app_data\":[]}", 150), padded("{\"app_data\":{}}", 150)};
    for (const QByteArray &body : early) {
        mirror[0].setRoute(configPath, body);
        common.loadConfig();
        // The taken URL does not come back: only the default remains in downloadUrls.
        QCOMPARE(common.downloadUrls, QStringList {defaultProduct});
        QCOMPARE(common.fallbackUrl, defaultProduct);
        QCOMPARE(common.candidateUrls, candidates);
    }
    // Only the HTML page and the root array report events; the empty app_data and the object
    // app_data report nothing.
    QCOMPARE(sentEvents(), productEvent("JsonError") + productEvent("JsonDocError"));

    mirror[0].setRoute(configPath, padded(offering("b-x64.exe"), 150));
    common.loadConfig();
    QCOMPARE(common.downloadUrls, QStringList({fileUrl("b-x64.exe"), defaultProduct}));
    // After a load that completes, only the two new candidates are children, so the old ones were
    // deleted.
    QCOMPARE(common.findChildren<MUrl *>().size(), 2);
    // Every body served was over 100 characters, so mirror 2 was never asked.
    QCOMPARE(mirror[1].requestCount(), 0);
}

void TestConfigLoader::longListReadInLinearTime()
{
    // Two lists of the same length, the second half of one unusable: dropping a URL must cost
    // no more than keeping it. Side by side, best of three each, so a busy machine slows both
    // alike. Work of kept x dropped shows as more than 10 times at this length.
    if (sanitizedBuild) {
        // A sanitizer's slow unwinding on every allocation makes the rounds take minutes on a
        // busy machine, and the ratio is the plain build's to show.
        QSKIP("a measure of work, made in the build without sanitizers");
    }
    // With 100000 URLs, the mixed list keeps the first 50000, which are https, and drops the 50000
    // http ones.
    constexpr int count = 100000;
    QStringList mixed;
    QStringList usable;
    for (int i = 0; i < count; ++i) {
        const QString file = QStringLiteral("%1-x64.exe").arg(i);
        usable.append(QStringLiteral("https://127.0.0.1/") + file);
        mixed.append((i >= count / 2 ? QStringLiteral("http://127.0.0.1/")
                                     : QStringLiteral("https://127.0.0.1/"))
                     + file);
    }
    const QString texts[] = {offeringAll(mixed), offeringAll(usable)};
    // Starting at the largest value, the first round sets each best time.
    qint64 bestNs[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (int round = 0; round < 3; ++round) {
        // The two texts alternate in every round, so a slowdown of the machine hits both alike.
        for (int i = 0; i < 2; ++i) {
            MCommon common(nullptr);
            prepare(&common);
            QElapsedTimer clock;
            clock.start();
            common.applyConfig(texts[i]);
            bestNs[i] = qMin(bestNs[i], clock.nsecsElapsed());
            // The +1 counts the default that follows the offered URLs.
            QCOMPARE(common.downloadUrls.size(), (i == 0 ? count / 2 : count) + 1);
        }
    }
    // A ratio near 1 means dropping costs about as much as keeping; the limit is 5.
    const double ratio = double(bestNs[0]) / double(bestNs[1]);
    qInfo("half unusable: %lld ms, all usable: %lld ms, ratio %.2f", bestNs[0] / 1000000,
          bestNs[1] / 1000000, ratio);
    QVERIFY2(ratio < 5,
             qPrintable(QStringLiteral("half unusable took %1 times as long").arg(ratio)));
}

QTEST_GUILESS_MAIN(TestConfigLoader)
#include "tst_configloader.moc"
