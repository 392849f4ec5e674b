#include "mainwindow.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    prepareProcess();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // The installer already running is left to finish, untouched: this one ends at once.
    const InstanceLock lock;
    if (lock.heldByAnother())
        return 0;
    applyExtraTrust();

    auto *window = new MainWindow;
    window->show();
    const int rc = QApplication::exec();
    delete window;
    return rc;
}
