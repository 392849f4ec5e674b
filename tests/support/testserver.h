#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>
#include <memory>

// A small HTTP/1.1 server for tests, on 127.0.0.1 only with an ephemeral port. It runs in a
// thread of its own, so it keeps serving while the test thread blocks (nested event loops,
// engine calls). Keep-alive, several connections at once, byte ranges and HEAD are supported.
// Every member may be called from the test thread at any time.
class TestServer final
{
    Q_DISABLE_COPY_MOVE(TestServer)

public:
    enum class Mode {
        Https, // certificate signed by the test CA (testca.h)
        HttpsUnknownCa, // same names, signed by a CA nobody trusts
        Http, // plain HTTP
    };

    using Header = QPair<QByteArray, QByteArray>;

    // How one path answers. Start from the defaults and set what the test needs.
    // The server itself sends only Content-Length (or Transfer-Encoding), Connection,
    // Accept-Ranges and Content-Range.
    struct Route
    {
        int status = 200;
        QList<Header> headers; // extra response headers (Content-Type, Location, ...)
        QByteArray body; // served in chunks, paced by the socket
        int delayMs = 0; // wait this long before answering
        bool neverAnswer = false; // read the request, then stay silent
        bool ranges = true; // status 200 only: honour Range, send Accept-Ranges
        bool contentLength = true; // false: no Content-Length, end by closing
        qint64 bytesPerSecond = 0; // throttle the body; 0 = as fast as possible
        qint64 closeFirstAfter = -1; // first response with a body: close after that many
                                     // body bytes (a resuming client then finishes)
        bool truncateHalf = false; // every time: full Content-Length, half the body, close
        qint64 holdFrom = -1; // body offset no answer sends from: each one stops there and
                              // keeps its connection open
        bool hangUp = false; // read the request, then (after delayMs) close without a word
        // Serve this many body bytes, the body repeated to fill them, so a huge answer costs
        // the server no memory; with contentLength false or chunked, endlessBody never ends.
        // -1: the body as it is.
        qint64 bodySize = -1;
        bool chunked = false; // Transfer-Encoding: chunked instead of Content-Length
    };

    static constexpr qint64 endlessBody = std::numeric_limits<qint64>::max();
    // An answer of size bytes (or endlessBody) made of one small block repeated, announced with
    // its length, chunked, or neither (ended by closing): only the client could hold it all.
    static Route repeatedBody(qint64 size, bool announced, bool chunked);

    // One request as received; body read according to Content-Length (or chunked).
    // Malformed requests are answered with 400 and not recorded.
    struct Request
    {
        QByteArray method;
        QString path; // with query, as sent (absolute, as to a proxy, or not)
        QByteArray version; // "HTTP/1.1"
        QList<Header> headers; // in the order sent
        QByteArray body;
        qint64 receivedMs = 0; // steady clock, when complete: compare requests only
        qint64 bodyOffset = -1; // first byte of the answer's body; -1 until it is sent
        qint64 bodySent = 0; // body bytes of the answer handed to the socket so far

        QByteArray header(const QByteArray &name) const; // case-insensitive; empty if absent
        bool hasHeader(const QByteArray &name) const;
        QString pathWithoutQuery() const; // without scheme and host, as the routes match it
    };

    explicit TestServer(Mode mode = Mode::Https);
    ~TestServer(); // stops

    // Listens on the given port, or an ephemeral one for 0.
    bool start(quint16 fixedPort
               = 0); // false (and a warning) if certificates are missing or listen fails
    void stop(); // closes every connection, even hanging ones; safe to call twice
    quint16 port() const; // 0 when not running
    QString url(const QString &path) const; // "https://127.0.0.1:<port><path>" or http://

    // Routes match on the path before "?"; unknown paths get 404. A new route for a path
    // replaces the old one and starts its "first response" count again.
    void setRoute(const QString &path, const Route &route);
    void setRoute(const QString &path, const QByteArray &body, int status = 200);
    void setRedirect(const QString &path, const QString &location, int status = 302);
    void removeRoute(const QString &path);

    QVector<Request> requests() const;
    QVector<Request> requests(const QString &path) const; // path before "?"
    int requestCount(const QString &path = QString()) const; // all when empty; QTRY_COMPARE
    void clearRequests();
    // Client connections still open (a client that gave up has closed its own); QTRY_COMPARE.
    int openConnections() const;
    // Spins the caller's event loop until count requests (to path, if given) have arrived.
    bool waitForRequests(int count, const QString &path = QString(), int timeoutMs = 10000) const;
    // How many of the first `size` body bytes of path the answers have sent, each byte
    // counted once however many answers sent it.
    qint64 bytesCovered(const QString &path, qint64 size) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Lets data-driven tests put a Route in a column.
Q_DECLARE_METATYPE(TestServer::Route)

// Another loopback service for tests, on 127.0.0.1 with a port of its own choice (or a given
// one) and in a thread of its own, like TestServer.
class TestService final
{
    Q_DISABLE_COPY_MOVE(TestService)

public:
    enum class Kind {
        ConnectProxy, // forward proxy: CONNECT to a loopback target opens a tunnel; any other
                      // request or target is refused with 403
        Ftp, // just enough FTP to be taken for a server: a greeting, then 530 to every
             // command
    };

    explicit TestService(Kind kind);
    ~TestService(); // stops

    bool start(quint16 fixedPort = 0); // false (and a warning) if the listen fails
    void stop();
    quint16 port() const; // 0 when not running
    // "<scheme>://127.0.0.1:<port><path>"
    QString url(const QString &scheme, const QString &path = QString()) const;

    int connectionCount() const;
    // Request lines (proxy) or commands (FTP), in the order they came.
    QStringList lines() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
