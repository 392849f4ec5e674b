/*
 * Tests small helper functions one at a time, each slot with a matching _data slot that feeds it
 * rows. Most checks are pure: a scale or version rule, random draws, a drive letter. Others touch
 * the disk: text files, a FIFO, a device, directories, a style sheet and the applications folder.
 * The special-file test reads in a separate child process, watched for time and memory, so a read
 * that blocks or grows without end fails one row instead of stopping the run. The
 * applications-folder test creates that folder only when it is missing, and removes only a folder
 * it created.
 */
#include "fifo.h"
#include "helpers.h"
#include "mcommon.h"
#include "processmemory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <climits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

// QtTest calls each private slot as a test, and calls a slot once per row of its _data slot.
class TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this slot once before all the others, so every test sees this application name.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Pellandry")); }

    void scaleRule_data();
    void scaleRule();
    void scaleFollowsScreen();
    void windows11Rule_data();
    void windows11Rule();
    void randomIntBounds_data();
    void randomIntBounds();
    void readTextFile_data();
    void readTextFile();
    void readTextFileSkipsSpecialFiles_data();
    void readTextFileSkipsSpecialFiles();
    void ensureDirCreatesLastLevelOnly();
    void styleSheetFromFile();
    void downloadsDrive_data();
    void downloadsDrive();
    void programFilesDir_data();
    void programFilesDir();
};

void TestHelpers::scaleRule_data()
{
    QTest::addColumn<float>("dpi");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("windowHeight");

    // Each row gives the scale uiScaleFor must return and the window size derived from it. The
    // rows expect dpi/96 at 900 pixels high or more. Below 900 they expect the scale held to 0.96,
    // and a lower scale such as 0.75 at 72 dpi is kept as it is.
    QTest::newRow("96 dpi, 1080 high") << 96.0f << 1080 << 1.0f << 698 << 425;
    QTest::newRow("96 dpi, 768 high") << 96.0f << 768 << 0.96f << 670 << 408;
    QTest::newRow("120 dpi, 1080 high") << 120.0f << 1080 << 1.25f << 870 << 531;
    QTest::newRow("144 dpi, 1080 high") << 144.0f << 1080 << 1.5f << 1043 << 637;
    QTest::newRow("120 dpi, 800 high") << 120.0f << 800 << 0.96f << 670 << 408;
    QTest::newRow("144 dpi, 899 high") << 144.0f << 899 << 0.96f << 670 << 408;
    QTest::newRow("72 dpi, 1080 high") << 72.0f << 1080 << 0.75f << 525 << 318;
    QTest::newRow("72 dpi, 600 high, never raised") << 72.0f << 600 << 0.75f << 525 << 318;
    QTest::newRow("96 dpi, exactly 900 high") << 96.0f << 900 << 1.0f << 698 << 425;
    QTest::newRow("96 dpi, 899 high") << 96.0f << 899 << 0.96f << 670 << 408;
}

void TestHelpers::scaleRule()
{
    QFETCH(float, dpi);
    QFETCH(int, height);
    QFETCH(float, scale);
    QFETCH(int, windowWidth);
    QFETCH(int, windowHeight);

    // Compares exact floats, so uiScaleFor must produce exactly 0.96, 1.25 and so on, not a near
    // value.
    const float s = uiScaleFor(dpi, height);
    QCOMPARE(s, scale);
    // Truncation by the cast: at 1.25, 690 * 1.25 + 8 = 870.5 becomes 870 and 425 * 1.25 = 531.25
    // becomes 531. At 0.96 the results are 670.4 and 408.
    QCOMPARE(static_cast<int>(690.0f * s + 8.0f), windowWidth);
    QCOMPARE(static_cast<int>(425.0f * s), windowHeight);
}

void TestHelpers::scaleFollowsScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // uiScale must equal the rule applied to the primary screen's logical dpi and pixel height.
    QCOMPARE(uiScale(), uiScaleFor(float(screen->logicalDotsPerInch()), screen->size().height()));
}

void TestHelpers::windows11Rule_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("expected");

    // Rows expect true only for major 10, minor 0 and build 22000 or later. Major 11, a negative
    // minor and 6.3 are all false, even with a high build.
    QTest::newRow("Windows 10 19045") << 10 << 0 << 19045 << false;
    QTest::newRow("build 21999") << 10 << 0 << 21999 << false;
    QTest::newRow("build 22000") << 10 << 0 << 22000 << true;
    QTest::newRow("major 11, old build") << 11 << 0 << 21000 << false;
    QTest::newRow("negative minor") << 10 << -1 << 22621 << false;
    QTest::newRow("Windows 8.1") << 6 << 3 << 22000 << false;
}

void TestHelpers::windows11Rule()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, build);
    QFETCH(bool, expected);
    QCOMPARE(isWindows11Version(major, minor, build), expected);
}

void TestHelpers::randomIntBounds_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("10 to 30") << 10 << 30;
    QTest::newRow("30 to 10") << 30 << 10;
    QTest::newRow("7 to 7") << 7 << 7;
    QTest::newRow("negative") << -3 << 2;
    QTest::newRow("whole int range") << INT_MIN << INT_MAX;
    QTest::newRow("whole int range, reversed") << INT_MAX << INT_MIN;
    QTest::newRow("one short of the whole range") << INT_MIN << INT_MAX - 1;
    QTest::newRow("wide, around zero") << -2000000000 << 2000000000;
}

// Draws 5000 values and splits the range into up to 16 equal parts. Each part must be hit at least
// once, so a generator that never reaches a bound or an end of the range fails.
void TestHelpers::randomIntBounds()
{
    QFETCH(int, a);
    QFETCH(int, b);
    const int lo = qMin(a, b);
    const int hi = qMax(a, b);
    // Counted in 64 bits: INT_MIN to INT_MAX holds 2^32 values, which does not fit in an int.
    const qint64 count = qint64(hi) - lo + 1;
    // A small range must show every value, both bounds included; a wide one every sixteenth.
    const qint64 buckets = qMin<qint64>(count, 16);
    QSet<qint64> seen;
    for (int i = 0; i < 5000; ++i) {
        const int v = randomInt(a, b);
        QVERIFY2(v >= lo && v <= hi, qPrintable(QStringLiteral("%1 out of range").arg(v)));
        // Maps a value to its part. For 10 to 30, count is 21 and buckets 16, so 30 gives 20 * 16
        // / 21 = 15, the last part. For 7 to 7 both are 1 and every draw lands in part 0. The
        // product reaches at most about 2^36, well inside qint64.
        seen.insert((qint64(v) - lo) * buckets / count);
    }
    QVERIFY2(
        seen.size() == buckets,
        qPrintable(
            QStringLiteral("%1 of %2 parts of the range drawn").arg(seen.size()).arg(buckets)));
}

void TestHelpers::readTextFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    // The expected column shows that readTextFile drops a leading byte-order mark, turns CR LF
    // into LF and decodes UTF-8.
    QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBF" "abc") << "abc";
    QTest::newRow("plain text") << QByteArray("hello") << "hello";
    QTest::newRow("CR LF read as LF") << QByteArray("a\r\nb") << "a\nb";
    QTest::newRow("UTF-8") << QByteArray("\xC3\xA9t\xC3\xA9") << QStringLiteral("\u00E9t\u00E9");
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TestHelpers::readTextFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The leading :: calls the free function; inside this class the unqualified name would mean
    // the test slot itself.
    QCOMPARE(::readTextFile(path), expected);
    // An empty path and a file that does not exist must both give empty text.
    QVERIFY(::readTextFile(QString()).isEmpty());
    QVERIFY(::readTextFile(dir.filePath(QStringLiteral("missing.txt"))).isEmpty());
}

void TestHelpers::readTextFileSkipsSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    // Opened as a file, a FIFO without a writer waits for one for ever.
    QTest::newRow("FIFO without a writer") << QStringLiteral("fifo");
    QTest::newRow("FIFO held open by a writer that wrote a path")
        << QStringLiteral("fifo with writer");
    // /dev/zero never reaches an end, so a read to the end of the file would grow until memory
    // runs out.
    QTest::newRow("device without end") << QStringLiteral("device");
}

void TestHelpers::readTextFileSkipsSpecialFiles()
{
#ifndef Q_OS_UNIX
    QSKIP("makes a FIFO and reads a device");
#else
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("fifo.txt"));
    int writer = -1;
    // The guard closes the write end on every exit from the slot, including the early return taken
    // by a failed QVERIFY or QCOMPARE.
    const auto closeWriter = qScopeGuard([&writer] {
        if (writer >= 0)
            ::close(writer);
    });
    if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/zero");
    } else {
        // makeFifo must succeed, otherwise the row would test an ordinary missing file.
        QVERIFY(makeFifo(path));
        if (kind == QLatin1String("fifo with writer")) {
            // Opened for both ends, so the open waits for no reader; the child gets no copy.
            writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(writer >= 0);
            const QByteArray text = "/opt/framquill/framquill.exe\n";
            // The FIFO now holds a path, so a read that did not skip the FIFO would return that
            // text.
            QCOMPARE(::write(writer, text.constData(), text.size()), ssize_t(text.size()));
        }
    }

    // Read in a child that is ended once it takes long or grows: a read that waits or never
    // ends fails the row instead of hanging the suite or filling the memory.
    QProcess child;
    child.start(QStringLiteral(TEST_BIN_DIR "/child_readtext"), {path});
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();
    // most keeps the peak resident size seen, in bytes; it is shifted by 20 to print MiB.
    qint64 most = 0; // resident; the child starts with a few MiB
    // qWaitFor polls the lambda while processing events. It returns true as soon as the child has
    // exited or has passed the growth limit, and false after 20000 ms.
    const bool ended = QTest::qWaitFor(
        [&] {
            most = qMax(most, ProcessMemory::resident(pid));
            return child.state() == QProcess::NotRunning || most > ProcessMemory::smallGrowth;
        },
        20000);
    // Kills a child still running, so no child outlives the row; a killed child then fails the
    // exit-status check.
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    // Checked before ended, so a child stopped for growing is reported with its size rather than
    // as a time-out.
    QVERIFY2(most <= ProcessMemory::smallGrowth,
             qPrintable(QStringLiteral("the read grew to %1 MiB, %2 allowed")
                            .arg(most >> 20)
                            .arg(ProcessMemory::smallGrowth >> 20)));
    QVERIFY2(ended, "the read had not ended after 20 s");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QByteArray text = child.readAllStandardOutput();
    // The child must print nothing; otherwise its first 200 bytes become the failure message.
    QVERIFY2(text.isEmpty(), text.left(200).constData());
#endif
}

void TestHelpers::ensureDirCreatesLastLevelOnly()
{
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one"));
    // ensureDir creates only the last level of a path.
    MCommon::ensureDir(one);
    QVERIFY(QFileInfo(one).isDir());
    MCommon::ensureDir(one); // already there: nothing happens
    QVERIFY(QFileInfo(one).isDir());
    const QString deep = dir.filePath(QStringLiteral("missing/two"));
    MCommon::ensureDir(deep);
    // The parent of deep does not exist, so ensureDir creates nothing here; it does not make the
    // missing parents.
    QVERIFY(!QFileInfo::exists(deep));
}

void TestHelpers::styleSheetFromFile()
{
    QWidget widget;
    widget.setStyleSheet(QStringLiteral("QWidget{color: red;}"));
    // A resource that does not exist leaves the widget's current style sheet unchanged.
    MCommon::loadStyleSheet(&widget, QStringLiteral(":/does/not/exist.qss"));
    QCOMPARE(widget.styleSheet(), QStringLiteral("QWidget{color: red;}"));

    MCommon::loadStyleSheet(&widget, QStringLiteral(":/main.qss"));
    QFile qss(QStringLiteral(":/main.qss"));
    QVERIFY(qss.open(QIODevice::ReadOnly));
    // The loaded sheet must equal the resource file byte for byte, decoded as UTF-8. The next
    // check pins the universal font rule at its start.
    QCOMPARE(widget.styleSheet(), QString::fromUtf8(qss.readAll()));
    QVERIFY(widget.styleSheet().startsWith(QLatin1String("*{font-family: Microsoft YaHei;}")));
}

void TestHelpers::downloadsDrive_data()
{
    QTest::addColumn<QString>("downloads");
    QTest::addColumn<QString>("drive");
    // An empty path and a bare three-character root both fall back to C:. Longer paths give their
    // first two characters, whichever slash they use.
    QTest::newRow("empty") << QString() << "C:";
    QTest::newRow("three characters") << "D:\\"
                                      << "C:";
    QTest::newRow("drive D") << "D:\\Users\\me\\Downloads"
                             << "D:";
    QTest::newRow("forward slashes") << "E:/Downloads"
                                     << "E:";
}

void TestHelpers::downloadsDrive()
{
    QFETCH(QString, downloads);
    QFETCH(QString, drive);
    QCOMPARE(driveOfDownloads(downloads), drive);
}

void TestHelpers::programFilesDir_data()
{
    QTest::addColumn<bool>("appsExist");
    // Every Windows machine has its applications (start menu) folder.
    QTest::newRow("applications folder exists") << true;
    QTest::newRow("applications folder missing") << false;
}

void TestHelpers::programFilesDir()
{
    QFETCH(bool, appsExist);
    // The expected result depends on whether this folder exists: if it does, the drive of the
    // downloads folder plus \Program Files; if not, the applications path itself.
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QVERIFY(!apps.isEmpty());
    // Only a folder this test made is removed again.
    const bool existedBefore = QDir(apps).exists();
    if (existedBefore && !appsExist)
        QSKIP("the applications folder exists and is not this test's to remove");
    // Creates the folder only for a row that needs it and finds it missing.
    if (!existedBefore && appsExist)
        QVERIFY2(QDir().mkpath(apps), qPrintable(apps));

    const QString expected = appsExist
        ? driveOfDownloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
            + QStringLiteral("\\Program Files")
        : apps;
    const QString dir = defaultProgramFilesDir();
    // Removed before QCOMPARE, which returns at once on a mismatch and would otherwise leave the
    // folder behind.
    if (!existedBefore && appsExist)
        QDir(apps).removeRecursively();
    QCOMPARE(dir, expected);
}

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
