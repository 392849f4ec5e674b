// Bad download configurations: texts that a mirror could send, applied straight to the loader,
// and mirrors that misbehave in front of the real window (loopback vendor, real engine).

#include "flowfixture.h"
#include "mcommon.h"
#include "processmemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Set as each case's defaultUrlProduct; whenever a configuration text is accepted, it ends the URL
// list and becomes the fallback URL.
const QString kDefault
    = QStringLiteral("https://downloads.example/download_default/framquill-x64.exe");
const QString kGood = QStringLiteral("https://downloads.example/a/framquill-x64.exe");
// What the lists hold before a text that must change nothing.
const QStringList kEarlierUrls {QStringLiteral("https://earlier.example/x-x64.exe")};
// Preset fallback URL that must survive a rejected text, since badText compares the fallback with
// this whenever the list comes back as kEarlierUrls.
const QString kEarlierFallback = QStringLiteral("https://earlier.example/fallback-x64.exe");

// Wraps the given app_data array in a compact document with a version key, the shape the loader
// reads.
QByteArray entries(const QJsonArray &appData)
{
    return QJsonDocument(QJsonObject {{QStringLiteral("version"), QStringLiteral("9.2")},
                                      {QStringLiteral("app_data"), appData}})
        .toJson(QJsonDocument::Compact);
}

// One app_data entry: the product id and its download_url array, given as is so rows can hold
// non-string items.
QJsonObject entry(const QString &id, const QJsonArray &urls)
{
    return QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("download_url"), urls}};
}

// Brackets only, depth opening then depth closing, so nested(3) gives "[[[]]]" and nested(10000)
// is 20000 bytes of well-formed but deep JSON.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Many entries of other products, with this product's entry last (or none).
QByteArray manyEntries(int count, bool withProduct)
{
    QByteArray text = "{\"version\":\"9.2\",\"app_data\":[";
    // Each += of a string-builder expression reserves exactly what it needs: without room made
    // up front, every entry would copy the whole text again.
    text.reserve(count * 100 + 200);
    // Each other-product entry is at most 86 bytes (76 plus two five-digit numbers), inside the
    // 100 reserved per entry, so the loop never reallocates.
    for (int i = 0; i < count; ++i) {
        text += "{\"id\":\"win-other-" + QByteArray::number(i)
            + "\",\"download_url\":[\"https://downloads.example/o/" + QByteArray::number(i)
            + "-x64.exe\"]},";
    }
    // The product entry follows the comma the last loop entry left, so the array stays
    // well-formed.
    if (withProduct) {
        text += QJsonDocument(entry(QStringLiteral("win-framquill"), {kGood}))
                    .toJson(QJsonDocument::Compact);
    } else {
        // Without the product entry the trailing comma must go, or the text would not parse and
        // the row would test a parse error instead of a missing product.
        text.chop(1);
    }
    return text + "]}";
}

// A valid configuration padded with an ignored key to about `size` bytes.
QByteArray padded(qint64 size, const QStringList &urls)
{
    QJsonArray list;
    for (const QString &url : urls)
        list.append(url);
    // A real product entry, so the padded text is a usable configuration and only its size is
    // under test.
    QJsonObject root {
        {QStringLiteral("version"), QStringLiteral("9.2")},
        {QStringLiteral("app_data"), QJsonArray {entry(QStringLiteral("win-framquill"), list)}}};
    // The padding string alone is size characters; the rest of the document makes the total
    // slightly larger.
    root.insert(QStringLiteral("padding"), QString(int(size), QLatin1Char('p')));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

class TestFaultsConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badText_data();
    void badText();
    void hostileUrls_data();
    void hostileUrls();
    void rejectedSchemesAreNeverFetched();
    void misbehavingMirror_data();
    void misbehavingMirror();

private:
    // Gives the vendor server, the window helpers and the collected analytics events each case is
    // checked against.
    FlowFixture fixture;
};

// One-time setup; a failure here fails the whole run.
void TestFaultsConfig::initTestCase()
{
    QVERIFY(fixture.setUp());
}

// Each case starts from a reset fixture, so events and requests from an earlier row never leak
// into the next.
void TestFaultsConfig::init()
{
    QVERIFY(fixture.resetCase());
}

// Closes any window a case opened, even when it failed part way.
void TestFaultsConfig::cleanup()
{
    fixture.closeWindow();
}

void TestFaultsConfig::badText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("event"); // the one event expected, or none
    QTest::addColumn<QStringList>("urls"); // the URLs to try afterwards
    // kept: the text was rejected and the lists stay as preset; chosen: the product's URL with the
    // default after it; onlyDefault: accepted but with no usable entry.
    const QStringList kept = kEarlierUrls;
    const QStringList chosen {kGood, kDefault};
    const QStringList onlyDefault {kDefault};

    QTest::newRow("html page") << QByteArray("<!DOCTYPE html><html><head><title>502</title>"
                                             "</head><body>Bad gateway</body></html>")
                               << QStringLiteral("JsonError") << kept;
    // Ten MiB that is not JSON at all must be turned down with one JsonError and leave the earlier
    // lists.
    QTest::newRow("10 MiB of text")
        << QByteArray(10 * 1024 * 1024, 'x') << QStringLiteral("JsonError") << kept;
    // The same size as a valid document is accepted, so size alone is no reason to reject.
    QTest::newRow("10 MiB configuration")
        << padded(10 * 1024 * 1024, {kGood}) << QString() << chosen;
    QTest::newRow("10000 levels deep") << nested(10000) << QStringLiteral("JsonError") << kept;
    QTest::newRow("10000 levels inside an entry")
        << QByteArray("{\"app_data\":[{\"id\":\"win-framquill\",\"download_url\":[\""
                      + kGood.toUtf8() + "\"],\"x\":" + nested(10000) + "}]}")
        << QStringLiteral("JsonError") << kept;
    // The product entry comes after 100000 others, so the loader must walk the whole array to find
    // it.
    QTest::newRow("100000 entries, product last")
        << manyEntries(100000, true) << QString() << chosen;
    QTest::newRow("100000 entries, no product")
        << manyEntries(100000, false) << QString() << onlyDefault;
    // The compact document cut to its first 40 bytes, which cannot parse.
    QTest::newRow("cut half way")
        << entries({entry(QStringLiteral("win-framquill"), {kGood})}).left(40)
        << QStringLiteral("JsonError") << kept;
    // Valid JSON whose root is an array reports JsonDocError, a separate event from a parse
    // failure.
    QTest::newRow("root is an array")
        << QByteArray("[{\"app_data\":[]}]") << QStringLiteral("JsonDocError") << kept;
    // A parseable document whose app_data is no array changes nothing and raises no event.
    QTest::newRow("app_data is an object")
        << QByteArray("{\"app_data\":{\"id\":\"win-framquill\"}}") << QString() << kept;
    // Items that are not objects are passed over; with nothing usable left, only the default
    // remains.
    QTest::newRow("entries are no objects")
        << QByteArray("{\"app_data\":[1,\"win-framquill\",null,[\"" + kGood.toUtf8() + "\"]]}")
        << QString() << onlyDefault;
    QTest::newRow("id is a number")
        << QByteArray("{\"app_data\":[{\"id\":7,\"download_url\":[\"" + kGood.toUtf8() + "\"]}]}")
        << QString() << onlyDefault;
    QTest::newRow("download_url is a string") << QByteArray(
        "{\"app_data\":[{\"id\":\"win-framquill\",\"download_url\":\"" + kGood.toUtf8() + "\"}]}")
                                              << QString() << onlyDefault;
    // QString::fromUtf8 turns the 0xff byte into a replacement character, so the id no longer
    // equals "win-framquill" and the entry is not the product's.
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("{\"app_data\":[{\"id\":\"win-framquill\xff\",\"download_url\":[\""
                      + kGood.toUtf8() + "\"]}]}")
        << QString() << onlyDefault;
    // The parser stops at a NUL: what follows it is never read.
    QTest::newRow("NUL after the document") << QByteArray("{\"app_data\":[]}") + QByteArray(1, '\0')
            + QByteArray("{]") << QString() << kept;
}

// Drives applyConfig directly on a fresh MCommon, without window or network, so only the parsing
// and list building are under test.
void TestFaultsConfig::badText()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, event);
    QFETCH(QStringList, urls);

    MCommon common(nullptr);
    // Preset lists, so a rejected text shows as kEarlierUrls and kEarlierFallback left in place.
    common.defaultUrlProduct = kDefault;
    common.downloadUrls = kEarlierUrls;
    common.fallbackUrl = kEarlierFallback;
    // Timed only for the log line; no bound is asserted on the duration.
    QElapsedTimer clock;
    clock.start();
    // As loadConfig hands it over: the body decoded from UTF-8.
    common.applyConfig(QString::fromUtf8(text));
    qInfo("applied %lld bytes in %lld ms", qint64(text.size()), clock.elapsed());

    QCOMPARE(common.downloadUrls, urls);
    // The fallback changes to the default exactly when the list was rebuilt.
    QCOMPARE(common.fallbackUrl, urls == kEarlierUrls ? kEarlierFallback : kDefault);
    const QList<FlowEvent> expected
        = event.isEmpty() ? QList<FlowEvent> {} : QList<FlowEvent> {{event, Flow::product}};
    // The event may arrive asynchronously, so its arrival is awaited before the exact comparison.
    if (!event.isEmpty())
        QTRY_COMPARE(fixture.events().size(), 1);
    QCOMPARE(fixture.events(), expected);
}

void TestFaultsConfig::hostileUrls_data()
{
    QTest::addColumn<QJsonArray>("list");
    // The default is expected last and is checked apart from this column.
    QTest::addColumn<QStringList>("kept"); // before the default, in any order

    QTest::newRow("numbers, objects, arrays, null, booleans")
        << QJsonArray {1,
                       2.5,
                       -3,
                       QJsonObject {{QStringLiteral("url"), kGood}},
                       QJsonArray {kGood},
                       QJsonValue(),
                       true}
        << QStringList {};
    QTest::newRow("empty and blank strings")
        << QJsonArray {QString(), QStringLiteral("   "), QStringLiteral("\t\n")} << QStringList {};
    // Surrounding whitespace is trimmed, so the URL is kept as kGood.
    QTest::newRow("spaces around")
        << QJsonArray {QString(QStringLiteral("  ") + kGood + QLatin1Char(' '))}
        << QStringList {kGood};
    QTest::newRow("space in the host")
        << QJsonArray {QStringLiteral("https://down loads.example/a/framquill-x64.exe")}
        << QStringList {};
    // Non-ASCII host and path are kept exactly as written.
    QTest::newRow("unicode") << QJsonArray {QStringLiteral("https://d\u00f6wnloads.example/\u30bb/"
                                                           "framquill-x64.exe")}
                             << QStringList {QStringLiteral("https://d\u00f6wnloads.example/\u30bb/"
                                                            "framquill-x64.exe")};
    QTest::newRow("file") << QJsonArray {QStringLiteral("file:///etc/passwd"),
                                         QStringLiteral("file:framquill-x64.exe")}
                          << QStringList {};
    QTest::newRow("javascript") << QJsonArray {QStringLiteral("javascript:alert(1)")}
                                << QStringList {};
    QTest::newRow("ftp") << QJsonArray {QStringLiteral("ftp://downloads.example/framquill-x64.exe")}
                         << QStringList {};
    QTest::newRow("plain http") << QJsonArray {QStringLiteral(
        "http://downloads.example/framquill-x64.exe")}
                                << QStringList {};
    QTest::newRow("no scheme") << QJsonArray {QStringLiteral("//downloads.example/a-x64.exe"),
                                              QStringLiteral("downloads.example/a-x64.exe")}
                               << QStringList {};
    // An upper-case HTTPS scheme is accepted and stored unchanged, not lowered.
    QTest::newRow("upper-case scheme")
        << QJsonArray {QStringLiteral("HTTPS://downloads.example/a/framquill-x64.exe")}
        << QStringList {QStringLiteral("HTTPS://downloads.example/a/framquill-x64.exe")};
    // Only kGood survives from a list that mixes plain HTTP, a number and a javascript URL.
    QTest::newRow("good among bad")
        << QJsonArray {QStringLiteral("http://downloads.example/a-x64.exe"), 5, kGood,
                       QStringLiteral("javascript:void(0)")}
        << QStringList {kGood};
}

void TestFaultsConfig::hostileUrls()
{
    QFETCH(QJsonArray, list);
    QFETCH(QStringList, kept);

    MCommon common(nullptr);
    common.defaultUrlProduct = kDefault;
    common.applyConfig(QString::fromUtf8(entries({entry(QStringLiteral("win-framquill"), list)})));

    QStringList urls = common.downloadUrls;
    // takeLast both checks that the default is last and removes it, leaving only the kept URLs to
    // compare.
    QVERIFY2(!urls.isEmpty() && urls.takeLast() == kDefault,
             qPrintable(common.downloadUrls.join(QLatin1Char(' '))));
    // Sorted on both sides because the order of kept URLs is not asserted.
    urls.sort();
    kept.sort();
    QCOMPARE(urls, kept);
    QCOMPARE(common.fallbackUrl, kDefault);
    // Bad items inside a well-formed document raise no event.
    QVERIFY(fixture.events().isEmpty());
}

void TestFaultsConfig::rejectedSchemesAreNeverFetched()
{
    // A plain HTTP host that would serve a real setup, a local file and an FTP address: none
    // of them may become a download, only the default over verified TLS.
    TestServer plain(TestServer::Mode::Http);
    QVERIFY(plain.start());
    TestServer::Route setup;
    setup.body = fixture.setupBytes;
    plain.setRoute(QStringLiteral("/plain/framquill-x64.exe"), setup);
    const QString localCopy = QDir::tempPath() + QStringLiteral("/tst_faults_config-x64.exe");
    // Cleared first, as a failed check returns before the removal at the end and would leave the
    // copy behind.
    QFile::remove(localCopy);
    QVERIFY(QFile::copy(QStringLiteral(STANDIN_SETUP_PATH), localCopy));

    // Every item of this list is something the loader must refuse; the number 42 is not even a
    // string.
    fixture.vendor.setRoute(
        Flow::configPath.arg(1),
        entries({entry(QStringLiteral("win-framquill"),
                       {plain.url(QStringLiteral("/plain/framquill-x64.exe")),
                        QUrl::fromLocalFile(localCopy).toString(),
                        QStringLiteral("ftp://127.0.0.1:%1/framquill-x64.exe").arg(plain.port()),
                        QStringLiteral("javascript:alert(1)"), 42})}));
    QVERIFY(fixture.installs(30000));
    // Not one request reached the plain HTTP server, so its URL never turned into a fetch.
    QCOMPARE(plain.requestCount(), 0);
    QCOMPARE(Flow::setupRuns().size(), 1);
    // The one setup run came from the default path on the vendor.
    QVERIFY(fixture.vendor.requestCount(QStringLiteral("/default/framquill-x64.exe")) > 0);
    // Not one failed attempt: the rejected URLs never reached the engine.
    for (const FlowEvent &event : fixture.events())
        QVERIFY2(event.first != QLatin1String("Error"), qPrintable(event.second));
    QFile::remove(localCopy);
}

void TestFaultsConfig::misbehavingMirror_data()
{
    QTest::addColumn<TestServer::Route>("mirror1");
    QTest::addColumn<bool>("secondAsked");
    QTest::addColumn<bool>("boundReached"); // mirror 2 asked when mirror 1's 15 s are up,
                                            // else at once

    TestServer::Route silent;
    // Mirror 1 accepts the request and never answers, so only the loader's time bound moves on to
    // mirror 2.
    silent.neverAnswer = true;
    QTest::newRow("never answers (15 s)") << silent << true << true;

    TestServer::Route half;
    // The body points at loopback port 1, but is cut half way, so it must be dropped and mirror 2
    // asked.
    half.body = Flow::configWith({QStringLiteral("https://127.0.0.1:1/none/framquill-x64.exe")});
    half.truncateHalf = true;
    QTest::newRow("stops half way") << half << true << false;

    TestServer::Route huge;
    // A valid 10 MiB configuration; its placeholder becomes the vendor's good URL, so mirror 1 is
    // used and mirror 2 never asked.
    huge.body = padded(10 * 1024 * 1024, {QStringLiteral("%GOOD%")});
    QTest::newRow("10 MiB body") << huge << false << false;

    // Far more than a configuration can be.
    const qint64 endless = TestServer::endlessBody;
    QTest::newRow("1.2 GB body") << TestServer::repeatedBody(1200 * 1000 * 1000, true, false)
                                 << true << false;
    QTest::newRow("endless body, chunked")
        << TestServer::repeatedBody(endless, false, true) << true << false;
    QTest::newRow("endless body, no length")
        << TestServer::repeatedBody(endless, false, false) << true << false;
}

void TestFaultsConfig::misbehavingMirror()
{
    QFETCH(TestServer::Route, mirror1);
    QFETCH(bool, secondAsked);
    QFETCH(bool, boundReached);

    TestServer &vendor = fixture.vendor;
    // Only the 10 MiB row holds the placeholder; other bodies pass through unchanged.
    mirror1.body.replace("%GOOD%", vendor.url(QStringLiteral("/good/framquill-x64.exe")).toUtf8());
    vendor.setRoute(Flow::configPath.arg(1), mirror1);
    TestServer::Route second;
    second.body = fixture.setupBytes;
    vendor.setRoute(QStringLiteral("/second/framquill-x64.exe"), second);
    // Mirror 2 serves a configuration pointing at a real setup, so a row that falls through to it
    // still installs.
    vendor.setRoute(Flow::configPath.arg(2),
                    Flow::configWith({vendor.url(QStringLiteral("/second/framquill-x64.exe"))}));

    // Peak growth is measured across the install, so a loader that buffered a 1.2 GB or endless
    // body would fail at smallGrowth.
    const ProcessMemory::PeakGrowth growth;
    QVERIFY(growth.isValid());
    QVERIFY(fixture.installs(60000));
    const qint64 grown = growth.bytes();
    qInfo("%lld MiB more at the peak", grown / (1024 * 1024));
    QVERIFY2(grown < ProcessMemory::smallGrowth,
             qPrintable(QStringLiteral("%1 MiB more at the peak").arg(grown / (1024 * 1024))));

    QCOMPARE(vendor.requestCount(Flow::configPath.arg(2)) > 0, secondAsked);
    if (secondAsked) {
        // From mirror 1's request to mirror 2's: the bound plus a second handshake, less the
        // first one. The slack is for a loaded machine; 1 s or 40 s still fail.
        const qint64 waitedMs = vendor.requests(Flow::configPath.arg(2)).constFirst().receivedMs
            - vendor.requests(Flow::configPath.arg(1)).constFirst().receivedMs;
        qInfo("mirror 2 asked %lld ms after mirror 1", waitedMs);
        QVERIFY2(boundReached ? waitedMs >= 14000 && waitedMs < 21000 : waitedMs < 14000,
                 qPrintable(QStringLiteral("mirror 2 asked %1 ms after mirror 1").arg(waitedMs)));
    }
    // The second setup is fetched exactly when mirror 2's configuration was used.
    QCOMPARE(vendor.requestCount(QStringLiteral("/second/framquill-x64.exe")) > 0, secondAsked);
    QCOMPARE(Flow::setupRuns().size(), 1);
    // Neither a cut, huge nor endless body from mirror 1 may surface as a Json event or
    // DefaultConfig.
    for (const FlowEvent &event : fixture.events()) {
        QVERIFY2(!event.first.startsWith(QLatin1String("Json"))
                     && event.first != QLatin1String("DefaultConfig"),
                 qPrintable(event.first));
    }
}

QTEST_MAIN(TestFaultsConfig)
#include "tst_faults_config.moc"
