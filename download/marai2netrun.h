#pragma once

#include <QObject>
#include <QString>

#include <aria2/aria2.h>

class QTimer;

// Steps the engine session on the driver's worker thread and polls its downloads.
class MArai2NetRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MArai2NetRun)

public:
    explicit MArai2NetRun(aria2::Session *session, QObject *parent = nullptr);
    ~MArai2NetRun() override;

    // Consecutive empty ticks after which the worker stops its timers.
    static constexpr int idleTickLimit = 60;

    // One engine step; an exception escaping the engine counts as the result -1.
    static int runStep(aria2::Session *session);
    // Percent of a download (truncated), or -1 while the total is not known.
    static int percentOf(qint64 completed, qint64 total);
    // Bytes per second to MiB per second.
    static float speedMiB(qint64 bytesPerSecond);

signals:
    void signalError(QString error);
    void signalProgress(QString gid, int progress);
    void signalSpeedChanged(QString gid, float speed);

public slots:
    void start();
    void stop();
    void slotRun();
    void slotUpdateState();

private:
    friend struct MArai2NetRunProbe; // test access

    QTimer *updateTimer = nullptr;
    QTimer *runTimer = nullptr;
    qint64 downloadSpeed = 0;
    qint64 totalLength = 0;
    qint64 completedLength = 0;
    int progress = 0;
    int idleTicks = 0;
    aria2::Session *session = nullptr;
    bool running = false;
};
