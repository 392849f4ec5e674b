#include "httpget.h"

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QVariant>

namespace {

constexpr int defaultTimeoutMs = 40000;
// What Qt may hold of a body before we take it. Without a bound its HTTP thread queues all it
// reads from a fast server before the reply says readyRead.
constexpr qint64 readBufferBytes = 64 * 1024;

// Some mirrors treat browsers and crawlers differently, so the two take turns.
constexpr char desktopUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
                                    "AppleWebKit/537.36 (KHTML, like Gecko) "
                                    "Chrome/75.0.3770.142 Safari/537.36";
constexpr char crawlerUserAgent[]
    = "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)";

bool sslConfigurationReady = false;
bool useDesktopUserAgent = true;

} // namespace

QSslConfiguration &httpSslConfiguration()
{
    static QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    return configuration;
}

void initSslConfiguration()
{
    if (sslConfigurationReady)
        return;
    QSslConfiguration &configuration = httpSslConfiguration();
    configuration.setProtocol(QSsl::TlsV1_1OrLater);
    configuration.setCaCertificates(QSslConfiguration::defaultConfiguration().caCertificates());
    sslConfigurationReady = true;
}

QString httpGet(const QString &url, int timeoutMs)
{
    initSslConfiguration();

    QNetworkAccessManager manager;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // a coarse one may fire up to 5 % early
    timer.setInterval(timeoutMs > 0 ? timeoutMs : defaultTimeoutMs);

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setSslConfiguration(httpSslConfiguration());
    request.setRawHeader(QByteArrayLiteral("User-Agent"),
                         useDesktopUserAgent ? QByteArray(desktopUserAgent)
                                             : QByteArray(crawlerUserAgent));
    useDesktopUserAgent = !useDesktopUserAgent;

    QNetworkReply *reply = manager.get(request);
    reply->setReadBufferSize(readBufferBytes);
    QByteArray body;
    bool tooLong = false;
    // Taken as it comes, so a mirror's endless answer ends at the limit, not at the time-out.
    const auto take = [reply, &body, &tooLong] {
        if (tooLong)
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        body += reply->readAll();
        if (body.size() > httpGetBodyLimit
            || (announced.isValid() && announced.toLongLong() > httpGetBodyLimit)) {
            tooLong = true;
            body.clear();
            reply->abort();
        }
    };

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, take);
    QObject::connect(reply, &QIODevice::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start();
    if (!reply->isFinished())
        loop.exec();

    QString result;
    // A loop ended from outside (the application quitting) leaves the reply unfinished:
    // that counts as a failure, like the time-out.
    if (!timer.isActive() || !reply->isFinished()) {
        reply->abort();
    } else {
        timer.stop();
        if (reply->error() == QNetworkReply::NoError)
            take();
        // fromUtf8 drops a leading byte-order mark.
        if (reply->error() == QNetworkReply::NoError && !tooLong)
            result = QString::fromUtf8(body);
    }
    reply->deleteLater();
    return result;
}
