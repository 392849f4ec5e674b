#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// count digits drawn from the tracker's uneven digit pool; empty for a count of 0 or less.
QString randomDigits(int count);

// The process's one Measurement Protocol sender. Each event is one HTTPS POST that holds the
// caller in a nested event loop for at most 15 s; the answer is ignored, nothing is retried.
// An event that falls due while another event's request is being waited for goes out at once
// beside it, bounded by its own 15 s, and its caller is not held: one wait is open at most.
class MGA4Tracker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MGA4Tracker)
public:
    struct Request
    {
        QString url;
        QByteArray body;
        QString userAgent;
    };

    // Built from the first call's arguments; later arguments are ignored. Never destroyed.
    static MGA4Tracker *instance(const QString &clientId, const QString &category);

    void trackEvent(const QString &name, const QString &label, const QString &additional);
    void trackPageView(const QString &location, const QString &title);
    void trackEventParams(const QString &name, const QJsonObject &params);

private:
    MGA4Tracker(const QString &givenClientId, const QString &eventCategory);

    void submitEvent(const QString &name, const QJsonObject &params);
    void send(const QJsonObject &payload);
    void postJson(const Request &request);
    QString userAgent();
    static QString newSessionId();
    static QString sanitizeEventName(const QString &name);

    QString measurementId;
    QString clientId;
    QString sessionId;
    QString userAgentText;
    QString apiSecret;
    QString category;
    QString origin;
    bool waitOpen = false; // a caller is held in postJson's loop
};
