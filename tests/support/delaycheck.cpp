/*
 * Measures how long the test's thread was kept from serving its timers and turns that into the
 * range a measured delay may fall in. LagMeter's 1 ms ticker records each late gap as a hold.
 * servedAfter maps a moment inside a hold to the hold's end, and rangeFor chains three such
 * lookups (setting, firing and seeing a timer) to widen a delay's upper bound by the held time.
 * EventMoment stamps an event's first arrival on the same clock, and mismatch checks a measured
 * span against the range to build a failure message.
 */
#include "delaycheck.h"

#include <QDateTime>

namespace DelayCheck {

namespace {

// Lateness up to this is the timer's own jitter, not a hold.
constexpr qint64 jitterMs = 2;

} // namespace

LagMeter::LagMeter()
{
    clock.start();
    epochAtStart = QDateTime::currentMSecsSinceEpoch();
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [this] {
        const qint64 at = clock.elapsed();
        // A gap beyond the 1 ms interval plus jitter counts as a hold: lastTick 100 and at 130
        // give 130 - 100 - 1 = 29 > 2, so (100, 130) is recorded.
        if (at - lastTick - ticker.interval() > jitterMs)
            holds.append({lastTick, at});
        lastTick = at;
    });
    ticker.start();
}

qint64 LagMeter::now() const
{
    return clock.elapsed();
}

qint64 LagMeter::fromEpoch(qint64 epochMs) const
{
    return epochMs - epochAtStart;
}

qint64 LagMeter::servedAfter(qint64 at) const
{
    for (const auto &hold : holds) {
        if (hold.first <= at && at <= hold.second)
            return hold.second;
    }
    // A hold still going on counts up to now.
    const qint64 current = clock.elapsed();
    if (current - lastTick - ticker.interval() > jitterMs && lastTick <= at && at <= current)
        return current;
    return at;
}

EventMoment::EventMoment(const LagMeter &meter, QEvent::Type type)
    : meter(meter)
    , type(type)
{
}

bool EventMoment::eventFilter(QObject *watched, QEvent *event)
{
    // Only the first matching event is stamped; later ones leave at unchanged, and no event is
    // swallowed.
    if (event->type() == type && at < 0)
        at = meter.now();
    return QObject::eventFilter(watched, event);
}

QString Range::allowed() const
{
    if (latest < 0)
        return QStringLiteral("%1 ms or more").arg(earliest);
    return QStringLiteral("%1 to %2 ms (%3 of them for holds)")
        .arg(earliest)
        .arg(latest)
        .arg(heldMs);
}

Range rangeFor(qint64 dueMs, qint64 earlyMs, const LagMeter &meter, qint64 from)
{
    Range range;
    range.earliest = dueMs - earlyMs;
    if (keepsTime) {
        const qint64 set = meter.servedAfter(from);
        const qint64 fired = meter.servedAfter(set + dueMs);
        const qint64 seen = meter.servedAfter(fired + 1);
        // A seeing moment held past fired + 1 counts instead of fired. With from 0, dueMs 100 and
        // no holds: set 0, fired 100, seen 101, not above 101, so heldMs is 0 and latest is 100 +
        // 10 + 15 = 125.
        range.heldMs = (seen > fired + 1 ? seen : fired) - from - dueMs;
        range.latest = dueMs + dueMs / 10 + 15 + range.heldMs;
    }
    return range;
}

QString mismatch(qint64 dueMs, qint64 earlyMs, const LagMeter &meter, qint64 from, qint64 to,
                 const QString &what)
{
    const Range range = rangeFor(dueMs, earlyMs, meter, from);
    if (range.contains(to - from))
        return QString();
    return what.arg(to - from) + QStringLiteral(", allowed ") + range.allowed();
}

} // namespace DelayCheck
