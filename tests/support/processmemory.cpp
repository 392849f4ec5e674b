/*
 * Reads memory figures from /proc/<pid>/status and turns the kB column into bytes. It restarts the
 * peak through clear_refs, so PeakGrowth can compare the new peak with what was resident at its
 * construction. Each reader returns -1 when the file or field is missing, or when the unit is not
 * kB.
 */
#include "processmemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {

qint64 statusField(const char *name, const QString &process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Lines such as "VmRSS:     123456 kB".
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        bool ok = false;
        const qint64 kib = parts.value(0).toLongLong(&ok);
        // "VmRSS:     123456 kB" gives 123456 * 1024 = 126418944 bytes.
        return ok && parts.value(1) == "kB" ? kib * 1024 : -1;
    }
    return -1;
}

} // namespace

namespace ProcessMemory {

qint64 resident()
{
    return statusField("VmRSS");
}

qint64 resident(qint64 pid)
{
    // A pid of 0 or less is refused before /proc is read.
    return pid > 0 ? statusField("VmRSS", QString::number(pid)) : -1;
}

qint64 peak()
{
    return statusField("VmHWM");
}

bool resetPeak()
{
    // "5" resets the peak resident size (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}

PeakGrowth::PeakGrowth()
    : before(resident())
{
    // Invalid when resident could not be read or the reset failed; bytes() would then measure
    // against a peak that was not restarted.
    valid = before > 0 && resetPeak();
}

qint64 PeakGrowth::bytes() const
{
    return peak() - before;
}

} // namespace ProcessMemory
