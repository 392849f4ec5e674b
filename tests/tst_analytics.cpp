/*
 * Tests the analytics tracker end to end against a local HTTPS TestServer that stands in for the
 * collect endpoint. initTestCase trusts the test CA, starts the server, points the endpoint at it
 * and fetches the one tracker that every test then uses; cleanup restores the default locale, the
 * 204 route and an empty request log, so each test starts from the same state. Most tests send one
 * event through sendEvent, which relies on trackEvent returning only after the answer, then pick
 * the JSON body apart with the three helpers. Later tests swap in silent, hanging-up, huge or slow
 * routes and check how long the caller is held, that memory stays flat and that every connection
 * closes.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include "analyticsendpoint.h"
#include "mga4tracker.h"
#include "support/processmemory.h"
#include "support/sanitizedbuild.h"
#include "support/testca.h"
#include "support/testserver.h"

namespace {

// Route path of the endpoint; requests carry a query after it, so counts by path go through
// requestCount(collectPath), which matches the path before "?".
const QString collectPath = QStringLiteral("/mp/collect");
const QString measurementId = QStringLiteral("G-TST0123456");
const QString apiSecret = QStringLiteral("tEsT_secret-0123456789");
// Passed to instance() once; every event then carries it as event_category.
const QString category = QStringLiteral("Win Framquill");

// A body that is not JSON gives an empty object, so lookups come back undefined and the
// comparisons fail instead of crashing.
QJsonObject bodyObject(const TestServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QJsonObject firstEvent(const TestServer::Request &request)
{
    // Only the first entry of "events" is read; every request in these tests holds a single event.
    return bodyObject(request).value(QLatin1String("events")).toArray().first().toObject();
}

QJsonObject paramsOf(const TestServer::Request &request)
{
    return firstEvent(request).value(QLatin1String("params")).toObject();
}

} // namespace

// All slots share one server and one tracker, so the order of checks inside a test matters, but
// cleanup resets what one test could leave behind.
class TestAnalytics final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void wireFormat();
    void laterInstanceCallsShareTheTracker();
    void labelLeftOutWhenEmpty();
    void eventNameSanitised_data();
    void eventNameSanitised();
    void engagementTimeInRange();
    void countryFromDefaultLocale_data();
    void countryFromDefaultLocale();
    void pageViewParameters();
    void callerParametersReplaced();
    void redirectNotFollowed();
    void randomDigitsFollowThePool();
    void unansweredEndpointReleasesCaller();
    void answerIsNotKept_data();
    void answerIsNotKept();
    void hangUpGetsOneRequest();
    void eventDuringAWaitGoesBeside_data();
    void eventDuringAWaitGoesBeside();

private:
    // Sends one event and returns its request; false when no request (or more than one) came.
    bool sendEvent(const QString &name, const QString &label, TestServer::Request *sent);
    // Puts back the plain answer: 204 with no body on collectPath.
    void restoreRoute();

    // Default mode is Https, which is why initTestCase must trust the test CA before any event is
    // sent.
    TestServer server;
    // Set once in initTestCase; later instance() calls hand back this same object, as
    // laterInstanceCallsShareTheTracker checks.
    MGA4Tracker *tracker = nullptr;
};

void TestAnalytics::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // Must come before the first request, or the TLS handshake to the test certificate fails.
    trustTestCa();
    QVERIFY(server.start());
    restoreRoute();
    // url(QString()) is just scheme, host and port; the tracker adds /mp/collect and the query, as
    // wireFormat checks.
    setAnalyticsEndpointForTesting({server.url(QString()), measurementId, apiSecret});
    // Empty client id: the tracker makes its own "GA1.2.<9 digits>.<9 digits>" id, matched in
    // wireFormat.
    tracker = MGA4Tracker::instance(QString(), category);
    QVERIFY(tracker);
}

void TestAnalytics::cleanup()
{
    // Several tests set a default locale; without this, the country of later tests would depend on
    // test order.
    QLocale::setDefault(QLocale::system());
    restoreRoute();
    // Emptied so eventNameSanitised can demand requestCount() == 0 for names that send nothing.
    server.clearRequests();
}

void TestAnalytics::restoreRoute()
{
    server.setRoute(collectPath, QByteArray(), 204);
}

bool TestAnalytics::sendEvent(const QString &name, const QString &label, TestServer::Request *sent)
{
    // Counted rather than assumed zero, since a test may send several events; in wireFormat the
    // second call has before = 1 and expects 2.
    const int before = server.requestCount();
    tracker->trackEvent(name, label, QString());
    // The call returns only after the answer, so a request has arrived by now.
    const QVector<TestServer::Request> all = server.requests();
    // A dropped event leaves size == before, and a resent one gives before + 2; both return false.
    if (all.size() != before + 1)
        return false;
    if (sent)
        *sent = all.constLast();
    return true;
}

void TestAnalytics::wireFormat()
{
    // Fixed so the body ends in the "US" country the regular expression below expects.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestServer::Request first;
    QVERIFY2(sendEvent(QStringLiteral("StartClick"), QStringLiteral("Label \"1\""), &first),
             "one request per event");

    QCOMPARE(first.method, QByteArray("POST"));
    QCOMPARE(first.path,
             QStringLiteral("/mp/collect?measurement_id=%1&api_secret=%2")
                 .arg(measurementId, apiSecret));
    QCOMPARE(first.header("Content-Type"), QByteArray("application/json"));
    // Our two headers go out in the order of their names, whatever Qt adds around them.
    QByteArrayList names;
    // Only these two names are kept, because Qt adds further headers whose number and place are
    // not under test.
    for (const TestServer::Header &header : qAsConst(first.headers)) {
        if (header.first == "Content-Type" || header.first == "User-Agent")
            names.append(header.first);
    }
    QCOMPARE(names, QByteArrayList({"Content-Type", "User-Agent"}));
    const QString userAgent
        = QStringLiteral("Mozilla/5.0 (%1 %2; %3) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Framquill/Tarnwick")
              .arg(QSysInfo::productType(), QSysInfo::productVersion(),
                   QSysInfo::currentCpuArchitecture());
    QCOMPARE(QString::fromUtf8(first.header("User-Agent")), userAgent);

    // The whole body, byte by byte: compact, keys in this order, label escaped.
    const QRegularExpression body(QStringLiteral(
        R"re(^\{"client_id":"(GA1\.2\.[0-9]{9}\.[0-9]{9})","events":\[\{"name":"StartClick",)re"
        R"re("params":\{"engagement_time_msec":([0-9]+),"event_category":"Win Framquill",)re"
        R"re("event_label":"Label \\"1\\"","session_id":"([0-9a-f]{32})"\}\}\],)re"
        R"re("timestamp_micros":([0-9]+),"user_properties":\{"country":\{"value":"US"\}\}\}$)re"));
    // Taken after the answer; the timestamp only has to fall within 60 s of it.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const QString text = QString::fromUtf8(first.body);
    const QRegularExpressionMatch match = body.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(QStringLiteral("unexpected body: ") + text));

    const QString clientId = match.captured(1);
    const int engagement = match.captured(2).toInt();
    // Engagement time is drawn per event; the accepted range 20 to 300 is inclusive.
    QVERIFY2(engagement >= 20 && engagement <= 300, qPrintable(match.captured(2)));
    const qint64 micros = match.captured(4).toLongLong();
    // Millisecond time scaled by 1000: 123456000 passes, 123456789 does not.
    QCOMPARE(micros % 1000, 0);
    QVERIFY2(qAbs(micros / 1000 - nowMs) < 60000, qPrintable(match.captured(4)));

    // Client id and session id belong to the tracker, not to the event.
    TestServer::Request second;
    QVERIFY(sendEvent(QStringLiteral("OpenExe"), category, &second));
    // The client id is kept across events; the session id is compared on the next line.
    QCOMPARE(bodyObject(second).value(QLatin1String("client_id")).toString(), clientId);
    QCOMPARE(paramsOf(second).value(QLatin1String("session_id")).toString(), match.captured(3));
    QCOMPARE(second.header("User-Agent"), first.header("User-Agent"));
}

void TestAnalytics::laterInstanceCallsShareTheTracker()
{
    MGA4Tracker *again
        = MGA4Tracker::instance(QStringLiteral("GA1.2.111111111.222222222"), QStringLiteral("x"));
    // Same pointer; the new client id and category are ignored, as the checks below show.
    QCOMPARE(again, tracker);

    TestServer::Request sent;
    QVERIFY(sendEvent(QStringLiteral("StartClick"), QStringLiteral("l"), &sent));
    QVERIFY(bodyObject(sent).value(QLatin1String("client_id")).toString()
            != QLatin1String("GA1.2.111111111.222222222"));
    QCOMPARE(paramsOf(sent).value(QLatin1String("event_category")).toString(), category);
}

void TestAnalytics::labelLeftOutWhenEmpty()
{
    TestServer::Request sent;
    QVERIFY(sendEvent(QStringLiteral("StartClick"), QString(), &sent));
    // QJsonObject::keys() comes back sorted, so this checks which keys exist, not their order on
    // the wire; wireFormat checks the order.
    const QStringList keys = paramsOf(sent).keys();
    QCOMPARE(keys,
             QStringList({QStringLiteral("engagement_time_msec"), QStringLiteral("event_category"),
                          QStringLiteral("session_id")}));
}

void TestAnalytics::eventNameSanitised_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sent"); // empty: nothing is sent

    // Letters, digits and underscores stay and everything else goes: "Start Click-Now" becomes
    // "StartClickNow".
    QTest::newRow("spaces and hyphens") << QStringLiteral("Start Click-Now") << "StartClickNow";
    QTest::newRow("punctuation") << QStringLiteral("a.b,c;d!e?(f)\"g'") << "abcdefg";
    QTest::newRow("digits and underscores") << QStringLiteral("step_2__done_") << "step_2__done_";
    // Letters outside ASCII count as letters and stay.
    QTest::newRow("accented letter")
        << QStringLiteral("Caf\u00e9 Cr\u00e8me") << "Caf\u00e9Cr\u00e8me";
    QTest::newRow("other scripts and digits")
        << QStringLiteral("\u0416\u4e2d\u0663-x") << "\u0416\u4e2d\u0663x";
    // The character beyond the basic plane is dropped whole, leaving "AB".
    QTest::newRow("outside the basic plane") << QStringLiteral("A\U0001F600B") << "AB";
    // Nothing survives, so an empty "sent" means no request at all.
    QTest::newRow("punctuation alone") << QStringLiteral("-- !? ..") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestAnalytics::eventNameSanitised()
{
    QFETCH(QString, name);
    QFETCH(QString, sent);

    TestServer::Request request;
    const bool any = sendEvent(name, QStringLiteral("label"), &request);
    if (sent.isEmpty()) {
        // Checks the log as well as sendEvent's result, since false alone would also cover a
        // duplicate send.
        QVERIFY2(!any && server.requestCount() == 0, "a request was sent");
        return;
    }
    QVERIFY2(any, "no request");
    QCOMPARE(firstEvent(request).value(QLatin1String("name")).toString(), sent);
}

void TestAnalytics::engagementTimeInRange()
{
    // Twenty sends because the value changes from event to event; one lucky draw would prove
    // little.
    for (int i = 0; i < 20; ++i) {
        TestServer::Request sent;
        QVERIFY(sendEvent(QStringLiteral("Tick"), QString(), &sent));
        const QJsonValue value = paramsOf(sent).value(QLatin1String("engagement_time_msec"));
        // isDouble: the value must be a JSON number, not a string of digits.
        QVERIFY2(value.isDouble() && value.toInt() >= 20 && value.toInt() <= 300,
                 sent.body.constData());
    }
}

void TestAnalytics::countryFromDefaultLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("country");

    // With no territory the expected country value is the string "C".
    QTest::newRow("C locale, no territory") << QLocale::c() << "C";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "US";
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "BR";
}

void TestAnalytics::countryFromDefaultLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, country);

    QLocale::setDefault(locale);
    TestServer::Request sent;
    QVERIFY(sendEvent(QStringLiteral("StartClick"), QString(), &sent));
    const QJsonObject properties
        = bodyObject(sent).value(QLatin1String("user_properties")).toObject();
    // The country is the only user property sent.
    QCOMPARE(properties.keys(), QStringList {QStringLiteral("country")});
    QCOMPARE(properties.value(QLatin1String("country")).toObject(),
             QJsonObject({{QStringLiteral("value"), country}}));
}

void TestAnalytics::pageViewParameters()
{
    const int before = server.requestCount();
    // A page view has no category: its params are engagement time, page location, page title and
    // session id, in that order.
    tracker->trackPageView(QStringLiteral("https://127.0.0.1/page"), QStringLiteral("Title"));
    QCOMPARE(server.requestCount(), before + 1);
    const QString body = QString::fromUtf8(server.requests().constLast().body);
    const QRegularExpression event(QStringLiteral(
        R"re("events":\[\{"name":"page_view","params":\{"engagement_time_msec":[0-9]+,)re"
        R"re("page_location":"https://127.0.0.1/page","page_title":"Title",)re"
        R"re("session_id":"[0-9a-f]{32}"\}\}\])re"));
    QVERIFY2(event.match(body).hasMatch(), qPrintable(body));
}

void TestAnalytics::callerParametersReplaced()
{
    TestServer::Request reference;
    QVERIFY(sendEvent(QStringLiteral("Reference"), QString(), &reference));
    const QString sessionId = paramsOf(reference).value(QLatin1String("session_id")).toString();

    // The caller's session_id and engagement time are overwritten by the tracker's own, while
    // unknown keys such as "extra" pass through.
    const QJsonObject given {{QStringLiteral("session_id"), QStringLiteral("mine")},
                             {QStringLiteral("engagement_time_msec"), 5},
                             {QStringLiteral("extra"), QStringLiteral("kept")}};
    const int before = server.requestCount();
    tracker->trackEventParams(QStringLiteral("Custom Event"), given);
    QCOMPARE(server.requestCount(), before + 1);
    const TestServer::Request sent = server.requests().constLast();
    QCOMPARE(firstEvent(sent).value(QLatin1String("name")).toString(),
             QStringLiteral("CustomEvent"));
    const QJsonObject params = paramsOf(sent);
    QCOMPARE(params.value(QLatin1String("session_id")).toString(), sessionId);
    const int engagement = params.value(QLatin1String("engagement_time_msec")).toInt();
    QVERIFY2(engagement >= 20 && engagement <= 300, sent.body.constData());
    QCOMPARE(params.value(QLatin1String("extra")).toString(), QStringLiteral("kept"));

    // "?!" sanitises to nothing, so the count stays at before + 1.
    tracker->trackEventParams(QStringLiteral("?!"), given);
    QCOMPARE(server.requestCount(), before + 1);
}

void TestAnalytics::redirectNotFollowed()
{
    // A 307 to another served path; one request and none to /elsewhere shows the redirect was not
    // followed.
    server.setRedirect(collectPath, server.url(QStringLiteral("/elsewhere")), 307);
    server.setRoute(QStringLiteral("/elsewhere"), QByteArray(), 204);
    QVERIFY(sendEvent(QStringLiteral("StartClick"), QString(), nullptr));
    QCOMPARE(server.requestCount(QStringLiteral("/elsewhere")), 0);
}

void TestAnalytics::randomDigitsFollowThePool()
{
    // Zero and negative lengths both give an empty string.
    QCOMPARE(randomDigits(0), QString());
    QCOMPARE(randomDigits(-3), QString());

    // The pool holds "0" eight times and "3" three times in 62.
    QHash<QChar, int> counts;
    for (int i = 0; i < 100; ++i) {
        // 100 × 620 = 62000 digits; at 8 and 3 in 62 that is about 8000 zeros and 3000 threes, so
        // "more than twice" leaves a wide margin.
        const QString digits = randomDigits(620);
        QCOMPARE(digits.size(), 620);
        for (const QChar c : digits) {
            // unicode() < 128 rules out digits from other scripts, which isDigit() also accepts.
            QVERIFY2(c.isDigit() && c.unicode() < 128, qPrintable(digits));
            ++counts[c];
        }
    }
    // All ten digits turn up at least once.
    QCOMPARE(counts.size(), 10);
    QVERIFY2(counts.value(QLatin1Char('0')) > 2 * counts.value(QLatin1Char('3')),
             qPrintable(QStringLiteral("0: %1, 3: %2")
                            .arg(counts.value(QLatin1Char('0')))
                            .arg(counts.value(QLatin1Char('3')))));
}

void TestAnalytics::unansweredEndpointReleasesCaller()
{
    TestServer::Route silent;
    silent.neverAnswer = true;
    server.setRoute(collectPath, silent);

    // Earlier requests' connections are gone, so the one left open below is this event's.
    QTRY_COMPARE(server.openConnections(), 0);

    QElapsedTimer elapsed;
    elapsed.start();
    tracker->trackEvent(QStringLiteral("StartClick"), QString(), QString());
    // Measures how long the caller was held by the unanswered request.
    const qint64 ms = elapsed.elapsed();
    // Exactly one: the caller is released by its bound, not by a retry.
    QCOMPARE(server.requestCount(collectPath), 1);
    // The 15 s bound runs on a precise timer, so it never ends early; the slack is for a
    // loaded machine and still fails a bound of 25 s.
    QVERIFY2(ms >= 14950 && ms < 21000, qPrintable(QStringLiteral("released after %1 ms").arg(ms)));
    // The transfer is cancelled when the caller is released, not left running.
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 3000);
}

void TestAnalytics::answerIsNotKept_data()
{
    QTest::addColumn<TestServer::Route>("route");

    const qint64 endless = TestServer::endlessBody;
    // About 2 GB announced with Content-Length; the server repeats one block, so only a client
    // that kept the answer would grow.
    QTest::newRow("2 GB announced")
        << TestServer::repeatedBody(qint64(2) * 1000 * 1000 * 1000, true, false);
    QTest::newRow("endless, chunked") << TestServer::repeatedBody(endless, false, true);
    QTest::newRow("endless, no length") << TestServer::repeatedBody(endless, false, false);
}

void TestAnalytics::answerIsNotKept()
{
    QFETCH(TestServer::Route, route);

    server.setRoute(collectPath, route);
    QTRY_COMPARE(server.openConnections(), 0);
    // Made just before the call so bytes() covers this one event's transfer.
    const ProcessMemory::PeakGrowth growth;
    QVERIFY(growth.isValid());
    QElapsedTimer elapsed;
    elapsed.start();
    tracker->trackEvent(QStringLiteral("StartClick"), QString(), QString());
    const qint64 ms = elapsed.elapsed();
    const qint64 grown = growth.bytes();
    qInfo("released after %lld ms, %lld KiB more at the peak", ms, grown / 1024);

    QCOMPARE(server.requestCount(collectPath), 1);
    // Under the 15 s bound: the tracker does not sit reading an answer that never ends.
    QVERIFY2(ms < 15000, qPrintable(QStringLiteral("released after %1 ms").arg(ms)));
    QVERIFY2(grown < ProcessMemory::smallGrowth,
             qPrintable(QStringLiteral("%1 KiB more at the peak").arg(grown / 1024)));
    // The transfer is cut, not left running.
    QTRY_COMPARE(server.openConnections(), 0);
}

void TestAnalytics::hangUpGetsOneRequest()
{
    // Reads the event, then closes without a word: Qt must not send it again.
    TestServer::Route hangUp;
    // Reads the request, then closes without a status line.
    hangUp.hangUp = true;
    server.setRoute(collectPath, hangUp);

    QElapsedTimer elapsed;
    elapsed.start();
    tracker->trackEvent(QStringLiteral("StartClick"), QString(), QString());
    const qint64 ms = elapsed.elapsed();
    QCOMPARE(server.requestCount(collectPath), 1);
    // Released by the closed connection, well before the bound.
    QVERIFY2(ms < 15000, qPrintable(QStringLiteral("released after %1 ms").arg(ms)));
}

void TestAnalytics::eventDuringAWaitGoesBeside_data()
{
    QTest::addColumn<TestServer::Route>("route");
    QTest::addColumn<int>("firstHeldMs"); // least time the first caller is held
    QTest::addColumn<int>("besideEndMinMs"); // the second event's connection ends this long
    QTest::addColumn<int>("besideEndMaxMs"); // after it was sent, and before the other figure

    // A case where the second event's connection must end at its own bound.
    TestServer::Route silent;
    silent.neverAnswer = true;
    // Cut at its own bound: one that went with the first wait's would come a second early,
    // none at all never. The slack is for a loaded machine.
    QTest::newRow("never answers") << silent << 14950 << 14950 << 21000;
    TestServer::Route late;
    // A case where the answer arrives 3 s late with 204.
    late.status = 204;
    late.delayMs = 3000;
    // Released with its answer, not kept until its bound nor cut when the first wait ends (a
    // second before). The server's delay may run up to 5 % short.
    QTest::newRow("answers after 3 s") << late << 2500 << 2500 << 12000;
}

void TestAnalytics::eventDuringAWaitGoesBeside()
{
    QFETCH(TestServer::Route, route);
    QFETCH(int, firstHeldMs);
    QFETCH(int, besideEndMinMs);
    QFETCH(int, besideEndMaxMs);

    server.setRoute(collectPath, route);
    QTRY_COMPARE(server.openConnections(), 0);

    // A second event falls due a second into the first one's wait, as the flow's timers do.
    QElapsedTimer clock;
    clock.start();
    qint64 besideAt = -1;
    qint64 besideHeld = -1;
    qint64 besideEpochMs = 0;
    // On the stack, so it goes away with this case even if the first wait ends some other way.
    QTimer due; // goes with this case, whatever happens to the first wait
    due.setSingleShot(true);
    // Precise, so the second event falls due close to 1000 ms and the timing figures below hold.
    due.setTimerType(Qt::PreciseTimer);
    // Runs inside the first trackEvent's wait; besideHeld is how long the nested call holds the
    // caller.
    connect(&due, &QTimer::timeout, this, [&] {
        besideAt = clock.elapsed();
        besideEpochMs = QDateTime::currentMSecsSinceEpoch();
        tracker->trackEvent(QStringLiteral("Error"), QStringLiteral("beside"), QString());
        besideHeld = clock.elapsed() - besideAt;
    });
    // Fires one second into the first wait.
    due.start(1000);
    tracker->trackEvent(QStringLiteral("StartDownload"), QStringLiteral("first"), QString());
    const qint64 firstHeld = clock.elapsed();
    // Still -1 if the first call returned before a second passed or never ran the event loop.
    QVERIFY2(besideAt >= 0, "the second event did not fall due during the first one's wait");
    qInfo("first caller held %lld ms, the second %lld ms", firstHeld, besideHeld);
    // Sent at once, its caller not held in a wait of its own (which would last until the
    // answer, 3 s, or the bound). A sanitizer build makes the request slowly.
    QVERIFY2(besideHeld < (sanitizedBuild ? 2000 : 1000),
             qPrintable(QStringLiteral("held %1 ms").arg(besideHeld)));
    // The first wait is not cut short by what went on inside it.
    QVERIFY2(firstHeld >= firstHeldMs && firstHeld < 21000,
             qPrintable(QStringLiteral("first caller held %1 ms").arg(firstHeld)));

    // Each event once, with the time it fell due.
    const QVector<TestServer::Request> sent = server.requests(collectPath);
    // First request first: the order in which the two events were sent.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(paramsOf(sent.at(0)).value(QLatin1String("event_label")).toString(),
             QStringLiteral("first"));
    QCOMPARE(paramsOf(sent.at(1)).value(QLatin1String("event_label")).toString(),
             QStringLiteral("beside"));
    // JSON numbers come back as double; dividing by 1000 gives epoch milliseconds to compare with
    // when it fell due.
    const qint64 stampMs
        = qint64(bodyObject(sent.at(1)).value(QLatin1String("timestamp_micros")).toDouble()) / 1000;
    QVERIFY2(
        qAbs(stampMs - besideEpochMs) < 1000,
        qPrintable(QStringLiteral("stamped %1 ms after it fell due").arg(stampMs - besideEpochMs)));

    // The first connection went with its caller; the second ends on its own.
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, besideEndMaxMs);
    // Counted from the send: with "never answers" it is sent at about 1000 ms, so its own 15 s
    // bound ends it about 15000 ms later, while ending with the first wait would give about 14000
    // and fail the 14950 floor.
    const qint64 besideEnd = clock.elapsed() - besideAt;
    qInfo("the second connection ended %lld ms after it was sent", besideEnd);
    // For the late answer, 3000 ms less up to 5 % is still above 2500.
    QVERIFY2(besideEnd >= besideEndMinMs && besideEnd < besideEndMaxMs,
             qPrintable(QStringLiteral("ended %1 ms after it was sent").arg(besideEnd)));
    // And nothing of it is kept.
    QTRY_VERIFY(tracker->children().isEmpty());
}

// No GUI: a QCoreApplication is enough for the tracker and the server.
QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_analytics.moc"
