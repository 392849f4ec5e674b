#pragma once

#include <functional>

// Calls call() and, once ready() holds and afterMs more have passed, quits the application as
// a user closing the program in the middle of a nested wait would. Afterwards the quit is
// cleared again, so later event loops of the test run as usual. True when the quit came while
// call() was still running.
bool quitApplicationDuring(const std::function<void()> &call, const std::function<bool()> &ready,
                           int afterMs);
