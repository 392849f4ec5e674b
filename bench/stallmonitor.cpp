/*
 * Measures how late a 10 ms precise timer fires on the GUI thread and explains each late tick with
 * the calls recorded by GuiCalls. start() must run on the GUI thread, since it names that thread
 * for recording and sets the first reference time; onTick then charges each tick's lateness to the
 * phase last given to setPhase. report() ranks ticks delayed by 20 ms or more, splits each one
 * into the innermost blocking calls that overlap it plus unexplained event handling, and prints
 * percentiles, per-phase maxima and per-path totals of blocking calls.
 */
#include "stallmonitor.h"

#include "guicalls.h"
#include "procstat.h"

#include <QMap>

#include <algorithm>

namespace {

// The timer period and the lateness from which a tick counts as a stall, both in nanoseconds.
constexpr long long periodNs = 10000000LL;
constexpr long long stallNs = 20000000LL;

double ms(long long ns)
{
    return static_cast<double>(ns) / 1e6;
}

std::string spaced(std::string text)
{
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

// The time the call spent inside [from, to], or 0 when the two do not overlap.
long long overlap(const GuiCalls::Call &call, long long from, long long to)
{
    return std::max(0LL, std::min(call.exitNs, to) - std::max(call.enterNs, from));
}

// The waits the program is meant to make: for the worker thread to end (up to 3000 ms) and
// for the setup program to start (up to 5000 ms).
bool isPlainWait(const std::string &path)
{
    // Substring tests on the path, so these waits count as plain at any nesting depth.
    return (path.find("MArai2Net::stopDownload > QThread::wait") != std::string::npos)
        || (path.find("QProcess::waitForStarted") != std::string::npos);
}

} // namespace

StallMonitor::StallMonitor(QObject *parent)
    : QObject(parent)
{
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &StallMonitor::onTick);
}

void StallMonitor::start()
{
    GuiCalls::setGuiThread();
    // Without this stamp the first tick would be measured from 0.
    lastFireNs = ProcStat::monotonicNs();
    timer.start();
}

void StallMonitor::stop()
{
    timer.stop();
}

void StallMonitor::setPhase(const QString &phase)
{
    currentPhase = phase;
    if (!phaseOrder.contains(phase))
        phaseOrder.append(phase);
}

void StallMonitor::onTick()
{
    const long long now = ProcStat::monotonicNs();
    // A tick 35 ms after the previous one is 25 ms late, at least stallNs, so it is kept as a
    // stall that began at the previous tick plus 10 ms; an early tick counts as 0.
    const long long late = std::max(0LL, now - lastFireNs - periodNs);
    lateness.append(late);
    auto &phase = phaseTicks[currentPhase];
    ++phase.first;
    phase.second = std::max(phase.second, late);
    if (late >= stallNs)
        stalls.append({lastFireNs + periodNs, late, currentPhase});
    lastFireNs = now;
}

void StallMonitor::report(std::FILE *out, long long originNs, long long untilNs) const
{
    std::vector<GuiCalls::Call> calls;
    for (const GuiCalls::Call &call : GuiCalls::calls()) {
        // Calls entered after untilNs are left out of every table below.
        if (call.enterNs < untilNs)
            calls.push_back(call);
    }
    QVector<long long> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    const auto percentile = [&](double p) {
        if (sorted.isEmpty())
            return 0LL;
        // Index p·n, capped at the last: with 200 ticks, p 0.99 gives index 198 and p 0.5 gives
        // 100.
        return sorted.at(std::min(int(sorted.size()) - 1, int(p * sorted.size())));
    };

    QVector<Stall> ranked = stalls;
    std::sort(ranked.begin(), ranked.end(),
              [](const Stall &a, const Stall &b) { return a.lateNs > b.lateNs; });
    long long longestOther = 0;
    std::string longestOtherWhere = "none";
    int rank = 0;
    for (const Stall &stall : qAsConst(ranked)) {
        const long long from = stall.beganNs;
        const long long to = stall.beganNs + stall.lateNs;
        // The innermost blocking calls in the stall, each with the time it held the thread.
        std::string where;
        long long held = 0;
        long long plain = 0;
        for (const GuiCalls::Call &call : calls) {
            const long long part = overlap(call, from, to);
            // A call is charged only if no blocking call nested inside it also overlaps the stall,
            // so time along one path is not counted twice.
            if (!call.blocking || part <= 0)
                continue;
            const auto isInner = [&](const GuiCalls::Call &inner) {
                return inner.blocking && overlap(inner, from, to) > 0
                    && inner.path.size() > call.path.size()
                    && inner.path.compare(0, call.path.size() + 3, call.path + " > ") == 0
                    && inner.enterNs >= call.enterNs && inner.exitNs <= call.exitNs;
            };
            const bool hasInner = std::any_of(calls.cbegin(), calls.cend(), isInner);
            if (hasInner)
                continue;
            char text[32];
            std::snprintf(text, sizeof text, " %.0fms", ms(part));
            where += (where.empty() ? "" : " + ") + call.path + text;
            held += part;
            if (isPlainWait(call.path))
                plain += part;
        }
        // More than 1 ms left over is charged to event handling, named after the last non-blocking
        // call, in recorded order, that began before the stall and overlaps it.
        if (stall.lateNs - held > 1000000LL) {
            // What no blocking call explains: event handling, perhaps inside a nested loop.
            std::string context = "event handling";
            for (const GuiCalls::Call &call : calls) {
                if (!call.blocking && overlap(call, from, to) > 0 && call.enterNs < from)
                    context = "event handling inside " + call.path;
            }
            char text[32];
            std::snprintf(text, sizeof text, " %.0fms", ms(stall.lateNs - held));
            where += (where.empty() ? "" : " + ") + context + text;
        }
        // Planned waits are taken out, so the summary's maximum shows the worst stall that those
        // waits do not account for.
        const long long other = stall.lateNs - plain;
        if (other > longestOther) {
            longestOther = other;
            longestOtherWhere = where;
        }
        ++rank;
        std::fprintf(out,
                     "stall: rank=%d late_ms=%.1f at_ms=%.1f phase=%s plain_wait_ms=%.1f "
                     "where=%s\n",
                     rank, ms(stall.lateNs), ms(from - originNs),
                     spaced(stall.phase.toStdString()).c_str(), ms(plain),
                     spaced(where).c_str());
    }
    std::fprintf(out,
                 "stall: summary ticks=%d over_20ms=%d p50_ms=%.1f p99_ms=%.1f max_ms=%.1f "
                 "max_apart_from_plain_waits_ms=%.1f where=%s\n",
                 int(lateness.size()), int(stalls.size()), ms(percentile(0.5)),
                 ms(percentile(0.99)), ms(sorted.isEmpty() ? 0 : sorted.last()), ms(longestOther),
                 spaced(longestOtherWhere).c_str());

    for (const QString &phase : phaseOrder) {
        // A phase that has no tick yet prints zeros.
        const auto entry = phaseTicks.value(phase);
        std::fprintf(out, "stall: phase=%s ticks=%d max_ms=%.1f\n",
                     spaced(phase.toStdString()).c_str(), entry.first, ms(entry.second));
    }

    // The longest and the total of each blocking call, whether or not it delayed the timer.
    QMap<QString, QPair<long long, long long>> longest; // path -> (longest, total)
    QMap<QString, int> counts;
    // Only blocking calls count here; the counts and totals include calls that caused no stall.
    for (const GuiCalls::Call &call : calls) {
        if (!call.blocking)
            continue;
        const QString path = QString::fromStdString(call.path);
        auto &entry = longest[path];
        entry.first = std::max(entry.first, call.exitNs - call.enterNs);
        entry.second += call.exitNs - call.enterNs;
        ++counts[path];
    }
    for (auto it = longest.cbegin(); it != longest.cend(); ++it) {
        std::fprintf(out, "stall: call count=%d longest_ms=%.1f total_ms=%.1f path=%s\n",
                     counts.value(it.key()), ms(it.value().first), ms(it.value().second),
                     spaced(it.key().toStdString()).c_str());
    }
}
