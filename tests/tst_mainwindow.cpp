#include "helpers.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcommon.h"
#include "analyticsendpoint.h"
#include "scalerun.h"
#include "testca.h"
#include "testserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
QStringList eventsAt(const TestServer &server, const QString &name)
{
    QStringList labels;
    for (const TestServer::Request &r : server.requests(QStringLiteral("/mp/collect"))) {
        const QJsonObject event = QJsonDocument::fromJson(r.body)
                                      .object()
                                      .value(QStringLiteral("events"))
                                      .toArray()
                                      .first()
                                      .toObject();
        if (event.value(QStringLiteral("name")).toString() == name)
            labels.append(event.value(QStringLiteral("params"))
                              .toObject()
                              .value(QStringLiteral("event_label"))
                              .toString());
    }
    return labels;
}

// Notes when a widget is hidden.
class HideClock final : public QObject
{
public:
    QElapsedTimer clock;
    qint64 hiddenAt = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && hiddenAt < 0)
            hiddenAt = clock.elapsed();
        return false;
    }
};

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("x");
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
        trustTestCa();
        QVERIFY(collector.start());
        collector.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);
        setAnalyticsEndpointForTesting(
            {collector.url(QString()), QStringLiteral("G-TESTSHELL1"), QStringLiteral("secret")});
    }
    void init() { collector.clearRequests(); }

    void shellSizesAndNames();
    void literalShellSizes();
    void downloadFolderCleanedOnce();
    void firstShowOnlyOnce();
    void leftDragMovesWindow();
    void rightPressStartsNoDrag();
    void closeButtonClosesAfterOneSecond();
    void startClickOnceAndCloseShell();
    void closeEvenWhileEventHangs();

private:
    TestServer collector;
};

void TestMainWindow::shellSizesAndNames()
{
    MainWindow w;
    QCOMPARE(w.width(), static_cast<int>(690.0f * uiScale() + 8.0f));
    QCOMPARE(w.height(), scaled(425));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(int(w.windowFlags()), 0xE801);
    QVERIFY(w.windowTitle().isEmpty());

    QWidget *title = MainWindowProbe::titlePanel(&w);
    QCOMPARE(title->objectName(), QStringLiteral("TitlePanel"));
    QCOMPARE(title->maximumHeight(), scaled(25));
    QCOMPARE(MainWindowProbe::titleLabel(&w)->text(), MainWindowProbe::common(&w)->productName);
    QCOMPARE(MainWindowProbe::titleLabel(&w)->objectName(), QStringLiteral("lbTitle"));
    for (QPushButton *b : {MainWindowProbe::minButton(&w), MainWindowProbe::closeButton(&w)}) {
        QCOMPARE(b->size(), QSize(scaled(24), scaled(20)));
        QVERIFY(b->isFlat());
        QVERIFY(b->text().isEmpty());
    }
    QCOMPARE(MainWindowProbe::minButton(&w)->objectName(), QStringLiteral("BtnMin"));
    QCOMPARE(MainWindowProbe::closeButton(&w)->objectName(), QStringLiteral("BtnClose"));
    QCOMPARE(MainWindowProbe::contentPanel(&w)->objectName(), QStringLiteral("ContentPanel"));
    QCOMPARE(MainWindowProbe::footPanel(&w)->objectName(), QStringLiteral("FootPanel"));
    QVERIFY(MainWindowProbe::footPanel(&w)->isHidden());

    // Not Windows 11 here: the translucent window with the framed central panel.
    QCOMPARE(MainWindowProbe::centralPanel(&w)->objectName(), QStringLiteral("CenterPanelWin10"));
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!w.styleSheet().isEmpty());
}

void TestMainWindow::literalShellSizes()
{
    // Written out for the scales 0.96 (offscreen), 1 (96 DPI) and 1.25 (120 DPI).
    struct Literal
    {
        float scale;
        QSize window;
        int titleHeight;
        QSize titleButton;
    };
    static const Literal table[] = {
        {0.96f, {670, 408}, 24, {23, 19}},
        {1.0f, {698, 425}, 25, {24, 20}},
        {1.25f, {870, 531}, 31, {30, 25}},
    };
    QVERIFY2(scaleOfRunHolds(), qPrintable(scaleOfRunMismatch()));
    const Literal *row = rowForScale(table);
    if (!row)
        QSKIP("no literal values for this screen's scale");

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), row->window);
    QCOMPARE(MainWindowProbe::titlePanel(&w)->height(), row->titleHeight);
    QCOMPARE(MainWindowProbe::minButton(&w)->size(), row->titleButton);
    QCOMPARE(MainWindowProbe::closeButton(&w)->size(), row->titleButton);
}

void TestMainWindow::downloadFolderCleanedOnce()
{
    const QString dir = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/FramquillSetup"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
    touch(dir + QStringLiteral("/setup.exe"));
    touch(dir + QStringLiteral("/OTHER.EXE"));
    touch(dir + QStringLiteral("/notes.txt"));
    touch(dir + QStringLiteral("/sub/inner.exe"));

    MainWindow w;
    QCOMPARE(MainWindowProbe::downloadDir(&w), dir);
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, QStringList({QStringLiteral("notes.txt"), QStringLiteral("sub")}));
    QVERIFY(QFile::exists(dir + QStringLiteral("/sub/inner.exe")));
    QDir(dir).removeRecursively();
}

void TestMainWindow::firstShowOnlyOnce()
{
    MainWindow w;
    QVERIFY(!MainWindowProbe::firstShowDone(&w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(MainWindowProbe::firstShowDone(&w));
    MainWindowProbe::dragging(&w) = true;
    w.hide();
    w.show();
    // A later show leaves the state of the first one alone.
    QVERIFY(MainWindowProbe::dragging(&w));
}

void TestMainWindow::leftDragMovesWindow()
{
    MainWindow w;
    w.move(100, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint start = w.pos();
    const QPoint local(200, 200);
    const QPoint global = w.mapToGlobal(local);

    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QVERIFY(MainWindowProbe::dragging(&w));
    QMouseEvent move1(QEvent::MouseMove, local, global + QPoint(30, 12), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move1);
    QMouseEvent move2(QEvent::MouseMove, local, global + QPoint(45, 2), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move2);
    QTRY_COMPARE(w.pos(), start + QPoint(45, 2));

    QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPoint(45, 2), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
    QVERIFY(!MainWindowProbe::dragging(&w));
    QMouseEvent move3(QEvent::MouseMove, local, global + QPoint(300, 300), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move3);
    QCOMPARE(w.pos(), start + QPoint(45, 2));
}

void TestMainWindow::rightPressStartsNoDrag()
{
    MainWindow w;
    w.move(50, 50);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint start = w.pos();
    const QPoint local(100, 100);
    const QPoint global = w.mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QVERIFY(!MainWindowProbe::dragging(&w));
    QMouseEvent move(QEvent::MouseMove, local, global + QPoint(40, 40), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QCOMPARE(w.pos(), start);
}

void TestMainWindow::closeButtonClosesAfterOneSecond()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(MainWindowProbe::closeButton(&w), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestMainWindow::startClickOnceAndCloseShell()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(eventsAt(collector, QStringLiteral("StartClick")),
                 QStringList{MainWindowProbe::common(&w)->productName});
    w.showMinimized();
    w.showNormal();
    QTest::qWait(600); // past the 300 ms a second "StartClick" would need
    QCOMPARE(eventsAt(collector, QStringLiteral("StartClick")).size(), 1);

    QTest::mouseClick(MainWindowProbe::closeButton(&w), Qt::LeftButton);
    QTRY_COMPARE(eventsAt(collector, QStringLiteral("CloseShell")),
                 QStringList{QStringLiteral("English")});
    QTRY_VERIFY(!w.isVisible());
}

void TestMainWindow::closeEvenWhileEventHangs()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(eventsAt(collector, QStringLiteral("StartClick")).size(), 1);
    TestServer::Route silent;
    silent.neverAnswer = true;
    collector.setRoute(QStringLiteral("/mp/collect"), silent);

    HideClock hide;
    w.installEventFilter(&hide);
    hide.clock.start();
    QTest::mouseClick(MainWindowProbe::closeButton(&w), Qt::LeftButton);
    // "CloseShell" waits up to 15 s for its answer; the close comes inside that wait.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
    collector.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);
    QVERIFY2(hide.hiddenAt >= 1000 && hide.hiddenAt < 3000,
             qPrintable(QString::number(hide.hiddenAt)));
    QCOMPARE(eventsAt(collector, QStringLiteral("CloseShell")).size(), 1);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
