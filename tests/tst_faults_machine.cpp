// The machine gets in the way: folders that cannot be used, an empty Downloads location, and
// the process killed in the middle of a download and started again.

#include "envguard.h"
#include "flowfixture.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kName = QStringLiteral("framquill-x64.exe");

QString downloadFolder()
{
    return Flow::appData() + QStringLiteral("/FramquillSetup");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry under a folder with what it holds (folders hold nothing), sorted.
QStringList contents(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append(QDir(folder).relativeFilePath(path) + QLatin1Char('=')
                       + QString::fromUtf8(fileBytes(path)));
    }
    entries.sort();
    return entries;
}

} // namespace

class TestFaultsMachine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadFolderTakenByAFile();
    void ownFolderThatIsALink_data();
    void ownFolderThatIsALink();
    void appDataFolderMissing();
    void emptyDownloadsLocation();
    void killedMidDownloadThenStartedAgain();

private:
    FlowFixture fixture;
};

void TestFaultsMachine::initTestCase()
{
    QVERIFY(fixture.setUp());
}

void TestFaultsMachine::init()
{
    QVERIFY(fixture.resetCase());
}

void TestFaultsMachine::cleanup()
{
    fixture.closeWindow();
    // Leave usable folders for the next case: a link left by a failed case goes as a link.
    for (const QString &path : {Flow::appData(), downloadFolder()}) {
        const QFileInfo folder(path);
        if (folder.isSymLink() || (folder.exists() && !folder.isDir()))
            QFile::remove(path);
    }
}

void TestFaultsMachine::downloadFolderTakenByAFile()
{
    // A file where the folder should be: nothing can be written there, whoever runs the test
    // (a permission bit would not stop root).
    QDir(downloadFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(Flow::appData()));
    {
        QFile blocker(downloadFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder\n");
    }

    MainWindow *w = fixture.openWindow();
    QVERIFY(w);
    QElapsedTimer clock;
    clock.start();
    fixture.closeNextBox();
    fixture.clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 120000);
    qInfo("window closed %lld ms after the click", clock.elapsed());

    QCOMPARE(fixture.boxTitle, QStringLiteral("Install failed"));
    QCOMPARE(fixture.browser.opened,
             QList<QUrl> {QUrl(fixture.vendor.url(QStringLiteral("/default/") + kName))});
    QVERIFY(Flow::setupRuns().isEmpty());
    QVERIFY(QFileInfo(downloadFolder()).isFile()); // the file is left alone
}

void TestFaultsMachine::ownFolderThatIsALink_data()
{
    QTest::addColumn<QString>("linked"); // the folder of ours that leads to someone else's

    QTest::newRow("the download folder") << downloadFolder();
    QTest::newRow("the application-data folder") << Flow::appData();
}

void TestFaultsMachine::ownFolderThatIsALink()
{
    QFETCH(QString, linked);
    // Someone else's files, of the kinds the start-up clean-up removes from our folder.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString theirs = linked == downloadFolder()
        ? elsewhere.path()
        : elsewhere.filePath(QStringLiteral("FramquillSetup"));
    QVERIFY(QDir().mkpath(theirs));
    for (const char *name : {"important.exe", "OTHER.EXE", "notes.txt", "tool.exe.aria2"}) {
        QFile file(theirs + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    const QStringList before = contents(elsewhere.path());
    QDir(linked).removeRecursively();
    QVERIFY(!QFileInfo::exists(linked));
    QVERIFY(QDir().mkpath(QFileInfo(linked).path()));
    QVERIFY(QFile::link(elsewhere.path(), linked));

    QVERIFY(fixture.installs(60000));
    MainWindow *w = fixture.window.get();
    QCOMPARE(Flow::setupRuns().size(), 1);
    QVERIFY(fileBytes(MainWindowProbe::setupFile(w)) == fixture.setupBytes);
    // Our folders are real again, and nothing behind the link was removed, added or changed.
    for (const QString &folder : {Flow::appData(), downloadFolder()}) {
        QVERIFY2(!QFileInfo(folder).isSymLink() && QFileInfo(folder).isDir(), qPrintable(folder));
    }
    QVERIFY(MainWindowProbe::setupFile(w).startsWith(downloadFolder() + QLatin1Char('/')));
    QCOMPARE(contents(elsewhere.path()), before);
}

void TestFaultsMachine::appDataFolderMissing()
{
    // A first run: the per-user folder of the application does not exist yet.
    EnvGuard guard("XDG_DATA_HOME");
    const QString fresh = QDir::currentPath()
        + QStringLiteral("/fresh-%1/data").arg(QCoreApplication::applicationPid());
    QDir(fresh).removeRecursively();
    qputenv("XDG_DATA_HOME", QFile::encodeName(fresh));
    QVERIFY(!QFileInfo::exists(Flow::appData()));

    QVERIFY(fixture.installs(60000));
    MainWindow *w = fixture.window.get();
    QCOMPARE(Flow::setupRuns().size(), 1);
    QVERIFY2(fileBytes(MainWindowProbe::setupFile(w)) == fixture.setupBytes,
             qPrintable(MainWindowProbe::setupFile(w)));
    QVERIFY(MainWindowProbe::setupFile(w).startsWith(downloadFolder()));
    fixture.closeWindow();
    QDir(fresh).removeRecursively();
}

void TestFaultsMachine::emptyDownloadsLocation()
{
    const QString userDirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/user-dirs.dirs");
    QVERIFY(QDir().mkpath(QFileInfo(userDirs).path()));
    {
        QFile file(userDirs);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("XDG_DOWNLOAD_DIR=\n");
    }
    QVERIFY2(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).isEmpty(),
             qPrintable(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));

    QVERIFY(fixture.installs(60000));
    MainWindow *w = fixture.window.get();
    // The product is still found (through the path file) and started.
    QTest::mouseClick(MainWindowProbe::launchButton(w), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(
        Flow::readLines(Flow::appData() + QStringLiteral("/product-launched.txt")).size(), 1,
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
    QFile::remove(userDirs);
}

void TestFaultsMachine::killedMidDownloadThenStartedAgain()
{
    TestServer &vendor = fixture.vendor;
    // The host sends the first piece and a half of the engine's 1 MiB pieces and then holds
    // every connection: the engine writes that piece at once, and the download cannot end
    // before the kill, however fast or slow the machine is.
    constexpr qint64 kHeldFrom = 1536 * 1024;
    TestServer::Route slow;
    slow.body = fixture.setupBytes;
    slow.holdFrom = kHeldFrom;
    vendor.setRoute(QStringLiteral("/slow/") + kName, slow);
    vendor.setRoute(Flow::configPath.arg(1),
                    Flow::configWith({vendor.url(QStringLiteral("/slow/") + kName)}));
    const QString partial = downloadFolder() + QLatin1Char('/') + kName;
    QFile::remove(partial);

    QProcess child;
    child.setProgram(QStringLiteral(TEST_BIN_DIR "/child_window"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CHILD_WINDOW_CONFIG_URL"), vendor.url(Flow::configPath.arg(1)));
    env.insert(QStringLiteral("CHILD_WINDOW_DEFAULT_URL"),
               vendor.url(QStringLiteral("/slow/") + kName));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer run;
    run.start();
    child.start();
    QVERIFY(child.waitForStarted());

    // In the middle of the download: the engine has written its first piece.
    QVERIFY2(vendor.waitForRequests(1, QStringLiteral("/slow/") + kName, 120000),
             "the child never asked for the setup");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, 30000);
    QCOMPARE(child.state(), QProcess::Running);
    child.kill(); // SIGKILL: nothing of the program runs any more
    QVERIFY(child.waitForFinished(10000));
    qInfo("killed %lld ms after the start", run.elapsed());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const qint64 leftSize = QFileInfo(partial).size();
    qInfo("left behind: %lld of %lld bytes%s", leftSize, qint64(fixture.setupBytes.size()),
          QFileInfo::exists(partial + QStringLiteral(".aria2")) ? ", with the engine's control file"
                                                                : "");
    // What it holds is not the setup yet.
    QVERIFY(leftSize > 0);
    QVERIFY(fileBytes(partial) != fixture.setupBytes);
    QVERIFY(Flow::setupRuns().isEmpty());

    // The next start clears the folder before anything else happens.
    QVERIFY(fixture.openWindow());
    QCOMPARE(QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    fixture.closeWindow();

    // Started again, now with a host that answers at full speed.
    vendor.setRoute(Flow::configPath.arg(1),
                    Flow::configWith({vendor.url(QStringLiteral("/good/") + kName)}));
    QElapsedTimer clock;
    clock.start();
    child.start();
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(120000));
    qInfo("second start completed in %lld ms", clock.elapsed());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    // Only the whole, fresh file ran, once.
    QCOMPARE(Flow::setupRuns().size(), 1);
    QVERIFY(fileBytes(partial) == fixture.setupBytes);
    QVERIFY(!QFileInfo::exists(partial + QStringLiteral(".aria2")));
}

QTEST_MAIN(TestFaultsMachine)
#include "tst_faults_machine.moc"
