#pragma once

#include "sanitizedbuild.h"

#include <QtGlobal>

// This process's memory as the kernel tells it in /proc/self/status, in bytes; -1 when it
// cannot be read. A test that must show something stays small measures it with PeakGrowth.
namespace ProcessMemory {

// What a sanitizer build keeps resident beyond the program's own memory: AddressSanitizer
// holds freed blocks back (256 MiB by default), ThreadSanitizer shadows what is in use. A bound
// on growth adds it, and still tells a few hundred MiB from the GiBs of a body held whole.
constexpr qint64 sanitizerSlack = sanitizedBuild ? 300 * 1024 * 1024 : 0;

qint64 resident(); // VmRSS
qint64 resident(qint64 pid); // of another process of this user's
qint64 peak(); // VmHWM: the most resident since the process started or the last resetPeak
// Lets the peak start again from what is resident now; false when the kernel refused.
bool resetPeak();

// What a test allows for work that must not hold a large answer: 100 MiB, plus the slack.
constexpr qint64 smallGrowth = 100 * 1024 * 1024 + sanitizerSlack;

// How far the peak grows beyond what is resident at construction.
class PeakGrowth final
{
public:
    PeakGrowth();
    bool isValid() const { return valid; } // false when memory cannot be read here
    qint64 bytes() const;

private:
    qint64 before = -1;
    bool valid = false;
};

} // namespace ProcessMemory
