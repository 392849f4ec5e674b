/*
 * Times calls of selected product and library functions on the GUI thread and nests them into
 * paths. Each wrapper built by BENCH_WRAP opens a Scope, calls the real function and closes the
 * Scope when the call returns, so the enter and exit times bracket the real call. Scopes push onto
 * the shared open stack and, when they close, pop it and append the finished Call to recorded,
 * which calls() hands out. Nothing is recorded until setGuiThread() names the thread, and calls on
 * any other thread pass through unrecorded.
 */
#include "guicalls.h"

#include "procstat.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <aria2/aria2.h>

#include <pthread.h>

// Declared only so that the wrappers can name these classes as pointer parameters; no definition
// is needed here.
class MAdPicPanel;
class MArai2Net;
class MCommon;
class MainWindow;
class QTranslator;
class QWidget;

namespace {

// Set by setGuiThread; guiThreadSet keeps the unset pthread_t from being compared before then.
pthread_t guiThread;
bool guiThreadSet = false;
// Finished calls in the order they returned, so an inner call comes before the call that holds it.
std::vector<GuiCalls::Call> recorded;
// Calls entered but not yet returned, innermost last; only the GUI thread touches it, so no lock
// is taken.
std::vector<GuiCalls::Call> open;

// Records one call when it runs on the GUI thread.
class Scope final
{
public:
    Scope(const char *name, bool blocking)
    {
        // Scopes made before setGuiThread or on another thread stay inactive, and their
        // destructors then leave open alone.
        if (!guiThreadSet || !pthread_equal(pthread_self(), guiThread))
            return;
        active = true;
        GuiCalls::Call call;
        call.name = name;
        // The path extends the enclosing open call's path: QThread::wait inside stopDownload gives
        // "MArai2Net::stopDownload > QThread::wait".
        call.path = open.empty() ? call.name : open.back().path + " > " + call.name;
        call.blocking = blocking;
        call.enterNs = ProcStat::monotonicNs();
        open.push_back(call);
    }
    ~Scope()
    {
        if (!active)
            return;
        // Scopes live on one thread's stack and end in the reverse order they began, so the back
        // of open is this scope's own call.
        GuiCalls::Call call = open.back();
        open.pop_back();
        call.exitNs = ProcStat::monotonicNs();
        recorded.push_back(call);
    }
    // A copy would make two destructors pop entries for one call.
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    bool active = false;
};

} // namespace

namespace GuiCalls {

void setGuiThread()
{
    guiThread = pthread_self();
    guiThreadSet = true;
    // Reserving up front keeps the push in ~Scope from reallocating while enclosing calls are
    // still being timed.
    recorded.reserve(100000);
}

// Returns the live vector itself; later calls on the GUI thread keep appending to it.
const std::vector<Call> &calls()
{
    return recorded;
}

} // namespace GuiCalls

// The linker sends the product's calls to __wrap_X and X itself to __real_X. Member functions
// take the object as their first argument in the Itanium C++ ABI.
#define BENCH_WRAP(ret, mangled, label, blocking, params, args)                                    \
    extern "C" ret __real_##mangled params;                                                        \
    extern "C" ret __wrap_##mangled params;                                                        \
    ret __wrap_##mangled params                                                                    \
    {                                                                                              \
        Scope scope(label, blocking);                                                              \
        return __real_##mangled args;                                                              \
    }

// blocking true marks calls that hold the thread, which StallMonitor charges against a stall;
// false entries only add to paths and name the context of event handling. Each mangled name must
// match the exact signature linked against, or the wrap never reaches that call.
BENCH_WRAP(int, _ZN5aria23runEPNS_7SessionENS_8RUN_MODEE, "aria2::run (engine step)", true,
           (aria2::Session * session, aria2::RUN_MODE mode), (session, mode))
BENCH_WRAP(bool, _ZN7QThread4waitEm, "QThread::wait", true, (QThread * self, unsigned long ms),
           (self, ms))
BENCH_WRAP(bool, _ZN7QThread4waitE14QDeadlineTimer, "QThread::wait", true,
           (QThread * self, QDeadlineTimer deadline), (self, deadline))
BENCH_WRAP(void, _ZN9MArai2Net12stopDownloadEv, "MArai2Net::stopDownload", true, (MArai2Net * self),
           (self))
BENCH_WRAP(void, _ZN9MArai2Net11addDownloadERK7QStringS2_S2_b, "MArai2Net::addDownload", true,
           (MArai2Net * self, const QString &url, const QString &dir, const QString &name,
            bool start),
           (self, url, dir, name, start))
BENCH_WRAP(bool, _ZN8QProcess14waitForStartedEi, "QProcess::waitForStarted", true,
           (QProcess * self, int ms), (self, ms))
BENCH_WRAP(void, _ZN8QProcess5startERK7QStringRK11QStringList6QFlagsIN9QIODevice12OpenModeFlagEE,
           "QProcess::start", true,
           (QProcess * self, const QString &program, const QStringList &arguments,
            QIODevice::OpenMode mode),
           (self, program, arguments, mode))
BENCH_WRAP(bool, _ZN8QProcess13startDetachedERK7QStringRK11QStringList, "QProcess::startDetached",
           true, (const QString &program, const QStringList &arguments), (program, arguments))
BENCH_WRAP(void, _ZN7MCommon10loadConfigEv, "MCommon::loadConfig", false, (MCommon * self), (self))
BENCH_WRAP(int, _ZN7MCommon10runAndWaitERK7QStringRK11QStringList, "MCommon::runAndWait", false,
           (MCommon * self, const QString &program, const QStringList &arguments),
           (self, program, arguments))
BENCH_WRAP(void, _ZN7MCommon11reportEventERK7QStringS2_, "MCommon::reportEvent", false,
           (MCommon * self, const QString &name, const QString &label), (self, name, label))
BENCH_WRAP(void, _ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEE,
           "QCoreApplication::processEvents", false, (QEventLoop::ProcessEventsFlags flags),
           (flags))

// The steps the main window takes while it is built and first shown, for the start-up split.
BENCH_WRAP(MArai2Net *, _ZN9MArai2Net8instanceEP7QObject, "MArai2Net::instance", false,
           (QObject * parent), (parent))
BENCH_WRAP(void, _ZN7MCommon14loadStyleSheetEP7QWidgetRK7QString, "MCommon::loadStyleSheet", false,
           (QWidget * widget, const QString &path), (widget, path))
BENCH_WRAP(void, _ZN7MCommonC1EP7QObject, "MCommon::MCommon", false,
           (MCommon * self, QObject *parent), (self, parent))
BENCH_WRAP(QWidget *, _ZN10MainWindow18createContentPanelEv, "MainWindow::createContentPanel",
           false, (MainWindow * self), (self))
BENCH_WRAP(QWidget *, _ZN10MainWindow15createFootPanelEv, "MainWindow::createFootPanel", false,
           (MainWindow * self), (self))
BENCH_WRAP(void, _ZN10MainWindow20selectSystemLanguageEv, "MainWindow::selectSystemLanguage", false,
           (MainWindow * self), (self))
BENCH_WRAP(void, _ZN10MainWindow13retranslateUiEv, "MainWindow::retranslateUi", false,
           (MainWindow * self), (self))
BENCH_WRAP(bool, _ZN11QTranslator4loadERK7QStringS2_S2_S2_, "QTranslator::load", false,
           (QTranslator * self, const QString &name, const QString &dir, const QString &delimiters,
            const QString &suffix),
           (self, name, dir, delimiters, suffix))
BENCH_WRAP(void, _ZN11MAdPicPanelC1EP7QWidget, "MAdPicPanel::MAdPicPanel", false,
           (MAdPicPanel * self, QWidget *parent), (self, parent))
BENCH_WRAP(void, _ZN11MAdPicPanel11setLanguageERK7QString, "MAdPicPanel::setLanguage", false,
           (MAdPicPanel * self, const QString &code), (self, code))
