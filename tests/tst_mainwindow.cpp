/*
 * Qt Test cases for the main window: its scaled sizes and object names, title bar layout and
 * buttons, dragging with the left mouse button, the delayed close, the style sheet, the title
 * buttons' look on hover, and cleanup of the download folder. A shared TestServer stands in for
 * the analytics collector. It is started once in initTestCase, and init waits for earlier sends to
 * settle and then clears its log, so each case reads only its own "/mp/collect" requests through
 * eventsAt and submittedAt. MainWindowProbe reaches the window's inner widgets and flags, while
 * the anonymous helpers decode payloads, parse the sheet and measure icon pixels.
 */
#include "analyticsendpoint.h"
#include "analyticssettle.h"
#include "delaycheck.h"
#include "helpers.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcommon.h"
#include "scalerun.h"
#include "testca.h"
#include "testserver.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {
// Returns the event_label of every collected request whose first event has this name, in the order
// the server received them, and an empty list if none has. Only the first entry of each payload's
// "events" array is looked at.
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

// Milliseconds since the epoch at which the first named event was submitted, or -1.
qint64 submittedAt(const TestServer &server, const QString &name)
{
    // Only the first request whose first event matches counts, even if a later one carries the
    // same name.
    for (const TestServer::Request &r : server.requests(QStringLiteral("/mp/collect"))) {
        const QJsonObject payload = QJsonDocument::fromJson(r.body).object();
        const QJsonArray events = payload.value(QStringLiteral("events")).toArray();
        // The payload's stamp is in microseconds and integer division drops the rest, so 5123456
        // µs gives 5123 ms.
        if (events.first().toObject().value(QStringLiteral("name")).toString() == name)
            return payload.value(QStringLiteral("timestamp_micros")).toVariant().toLongLong()
                / 1000;
    }
    // Callers poll until this turns non-negative.
    return -1;
}

// The rules of a style sheet as selector and normalised "property: value" declarations.
struct StyleRule
{
    QString selector;
    QStringList declarations;
};

// Splits on '}' and then on ';', keeping rules in sheet order because styleSheetRules compares
// them by index. For example, "#A { color : red ; }" gives selector "#A" and the declaration
// "color: red". The blank text after the last ';' is skipped.
QVector<StyleRule> parseStyleSheet(const QString &sheet)
{
    QVector<StyleRule> rules;
    const QStringList blocks = sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts);
    for (const QString &block : blocks) {
        if (block.trimmed().isEmpty())
            continue;
        const int open = block.indexOf(QLatin1Char('{'));
        StyleRule rule;
        rule.selector = block.left(open).simplified();
        // simplified() collapses inner whitespace, so "1px   solid" in the sheet compares equal to
        // "1px solid" in the expected table.
        const QStringList parts = block.mid(open + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            if (part.trimmed().isEmpty())
                continue;
            const int colon = part.indexOf(QLatin1Char(':'));
            rule.declarations.append(part.left(colon).trimmed() + QStringLiteral(": ")
                                     + part.mid(colon + 1).simplified());
        }
        rules.append(rule);
    }
    return rules;
}

// How far a pixel lies from the blend of a background and an icon colour, in colour units,
// and how much of the icon colour the blend holds.
struct Blend
{
    // 0 at the background, 1 at the icon colour, measured along the straight line between them in
    // RGB space.
    double share = 0;
    // Euclidean distance of the pixel from that line.
    double offLine = 0;
};

// Projects the pixel onto the background-to-icon line. With background (0,0,0), icon (200,0,0) and
// pixel (100,10,0): dot is 20000 and norm is 40000, so share is 0.5, and the remainder (0,10,0)
// gives offLine 10.
Blend blendOf(QRgb pixel, QColor background, QColor icon)
{
    const double p[3] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel))};
    const double b[3]
        = {double(background.red()), double(background.green()), double(background.blue())};
    const double c[3] = {double(icon.red()), double(icon.green()), double(icon.blue())};
    double dot = 0;
    double norm = 0;
    for (int i = 0; i < 3; ++i) {
        dot += (p[i] - b[i]) * (c[i] - b[i]);
        norm += (c[i] - b[i]) * (c[i] - b[i]);
    }
    Blend blend;
    blend.share = dot / norm;
    double off = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = p[i] - b[i] - blend.share * (c[i] - b[i]);
        off += d * d;
    }
    blend.offLine = std::sqrt(off);
    return blend;
}

// Checks a rendered title button: its background colour beside the icon, and that its most
// strongly coloured opaque pixel is a blend of that background and the icon colour.
QString checkButtonImage(const QImage &image, QColor background, QColor icon)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // The pixel two columns in from the left edge, halfway down, is taken as plain background
    // beside the icon.
    const QRgb beside = img.pixel(2, img.height() / 2);
    if (QColor(beside).rgb() != background.rgb())
        return QStringLiteral("background %1 instead of %2")
            .arg(QColor(beside).name(), background.name());
    // Starting from the background with distance 0 means an image with no opaque pixel unlike the
    // background keeps this pixel. Its share is then 0, which fails the check below.
    QRgb strongest = beside;
    int strongestDistance = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            // Partly transparent pixels are skipped, so only fully covered pixels can be chosen.
            if (qAlpha(px) != 255)
                continue;
            // Sum of per-channel differences. Pixel (212,35,122) against background (227,227,254)
            // gives 15 + 192 + 132 = 339.
            const int d = qAbs(qRed(px) - background.red()) + qAbs(qGreen(px) - background.green())
                + qAbs(qBlue(px) - background.blue());
            if (d > strongestDistance) {
                strongestDistance = d;
                strongest = px;
            }
        }
    }
    const Blend blend = blendOf(strongest, background, icon);
    // The strongest pixel must hold at least 30% of the icon colour and lie within 16 units of the
    // blend line. An empty result means the image passed.
    if (blend.share < 0.3 || blend.offLine > 16)
        return QStringLiteral("strongest icon pixel %1 is no blend of %2 and %3 (%4 of it, %5 off)")
            .arg(QColor(strongest).name(), background.name(), icon.name())
            .arg(blend.share)
            .arg(blend.offLine);
    return QString();
}

// Creates or truncates the file with the single byte "x". A failed open records the failure and
// returns from this helper only, so the caller goes on.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("x");
}
} // namespace

// Qt Test runs the slots in declaration order: initTestCase once, then init before every case.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The application name decides QStandardPaths::AppDataLocation, which
        // downloadFolderCleanedOnce builds its folder from.
        QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
        trustTestCa();
        QVERIFY(collector.start());
        // Every analytics post is answered with an empty 204.
        collector.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);
        setAnalyticsEndpointForTesting(
            {collector.url(QString()), QStringLiteral("G-TESTSHELL1"), QStringLiteral("secret")});
    }
    void init()
    {
        // What the last case sent beside a wait comes no later than now.
        QVERIFY(analyticsSettled());
        // Cleared only after settling, so no late request from the previous case lands in this
        // one's log.
        collector.clearRequests();
    }

    void shellSizesAndNames();
    void literalShellSizes();
    void downloadFolderCleanedOnce();
    void firstShowOnlyOnce();
    void leftDragMovesWindow();
    void rightPressStartsNoDrag();
    void closeButtonClosesAfterOneSecond();
    void startClickOnceAndCloseShell();
    void closeEvenWhileEventHangs();
    void titleBarLayout();
    void minimiseButtonMinimises();
    void eventDelays();
    void styleSheetRules_data();
    void styleSheetRules();
    void titleButtonHover_data();
    void titleButtonHover();

private:
    // Its request log grows across a case until the next init clears it.
    TestServer collector;
};

void TestMainWindow::shellSizesAndNames()
{
    MainWindow w;
    // For example, at scale 1 this is 698, and at 0.96 it is 670 (670.4 truncated).
    QCOMPARE(w.width(), static_cast<int>(690.0f * uiScale() + 8.0f));
    QCOMPARE(w.height(), scaled(425));
    // Equal minimum and maximum sizes keep the window at a fixed size.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(int(w.windowFlags()), 0xE801);
    QVERIFY(w.windowTitle().isEmpty());

    QWidget *title = MainWindowProbe::titlePanel(&w);
    QCOMPARE(title->objectName(), QStringLiteral("TitlePanel"));
    QCOMPARE(title->maximumHeight(), scaled(25));
    QCOMPARE(MainWindowProbe::titleLabel(&w)->text(), MainWindowProbe::common(&w)->productName);
    QCOMPARE(MainWindowProbe::titleLabel(&w)->objectName(), QStringLiteral("lbTitle"));
    // Both title buttons are flat and show no text, so only their style sheet images are seen.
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
    // Each row agrees with the formulas above. At 1.25, the height 425 × 1.25 = 531.25 gives 531
    // and the button 24 × 20 gives 30 × 25.
    static const Literal table[] = {
        {0.96f, {670, 408}, 24, {23, 19}},
        {1.0f, {698, 425}, 25, {24, 20}},
        {1.25f, {870, 531}, 31, {30, 25}},
    };
    const Literal *row = literalRowForScreen(table);
    if (!row)
        return; // failed or skipped, with the reason

    MainWindow w;
    w.show();
    // Sizes are compared only after exposure, once layouts have run on the real screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), row->window);
    QCOMPARE(MainWindowProbe::titlePanel(&w)->height(), row->titleHeight);
    QCOMPARE(MainWindowProbe::minButton(&w)->size(), row->titleButton);
    QCOMPARE(MainWindowProbe::closeButton(&w)->size(), row->titleButton);
}

void TestMainWindow::downloadFolderCleanedOnce()
{
    // Native separators, because downloadDir is compared in that form below.
    const QString dir
        = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                   + QStringLiteral("/FramquillSetup"));
    // Clearing first lets the case start from the same contents even after an aborted run.
    QDir(dir).removeRecursively(); // what a failed run of this case left
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
    touch(dir + QStringLiteral("/setup.exe"));
    touch(dir + QStringLiteral("/OTHER.EXE"));
    touch(dir + QStringLiteral("/notes.txt"));
    touch(dir + QStringLiteral("/sub/inner.exe"));
    // The engine's control file of a download left unfinished, under its name and under the
    // temporary one it is saved as; a link of such a name goes as a link.
    touch(dir + QStringLiteral("/setup.exe.aria2"));
    touch(dir + QStringLiteral("/setup.exe.aria2__temp"));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString theirs = elsewhere.filePath(QStringLiteral("theirs.bin"));
    touch(theirs);
    // A link to an existing file elsewhere, and next a link to a file that does not exist.
    QVERIFY(QFile::link(theirs, dir + QStringLiteral("/tool.exe.aria2__temp")));
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("nothing.bin")),
                        dir + QStringLiteral("/gone.exe.aria2")));

    MainWindow w;
    QCOMPARE(MainWindowProbe::downloadDir(&w), dir);
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot
                                           | QDir::Hidden | QDir::System);
    left.sort();
    // Everything else at the top level goes: both .exe names whatever their case, the control
    // files and both links.
    QCOMPARE(left, QStringList({QStringLiteral("notes.txt"), QStringLiteral("sub")}));
    // Only the top level is cleaned: an .exe inside a subfolder stays.
    QVERIFY(QFile::exists(dir + QStringLiteral("/sub/inner.exe")));
    QFile other(theirs);
    QVERIFY(other.open(QIODevice::ReadOnly));
    // Removing the link left its target's byte intact.
    QCOMPARE(other.readAll(), QByteArray("x"));
    QDir(dir).removeRecursively();
}

void TestMainWindow::firstShowOnlyOnce()
{
    MainWindow w;
    QVERIFY(!MainWindowProbe::firstShowDone(&w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(MainWindowProbe::firstShowDone(&w));
    // Set by hand so the check after the second show can tell whether showing again changed the
    // window's state.
    MainWindowProbe::dragging(&w) = true;
    w.hide();
    w.show();
    // A later show leaves the state of the first one alone.
    QVERIFY(MainWindowProbe::dragging(&w));
}

// The window follows the cursor's offset from the press point, not the sum of the moves. The moves
// to +(30,12) and then +(45,2) leave it at start + (45,2), not +(75,14).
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
    // Polled, because the platform may apply the move after the event returns.
    QTRY_COMPARE(w.pos(), start + QPoint(45, 2));

    // The release reports the right button, yet it still ends the drag.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPoint(45, 2), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
    QVERIFY(!MainWindowProbe::dragging(&w));
    QMouseEvent move3(QEvent::MouseMove, local, global + QPoint(300, 300), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move3);
    // Without a drag in progress, a move leaves the window where it was.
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
    // Only a left press starts a drag.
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
    // The filter records when the Hide event arrives, on the same clock as clickedAt.
    const DelayCheck::LagMeter meter;
    DelayCheck::EventMoment hide(meter, QEvent::Hide);
    w.installEventFilter(&hide);
    const qint64 clickedAt = meter.now();
    QTest::mouseClick(MainWindowProbe::closeButton(&w), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    // Compares the click-to-hide delay with the expected 1000 ms. A non-empty text describes the
    // mismatch.
    const QString wrong = DelayCheck::mismatch(1000, 0, meter, clickedAt, hide.at,
                                               QStringLiteral("hidden %1 ms after the click"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestMainWindow::startClickOnceAndCloseShell()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The first show sends one StartClick whose label is the product name.
    QTRY_COMPARE(eventsAt(collector, QStringLiteral("StartClick")),
                 QStringList {MainWindowProbe::common(&w)->productName});
    // Restoring from minimised shows the window again, which must not send a second StartClick.
    w.showMinimized();
    w.showNormal();
    QTest::qWait(600); // past the 300 ms a second "StartClick" would need
    QCOMPARE(eventsAt(collector, QStringLiteral("StartClick")).size(), 1);

    QTest::mouseClick(MainWindowProbe::closeButton(&w), Qt::LeftButton);
    // The close button sends CloseShell labelled "English" before the window goes.
    QTRY_COMPARE(eventsAt(collector, QStringLiteral("CloseShell")),
                 QStringList {QStringLiteral("English")});
    QTRY_VERIFY(!w.isVisible());
}

void TestMainWindow::closeEvenWhileEventHangs()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The StartClick is answered before the route goes silent, so only CloseShell meets the
    // hanging server.
    QTRY_COMPARE(eventsAt(collector, QStringLiteral("StartClick")).size(), 1);
    TestServer::Route silent;
    silent.neverAnswer = true;
    collector.setRoute(QStringLiteral("/mp/collect"), silent);

    const DelayCheck::LagMeter meter;
    DelayCheck::EventMoment hide(meter, QEvent::Hide);
    w.installEventFilter(&hide);
    const qint64 clickedAt = meter.now();
    QTest::mouseClick(MainWindowProbe::closeButton(&w), Qt::LeftButton);
    // "CloseShell" waits up to 15 s for its answer; the close comes inside that wait.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
    // Answering again lets the next init's settle wait finish.
    collector.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);
    const QString wrong = DelayCheck::mismatch(1000, 0, meter, clickedAt, hide.at,
                                               QStringLiteral("hidden %1 ms after the click"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // The request still reached the server once, though it was never answered.
    QCOMPARE(eventsAt(collector, QStringLiteral("CloseShell")).size(), 1);
}

void TestMainWindow::titleBarLayout()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *title = MainWindowProbe::titlePanel(&w);
    auto *layout = qobject_cast<QHBoxLayout *>(title->layout());
    QVERIFY(layout);
    // Only the left margin scales. The others stay at 1 pixel.
    QCOMPARE(layout->contentsMargins(), QMargins(scaled(5), 1, 1, 1));

    // Spacing of the style between the widgets, the fixed spacings around the buttons.
    const int gap = layout->spacing();
    const QRect label = MainWindowProbe::titleLabel(&w)->geometry();
    const QRect min = MainWindowProbe::minButton(&w)->geometry();
    const QRect close = MainWindowProbe::closeButton(&w)->geometry();
    // The left margin plus a fixed spacing of scaled(5). At scale 1 the label starts at (10, 1).
    QCOMPARE(label.topLeft(), QPoint(scaled(5) + scaled(5), 1));
    QCOMPARE(label.height(), title->height() - 2);
    // The close button ends scaled(10) before the 1-pixel right margin.
    QCOMPARE(close.x() + close.width(), title->width() - 1 - scaled(10));
    // Between the buttons: the layout's own spacing plus a fixed scaled(10).
    QCOMPARE(min.x() + min.width() + gap + scaled(10), close.x());
    QVERIFY2(label.right() < min.left(), "the title text runs into the minimise button");
}

void TestMainWindow::minimiseButtonMinimises()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(MainWindowProbe::minButton(&w), Qt::LeftButton);
    QVERIFY2(w.isMinimized(), "the minimise button left the window as it was");
    w.showNormal();
    QVERIFY(!w.isMinimized());
}

void TestMainWindow::eventDelays()
{
    const QString startClick = QStringLiteral("StartClick");
    const QString closeShell = QStringLiteral("CloseShell");
    const DelayCheck::LagMeter meter;
    MainWindow w;
    // Installed before show() so the Show event's moment is caught.
    DelayCheck::EventMoment show(meter, QEvent::Show);
    w.installEventFilter(&show);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY2_WITH_TIMEOUT(submittedAt(collector, startClick) >= 0, "no StartClick", 10000);
    // The stamps are on the wall clock, in whole milliseconds: 5 ms less is not early.
    const QString startClickWrong = DelayCheck::mismatch(
        300, 5, meter, show.at, meter.fromEpoch(submittedAt(collector, startClick)),
        QStringLiteral("StartClick %1 ms after the show"));
    QVERIFY2(startClickWrong.isEmpty(), qPrintable(startClickWrong));

    const qint64 clickedAt = meter.now();
    QTest::mouseClick(MainWindowProbe::closeButton(&w), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(submittedAt(collector, closeShell) >= 0, "no CloseShell", 10000);
    // CloseShell is expected about 50 ms after the click, with the same 5 ms allowance.
    const QString closeShellWrong = DelayCheck::mismatch(
        50, 5, meter, clickedAt, meter.fromEpoch(submittedAt(collector, closeShell)),
        QStringLiteral("CloseShell %1 ms after the click"));
    QVERIFY2(closeShellWrong.isEmpty(), qPrintable(closeShellWrong));
    QTRY_VERIFY(!w.isVisible());
}

void TestMainWindow::styleSheetRules_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("declarations");

    // Declarations are written in the normalised form parseStyleSheet produces, and in sheet
    // order, since they are compared as lists.
    const struct
    {
        const char *selector;
        QStringList declarations;
    } rules[] = {
        {"*", {"font-family: Microsoft YaHei"}},
        {"QPushButton:flat", {"border: none"}},
        {"QPushButton",
         {"border-radius: 6px", "background-position: center center",
          "background-repeat: no-repeat", "border: 1px solid rgb(120,120,120)"}},
        {"#LBLogo", {"border-image: url(:/resource/win_logo.png)"}},
        {"#CenterPanelWin11", {"border: none", "background-color: #E3E3FE"}},
        {"#CenterPanelWin10",
         {"border: 1px solid #404142", "background-color: #E3E3FE", "border-radius: 6px"}},
        {"#TitlePanel", {"background-color: #E3E3FE"}},
        {"#ContentPanel", {"background-color: #E3E3FE"}},
        {"#FootPanel",
         {"background-color: #E2E2F0", "border-bottom-left-radius: 6px",
          "border-bottom-right-radius: 6px"}},
        {"#BtnMin",
         {"image: url(:/resource/Skin/miuns_0.svg)", "background-color: #E3E3FE",
          "padding-left: 6px", "padding-right: 6px"}},
        {"#BtnMin:hover",
         {"image: url(:/resource/Skin/miuns_1.svg)", "background-color: #D1B0FF",
          "padding-left: 6px", "padding-right: 6px"}},
        {"#BtnClose",
         {"image: url(:/resource/Skin/close_0.svg)", "background-color: #E3E3FE",
          "padding-left: 6px", "padding-right: 6px"}},
        {"#BtnClose:hover",
         {"image: url(:/resource/Skin/close_1.svg)", "background-color: #D1B0FF",
          "padding-left: 6px", "padding-right: 6px"}},
        {"#lbTitle", {"color: rgb(33,33,33)"}},
        {"#lbName", {"font-weight: bold", "font-size: 19pt", "color: rgb(33,33,33)"}},
        {"#btnMore", {"color: rgb(22,22,22)", "border-radius: 4px"}},
        {"#btnMore:hover", {"color: rgb(31,171,233)", "border-radius: 4px"}},
        {"#BtnSelectFolder", {"color: rgb(22,22,22)", "border-radius: 4px"}},
        {"#BtnSelectFolder:hover", {"color: rgb(31,171,233)", "border-radius: 4px"}},
        {"QMessageBox",
         {"padding: 16px", "border: 1px solid #dcdcdc", "border-radius: 10px",
          "background-color: #E3E3FE"}},
        {"QMessageBox QLabel", {"color: #333333"}},
        {"QMessageBox QPushButton",
         {"min-width: 100px", "padding: 6px 12px", "border-radius: 6px", "background: #f5f5f5",
          "border: 1px solid #d0d0d0"}},
        {"QMessageBox QPushButton:hover", {"background: #eaeaea"}},
        {"QMessageBox QPushButton:pressed", {"background: #dcdcdc"}},
    };
    int index = 0;
    for (const auto &rule : rules) {
        // The index is zero-based, while the row name counts from 1, as in "2 QPushButton:flat".
        QTest::addRow("%d %s", index + 1, rule.selector)
            << index << QString::fromLatin1(rule.selector) << rule.declarations;
        ++index;
    }
    // Nothing follows the last rule.
    QTest::newRow("end of the sheet") << index << QString() << QStringList();
}

void TestMainWindow::styleSheetRules()
{
    QFETCH(int, index);
    QFETCH(QString, selector);
    QFETCH(QStringList, declarations);

    // The sheet is fixed when the window is built: one window serves every row.
    static const QVector<StyleRule> rules = [] {
        MainWindow w;
        return parseStyleSheet(w.styleSheet());
    }();
    // An empty selector marks the end row.
    if (selector.isEmpty()) {
        QVERIFY2(
            rules.size() == index,
            qPrintable(QStringLiteral("rules after the last one: %1").arg(rules.size() - index)));
        return;
    }
    // Checked first, so at() below is never called out of range.
    QVERIFY2(index < rules.size(), qPrintable(QStringLiteral("the sheet ends before the rule")));
    QCOMPARE(rules.at(index).selector, selector);
    QCOMPARE(rules.at(index).declarations, declarations);
}

void TestMainWindow::titleButtonHover_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("minimise") << false;
    QTest::newRow("close") << true;
}

void TestMainWindow::titleButtonHover()
{
    QFETCH(bool, closeButton);
    const QColor background(QStringLiteral("#E3E3FE"));
    const QColor hoverBackground(QStringLiteral("#D1B0FF"));
    // The icon's colour when not hovered, checked against the plain background. The blue is its
    // hovered colour.
    const QColor pink(QStringLiteral("#d4237a"));
    const QColor blue(QStringLiteral("#1296db"));

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QPushButton *button
        = closeButton ? MainWindowProbe::closeButton(&w) : MainWindowProbe::minButton(&w);
    // The button is rendered offscreen, so the check reads exactly what the style paints.
    const QImage normal = button->grab().toImage();
    QString why = checkButtonImage(normal, background, pink);
    QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("not hovered: ") + why));

    QTest::mouseMove(button, button->rect().center());
    // Polled until the widget registers the hover, before grabbing again.
    QTRY_VERIFY(button->underMouse());
    const QImage hovered = button->grab().toImage();
    why = checkButtonImage(hovered, hoverBackground, blue);
    QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("hovered: ") + why));

    QLabel *title = MainWindowProbe::titleLabel(&w);
    QTest::mouseMove(title, title->rect().center());
    QTRY_VERIFY(!button->underMouse());
    // Leaving the button must restore the unhovered look pixel for pixel.
    QCOMPARE(button->grab().toImage(), normal);
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
