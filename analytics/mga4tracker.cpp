#include "mga4tracker.h"

#include "analyticsendpoint.h"
#include "helpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QStringList>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cstring>
#include <memory>

namespace {

// Uneven on purpose: client ids have always been drawn with these weights.
constexpr char digitPool[] = "01756767845678901012344567890156989019012012234567845634089789";
constexpr int digitPoolSize = int(sizeof(digitPool)) - 1;
static_assert(digitPoolSize == 62, "the digit pool holds 62 digits");

constexpr int sendTimeoutMs = 15000;
constexpr int minEngagementMs = 20;
constexpr int maxEngagementMs = 300;

const QString sessionIdKey = QStringLiteral("session_id");
const QString engagementKey = QStringLiteral("engagement_time_msec");

// What Qt may hold of an answer before the first byte of it aborts the reply.
constexpr qint64 answerBufferBytes = 4 * 1024;

// The event's body, readable once. Qt sends a request again when the connection closes before
// an answer; it cannot rewind this device, so the event goes out once, as it must.
class OneShotBody final : public QIODevice
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OneShotBody)
public:
    explicit OneShotBody(const QByteArray &body)
        : data(body)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override
    {
        return data.size() - position + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *into, qint64 max) override
    {
        const qint64 n = qMin(max, data.size() - position);
        memcpy(into, data.constData() + position, size_t(n));
        position += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray data;
    qint64 position = 0;
};

// One event's POST, from its start to its end: the answer's first byte, the end of the
// transfer or the 15 s bound, whichever comes first. Members go in reverse order, so the reply
// goes before the body it reads and the manager that made it.
class Exchange final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Exchange)
public:
    explicit Exchange(const MGA4Tracker::Request &request, QObject *parent = nullptr);
    ~Exchange() override;

    bool isOver() const { return over; }

signals:
    void ended();

private:
    void end();

    QNetworkAccessManager manager;
    OneShotBody body;
    std::unique_ptr<QNetworkReply> reply;
    // Receives the reply's signals and goes before it: Qt then frees those connections on
    // this thread, not with the reply's on its HTTP thread.
    QObject replyWatch;
    QTimer bound;
    bool over = false;
};

Exchange::Exchange(const MGA4Tracker::Request &request, QObject *parent)
    : QObject(parent)
    , body(request.body)
{
    const QList<QPair<QString, QString>> headers = {
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("User-Agent"), request.userAgent},
    };

    // Redirects stay unfollowed: the Qt default policy is manual.
    QNetworkRequest networkRequest(QUrl(request.url, QUrl::TolerantMode));
    for (const auto &header : headers)
        networkRequest.setRawHeader(header.first.toUtf8(), header.second.toUtf8());
    // Qt copies a body of unknown length into a buffer it can rewind; told the length and not
    // to copy, it reads the device itself.
    networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
    networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    reply.reset(manager.post(networkRequest, &body));
    // The answer does not matter: its first byte ends the exchange, so an endless one costs
    // nothing.
    reply->setReadBufferSize(answerBufferBytes);
    QNetworkReply *const r = reply.get();
    connect(r, &QIODevice::readyRead, &replyWatch, [r] { r->abort(); });
    connect(r, &QNetworkReply::finished, &replyWatch, [this] { end(); });
    if (reply->isFinished()) {
        over = true;
        return;
    }
    // Precise: a coarse timer may end the wait up to 5 % early.
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    connect(&bound, &QTimer::timeout, this, [this] {
        reply->abort();
        end();
    });
    bound.start(sendTimeoutMs);
}

Exchange::~Exchange()
{
    // A transfer still running is cancelled here, without a word to anyone waiting.
    over = true;
    if (reply->isRunning())
        reply->abort();
}

void Exchange::end()
{
    if (over)
        return;
    over = true;
    bound.stop();
    emit ended();
}

void endExchangesBeside()
{
    MGA4Tracker *tracker = MGA4Tracker::instance(QString(), QString());
    qDeleteAll(tracker->findChildren<Exchange *>(QString(), Qt::FindDirectChildrenOnly));
}

} // namespace

QString randomDigits(int count)
{
    QString digits;
    if (count <= 0)
        return digits;
    QRandomGenerator generator = QRandomGenerator::securelySeeded();
    digits.reserve(count);
    for (int i = 0; i < count; ++i)
        digits.append(QLatin1Char(digitPool[generator.bounded(digitPoolSize)]));
    return digits;
}

MGA4Tracker *MGA4Tracker::instance(const QString &clientId, const QString &category)
{
    // A function-local static is built once even when first calls race, and is visible to
    // other threads only when fully built. Never deleted: it lives until the process ends.
    static MGA4Tracker *const tracker = new MGA4Tracker(clientId, category);
    return tracker;
}

MGA4Tracker::MGA4Tracker(const QString &givenClientId, const QString &eventCategory)
    : QObject(nullptr)
{
    const AnalyticsEndpoint endpoint = analyticsEndpoint();
    measurementId = endpoint.measurementId;
    apiSecret = endpoint.apiSecret;
    origin = endpoint.origin;
    category = eventCategory;

    if (givenClientId.startsWith(QLatin1String("GA1.2.")))
        clientId = givenClientId;
    else
        clientId = QStringLiteral("GA1.2.%1.%2").arg(randomDigits(9), randomDigits(9));
    sessionId = newSessionId();
    userAgentText = userAgent();
    // Requests still out beside a wait when the application goes are cancelled with it, as a
    // wait is: none outlives the application's objects.
    qAddPostRoutine(endExchangesBeside);
}

void MGA4Tracker::trackEvent(const QString &name, const QString &label, const QString &additional)
{
    if (name.isEmpty())
        return;
    QJsonObject params;
    if (!category.isEmpty())
        params.insert(QStringLiteral("event_category"), category);
    if (!label.isEmpty())
        params.insert(QStringLiteral("event_label"), label);
    if (!additional.isEmpty())
        params.insert(QStringLiteral("additional"), additional);
    submitEvent(name, params);
}

void MGA4Tracker::trackPageView(const QString &location, const QString &title)
{
    QJsonObject params;
    params.insert(QStringLiteral("page_location"), location);
    params.insert(QStringLiteral("page_title"), title);
    params.insert(sessionIdKey, sessionId);
    params.insert(engagementKey, randomInt(minEngagementMs, maxEngagementMs));
    submitEvent(QStringLiteral("page_view"), params);
}

void MGA4Tracker::trackEventParams(const QString &name, const QJsonObject &params)
{
    QJsonObject copy = params;
    copy.insert(sessionIdKey, sessionId);
    copy.insert(engagementKey, randomInt(minEngagementMs, maxEngagementMs));
    if (!sanitizeEventName(name).isEmpty())
        submitEvent(name, copy);
}

void MGA4Tracker::submitEvent(const QString &name, const QJsonObject &params)
{
    const QString eventName = sanitizeEventName(name);
    if (eventName.isEmpty())
        return;

    QJsonObject eventParams = params;
    if (!eventParams.contains(sessionIdKey))
        eventParams.insert(sessionIdKey, sessionId);
    if (!eventParams.contains(engagementKey))
        eventParams.insert(engagementKey, randomInt(minEngagementMs, maxEngagementMs));

    QJsonObject event;
    event.insert(QStringLiteral("name"), eventName);
    event.insert(QStringLiteral("params"), eventParams);

    // en_US gives US; a name without "_" (the C locale) is sent whole.
    const QString country
        = QLocale().name().split(QLatin1Char('_'), Qt::KeepEmptyParts).constLast();
    QJsonObject countryValue;
    countryValue.insert(QStringLiteral("value"), country);
    QJsonObject userProperties;
    userProperties.insert(QStringLiteral("country"), countryValue);

    QJsonObject payload;
    payload.insert(QStringLiteral("client_id"), clientId);
    payload.insert(QStringLiteral("timestamp_micros"),
                   qint64(QDateTime::currentMSecsSinceEpoch()) * 1000);
    payload.insert(QStringLiteral("user_properties"), userProperties);
    payload.insert(QStringLiteral("events"), QJsonArray {event});
    send(payload);
}

void MGA4Tracker::send(const QJsonObject &payload)
{
    // A build without credentials sends nothing, and callers notice nothing.
    if (apiSecret.isEmpty() || measurementId.isEmpty())
        return;
    Request request;
    request.url = origin
        + QStringLiteral("/mp/collect?measurement_id=%1&api_secret=%2")
              .arg(measurementId, apiSecret);
    request.body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    request.userAgent = userAgentText;
    postJson(request);
}

void MGA4Tracker::postJson(const Request &request)
{
    if (waitOpen) {
        // Another event's request is being waited for: this one goes out beside it, bounded on
        // its own, and its caller goes on. Waits would otherwise pile up for as long as events
        // keep falling due inside them, a little more stack each.
        auto *exchange = new Exchange(request, this);
        if (exchange->isOver())
            delete exchange;
        else
            connect(exchange, &Exchange::ended, exchange, &QObject::deleteLater);
        return;
    }
    Exchange exchange(request);
    if (exchange.isOver())
        return;
    const QScopedValueRollback<bool> open(waitOpen, true);
    QEventLoop loop;
    connect(&exchange, &Exchange::ended, &loop, &QEventLoop::quit);
    loop.exec();
}

QString MGA4Tracker::userAgent()
{
    if (userAgentText.isEmpty()) {
        userAgentText = QStringLiteral("Mozilla/5.0 (%1 %2; %3) AppleWebKit/537.36 "
                                       "(KHTML, like Gecko) Framquill/%4")
                            .arg(QSysInfo::productType())
                            .arg(QSysInfo::productVersion())
                            .arg(QSysInfo::currentCpuArchitecture())
                            .arg(QStringLiteral("Tarnwick"));
    }
    return userAgentText;
}

QString MGA4Tracker::newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-'));
}

QString MGA4Tracker::sanitizeEventName(const QString &name)
{
    // Letters and numbers of any script stay; a surrogate half is neither, so characters
    // beyond the Basic Multilingual Plane vanish.
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('_') || c.isLetterOrNumber())
            result.append(c);
    }
    return result;
}

#include "mga4tracker.moc"
