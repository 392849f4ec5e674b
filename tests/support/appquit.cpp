#include "appquit.h"

#include <QCoreApplication>
#include <QTimer>

bool quitApplicationDuring(const std::function<void()> &call, const std::function<bool()> &ready,
                           int afterMs)
{
    bool quit = false;
    QTimer delay;
    delay.setSingleShot(true);
    delay.setInterval(afterMs);
    QObject::connect(&delay, &QTimer::timeout, [&quit] {
        quit = true;
        QCoreApplication::quit();
    });
    // Fires inside call()'s nested loop.
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!ready())
            return;
        watcher.stop();
        delay.start();
    });
    watcher.start();
    call();
    const bool quitDuringCall = quit;
    watcher.stop();
    delay.stop();
    // A quit outside the application's own loop stands for the thread until that loop runs.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    return quitDuringCall;
}
