// The installer's window in a process of its own, for tests that kill it in the middle of a
// download and start it again. Built like the program (same start-up, the build's extra CA),
// pointed at the loopback vendor named in the environment; it clicks Install at once.
//
// Environment: CHILD_WINDOW_CONFIG_URL   the configuration mirror (all three)
//              CHILD_WINDOW_DEFAULT_URL  the built-in default download
// Exit code: 0 on the completion page, or at once when another installer holds the lock; 2
// when the failure box shows, 3 after 120 s.

#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcommon.h"
#include "startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    prepareProcess();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    const InstanceLock lock;
    if (lock.heldByAnother())
        return 0;
    applyExtraTrust();

    MainWindow window;
    MCommon *common = MainWindowProbe::common(&window);
    const QString config = qEnvironmentVariable("CHILD_WINDOW_CONFIG_URL");
    common->configUrls = QStringList {config, config, config};
    common->defaultUrlProduct = qEnvironmentVariable("CHILD_WINDOW_DEFAULT_URL");
    window.show();
    QTimer::singleShot(0, &window, [&window] { MainWindowProbe::installButton(&window)->click(); });

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window, [&window] {
        if (MainWindowProbe::pageStack(&window)->currentWidget()
            == MainWindowProbe::completedPage(&window)) {
            QCoreApplication::exit(0);
        } else if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Gone at once: closing the box would open the fallback page in a browser.
            std::fputs("child_window: the failure box\n", stderr);
            std::fflush(stderr);
            std::_Exit(2);
        }
    });
    watch.start(50);
    QTimer::singleShot(120000, &window, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}
