// A download host whose answer would make the engine start another download: a torrent (its
// peers, its web seed, its tracker) or a Metalink (the files it names). The engine saves such an
// answer as the attempt's file, the size rule rejects it and the next URL serves the setup;
// nothing listens for peers and nothing else is fetched. Runs in a network namespace of its own
// (tests/support/netns-test.sh), so that even a peer-to-peer engine could reach nothing.

#include "flowfixture.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bencoded(const QByteArray &text)
{
    return QByteArray::number(text.size()) + ':' + text;
}

// A one-file torrent whose tracker and web seed are the vendor's.
QByteArray torrentFor(const QByteArray &content, const QString &announce, const QString &seed)
{
    constexpr int pieceLength = 16 * 1024;
    QByteArray pieces;
    for (int at = 0; at < content.size(); at += pieceLength)
        pieces += QCryptographicHash::hash(content.mid(at, pieceLength), QCryptographicHash::Sha1);
    return "d8:announce" + bencoded(announce.toUtf8()) + "4:infod6:lengthi"
        + QByteArray::number(content.size()) + "e4:name" + bencoded("seed.bin") + "12:piece lengthi"
        + QByteArray::number(pieceLength) + "e6:pieces" + bencoded(pieces) + "e8:url-list"
        + bencoded(seed.toUtf8()) + 'e';
}

QByteArray metalinkFor(const QString &url, qint64 size)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\">\n"
           "  <file name=\"sub/evil.exe\">\n"
           "    <size>"
        + QByteArray::number(size) + "</size>\n    <url>" + url.toUtf8()
        + "</url>\n  </file>\n</metalink>\n";
}

// The process's own sockets that could take peers: every UDP socket, and every TCP socket that
// listens on a port other than the allowed ones (the test's servers).
QStringList peerSockets(const QSet<quint16> &allowedTcpPorts)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t size = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target,
                                        sizeof(target) - 1);
        const QByteArray link(target, size > 0 ? int(size) : 0);
        if (link.startsWith("socket:[") && link.endsWith(']'))
            inodes.insert(link.mid(8, link.size() - 9));
    }
    QStringList found;
    for (const char *table : {"tcp", "tcp6", "udp", "udp6"}) {
        QFile file(QStringLiteral("/proc/self/net/") + QLatin1String(table));
        if (!file.open(QIODevice::ReadOnly)) {
            found.append(QStringLiteral("cannot read ") + file.fileName());
            continue;
        }
        const bool udp = table[0] == 'u';
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 10 || !inodes.contains(fields.at(9)))
                continue;
            const QByteArray local = fields.at(1);
            const quint16 port = quint16(local.mid(local.indexOf(':') + 1).toUInt(nullptr, 16));
            const bool listening = fields.at(3) == "0A";
            if (udp || (listening && !allowedTcpPorts.contains(port)))
                found.append(QStringLiteral("%1 %2 state %3")
                                 .arg(QLatin1String(table), QString::fromLatin1(local),
                                      QString::fromLatin1(fields.at(3))));
        }
    }
    return found;
}

QString downloadFolder()
{
    return Flow::appData() + QStringLiteral("/FramquillSetup");
}

} // namespace

class TestFaultsPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answerThatWouldStartAnotherDownload_data();
    void answerThatWouldStartAnotherDownload();

private:
    FlowFixture fixture;
};

void TestFaultsPeer::initTestCase()
{
    const QString missing = qEnvironmentVariable("TEST_NETNS_MISSING");
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no network namespace of its own: ") + missing));
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (!(interface.flags() & QNetworkInterface::IsLoopBack)) {
            QSKIP(qPrintable(QStringLiteral("the network reaches past loopback (%1): run it "
                                            "through tests/support/netns-test.sh")
                                 .arg(interface.name())));
        }
    }
    QVERIFY(fixture.setUp());
}

void TestFaultsPeer::init()
{
    QVERIFY(fixture.resetCase());
    QDir(downloadFolder()).removeRecursively();
}

void TestFaultsPeer::cleanup()
{
    fixture.closeWindow();
}

void TestFaultsPeer::answerThatWouldStartAnotherDownload_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("a torrent with a loopback tracker and web seed") << QStringLiteral("torrent");
    QTest::newRow("a Metalink naming a file in a sub-folder") << QStringLiteral("metalink");
}

void TestFaultsPeer::answerThatWouldStartAnotherDownload()
{
    QFETCH(QString, kind);
    TestServer &vendor = fixture.vendor;
    // What the answer points to, each worth a fetch to an engine that followed it.
    const QByteArray other(64 * 1024, 'x');
    const QStringList others {QStringLiteral("/seed/seed.bin"), QStringLiteral("/evil/evil.exe"),
                              QStringLiteral("/announce")};
    for (const QString &path : others)
        vendor.setRoute(path, other);

    const QString name = kind + QStringLiteral("-x64.exe");
    TestServer::Route answer;
    if (kind == QLatin1String("torrent")) {
        answer.headers.append(TestServer::Header("Content-Type", "application/x-bittorrent"));
        answer.body = torrentFor(other, vendor.url(QStringLiteral("/announce")),
                                 vendor.url(QStringLiteral("/seed/")));
    } else {
        answer.headers.append(TestServer::Header("Content-Type", "application/metalink4+xml"));
        answer.body = metalinkFor(vendor.url(QStringLiteral("/evil/evil.exe")), other.size());
    }
    vendor.setRoute(QStringLiteral("/p2p/") + name, answer);
    vendor.setRoute(Flow::configPath.arg(1),
                    Flow::configWith({vendor.url(QStringLiteral("/p2p/") + name)}));

    // Looked at all along the road: a listener of the engine stays after its attempt, but a
    // UDP socket need not.
    const QSet<quint16> servers {vendor.port()};
    QStringList seen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        for (const QString &socket : peerSockets(servers)) {
            if (!seen.contains(socket))
                seen.append(socket);
        }
    });
    watch.start(20);

    QVERIFY(fixture.installs(60000));
    watch.stop();
    for (const QString &socket : peerSockets(servers)) {
        if (!seen.contains(socket))
            seen.append(socket);
    }
    QVERIFY2(seen.isEmpty(),
             qPrintable(QStringLiteral("sockets for peers: ") + seen.join(QStringLiteral("; "))));

    // The answer was only ever the attempt's file; the default URL's setup ran, whole.
    QCOMPARE(Flow::setupRuns().size(), 1);
    QVERIFY(fileBytes(MainWindowProbe::setupFile(fixture.window.get())) == fixture.setupBytes);
    QVERIFY(vendor.requestCount(QStringLiteral("/default/framquill-x64.exe")) > 0);
    for (const QString &path : others)
        QVERIFY2(vendor.requestCount(path) == 0, qPrintable(path + QStringLiteral(" was asked")));
    // The next attempt removed the rejected file; nothing else was ever written.
    QCOMPARE(QDir(downloadFolder())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("framquill-x64.exe")});
}

QTEST_MAIN(TestFaultsPeer)
#include "tst_faults_peer.moc"
