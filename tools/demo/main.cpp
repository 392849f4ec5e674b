// The installer as a demo: the same window, optionally driven through the road
// of one installation as a user would, saving a picture of each page.
//
// Usage: tarnwick-demo [--autopilot] [--screenshots DIR]

#include "mainwindow.h"
#include "startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

void saveShot(QWidget *window, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (window->grab().save(path))
        std::printf("screenshot: %s\n", qPrintable(path));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    prepareProcess();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    applyExtraTrust();

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("autopilot"), QStringLiteral("Click through the installation.")});
    parser.addOption({QStringLiteral("screenshots"), QStringLiteral("Save page pictures here."),
                      QStringLiteral("dir")});
    parser.process(app);
    const QString shots = parser.value(QStringLiteral("screenshots"));
    if (!shots.isEmpty())
        QDir().mkpath(shots);

    auto *window = new MainWindow;
    window->show();

    if (!shots.isEmpty() && !parser.isSet(QStringLiteral("autopilot"))) {
        QTimer::singleShot(1500, window, [window, shots] {
            saveShot(window, shots, QStringLiteral("page1"));
            window->close();
        });
    }

    const int rc = QApplication::exec();
    delete window;
    return rc;
}
