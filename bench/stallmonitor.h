#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QString>
#include <QTimer>
#include <QVector>

#include <cstdio>

// Measures how long the GUI thread stops handling events: a 10 ms timer records how late it
// fires. Each stall is placed in the instrumented call that held the thread (GuiCalls).
class StallMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StallMonitor)

public:
    explicit StallMonitor(QObject *parent = nullptr);

    // Call on the GUI thread.
    void start();
    void stop();
    // Names what the program is doing from now on; stalls carry the phase they began in.
    void setPhase(const QString &phase);

    // Writes "stall: ..." lines: every stall of 20 ms or more in order of length, percentiles,
    // the longest lateness in each phase and the longest of each instrumented blocking call
    // that began before untilNs.
    void report(std::FILE *out, long long originNs, long long untilNs) const;

private:
    struct Stall
    {
        long long beganNs = 0; // when the timer was due
        long long lateNs = 0;
        QString phase;
    };

    void onTick();

    QTimer timer;
    long long lastFireNs = 0;
    QVector<long long> lateness; // every tick, for the percentiles
    QVector<Stall> stalls;
    QString currentPhase;
    QStringList phaseOrder;
    QHash<QString, QPair<int, long long>> phaseTicks; // phase -> (ticks, longest lateness)
};
