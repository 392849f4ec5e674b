#include "marai2net.h"

#include "buildsettings.h"
#include "helpers.h"
#include "marai2netrun.h"

#include <QAtomicPointer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QUrl>
#include <QtDebug>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Published with release/acquire, so a reader never sees a driver that is still being built.
QAtomicPointer<MArai2Net> instancePointer;
QBasicMutex instanceMutex;

// libaria2 1.36 keeps one global state that it cannot set up again once released (a new
// session then throws), and a second release frees it twice. So the library is set up with the
// first driver and released at process exit, if no driver is left by then; a window built after
// an earlier one's driver is gone still gets a working engine.
struct EngineLibrary
{
    QBasicMutex mutex;
    bool initialised = false;
    int users = 0;

    ~EngineLibrary()
    {
        if (initialised && users == 0)
            aria2::libraryDeinit();
    }
};

EngineLibrary &engineLibrary()
{
    static EngineLibrary library;
    return library;
}

void acquireLibrary()
{
    EngineLibrary &library = engineLibrary();
    QMutexLocker locker(&library.mutex);
    if (!library.initialised) {
        aria2::libraryInit();
        library.initialised = true;
    }
    ++library.users;
}

void releaseLibrary()
{
    EngineLibrary &library = engineLibrary();
    QMutexLocker locker(&library.mutex);
    --library.users;
}

QString idText(aria2::A2Gid id)
{
    return QString::fromStdString(aria2::gidToHex(id));
}

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// Steps that stopDownload gives the engine to finish its removals (each up to a second).
constexpr int kRemovalSteps = 10;

const QLatin1String kFallbackFileName("FramquillSetup.exe");

// The last part of a name after any "/" or backslash: a name from a URL may hold either once
// decoded, and Windows takes both as separators.
QString safeFileName(const QString &name)
{
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(cut + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return kFallbackFileName;
    return last;
}

// Only verified TLS: a torrent, a magnet link, a local file or a plain scheme never reaches
// the engine.
bool isHttpsUrl(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode).scheme() == QLatin1String("https");
}

// The URL as the engine spells it: the engine refuses a scheme in capitals and an empty port
// ("host:/"), though both name the same resource (schemes compare without case, and an empty
// port is the default one). Nothing else is changed.
QString engineSpelling(const QString &url)
{
    QString spelt = url;
    const int schemeEnd = spelt.indexOf(QLatin1Char(':'));
    for (int i = 0; i < schemeEnd; ++i) {
        const QChar c = spelt.at(i);
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            spelt[i] = QChar(c.unicode() + ('a' - 'A'));
    }
    if (schemeEnd < 0 || spelt.midRef(schemeEnd, 3) != QLatin1String("://"))
        return spelt;
    const int hostStart = schemeEnd + 3;
    int hostEnd = spelt.size();
    for (const char end : {'/', '?', '#'}) {
        const int at = spelt.indexOf(QLatin1Char(end), hostStart);
        if (at >= 0 && at < hostEnd)
            hostEnd = at;
    }
    if (hostEnd > hostStart && spelt.at(hostEnd - 1) == QLatin1Char(':'))
        spelt.remove(hostEnd - 1, 1);
    return spelt;
}

// False when something the engine could resume or write through is still at path. A link goes
// as a link; a real folder is left alone: the engine cannot resume one.
bool removeLeftover(const QString &path)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty())
        return true;
    if (isLink(path))
        return removeLink(path);
    if (!info.exists() || info.isDir())
        return true;
    return QFile::remove(path);
}
} // namespace

MArai2Net *MArai2Net::instance(QObject *parent)
{
    MArai2Net *driver = instancePointer.loadAcquire();
    if (driver)
        return driver;
    QMutexLocker locker(&instanceMutex);
    driver = instancePointer.loadAcquire();
    if (!driver) {
        driver = new MArai2Net(parent);
        instancePointer.storeRelease(driver);
    }
    return driver;
}

void MArai2Net::releaseInstance()
{
    QMutexLocker locker(&instanceMutex);
    MArai2Net *driver = instancePointer.loadAcquire();
    if (!driver)
        return;
    instancePointer.storeRelease(nullptr);
    delete driver;
}

MArai2Net::MArai2Net(QObject *parent)
    : MArai2Net(parent, {}, {})
{
}

MArai2Net::MArai2Net(QObject *parent, const aria2::KeyVals &extraSessionOptions,
                     const aria2::KeyVals &extraDownloadOptions)
    : QObject(parent)
    , extraDownloadOptions(extraDownloadOptions)
{
    initSession(extraSessionOptions);
}

MArai2Net::~MArai2Net()
{
    instancePointer.testAndSetOrdered(this, nullptr);
    stopDownload();
    releaseSession();
    // The thread has ended (stopDownload waits for it), so nothing runs on the worker any
    // more. Left alive it would hold the thread's data and its timers for nothing: a program
    // that builds a second window would pile up one worker per driver.
    delete worker;
    worker = nullptr;
}

void MArai2Net::initSession(const aria2::KeyVals &extraSessionOptions)
{
    acquireLibrary();
    libraryHeld = true;

    aria2::SessionConfig config;
    config.keepRunning = true;
    config.useSignalHandler = false;
    config.downloadEventCallback = onDownloadEvent;
    config.userData = this;

    aria2::KeyVals options = {
        {"file-allocation", "none"},
        {"connect-timeout", "60"},
        {"retry-wait", "10"},
        {"max-tries", "5"},
        {"continue", "true"},
        {"max-concurrent-downloads", "16"},
        {"split", "16"},
        {"max-connection-per-server", "16"},
        {"min-split-size", "1M"},
        {"check-certificate", "true"},
        {"check-integrity", "true"},
        {"seed-time", "0"},
        {"quiet", "true"},
        {"allow-overwrite", "true"},
        {"auto-file-renaming", "false"},
        // The engine would read the user's own configuration file, which could switch the
        // certificate checks of this elevated program off or name a proxy.
        {"no-conf", "true"},
        // An answer that is a torrent or a Metalink stays the attempt's file: the engine must
        // not start peer-to-peer (listening on every interface) or a download of other files.
        {"follow-torrent", "false"},
        {"follow-metalink", "false"},
        {"enable-dht", "false"},
        {"enable-dht6", "false"},
        {"bt-enable-lpd", "false"},
        {"enable-peer-exchange", "false"},
    };

    // The engine follows every redirect, from https to plain http or ftp (and sftp) too, and
    // has no switch against it: the setup would then come unencrypted and run with
    // administrator rights. Those schemes go through a "proxy" on a loopback port that this
    // driver holds bound and never listens on, so the connection is refused at once and the
    // next URL is tried. These options win over http_proxy, ftp_proxy and all_proxy; the empty
    // no-proxy keeps a user's no_proxy from sending such a hop direct. HTTPS goes direct, or
    // through the https_proxy of the user's environment. (Qt itself would take a proxy from
    // the environment for this socket too, and then refuse to bind it.)
    refusingPort.setProxy(QNetworkProxy::NoProxy);
    const bool guarded
        = refusingPort.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    if (guarded) {
        const std::string refusingProxy
            = "http://127.0.0.1:" + std::to_string(refusingPort.localPort());
        options.emplace_back("http-proxy", refusingProxy);
        options.emplace_back("ftp-proxy", refusingProxy);
        options.emplace_back("no-proxy", "");
    } else {
        // Without the guard the engine is not used at all.
        qWarning("No loopback port to refuse plain downloads: %s",
                 qPrintable(refusingPort.errorString()));
    }
    // Test and demo builds trust their own CA; the engine's option replaces the system store,
    // so the file holds the system roots too.
    const std::string caFile = BuildSettings::extraCaFile;
    if (!caFile.empty())
        options.emplace_back("ca-certificate", caFile);
    options.insert(options.end(), extraSessionOptions.cbegin(), extraSessionOptions.cend());

    try {
        session = guarded ? aria2::sessionNew(options, config) : nullptr;
    } catch (...) {
        session = nullptr;
    }
    if (!session) {
        qCritical("Failed to create aria2 session");
        return;
    }

    worker = new MArai2NetRun(session);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &MArai2NetRun::stop);
    connect(&thread, &QThread::started, worker, &MArai2NetRun::start);
    connect(worker, &MArai2NetRun::signalError, this, &MArai2Net::signalError);
    connect(worker, &MArai2NetRun::signalProgress, this, &MArai2Net::signalProgress,
            Qt::QueuedConnection);
    connect(worker, &MArai2NetRun::signalSpeedChanged, this, &MArai2Net::signalSpeedChanged,
            Qt::QueuedConnection);
    // The last thing the worker thread does: hand the session back. Matched in stopDownload,
    // so tools that cannot see inside QThread::wait (ThreadSanitizer) see the hand-over too.
    connect(
        &thread, &QThread::finished, worker, [this] { sessionHandBacks.fetchAndAddRelease(1); },
        Qt::DirectConnection);
}

void MArai2Net::setDownloadDir(const QString &dir)
{
    downloadDir = dir;
}

void MArai2Net::addDownload(const QString &url, const QString &dir, const QString &fileName,
                            bool start)
{
    if (!session) {
        qCritical("Session not initialized");
        emit signalError(QStringLiteral("Session not initialized"));
        return;
    }
    // The engine step below must not overlap the worker's.
    stopDownload();
    // The previous attempt's file, under its own URL's name, goes too: a rejected answer is not
    // left beside the setup. The engine still knows that download, finished or removed.
    if (gid != 0) {
        if (aria2::DownloadHandle *handle = aria2::getDownloadHandle(session, gid)) {
            noteWrittenFiles(handle);
            aria2::deleteDownloadHandle(handle);
        }
    }

    if (!dir.isEmpty())
        downloadDir = dir;
    filePath = targetFilePath(url, fileName);
    if (!isHttpsUrl(url)) {
        emit signalError(QStringLiteral("Invalid download URL"));
        return;
    }
    // With "continue" the engine resumes any file of the same name: each attempt must fetch
    // its file whole from its own URL, not append to what an earlier one left.
    if (!removeEarlierFiles()) {
        emit signalError(QStringLiteral("Failed to remove old file"));
        return;
    }

    // clang-format off
    aria2::KeyVals options = {
        {"continue", "true"},
        {"connect-timeout", "60"},
        {"retry-wait", "10"},
        {"max-tries", "5"},
        {"max-connection-per-server", "16"},
        {"dir", utf8(downloadDir)},
        // The engine would otherwise name the file after a Content-Disposition header or a
        // redirect's target, a name the next run does not know to remove.
        {"out", utf8(QFileInfo(filePath).fileName())},
    };
    // clang-format on
    options.insert(options.end(), extraDownloadOptions.cbegin(), extraDownloadOptions.cend());

    // A URI the engine does not recognise is accepted without an id being set.
    gid = 0;
    int added = -1;
    try {
        added = aria2::addUri(session, &gid, {utf8(engineSpelling(url))}, options, -1);
    } catch (...) {
        gid = 0;
        added = -1;
    }
    if (added < 0) {
        emit signalError(QStringLiteral("Failed to add URI"));
        return;
    }

    const int result = MArai2NetRun::runStep(session);
    if (result != 1) {
        emit signalError(QStringLiteral("Initial run failed: ") + QString::number(result));
        return;
    }

    const std::vector<aria2::A2Gid> active = aria2::getActiveDownload(session);
    const bool isActive
        = gid != 0 && std::find(active.cbegin(), active.cend(), gid) != active.cend();
    if (!isActive) {
        emit signalError(QStringLiteral("Invalid download URL"));
        return;
    }
    if (start)
        download();
}

QString MArai2Net::targetFilePath(const QString &url, const QString &fileName) const
{
    const QString name = fileName.isEmpty()
        ? QUrl(url, QUrl::TolerantMode).fileName(QUrl::FullyDecoded)
        : fileName;
    return downloadDir + QLatin1Char('/') + safeFileName(name);
}

void MArai2Net::download()
{
    // Without a session there is nothing to step.
    if (running || !session)
        return;
    running = true;
    thread.start();
}

void MArai2Net::stopDownload()
{
    if (!running)
        return;
    running = false;
    endThread();
    removeActiveDownloads();
}

void MArai2Net::endThread()
{
    thread.quit();
    // An engine step can last about a second; the thread is never terminated, and the
    // session is touched again only once it has ended.
    if (!thread.wait(3000)) {
        qWarning("The download worker is slow to end; still waiting for it");
        thread.wait();
    }
    sessionHandBacks.loadAcquire();
}

void MArai2Net::removeActiveDownloads()
{
    if (!session)
        return;
    const std::vector<aria2::A2Gid> active = aria2::getActiveDownload(session);
    for (const aria2::A2Gid id : active) {
        try {
            aria2::removeDownload(session, id, true);
        } catch (...) {
        }
    }
    // The engine closes a removed download and writes its control file in its next steps;
    // that must be over before the next attempt clears the folder, or it could resume it.
    const auto anyLeft = [this, &active] {
        const std::vector<aria2::A2Gid> now = aria2::getActiveDownload(session);
        return std::any_of(active.cbegin(), active.cend(), [&now](aria2::A2Gid id) {
            return std::find(now.cbegin(), now.cend(), id) != now.cend();
        });
    };
    for (int step = 0; step < kRemovalSteps && anyLeft(); ++step)
        MArai2NetRun::runStep(session);
}

void MArai2Net::setFilePath(const QString &path)
{
    if (!path.isEmpty() && QFile::exists(path))
        filePath = path;
}

void MArai2Net::releaseSession()
{
    // The worker must not step a session that is going away.
    stopDownload();
    if (session) {
        try {
            aria2::shutdown(session, true);
            aria2::sessionFinal(session);
        } catch (...) {
        }
        session = nullptr;
    }
    if (libraryHeld) {
        libraryHeld = false;
        releaseLibrary();
    }
}

void MArai2Net::togglePause()
{
    if (!session)
        return;
    // While the worker thread runs, the session is its own: the thread ends for the change and
    // starts again, which also wakes a worker that stopped itself while nothing was active.
    const bool wasRunning = running;
    if (wasRunning)
        endThread();
    bool resumed = false;
    if (pausedGids.isEmpty()) {
        const std::vector<aria2::A2Gid> active = aria2::getActiveDownload(session);
        for (const aria2::A2Gid id : active) {
            if (aria2::pauseDownload(session, id, true) == 0)
                pausedGids.append(id);
        }
    } else {
        while (!pausedGids.isEmpty())
            aria2::unpauseDownload(session, pausedGids.takeFirst());
        resumed = true;
    }
    if (wasRunning)
        thread.start();
    else if (resumed)
        download(); // a resumed download needs the engine stepped
}

void MArai2Net::noteWrittenFiles(aria2::DownloadHandle *handle)
{
    for (const aria2::FileData &file : handle->getFiles()) {
        const QString path = QString::fromStdString(file.path);
        if (!path.isEmpty() && !writtenFiles.contains(path))
            writtenFiles.append(path);
    }
}

bool MArai2Net::removeEarlierFiles()
{
    // The engine makes a missing folder itself, and would write through a link in its place;
    // nothing behind such a link is removed either.
    if (!removeLink(downloadDir))
        return false;
    // The files of earlier attempts go too, besides the one this attempt expects.
    QStringList paths = writtenFiles;
    if (!paths.contains(filePath))
        paths.append(filePath);
    writtenFiles.clear();
    bool removed = true;
    for (const QString &path : qAsConst(paths)) {
        // With the file go the engine's control file and the temporary name the engine saves
        // that under (opened following links, then renamed into place).
        const QString control = path + QStringLiteral(".aria2");
        bool gone = true;
        for (const QString &name : QStringList {path, control, control + QStringLiteral("__temp")})
            gone = removeLeftover(name) && gone;
        if (!gone) {
            removed = false;
            writtenFiles.append(path); // tried again by the next attempt
        }
    }
    return removed;
}

int onDownloadEvent(aria2::Session *session, aria2::DownloadEvent event, aria2::A2Gid id,
                    void *userData)
{
    auto *driver = static_cast<MArai2Net *>(userData);
    if (!driver)
        return 0;
    const QString text = idText(id);

    switch (event) {
    case aria2::EVENT_ON_DOWNLOAD_START:
        emit driver->signalProgress(text, 1);
        break;
    case aria2::EVENT_ON_DOWNLOAD_COMPLETE:
        if (aria2::DownloadHandle *handle = aria2::getDownloadHandle(session, id)) {
            if (handle->getNumFiles() == 1)
                driver->setFilePath(QString::fromStdString(handle->getFiles().front().path));
            aria2::deleteDownloadHandle(handle);
        }
        emit driver->signalSpeedChanged(text, -1.0f);
        emit driver->signalFinished();
        break;
    case aria2::EVENT_ON_DOWNLOAD_ERROR:
        if (aria2::DownloadHandle *handle = aria2::getDownloadHandle(session, id)) {
            emit driver->signalError(QStringLiteral("Download error: ")
                                     + QString::number(handle->getErrorCode()));
            aria2::deleteDownloadHandle(handle);
        }
        emit driver->signalSpeedChanged(text, -1.0f);
        break;
    default:
        break;
    }
    return 0;
}
