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
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>

#include <cstdio>

namespace {

// Flushes after every line so that a script reading this process through a pipe sees each message
// at once, not only when the output buffer fills.
void say(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Clicks through the window the way a user would and saves each page.
class Autopilot final : public QObject
{
public:
    // Parented to the window, so the autopilot is destroyed along with it. It polls every 100 ms
    // and gives the whole run 180000 ms (3 minutes); if the run is still going by then, the
    // process exits with code 1.
    Autopilot(MainWindow *window, const QString &shots)
        : QObject(window)
        , window(window)
        , shots(shots)
    {
        // The page index below comes from the first QStackedLayout found anywhere under the
        // window. If there is none, every tick sees page -1, so the Progress stage never moves on
        // and only the deadline ends the run.
        pages = window->findChild<QStackedLayout *>();
        connect(&tick, &QTimer::timeout, this, &Autopilot::step);
        tick.start(100);
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, [] {
            say(QStringLiteral("autopilot: the installation did not finish in time"));
            QCoreApplication::exit(1);
        });
        deadline.start(180000);
    }

private:
    // Several buttons may share one object name across pages, so this returns the first one that
    // is visible and skips hidden ones. It returns nullptr when none is visible, and callers then
    // skip the click.
    QPushButton *visibleButton(const QString &name) const
    {
        for (QPushButton *button : window->findChildren<QPushButton *>(name)) {
            if (button->isVisible())
                return button;
        }
        return nullptr;
    }

    // Does nothing unless a screenshot folder was given. A failed save is silent: only a
    // successful save prints its path.
    void shoot(const QString &name)
    {
        if (shots.isEmpty())
            return;
        const QString path = QDir(shots).filePath(name + QStringLiteral(".png"));
        if (window->grab().save(path))
            say(QStringLiteral("screenshot: ") + path);
    }

    // Runs on each 100 ms tick. After the start delay, the stages advance at most one per tick.
    void step()
    {
        ++ticks;
        const int page = pages ? pages->currentIndex() : -1;
        // On the progress page, prints each non-empty left-aligned label whose text differs from
        // the last one printed, so each status change is printed once rather than on every tick.
        if (page == 1) {
            // Report the status line as the road goes on.
            const QList<QLabel *> labels = pages->currentWidget()->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                if (label->alignment() & Qt::AlignLeft && label->text() != lastStatus
                    && !label->text().isEmpty()) {
                    lastStatus = label->text();
                    say(QStringLiteral("status: ") + lastStatus);
                }
            }
        }
        switch (stage) {
        case Stage::Start:
            // 15 ticks of 100 ms give the window about 1.5 s to appear before the first picture.
            if (ticks < 15)
                return; // the first show and its translation settle
            shoot(QStringLiteral("page1"));
            if (QPushButton *more = visibleButton(QStringLiteral("btnMore")))
                more->click();
            // The Options stage runs one tick later, once the expanded options are on screen.
            // There it clicks btnMore again to fold them back before clicking Install.
            stage = Stage::Options;
            return;
        case Stage::Options:
            shoot(QStringLiteral("page1-options"));
            if (QPushButton *more = visibleButton(QStringLiteral("btnMore")))
                more->click();
            if (QPushButton *install = visibleButton(QStringLiteral("BtnMain"))) {
                say(QStringLiteral("click: Install"));
                install->click();
            }
            stage = Stage::Progress;
            // Marks the Install tick so that page2 is shot exactly 20 ticks (about 2 s) later, and
            // only if the window is still on page 1 at that moment.
            progressSince = ticks;
            return;
        case Stage::Progress:
            if (page == 1 && ticks - progressSince == 20)
                shoot(QStringLiteral("page2"));
            // Reaching page 2 means the installation has ended. After clicking Launch, the Done
            // stage ignores all further ticks, so the exit code comes from whatever ends the event
            // loop, or 1 from the deadline.
            if (page == 2) {
                shoot(QStringLiteral("page3"));
                if (QPushButton *launch = visibleButton(QStringLiteral("BtnMain"))) {
                    say(QStringLiteral("click: Launch"));
                    launch->click();
                }
                stage = Stage::Done;
            }
            return;
        case Stage::Done:
            return;
        }
    }

    enum class Stage { Start, Options, Progress, Done };
    MainWindow *window;
    QString shots;
    QStackedLayout *pages = nullptr;
    QTimer tick;
    QTimer deadline;
    Stage stage = Stage::Start;
    int ticks = 0;
    int progressSince = 0;
    QString lastStatus;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    prepareProcess();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // If another installer instance holds the lock, the demo prints a note and exits with 0
    // instead of opening a second window.
    const InstanceLock lock;
    if (lock.heldByAnother()) {
        say(QStringLiteral("another installer is running"));
        return 0;
    }
    applyExtraTrust();

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("autopilot"), QStringLiteral("Click through the installation.")});
    parser.addOption({QStringLiteral("screenshots"), QStringLiteral("Save page pictures here."),
                      QStringLiteral("dir")});
    parser.process(app);
    const QString shots = parser.value(QStringLiteral("screenshots"));
    // The folder is created up front. A failure here is ignored, and each later save then fails
    // silently in shoot().
    if (!shots.isEmpty())
        QDir().mkpath(shots);

    // Allocated on the heap and deleted after the event loop, so the window and its Autopilot
    // child are gone before the QApplication is destroyed.
    auto *window = new MainWindow;
    window->show();
    if (parser.isSet(QStringLiteral("autopilot")))
        new Autopilot(window, shots);

    const int rc = QApplication::exec();
    delete window;
    // The deadline exits with 1, so this success line appears only for a run that ended with 0.
    if (rc == 0 && parser.isSet(QStringLiteral("autopilot")))
        say(QStringLiteral("autopilot: installation finished and the product was launched"));
    return rc;
}
