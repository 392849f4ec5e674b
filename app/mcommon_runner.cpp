#include "mcommon.h"

#include "helpers.h"
#include "platform.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// A setup program often unpacks the real installer, starts it and waits for it: the setup is
// held as a group of processes, so that a stop ends the work and not only the first process.
// The group is left running when the installer ends (no kill-on-close job).
class SetupProcess final : public QProcess
{
public:
    explicit SetupProcess(QObject *parent)
        : QProcess(parent)
    {
    }
    ~SetupProcess() override { closeJob(job); }

    // Ends the setup with every process it started that stayed in its group.
    void stopWhole()
    {
#ifdef Q_OS_WIN
        terminateJob(job);
#else
        // Only while the setup is not reaped, so the group id still names its group.
        const qint64 leader = processId();
        if (leader > 0)
            ::kill(-static_cast<pid_t>(leader), SIGKILL);
#endif
        kill();
    }

    void *job = nullptr; // Windows: the job the setup runs in, or null
#ifdef Q_OS_WIN
    // Qt's own record of the started process, filled by the start and kept while it runs.
    PROCESS_INFORMATION *started = nullptr;
#endif

protected:
#ifndef Q_OS_WIN
    // In the child before it runs the program: a process group of its own, which the
    // processes it starts join.
    void setupChildProcess() override
    {
        ::setpgid(0, 0);
    }
#endif
};

// The wait loop and the limit timer of a run are children of its process, so the two
// handlers find them from the sender alone and nested runs cannot mix them up.
QEventLoop *waitLoopOf(const QObject *process)
{
    return process ? process->findChild<QEventLoop *>(QString(), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

// Only an absolute path counts: QFile::exists reads a relative one against the working
// folder, while a start looks a bare name up on the search path, so the two could name
// different programs.
bool isInstalledExe(const QString &candidate)
{
    return QFileInfo(candidate).isAbsolute() && QFile::exists(candidate);
}

#ifndef Q_OS_WIN
// A downloaded file carries no execute permission here; Windows needs none.
void makeExecutable(const QString &program)
{
    const QFileInfo info(program);
    if (!program.contains(QLatin1Char('/')) || !info.isFile())
        return;
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
}
#endif

} // namespace

int MCommon::runAndWait(const QString &program, const QStringList &arguments)
{
    std::unique_ptr<SetupProcess> process(new SetupProcess(this));
    process->setProcessChannelMode(QProcess::SeparateChannels);

    // The native form, as QDir::toNativeSeparators gives it: the driver's path may hold "/".
    QString nativeProgram = program;
    nativeProgram.replace(QLatin1Char('/'), programSeparator);

    QEventLoop loop(process.get());
    QTimer limit(process.get());
    limit.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: half a minute of a setup's 600 s.
    limit.setTimerType(Qt::PreciseTimer);
    // A negative limit counts as already reached.
    limit.setInterval(qMax(0, runTimeoutMs));

    connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
            &QEventLoop::quit);
    connect(process.get(), &QProcess::errorOccurred, this, &MCommon::onProcessError);
    connect(&limit, &QTimer::timeout, this, &MCommon::onRunTimeout);

#ifdef Q_OS_WIN
    // Suspended until it is in its job, so that nothing it starts can escape the job.
    SetupProcess *const setup = process.get();
    process->setCreateProcessArgumentsModifier([setup](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_SUSPENDED;
        setup->started = args->processInformation;
    });
#else
    makeExecutable(nativeProgram);
#endif

    process->start(nativeProgram, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(5000)) {
        // Still starting after the wait: do not leave a half-started setup behind.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
        return -1;
    }
#ifdef Q_OS_WIN
    if (process->started)
        process->job = runInJob(process->started->hProcess, process->started->hThread);
#endif

    limit.start();
    loop.exec();

    // Neither the program, nor an error, nor the limit ended the wait: the application is
    // quitting. The setup is left running rather than killed half-way; its process object
    // is released so that destroying it cannot kill the setup either.
    const bool endedFromOutside = process->state() != QProcess::NotRunning && limit.isActive()
        && process->error() == QProcess::UnknownError;

    limit.stop();
    const int exitCode = process->exitCode();

    if (endedFromOutside) {
        QProcess *setup = process.release();
        disconnect(setup, nullptr, this, nullptr);
        setup->setParent(nullptr);
        connect(setup, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), setup,
                &QObject::deleteLater);
        return -1;
    }

    if (process->state() != QProcess::NotRunning) {
        process->stopWhole();
        process->waitForFinished(3000);
        return -1;
    }
    return exitCode;
}

QString MCommon::findInstalledExe() const
{
#ifdef Q_OS_WIN
    const QLatin1Char backslash('\\');
    const QStringList fixed = {defaultProgramFilesDir() + backslash + exeRelativePath,
                               QStringLiteral("D:\\Program Files\\") + exeRelativePath};
    for (const QString &candidate : fixed) {
        if (isInstalledExe(candidate))
            return candidate;
    }
#endif

    const QStringList pathFiles
        = {QStringLiteral("app_path.txt"), QStringLiteral("app_path_install.txt")};
    for (const QString &name : pathFiles) {
        // The folder comes with "/"; Windows takes "\" after it, elsewhere only "/" works.
        QString pathFile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        pathFile += QDir::separator();
        pathFile += name;
        if (!QFile::exists(pathFile))
            continue;
        const QString candidate = readTextFile(pathFile).trimmed();
        if (isInstalledExe(candidate))
            return candidate;
    }
    return QString();
}

void MCommon::onProcessError()
{
    if (QEventLoop *loop = waitLoopOf(sender()))
        loop->quit();
}

void MCommon::onRunTimeout()
{
    QObject *timer = sender();
    auto *process = dynamic_cast<SetupProcess *>(timer ? timer->parent() : nullptr);
    if (!process)
        return;
    process->stopWhole();
    if (QEventLoop *loop = waitLoopOf(process))
        loop->quit();
}
