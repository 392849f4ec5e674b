#pragma once

#include <QtGlobal>

// This process's memory as the kernel tells it in /proc/self/status, in bytes; -1 when it
// cannot be read. A test that must show something stays small measures it as:
//     const qint64 before = ProcessMemory::resident();
//     ProcessMemory::resetPeak();
//     ... the work ...
//     const qint64 grown = ProcessMemory::peak() - before;
namespace ProcessMemory {

qint64 resident(); // VmRSS
qint64 peak(); // VmHWM: the most resident since the process started or the last resetPeak
// Lets the peak start again from what is resident now; false when the kernel refused.
bool resetPeak();

} // namespace ProcessMemory
