/*
 * Sends JSON-RPC version requests from a thread of its own to the engine's loopback listener. Two
 * requests are kept outstanding, and each finished reply sends the next one. Successful answers
 * are counted atomically for answered(). The destructor ends the thread's event loop and waits for
 * run() to return. After that, the closing flag stops aborted replies from sending again.
 */
#include "enginewaker.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QUrl>

#include <functional>

EngineWaker::EngineWaker(quint16 port)
    : port(port)
{
}

EngineWaker::~EngineWaker()
{
    quit();
    // Returns only once run() has left, so the thread never outlives port and answers.
    wait();
}

void EngineWaker::run()
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body
        = QByteArrayLiteral(R"({"jsonrpc":"2.0","id":"w","method":"aria2.getVersion"})");
    bool closing = false;
    std::function<void()> send = [&] {
        QNetworkReply *reply = manager.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            reply->deleteLater();
            if (closing)
                return;
            if (reply->error() == QNetworkReply::NoError)
                answers.fetchAndAddOrdered(1);
            send();
        });
    };
    // Two requests in flight, so one is always waiting for the engine.
    send();
    send();
    exec();
    // Replies aborted while the manager goes away must not send again.
    closing = true;
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, so another process may take the
    // port before the engine binds it.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
