#pragma once

#include "marai2netrun.h"

#include <QTimer>

// Reads the private state of the download worker from tests.
struct MArai2NetRunProbe
{
    static QTimer *runTimer(MArai2NetRun &w) { return w.runTimer; }
    static QTimer *updateTimer(MArai2NetRun &w) { return w.updateTimer; }
    static int idleTicks(const MArai2NetRun &w) { return w.idleTicks; }
    // Only while the worker's thread is not running.
    static bool running(const MArai2NetRun &w) { return w.running; }

    // Reads the state on the worker's own thread, where it is written.
    static bool runningOnItsThread(MArai2NetRun &w);
};
