#pragma once

#include "sanitizedbuild.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVector>

// The installer's delays and bounds checked against the clock. Early is always a fault: no
// load makes a timer fire before it is due. Late is one only where the build keeps time (no
// sanitizer), and only by more than the test's thread was held by other work meanwhile (a busy
// machine, a first paint, an engine call): such a hold makes every timer of the thread late by
// as much, and a LagMeter sees it.
namespace DelayCheck {

// Where an upper bound of a delay is asserted at all.
constexpr bool keepsTime = !sanitizedBuild;

// Notes, from its construction on, each time its thread was kept from serving its timers: its
// own precise 1 ms timer firing later than due shows when and for how long. Made in the thread
// whose timers a test measures, before the measured delay starts.
class LagMeter final
{
    Q_DISABLE_COPY_MOVE(LagMeter)
public:
    LagMeter();
    // Milliseconds since the construction.
    qint64 now() const;
    // A wall-clock time (ms since the epoch, as the collector's event stamps are) on the meter's
    // clock.
    qint64 fromEpoch(qint64 epochMs) const;
    // When the thread, if held at moment at, was next seen serving its timers; at when it was
    // not held then.
    qint64 servedAfter(qint64 at) const;

private:
    QElapsedTimer clock;
    qint64 epochAtStart = 0;
    QTimer ticker;
    qint64 lastTick = 0;
    // Each hold: from the last tick served before it (or the construction) to the first one
    // after it; work begun in the same millisecond as that tick may be in it.
    QVector<QPair<qint64, qint64>> holds;
};

// Notes on a meter's clock when the object it filters first gets an event of one type (a
// window's Hide, say): at once, where a poll would see it only at its next look.
class EventMoment final : public QObject
{
public:
    EventMoment(const LagMeter &meter, QEvent::Type type);
    qint64 at = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const LagMeter &meter;
    const QEvent::Type type;
};

// What a measured delay must come to.
struct Range
{
    qint64 earliest = 0;
    qint64 latest = -1; // -1: none asserted in this build
    qint64 heldMs = 0; // the part of latest that the thread's holds add
    bool contains(qint64 ms) const { return ms >= earliest && (latest < 0 || ms <= latest); }
    // For a failure message: "88 to 455 ms, 320 of them for holds", "88 ms or more".
    QString allowed() const;
};

// The range for a delay of dueMs measured from the moment from on the meter. earlyMs is how
// much shorter the measure may come out without a fault (a cause seen late, a coarse timer).
// Late, the timer may be set only once a hold around from ends (the work that sets it), fire
// only once a hold around its due moment ends, and be seen only once a hold its own work makes
// ends (a poll, a QTRY's 10 ms sleeps); on top, dueMs / 10 (a coarse timer's 5 %) and 15 ms
// for the work, the look at it and the holds too short for the meter to note.
Range rangeFor(qint64 dueMs, qint64 earlyMs, const LagMeter &meter, qint64 from);
// Empty when to - from is in that range; otherwise what, its "%1" the measure, and the range.
QString mismatch(qint64 dueMs, qint64 earlyMs, const LagMeter &meter, qint64 from, qint64 to,
                 const QString &what);

} // namespace DelayCheck
