/*
 * Runs scripted HTTP(S) servers, a CONNECT tunnel and a refusing FTP stub on loopback, each on its
 * own thread, for tests to drive and inspect. TestServer and TestService each give ListenerRun a
 * factory; ListenerRun starts a ServerThread, which builds the listener, reports its port through
 * a promise and runs an event loop until a polled stop flag is set. Each accepted socket becomes a
 * Connection that parses requests, records them in the mutex-guarded ServerState, looks up their
 * route and writes the answer in paced pieces. The test thread sets routes and reads the records
 * under that same mutex.
 */
#include "testserver.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include "testca.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Largest piece of body that pump() hands the socket in one step.
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kHighWater = 256 * 1024; // unsent bytes we let the socket hold
// A request head that grows beyond this without its blank line is answered 431 and the connection
// closed.
constexpr int kMaxHead = 64 * 1024;
// Cap on a request body: a larger Content-Length is answered 413, and a chunked body that would
// pass it is treated as malformed (400).
constexpr qint64 kMaxBody = 64 * 1024 * 1024;
// Throttled answers get a fresh byte budget each tick, so 1000 bytes per second means 50 bytes per
// 50 ms tick.
constexpr int kThrottleTickMs = 50;

using Header = TestServer::Header;
using Request = TestServer::Request;
using Route = TestServer::Route;

// The path of a request target, also of an absolute one ("http://host:port/path"), as a
// proxy receives it.
QString targetPath(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target;
    const int scheme = target.indexOf(QLatin1String("://"));
    const int slash = scheme < 0 ? -1 : target.indexOf(QLatin1Char('/'), scheme + 3);
    return slash < 0 ? QStringLiteral("/") : target.mid(slash);
}

QString withoutQuery(const QString &target)
{
    // Routes are keyed by this form, so "/f?x=1" and "/f" reach the same route.
    const QString path = targetPath(target);
    const int q = path.indexOf(QLatin1Char('?'));
    return q < 0 ? path : path.left(q);
}

bool isAbsoluteTarget(const QByteArray &target)
{
    const QByteArray lower = target.toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

// Non-negative decimal number, or -1.
qint64 decimal(const QByteArray &text)
{
    // More than 18 digits could overflow qint64, so such text counts as invalid; the loop then
    // refuses signs, spaces and any other non-digit.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
    }
    return text.toLongLong();
}

// One "bytes=" range; multiple ranges are not offered.
bool parseRange(const QByteArray &value, qint64 size, qint64 *first, qint64 *last)
{
    const QByteArray v = value.trimmed();
    // A list of ranges is refused, so the caller answers 416 instead of a multipart body.
    if (!v.startsWith("bytes=") || v.contains(','))
        return false;
    const QByteArray spec = v.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    if (dash < 0)
        return false;
    const QByteArray a = spec.left(dash).trimmed();
    const QByteArray b = spec.mid(dash + 1).trimmed();
    // Suffix form "bytes=-n" asks for the last n bytes: for size 1000 and n 300 that is 700-999,
    // and an n above the size is clipped to the whole body.
    if (a.isEmpty()) {
        const qint64 n = decimal(b);
        if (n <= 0 || size == 0)
            return false;
        *first = std::max<qint64>(0, size - n);
        *last = size - 1;
        return true;
    }
    const qint64 f = decimal(a);
    // A first byte at or past the end cannot be served; this also refuses every range on an empty
    // body.
    if (f < 0 || f >= size)
        return false;
    qint64 l = size - 1;
    if (!b.isEmpty()) {
        l = decimal(b);
        if (l < f)
            return false;
        // An open or overlong end is clipped to the last byte: "bytes=900-5000" on 1000 bytes
        // gives 900-999.
        l = std::min(l, size - 1);
    }
    *first = f;
    *last = l;
    return true;
}

// Whole chunked body in `in`: bytes used (body in *body), 0 if incomplete, -1 if malformed.
qint64 parseChunked(const QByteArray &in, QByteArray *body)
{
    // Parses from the start of `in` on every call and rebuilds `out`, so an incomplete body costs
    // nothing but a retry: "5\r\nhello\r\n0\r\n\r\n" returns 15 with body "hello".
    QByteArray out;
    int pos = 0;
    for (;;) {
        const int eol = in.indexOf("\r\n", pos);
        if (eol < 0)
            return in.size() - pos > 1024 ? -1 : 0;
        QByteArray sizeText = in.mid(pos, eol - pos);
        const int ext = sizeText.indexOf(';');
        // Chunk extensions after ';' are ignored.
        if (ext >= 0)
            sizeText.truncate(ext);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        // The running total is checked before any data is appended, so an oversized body is
        // refused as soon as its size line arrives.
        if (!ok || size < 0 || out.size() + size > kMaxBody)
            return -1;
        pos = eol + 2;
        // A zero size ends the body; the trailer lines are skipped, not kept, and the count
        // returned includes the closing empty line.
        if (size == 0) {
            // Trailers up to the empty line.
            for (;;) {
                const int end = in.indexOf("\r\n", pos);
                if (end < 0)
                    return 0;
                const bool empty = end == pos;
                pos = end + 2;
                if (empty) {
                    *body = out;
                    return pos;
                }
            }
        }
        // The chunk data and its CRLF must all be present, or nothing is consumed and the next
        // read parses again.
        if (in.size() < pos + size + 2)
            return 0;
        out.append(in.constData() + pos, int(size));
        pos += int(size);
        // Data that is not followed directly by CRLF means the size line lied.
        if (in.mid(pos, 2) != "\r\n")
            return -1;
        pos += 2;
    }
}

QByteArray reasonPhrase(int status)
{
    // Unlisted codes still get a complete status line, with the generic phrase from the default
    // branch.
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// A route plus the count of non-HEAD answers it has given, which lets closeFirstAfter cut only the
// first body.
struct RouteEntry
{
    Route route;
    int bodyResponses = 0;
};

// Shared by the test thread and the server thread; everything under the mutex (a standard one:
// ThreadSanitizer sees it, unlike Qt 5's futex-based QMutex).
struct ServerState
{
    mutable std::mutex mutex;
    // Keyed by path without query.
    QHash<QString, RouteEntry> routes;
    // A std::vector handed out element by element: a shared QVector would have the server
    // thread test its reference count with a relaxed load while the test thread reads it.
    std::vector<Request> requests;
    // Number of live Connection objects: raised in the constructor, lowered in the destructor.
    int connections = 0;
    quint64 clears = 0; // a request's place in `requests` holds only while this is unchanged
};

// One client connection, living in the server thread. Only lambdas are connected, so it needs
// no Q_OBJECT (and the support library no moc).
class Connection final : public QObject
{
public:
    Connection(ServerState *state, QSslSocket *socket, QObject *parent);
    ~Connection() override;

    void abort();

private:
    // Head waits for a request head, Body for its body, Busy covers a delayed answer, Sending
    // writes one and Hung keeps the socket open without writing. In every phase but Head and Body,
    // arriving bytes only collect in m_in, so Closing ignores them.
    enum class Phase { Head, Body, Busy, Sending, Hung, Closing };

    void processBuffer();
    bool readHead();
    bool readBody();
    void dispatch();
    void send(const Request &request, const Route &route, bool firstBody);
    void pump();
    void finishResponse();
    void fail(int status);
    void noteSent();

    ServerState *m_state = nullptr;
    QSslSocket *m_socket = nullptr;
    Phase m_phase = Phase::Head;
    QByteArray m_in;

    Request m_request;
    // Declared body size of the request being read; left at 0 for a chunked one.
    qint64 m_contentLength = 0;
    bool m_chunked = false;

    // Copy of the route's stored body; pump() reads it modulo its size, so it may be shorter than
    // the answer.
    QByteArray m_body;
    // Where in the logical body this answer starts: the first byte of a range, else 0.
    qint64 m_offset = 0;
    // Body bytes this answer will write, after HEAD, truncation and closeFirstAfter cut it.
    qint64 m_toSend = 0;
    qint64 m_sent = 0;
    // True when the socket is closed once the body is out, either because there is no keep-alive
    // or because the answer was cut short.
    bool m_closeAfter = false;
    bool m_chunkedAnswer = false;
    // True only for a chunked answer sent whole, which then gets the terminating zero chunk.
    bool m_lastChunk = false;
    qint64 m_perTick = 0;
    // Bytes still allowed in the current throttle tick.
    qint64 m_budget = 0;
    QTimer *m_throttle = nullptr;
    // Count of sent bytes at which sending stops for good and the connection hangs, or -1.
    qint64 m_stallAt = -1;
    size_t m_record = 0; // the request's place in the state's list
    // Value of the state's clear count when m_record was taken; a change means that index no
    // longer names this request.
    quint64 m_recordClears = 0;
};

Connection::Connection(ServerState *state, QSslSocket *socket, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_socket(socket)
{
    // Parenting the socket to the connection makes deleting the connection delete the socket too.
    socket->setParent(this);
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->connections;
    }
    connect(socket, &QIODevice::readyRead, this, [this] {
        m_in += m_socket->readAll();
        processBuffer();
    });
    // Write progress on both the plain and the encrypted side restarts pump(), so the high-water
    // check sees the room freed on either kind of socket.
    connect(socket, &QIODevice::bytesWritten, this, [this] { pump(); });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
    // The end of the client's socket is the end of this object; the destructor then lowers the
    // connection count.
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    // Handshake refused, client gone early, ...: drop the connection, nothing else.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
        m_phase = Phase::Closing;
        m_socket->abort();
        deleteLater();
    });
}

Connection::~Connection()
{
    // Locks the state's own mutex, so the count stays correct whichever thread reads it.
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    --m_state->connections;
}

void Connection::abort()
{
    // Setting Closing first makes pump() and processBuffer() do nothing if a signal arrives while
    // the socket aborts.
    m_phase = Phase::Closing;
    m_socket->abort();
}

void Connection::processBuffer()
{
    // readHead() may move to Body in the same call, so a head and body arriving together are
    // dispatched at once; a request without a body passes readBody() at once because it needs zero
    // bytes.
    if (m_phase == Phase::Head && !readHead())
        return;
    if (m_phase == Phase::Body && readBody())
        dispatch();
}

bool Connection::readHead()
{
    // Empty lines before a request are allowed.
    while (m_in.startsWith("\r\n"))
        m_in.remove(0, 2);
    // The head stays in m_in until its blank line arrives; only then is it split and removed.
    const int end = m_in.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_in.size() > kMaxHead)
            fail(431);
        return false;
    }
    // Splitting on '\n' leaves each line's '\r', which the trims below remove.
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    m_in.remove(0, end + 4);

    const QList<QByteArray> requestLine = lines.constFirst().trimmed().split(' ');
    // The request line must have exactly three parts, an HTTP/1.x version and either an
    // origin-form or an absolute http(s) target.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")
        || !(requestLine.at(1).startsWith('/') || isAbsoluteTarget(requestLine.at(1)))) {
        fail(400);
        return false;
    }
    // Resetting m_request drops the headers of a previous request on this connection.
    m_request = Request();
    m_request.method = requestLine.at(0);
    m_request.path = QString::fromLatin1(requestLine.at(1));
    m_request.version = requestLine.at(2);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // A line with no colon, or one that starts with it, has no header name and is refused.
        if (colon <= 0) {
            fail(400);
            return false;
        }
        m_request.headers.append(Header(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }

    // A chunked Transfer-Encoding takes precedence, and any Content-Length is then not read.
    m_chunked = m_request.header("Transfer-Encoding").toLower().contains("chunked");
    m_contentLength = 0;
    if (!m_chunked && m_request.hasHeader("Content-Length")) {
        m_contentLength = decimal(m_request.header("Content-Length"));
        if (m_contentLength < 0) {
            fail(400);
            return false;
        }
        if (m_contentLength > kMaxBody) {
            fail(413);
            return false;
        }
    }
    // Only a request that announces a body and asks for it gets the interim 100 Continue, written
    // before its body is read.
    if ((m_chunked || m_contentLength > 0)
        && m_request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    m_phase = Phase::Body;
    return true;
}

bool Connection::readBody()
{
    if (m_chunked) {
        const qint64 used = parseChunked(m_in, &m_request.body);
        // A malformed body (-1) fails the connection and an incomplete one (0) waits for more
        // input; both return false, so nothing is dispatched.
        if (used < 0)
            fail(400);
        if (used <= 0)
            return false;
        m_in.remove(0, int(used));
        return true;
    }
    if (m_in.size() < m_contentLength)
        return false;
    // Bytes past the declared length stay in m_in as the start of a pipelined request.
    m_request.body = m_in.left(int(m_contentLength));
    m_in.remove(0, int(m_contentLength));
    return true;
}

void Connection::dispatch()
{
    // The request is copied out and m_request cleared, so parsing the next request cannot disturb
    // the one being answered.
    Request request = m_request;
    m_request = Request();
    // Milliseconds on the monotonic clock, so gaps between records mean real time even if the wall
    // clock moves.
    request.receivedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    const QString path = withoutQuery(request.path);

    Route route;
    bool firstBody = false;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        // The index plus the clear count let noteSent() find this record later; clearRequests()
        // bumps the count, so a stale index is ignored.
        m_record = m_state->requests.size();
        m_recordClears = m_state->clears;
        m_state->requests.push_back(request);
        auto it = m_state->routes.find(path);
        // An unknown path gets a 404 built from default Route settings plus a short text body.
        if (it == m_state->routes.end()) {
            route.status = 404;
            route.body = "Not Found\n";
        } else {
            route = it->route;
            // HEAD answers are not counted, so a route's first body is its first non-HEAD answer
            // even after HEAD requests.
            if (request.method != "HEAD")
                firstBody = it->bodyResponses++ == 0;
        }
    }

    // neverAnswer leaves the socket open and silent until the client leaves or the server stops.
    if (route.neverAnswer) {
        m_phase = Phase::Hung;
        return;
    }
    m_phase = Phase::Busy;
    if (route.delayMs > 0) {
        // The lambda captures copies because request and route are locals, and the timer's context
        // is this connection, so the answer is dropped if the connection is deleted first.
        QTimer::singleShot(route.delayMs, this,
                           [this, request, route, firstBody] { send(request, route, firstBody); });
        return;
    }
    send(request, route, firstBody);
}

void Connection::send(const Request &request, const Route &route, bool firstBody)
{
    // hangUp closes the connection without writing any answer.
    if (route.hangUp) {
        m_phase = Phase::Closing;
        m_socket->disconnectFromHost();
        return;
    }
    int status = route.status;
    QList<Header> headers;
    qint64 offset = 0;
    // When bodySize is set and the body is not empty, bodySize is the logical length and pump()
    // repeats the stored bytes: repeatedBody(1000000) stores 64 KiB and sends 1000000 bytes.
    qint64 length
        = route.bodySize >= 0 && !route.body.isEmpty() ? route.bodySize : route.body.size();
    // Ranges are honoured only on a plain 200 answer of a route that offers them.
    if (status == 200 && route.ranges) {
        headers.append(Header("Accept-Ranges", "bytes"));
        const QByteArray range = request.header("Range");
        if (!range.isEmpty()) {
            const QByteArray size = QByteArray::number(length);
            qint64 first = 0;
            qint64 last = 0;
            // "bytes=100-199" on 1000 bytes gives 206, Content-Range "bytes 100-199/1000", offset
            // 100 and length 100.
            if (parseRange(range, length, &first, &last)) {
                status = 206;
                headers.append(Header("Content-Range",
                                      "bytes " + QByteArray::number(first) + '-'
                                          + QByteArray::number(last) + '/' + size));
                offset = first;
                length = last - first + 1;
            } else {
                // An unsatisfiable range gets 416 with the full size and no body.
                status = 416;
                headers.append(Header("Content-Range", "bytes */" + size));
                length = 0;
            }
        }
    }
    // 1xx, 204 and 304 answers carry no body, so their length is forced to 0.
    const bool mayHaveBody = status >= 200 && status != 204 && status != 304;
    if (!mayHaveBody)
        length = 0;

    const QByteArray connection = request.header("Connection").toLower();
    const bool http10 = request.version == "HTTP/1.0";
    // An HTTP/1.0 client gets no chunked encoding.
    const bool chunked = route.chunked && mayHaveBody && !http10;
    // Keep-alive needs a way to mark the body's end, either Content-Length or chunks; without one
    // the close marks it. HTTP/1.0 keeps alive only when asked to, HTTP/1.1 unless told to close.
    const bool keepAlive
        = (http10 ? connection.contains("keep-alive") : !connection.contains("close"))
        && (route.contentLength || chunked);

    // The status line always says HTTP/1.1, even to an HTTP/1.0 client.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else if (route.contentLength && mayHaveBody)
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (!keepAlive)
        out += "Connection: close\r\n";
    else if (http10)
        out += "Connection: keep-alive\r\n";
    for (const Header &h : qAsConst(headers))
        out += h.first + ": " + h.second + "\r\n";
    // The route's own headers come after the computed ones.
    for (const Header &h : route.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";

    // A HEAD answer keeps its headers, Content-Length included, but sends no body.
    qint64 toSend = request.method == "HEAD" ? 0 : length;
    // Cut short without saying so, as a broken network would.
    m_closeAfter = !keepAlive;
    // With truncateHalf, 1000 bytes become 500 followed by a close, while the Content-Length
    // header still says 1000.
    if (toSend > 0 && route.truncateHalf) {
        toSend /= 2;
        m_closeAfter = true;
    }
    // closeFirstAfter cuts only the first body answer of a route, to at most that many bytes, and
    // then closes.
    if (toSend > 0 && firstBody && route.closeFirstAfter >= 0) {
        toSend = std::min(toSend, route.closeFirstAfter);
        m_closeAfter = true;
    }

    m_body = route.body;
    m_offset = offset;
    m_toSend = toSend;
    m_sent = 0;
    m_chunkedAnswer = chunked && request.method != "HEAD";
    // A cut answer ends without the last chunk, as a broken network would.
    m_lastChunk = m_chunkedAnswer && toSend == length;
    m_perTick = 0;
    m_stallAt = -1;
    // holdFrom counts in the logical body: with holdFrom 300 and a range from 100 the stall comes
    // 200 bytes in, and a holdFrom before the offset stalls at once. It applies only when it falls
    // within the bytes to send.
    if (route.holdFrom >= 0 && route.holdFrom - offset < toSend)
        m_stallAt = std::max<qint64>(0, route.holdFrom - offset);
    // Records the offset with nothing sent yet, so the request's record shows where the answer
    // began even before any body is written.
    noteSent();
    if (route.bytesPerSecond > 0 && toSend > 0) {
        // The per-tick budget is bytes per second times 50 ms, at least 1: 100 bytes per second
        // gives 5 per tick, and 10 gives 1, so the rate never falls below 20 bytes per second.
        m_perTick = std::max<qint64>(1, route.bytesPerSecond * kThrottleTickMs / 1000);
        m_budget = m_perTick;
        m_throttle = new QTimer(this);
        m_throttle->setInterval(kThrottleTickMs);
        // Each tick resets the budget instead of adding to it, so an unused budget does not build
        // up into a burst.
        connect(m_throttle, &QTimer::timeout, this, [this] {
            m_budget = m_perTick;
            pump();
        });
        m_throttle->start();
    }
    // The phase must be Sending before pump() runs, or it returns without writing.
    m_phase = Phase::Sending;
    m_socket->write(out);
    pump();
}

void Connection::pump()
{
    if (m_phase != Phase::Sending)
        return;
    // Sending stops at the stall point when one is set, else at the end of the answer.
    const qint64 end = m_stallAt >= 0 ? m_stallAt : m_toSend;
    // Queuing stops while the socket holds 256 KiB unsent, counting plain and encrypted bytes; the
    // bytesWritten signals call pump() again once there is room.
    while (m_sent < end
           && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < kHighWater) {
        qint64 n = std::min(kChunk, end - m_sent);
        // A throttled answer stops when the tick's budget runs out; the throttle timer refills it
        // and calls pump() again.
        if (m_perTick > 0) {
            n = std::min(n, m_budget);
            if (n <= 0)
                break;
            m_budget -= n;
        }
        // A repeated body starts over at its end.
        const qint64 at = (m_offset + m_sent) % m_body.size();
        // A piece never crosses the end of the stored body, so each write is one contiguous slice:
        // with 65536 stored bytes and offset 65000, the first piece is 536 bytes.
        n = std::min(n, m_body.size() - at);
        // In chunked mode each piece is written as a chunk of its own, its size in hex on the line
        // before it.
        if (m_chunkedAnswer)
            m_socket->write(QByteArray::number(n, 16) + "\r\n");
        const qint64 written = m_socket->write(m_body.constData() + at, n);
        if (written <= 0)
            break; // the socket is going away; disconnected cleans up
        if (m_chunkedAnswer)
            m_socket->write("\r\n");
        m_sent += written;
    }
    noteSent();
    // m_stallAt is -1 when unset, which a sent count never equals; reaching the stall point stops
    // the throttle and leaves the socket open and silent.
    if (m_sent == m_stallAt) {
        delete m_throttle;
        m_throttle = nullptr;
        m_phase = Phase::Hung; // the client's end or the server's stop closes it
    } else if (m_sent == m_toSend) {
        finishResponse();
    }
}

void Connection::noteSent()
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    // Nothing is updated if the requests were cleared since dispatch or the index lies past the
    // list.
    if (m_recordClears != m_state->clears || m_record >= m_state->requests.size())
        return;
    Request &request = m_state->requests[m_record];
    request.bodyOffset = m_offset;
    request.bodySent = m_sent;
}

void Connection::finishResponse()
{
    delete m_throttle;
    m_throttle = nullptr;
    m_body.clear();
    // Only an uncut chunked answer gets the terminating zero chunk.
    if (m_lastChunk)
        m_socket->write("0\r\n\r\n");
    if (m_closeAfter) {
        m_phase = Phase::Closing;
        m_socket->disconnectFromHost(); // after the queued bytes are out
        return;
    }
    // Back in Head, the connection answers the next request on the same socket.
    m_phase = Phase::Head;
    // Queued: a pipelined request must not recurse into the write path.
    QMetaObject::invokeMethod(
        this, [this] { processBuffer(); }, Qt::QueuedConnection);
}

void Connection::fail(int status)
{
    // Answers with an empty error body and closes; Closing keeps processBuffer() from reading any
    // more of the input.
    m_phase = Phase::Closing;
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                    + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    m_socket->disconnectFromHost();
}

// A listener that a ServerThread builds, runs and shuts down.
class ThreadListener : public QTcpServer
{
public:
    // Closes the listener and every connection.
    virtual void shutdown() = 0;
};

// Lives in the server thread; owns the connections.
class Listener final : public ThreadListener
{
public:
    Listener(ServerState *state, const QSslConfiguration &tls, bool encrypted);

    void shutdown() override;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ServerState *m_state = nullptr;
    QSslConfiguration m_tls;
    bool m_encrypted = true;
};

Listener::Listener(ServerState *state, const QSslConfiguration &tls, bool encrypted)
    : m_state(state)
    , m_tls(tls)
    , m_encrypted(encrypted)
{
}

void Listener::shutdown()
{
    // close() stops accepting new connections before the open ones are dropped.
    close();
    // dynamic_cast, not findChildren: Connection has no meta-object of its own.
    const QObjectList kids = children();
    for (QObject *kid : kids) {
        if (auto *c = dynamic_cast<Connection *>(kid)) {
            // Each connection is aborted and deleted while the listener still exists, and its
            // destructor lowers the count.
            c->abort();
            delete c;
        }
    }
}

void Listener::incomingConnection(qintptr descriptor)
{
    // The socket is parented by the Connection made below, which deletes it along with itself.
    auto *socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    new Connection(m_state, socket, this);
    // Encryption starts after the Connection has connected its slots, so a failed handshake
    // reaches its errorOccurred handler.
    if (m_encrypted) {
        socket->setSslConfiguration(m_tls);
        socket->startServerEncryption();
    }
}

// Runs the listener, which is built, listening and torn down on this thread: nothing crosses
// Qt's own queues between the test thread and the server (those lock with futexes that
// ThreadSanitizer cannot see). The port and the end come back through promises; the stop
// request is a flag the thread polls.
class ServerThread final : public QThread
{
public:
    using Factory = std::function<ThreadListener *()>;

    ServerThread(Factory make, quint16 port)
        : m_make(std::move(make))
        , m_fixedPort(port)
    {
        // The thread name helps tell the server thread apart in debugger and sanitizer reports.
        setObjectName(QStringLiteral("TestServer"));
    }

    // The port listened on, or 0 when the listen failed.
    quint16 waitForPort() { return m_port.get_future().get(); }

    // Closes every connection and returns once the thread has ended.
    void finish()
    {
        // The future is taken before the stop flag is set; it becomes ready only after run() has
        // shut the listener down.
        std::future<void> done = m_done.get_future();
        m_stop.store(true);
        done.wait();
        wait();
    }

protected:
    void run() override
    {
        {
            // The listener is built in this thread, so its sockets, timers and connections all
            // belong to this thread's event loop.
            const std::unique_ptr<ThreadListener> listener(m_make());
            const bool listening = listener->listen(QHostAddress::LocalHost, m_fixedPort);
            // Port 0 tells waitForPort() that the listen failed.
            m_port.set_value(listening ? listener->serverPort() : quint16(0));
            if (listening) {
                // A 10 ms timer checks the stop flag and ends the event loop once it is set.
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, &poll, [this] {
                    if (m_stop.load())
                        quit();
                });
                poll.start(10);
                exec();
            } else {
                // A failed listen still waits for the stop flag, so finish() behaves the same in
                // both cases.
                while (!m_stop.load())
                    msleep(10);
            }
            listener->shutdown();
        }
        // Set after the listener's scope closes, so the listener is gone before finish() returns.
        m_done.set_value();
    }

private:
    Factory m_make;
    quint16 m_fixedPort = 0;
    // std::promise hands out its future only once, so waitForPort() and finish() each serve a
    // single call.
    std::promise<quint16> m_port;
    std::promise<void> m_done;
    // The stop request, written by the test thread and polled by this one.
    std::atomic<bool> m_stop {false};
};

// What a TestService saw; under the mutex.
struct ServiceState
{
    mutable std::mutex mutex;
    int connections = 0;
    // Every line that clients sent, logged in arrival order across all connections.
    std::vector<QString> lines;

    void add(const QByteArray &line)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(QString::fromLatin1(line));
    }
};

// One client of a TestService, in its thread.
class ServiceConnection : public QObject
{
public:
    ServiceConnection(ServiceState *state, QTcpSocket *socket, QObject *parent)
        : QObject(parent)
        , m_state(state)
        , m_socket(socket)
    {
        {
            // The count goes up under the state's mutex; nothing here lowers it when the client
            // leaves.
            const std::lock_guard<std::mutex> lock(state->mutex);
            ++state->connections;
        }
        socket->setParent(this);
        connect(socket, &QIODevice::readyRead, this, [this] {
            m_in += m_socket->readAll();
            received();
        });
        // The end of the client's socket deletes this object, with its socket as a child.
        connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    }

    void abort() { m_socket->abort(); }

protected:
    // Called after each read with all unprocessed input in m_in; the subclass consumes what it can
    // use.
    virtual void received() = 0;

    // The next CRLF-ended line of the input, without the end; false when none is complete.
    bool takeLine(QByteArray *line)
    {
        // Returns false while a line is incomplete, leaving the partial line in m_in.
        const int end = m_in.indexOf("\r\n");
        if (end < 0)
            return false;
        *line = m_in.left(end);
        m_in.remove(0, end + 2);
        return true;
    }

    void refuse(const QByteArray &answer)
    {
        m_socket->write(answer);
        // disconnectFromHost() waits for the queued answer to go out before closing.
        m_socket->disconnectFromHost();
    }

    ServiceState *m_state = nullptr;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_in;
};

// CONNECT to a loopback target opens a tunnel; nothing else is passed on.
class TunnelConnection final : public ServiceConnection
{
public:
    using ServiceConnection::ServiceConnection;

protected:
    void received() override
    {
        // Once the upstream socket exists, all input is relayed: written at once when the tunnel
        // is open, buffered until it is.
        if (m_upstream) {
            if (m_open)
                m_upstream->write(m_in);
            else
                m_pending += m_in;
            m_in.clear();
            return;
        }
        // Nothing is read before the whole CONNECT head has arrived.
        const int headEnd = m_in.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        QByteArray line;
        takeLine(&line);
        m_in.remove(0, headEnd + 4 - (line.size() + 2));
        m_state->add(line);

        const QList<QByteArray> parts = line.split(' ');
        const QByteArray target = parts.value(1);
        // The last colon separates the port, and a colon at index 0 or none means no host.
        const int colon = target.lastIndexOf(':');
        const QByteArray host = target.left(colon);
        const uint port = target.mid(colon + 1).toUInt();
        // Only loopback targets are tunnelled; anything else is refused 403.
        const bool loopback = host == "127.0.0.1" || host == "localhost";
        if (parts.size() != 3 || parts.at(0) != "CONNECT" || colon <= 0 || !loopback || port == 0
            || port > 65535) {
            refuse("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        // Bytes that followed the head, such as an early TLS hello, wait in m_pending until the
        // upstream connects.
        m_pending = m_in;
        m_in.clear();
        m_upstream = new QTcpSocket(this);
        // The 200 goes to the client only once the upstream is connected, followed by the buffered
        // bytes.
        connect(m_upstream, &QTcpSocket::connected, this, [this] {
            m_open = true;
            m_socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            m_upstream->write(m_pending);
            m_pending.clear();
        });
        connect(m_upstream, &QIODevice::readyRead, this,
                [this] { m_socket->write(m_upstream->readAll()); });
        // A close on either side closes the other, so the tunnel ends as a whole.
        connect(m_upstream, &QAbstractSocket::disconnected, m_socket,
                &QAbstractSocket::disconnectFromHost);
        // An upstream error before the tunnel opened is answered 502; after that only the
        // disconnect handlers act.
        connect(m_upstream, &QAbstractSocket::errorOccurred, this, [this] {
            if (!m_open)
                refuse("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        });
        connect(m_socket, &QAbstractSocket::disconnected, m_upstream,
                &QAbstractSocket::disconnectFromHost);
        m_upstream->connectToHost(QHostAddress::LocalHost, quint16(port));
    }

private:
    QTcpSocket *m_upstream = nullptr;
    QByteArray m_pending;
    bool m_open = false;
};

// A greeting, then "530" to every command until QUIT.
class FtpConnection final : public ServiceConnection
{
public:
    FtpConnection(ServiceState *state, QTcpSocket *socket, QObject *parent)
        : ServiceConnection(state, socket, parent)
    {
        // The greeting is sent as soon as a client connects, before it sends anything.
        m_socket->write("220 Test FTP service ready\r\n");
    }

protected:
    void received() override
    {
        QByteArray line;
        // Every complete line is logged; QUIT, in any case, gets 221 and a close, and every other
        // line gets 530.
        while (takeLine(&line)) {
            m_state->add(line);
            if (line.toUpper().startsWith("QUIT")) {
                refuse("221 Bye\r\n");
                return;
            }
            m_socket->write("530 Not logged in\r\n");
        }
    }
};

class ServiceListener final : public ThreadListener
{
public:
    ServiceListener(ServiceState *state, TestService::Kind kind)
        : m_state(state)
        , m_kind(kind)
    {
    }

    // Stops accepting, then aborts and deletes every connection, as Listener::shutdown() does.
    void shutdown() override
    {
        close();
        const QObjectList kids = children();
        for (QObject *kid : kids) {
            if (auto *c = dynamic_cast<ServiceConnection *>(kid)) {
                c->abort();
                delete c;
            }
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The service kind decides which connection class serves every client.
        if (m_kind == TestService::Kind::ConnectProxy)
            new TunnelConnection(m_state, socket, this);
        else
            new FtpConnection(m_state, socket, this);
    }

private:
    ServiceState *m_state = nullptr;
    TestService::Kind m_kind;
};

// A ServerThread and the port it listens on.
struct ListenerRun
{
    ServerThread *thread = nullptr;
    quint16 port = 0;

    // Blocks until the server thread reports its port; on failure it stops the thread and returns
    // false.
    bool start(ServerThread::Factory make, quint16 fixedPort, const char *who)
    {
        thread = new ServerThread(std::move(make), fixedPort);
        thread->start();
        port = thread->waitForPort();
        // A port of 0 means the listen failed; a fixedPort of 0 lets the system pick a free port.
        if (port == 0) {
            qWarning("%s: cannot listen on 127.0.0.1:%u", who, unsigned(fixedPort));
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        // Stopping twice, or before a start, does nothing.
        if (!thread)
            return;
        thread->finish();
        delete thread;
        thread = nullptr;
        port = 0;
    }
};

} // namespace

struct TestServer::Private
{
    Mode mode = Mode::Https;
    // Outlives the server thread because the destructor stops the thread first, so the listener's
    // pointer to it stays valid.
    ServerState state;
    ListenerRun run;
};

QByteArray TestServer::Request::header(const QByteArray &name) const
{
    // Returns the first header that matches the name in any case, or an empty value; hasHeader()
    // tells an absent header from an empty one.
    for (const Header &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

bool TestServer::Request::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(), [&name](const Header &h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QString TestServer::Request::pathWithoutQuery() const
{
    return withoutQuery(path);
}

TestServer::TestServer(Mode mode)
    : d(std::make_unique<Private>())
{
    d->mode = mode;
}

TestServer::~TestServer()
{
    // Stopping here joins the server thread before the shared state is destroyed.
    stop();
}

bool TestServer::start(quint16 fixedPort)
{
    // A second start while running returns true and ignores the new port.
    if (d->run.thread)
        return true;

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Https serves server.pem/.key, and the other encrypted mode serves other-server.pem/.key.
    const bool encrypted = d->mode != Mode::Http;
    if (encrypted) {
        const QString base = testCaDir()
            + (d->mode == Mode::Https ? QStringLiteral("/server")
                                      : QStringLiteral("/other-server"));
        const QList<QSslCertificate> certs
            = QSslCertificate::fromPath(base + QStringLiteral(".pem"), QSsl::Pem);
        QFile keyFile(base + QStringLiteral(".key"));
        // The key is read as a PEM RSA key; an unreadable file gives a null key.
        const QSslKey key = keyFile.open(QIODevice::ReadOnly)
            ? QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem)
            : QSslKey();
        if (certs.isEmpty() || key.isNull()) {
            // testCaProblem(false) checks only that ca.pem exists, which points at the missing
            // testca build.
            const QString problem = testCaProblem(false);
            qWarning("TestServer: cannot load %s.pem/.key: %s", qPrintable(base),
                     qPrintable(problem.isEmpty() ? QStringLiteral("was the testca target built?")
                                                  : problem));
            return false;
        }
        tls.setLocalCertificate(certs.constFirst());
        tls.setPrivateKey(key);
    }

    ServerState *state = &d->state;
    // The factory captures a copy of the TLS configuration, and the listener is built on the
    // server thread.
    return d->run.start([state, tls, encrypted] { return new Listener(state, tls, encrypted); },
                        fixedPort, "TestServer");
}

void TestServer::stop()
{
    d->run.stop();
}

quint16 TestServer::port() const
{
    return d->run.port;
}

QString TestServer::url(const QString &path) const
{
    // Before a successful start the port part is 0.
    return (d->mode == Mode::Http ? QStringLiteral("http://127.0.0.1:")
                                  : QStringLiteral("https://127.0.0.1:"))
        + QString::number(d->run.port) + path;
}

TestServer::Route TestServer::repeatedBody(qint64 size, bool announced, bool chunked)
{
    Route route;
    // 64 KiB of 'a', repeated by pump() up to the given size.
    route.body = QByteArray(64 * 1024, 'a');
    route.bodySize = size;
    route.contentLength = announced;
    route.chunked = chunked;
    return route;
}

void TestServer::setRoute(const QString &path, const Route &route)
{
    const std::lock_guard<std::mutex> lock(d->state.mutex);
    RouteEntry entry;
    entry.route = route;
    // Inserting replaces any route at that path and resets its body count, so the next body counts
    // as the first one again.
    d->state.routes.insert(withoutQuery(path), entry);
}

void TestServer::setRoute(const QString &path, const QByteArray &body, int status)
{
    Route route;
    route.status = status;
    route.body = body;
    setRoute(path, route);
}

void TestServer::setRedirect(const QString &path, const QString &location, int status)
{
    Route route;
    route.status = status;
    // A redirect has an empty body and only a Location header besides the computed ones.
    route.headers.append(Header("Location", location.toUtf8()));
    setRoute(path, route);
}

void TestServer::removeRoute(const QString &path)
{
    const std::lock_guard<std::mutex> lock(d->state.mutex);
    // The path is normalized the same way as in setRoute(), so a query in it makes no difference.
    d->state.routes.remove(withoutQuery(path));
}

QVector<TestServer::Request> TestServer::requests() const
{
    const std::lock_guard<std::mutex> lock(d->state.mutex);
    QVector<Request> all;
    // The records are copied under the lock, so the test thread never shares storage with the
    // server thread.
    all.reserve(int(d->state.requests.size()));
    for (const Request &r : d->state.requests)
        all.append(r);
    return all;
}

QVector<TestServer::Request> TestServer::requests(const QString &path) const
{
    // Matched without query on both sides: "/f?a" finds requests for "/f" and "/f?b".
    const QString wanted = withoutQuery(path);
    QVector<Request> matching;
    const std::lock_guard<std::mutex> lock(d->state.mutex);
    for (const Request &r : d->state.requests) {
        if (r.pathWithoutQuery() == wanted)
            matching.append(r);
    }
    return matching;
}

int TestServer::requestCount(const QString &path) const
{
    // An empty path counts every request.
    if (path.isEmpty()) {
        const std::lock_guard<std::mutex> lock(d->state.mutex);
        return int(d->state.requests.size());
    }
    return requests(path).size();
}

void TestServer::clearRequests()
{
    const std::lock_guard<std::mutex> lock(d->state.mutex);
    d->state.requests.clear();
    // Bumping the count makes each open answer stop updating its old record index.
    ++d->state.clears;
}

qint64 TestServer::bytesCovered(const QString &path, qint64 size) const
{
    // Only records with a non-negative offset and some body sent contribute, each clipped to size.
    QVector<QPair<qint64, qint64>> spans; // [first, end)
    for (const Request &r : requests(path)) {
        if (r.bodyOffset >= 0 && r.bodySent > 0)
            spans.append({r.bodyOffset, std::min(size, r.bodyOffset + r.bodySent)});
    }
    // Sorted by start, the spans are merged by only counting what lies past the furthest end
    // reached: [0,500), [300,800) and [900,1000) give 500 + 300 + 100 = 900.
    std::sort(spans.begin(), spans.end());
    qint64 covered = 0;
    qint64 reached = 0;
    for (const auto &span : qAsConst(spans)) {
        const qint64 first = std::max(span.first, reached);
        if (span.second > first) {
            covered += span.second - first;
            reached = span.second;
        }
    }
    return covered;
}

int TestServer::openConnections() const
{
    const std::lock_guard<std::mutex> lock(d->state.mutex);
    return d->state.connections;
}

bool TestServer::waitForRequests(int count, const QString &path, int timeoutMs) const
{
    // qWaitFor runs the test thread's event loop between polls and returns false when the timeout
    // passes first.
    return QTest::qWaitFor([this, count, &path] { return requestCount(path) >= count; }, timeoutMs);
}

struct TestService::Private
{
    Kind kind = Kind::ConnectProxy;
    ServiceState state;
    ListenerRun run;
};

TestService::TestService(Kind kind)
    : d(std::make_unique<Private>())
{
    d->kind = kind;
}

TestService::~TestService()
{
    stop();
}

bool TestService::start(quint16 fixedPort)
{
    // A second start while running returns true and ignores the new port.
    if (d->run.thread)
        return true;
    ServiceState *state = &d->state;
    const Kind kind = d->kind;
    // The listener is built on the server thread and chooses its connection class by kind.
    return d->run.start([state, kind] { return new ServiceListener(state, kind); }, fixedPort,
                        "TestService");
}

void TestService::stop()
{
    d->run.stop();
}

quint16 TestService::port() const
{
    return d->run.port;
}

QString TestService::url(const QString &scheme, const QString &path) const
{
    // The caller picks the scheme, since one service can be reached as a proxy or as FTP.
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(d->run.port) + path;
}

int TestService::connectionCount() const
{
    const std::lock_guard<std::mutex> lock(d->state.mutex);
    return d->state.connections;
}

QStringList TestService::lines() const
{
    // Copies the logged lines under the lock into a list that the test thread alone owns.
    const std::lock_guard<std::mutex> lock(d->state.mutex);
    QStringList list;
    for (const QString &line : d->state.lines)
        list.append(line);
    return list;
}
