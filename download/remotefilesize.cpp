/*
 * Sends a HEAD request and waits for it in a nested event loop that ends when the reply finishes
 * or a single-shot timer fires. After the loop, a timer that is still running shows the reply won
 * the race. A reply that timed out or did not finish is aborted. Only an error-free reply with a
 * Content-Length header gives a size. The reply and manager are freed through deleteLater.
 */
#include "remotefilesize.h"

#include "httpget.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QVariant>

namespace {
constexpr int defaultTimeoutMs = 20000;
}

qint64 remoteFileSize(const QString &url, int timeoutMs)
{
    auto *manager = new QNetworkAccessManager;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(timeoutMs > 0 ? timeoutMs : defaultTimeoutMs);

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Follow redirects, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setSslConfiguration(httpSslConfiguration());
    QNetworkReply *reply = manager->head(request);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit,
                     Qt::DirectConnection);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start();
    loop.exec();

    qint64 size = -1;
    // An unfinished reply (the loop ended from outside) counts as a failure too.
    if (!timer.isActive() || !reply->isFinished()) {
        // Disconnecting first keeps the finished signal from abort away from the loop.
        QObject::disconnect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        reply->abort();
    } else {
        timer.stop();
        if (reply->error() == QNetworkReply::NoError) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                size = length.toLongLong();
        }
    }
    // deleteLater frees these only once an event loop runs on this thread again.
    reply->deleteLater();
    manager->deleteLater();
    return size;
}
