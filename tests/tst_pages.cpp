/*
 * Checks the installer's MainWindow at the UI scale in use, reaching its widgets through
 * MainWindowProbe. It compares fixed sizes, margins and main-button style sheets with values
 * computed from design sizes or written out per scale. It also checks the three-page stack, object
 * names, parents and alignments, where the layouts place widgets, and how the options panel
 * changes the window height. The launch cases write the path file the lookup reads and count
 * analytics events on a loopback TestServer, timing them with DelayCheck. cleanup removes that
 * file and restores the working folder after every case, so no case sees another's leftovers.
 */
#include "analyticsendpoint.h"
#include "analyticssettle.h"
#include "delaycheck.h"
#include "flowfixture.h"
#include "helpers.h"
#include "languagetable.h"
#include "madpicpanel.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcombobox.h"
#include "mcommon.h"
#include "mprogressbar.h"
#include "standincommand.h"
#include "support/scalerun.h"
#include "support/testca.h"
#include "support/testserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using Probe = MainWindowProbe;

// Truncates rather than rounds: at scale 1.25, px(50) is 62.5, giving 62, and px(10) is 12.5,
// giving 12. Both match the 1.25 row of literalSizes.
int px(float design)
{
    return static_cast<int>(design * uiScale());
}

int windowWidth()
{
    // The 690 design width is scaled and 8 px is added before truncating once. At 1.0 this gives
    // 698; at 1.25 it gives 862.5 + 8 = 870.5, so 870.
    return static_cast<int>(690.0f * uiScale() + 8.0f);
}

int innerWidth()
{
    // Takes 20 design pixels off the window width. At 1.0 that is 698 - 20 = 678, and at 1.25 it
    // is 870 - 25 = 845, the name label widths in the literal table.
    return static_cast<int>(static_cast<float>(windowWidth()) - 20.0f * uiScale());
}

int heightWithOptions()
{
    // Adds the truncated px(80) to the unrounded 425 × scale and truncates the sum. At 1.25 that
    // is 100 + 531.25, giving 631.
    return static_cast<int>(static_cast<float>(px(80)) + 425.0f * uiScale());
}

// Returns -1x-1 for a widget that is not fixed, so a failed comparison prints a size that cannot
// be mistaken for a real one.
QSize fixedSize(const QWidget *w)
{
    // A fixed size has its minimum equal to its maximum; anything else is not fixed.
    return w->minimumSize() == w->maximumSize() ? w->minimumSize() : QSize(-1, -1);
}

QString sizeText(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Radius texts of the main buttons for the heights of scales 0.96, 1.0 and 1.25.
const QMap<int, QString> &radiusTable()
{
    // Keyed by button height; the keys are the Install and Launch heights at scales 0.96, 1.0 and
    // 1.25. Each text is 0.46 times its key, for example 60 × 0.46 = 27.6. A height missing here
    // fails mainButtonSheets.
    static const QMap<int, QString> table = {
        {48, QStringLiteral("22.08px")}, {50, QStringLiteral("23px")},
        {57, QStringLiteral("26.22px")}, {60, QStringLiteral("27.6px")},
        {62, QStringLiteral("28.52px")}, {75, QStringLiteral("34.5px")},
    };
    return table;
}

// The path file the lookup reads, in the application-data folder.
QStringList pathFiles()
{
    // A one-entry list; callers loop over it, so writing and removal cover every file it names.
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QDir::separator()
            + QStringLiteral("app_path_install.txt")};
}

// The route the server answers in initTestCase; eventLabels reads only requests sent to it.
const QString collectPath = QStringLiteral("/mp/collect");

// The labels of the analytics events of that name which the server has received.
QStringList eventLabels(const TestServer &server, const QString &name)
{
    QStringList labels;
    for (const TestServer::Request &r : server.requests(collectPath)) {
        // Only the first event in each request body is examined, so a batch carrying several
        // events contributes just its first.
        const QJsonObject event = QJsonDocument::fromJson(r.body)
                                      .object()
                                      .value(QLatin1String("events"))
                                      .toArray()
                                      .first()
                                      .toObject();
        // One label per matching request, in the order the server recorded them; launch relies on
        // this to count duplicates.
        if (event.value(QLatin1String("name")).toString() == name) {
            labels << event.value(QLatin1String("params"))
                          .toObject()
                          .value(QLatin1String("event_label"))
                          .toString();
        }
    }
    return labels;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // Truncating drops text from an earlier write. The call fails if the file cannot be opened or
    // if fewer bytes are written than given.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}
} // namespace

// Runs the window cases against one TestServer and one saved working folder that live for the
// whole run, with initTestCase before all cases and cleanup after each one.
class TestPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sizesAtScale();
    void literalSizes();
    void radiusFormatting_data();
    void radiusFormatting();
    void mainButtonSheets();
    void pagesAndNames();
    void layoutPlacesWidgets();
    void selectorBeforeFirstShow();
    void toggleTwiceRestoresHeight();
    void showOptionsDirectly();
    void pathRowNeverVisible();
    void launch_data();
    void launch();

private:
    // Started once in initTestCase and shared by every case; its recorded requests pile up until
    // launch clears them.
    TestServer server;
    // Recorded before any case runs; launch moves into a temporary folder and cleanup moves back.
    QString savedCurrentDir;
};

void TestPages::initTestCase()
{
    // The application name is part of the AppDataLocation path, so it must be set before that
    // folder is created and before pathFiles is called.
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // Launch closes the window; the test run must outlive it.
    QApplication::setQuitOnLastWindowClosed(false);
    // writeText does not create folders, so the application-data folder must exist before a launch
    // case writes the path file there.
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    savedCurrentDir = QDir::currentPath();
    // The window's analytics events go to a loopback collector.
    trustTestCa();
    QVERIFY(server.start());
    // Every collect request is answered with status 204 and an empty body.
    server.setRoute(collectPath, QByteArray(), 204);
    // Sends the window's analytics to the local server's base URL, so eventLabels can see every
    // event.
    setAnalyticsEndpointForTesting(
        {server.url(QString()), QStringLiteral("G-PAGES0001"), QStringLiteral("pages-secret")});
}

void TestPages::cleanup()
{
    // This runs even after a failed case, so a case such as "nothing installed" never finds a path
    // file left by an earlier row.
    for (const QString &file : pathFiles())
        QFile::remove(file);
    // Undoes the QDir::setCurrent done in launch; a later case would otherwise run inside a
    // removed temporary folder.
    QDir::setCurrent(savedCurrentDir);
}

void TestPages::sizesAtScale()
{
    // Only constructed and never shown, so these are the sizes fixed at construction.
    MainWindow w;
    struct Check
    {
        const char *what;
        QSize actual;
        QSize expected;
    };
    // The window's expected height is px(425), the height with the options panel hidden.
    const Check checks[] = {
        {"window", fixedSize(&w), QSize(windowWidth(), px(425))},
        {"name label", fixedSize(Probe::nameLabel(&w)), QSize(innerWidth(), px(60))},
        {"subtitle", fixedSize(Probe::subtitleLabel(&w)), QSize(innerWidth(), px(25))},
        {"completion text", fixedSize(Probe::completedLabel(&w)), QSize(innerWidth(), px(80))},
        {"install button", fixedSize(Probe::installButton(&w)), QSize(px(200), px(50))},
        {"launch button", fixedSize(Probe::launchButton(&w)), QSize(px(200), px(60))},
        {"toggle", fixedSize(Probe::moreButton(&w)), QSize(px(150), px(25))},
        {"logo", fixedSize(Probe::logoLabel(&w)), QSize(px(80), px(80))},
        {"slideshow", fixedSize(Probe::adPanel(&w)), QSize(px(690), px(308))},
        {"selector", fixedSize(Probe::languageCombo(&w)), QSize(px(200), px(24))},
    };
    // QVERIFY2 returns at the first mismatch, naming the widget and printing both sizes.
    for (const Check &c : checks) {
        QVERIFY2(c.actual == c.expected,
                 qPrintable(QLatin1String(c.what) + QStringLiteral(": ") + sizeText(c.actual)
                            + QStringLiteral(", expected ") + sizeText(c.expected)));
    }

    // For widgets fixed in one direction only: the minimum and the maximum of that direction must
    // both equal the expected length.
    struct Length
    {
        const char *what;
        int minimum;
        int maximum;
        int expected;
    };
    // Builds a Length from the widget's minimum and maximum height.
    const auto h = [](QWidget *x, const char *what, int expected) {
        return Length {what, x->minimumHeight(), x->maximumHeight(), expected};
    };
    // The same, for the width.
    const auto wd = [](QWidget *x, const char *what, int expected) {
        return Length {what, x->minimumWidth(), x->maximumWidth(), expected};
    };
    const Length lengths[] = {
        h(Probe::progressBar(&w), "progress bar height", px(20)),
        h(Probe::statusLabel(&w), "status height", px(20)),
        h(Probe::speedLabel(&w), "speed height", px(20)),
        h(Probe::footPanel(&w), "options panel height", px(80)),
        h(Probe::languageLabel(&w), "language label height", px(24)),
        wd(Probe::languageLabel(&w), "language label width", px(150)),
        wd(Probe::pathLabel(&w), "path label width", px(100)),
        wd(Probe::pathEdit(&w), "path edit width", px(300)),
        wd(Probe::selectFolderButton(&w), "folder button width", px(20)),
    };
    for (const Length &l : lengths) {
        QVERIFY2(l.minimum == l.expected && l.maximum == l.expected,
                 qPrintable(QStringLiteral("%1: %2..%3, expected %4")
                                .arg(QLatin1String(l.what))
                                .arg(l.minimum)
                                .arg(l.maximum)
                                .arg(l.expected)));
    }

    const QMargins start = Probe::startPage(&w)->layout()->contentsMargins();
    // The right margin is the truncated px(10) halved with integer division. At 0.96 that is 9 / 2
    // = 4, and at 1.25 it is 12 / 2 = 6, as in the literal table.
    QCOMPARE(start, QMargins(px(10), px(10), px(10) / 2, px(10)));
    QCOMPARE(Probe::progressPage(&w)->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(Probe::completedPage(&w)->layout()->contentsMargins(),
             QMargins(px(10), px(10), px(10), px(10)));
}

void TestPages::literalSizes()
{
    // The values the scales 0.96 (offscreen, or any screen under 900 px high), 1 (96 DPI)
    // and 1.25 (120 DPI) give, written out rather than computed.
    struct Literal
    {
        float scale;
        QSize window;
        int heightWithOptions;
        QSize nameLabel;
        QSize completedLabel;
        QMargins startMargins;
        QSize install;
        QSize launch;
        QSize slideshow;
        const char *installRadius;
        const char *launchRadius;
    };
    static const Literal table[] = {
        {0.96f,
         {670, 408},
         484,
         {650, 57},
         {650, 76},
         {9, 9, 4, 9},
         {192, 48},
         {192, 57},
         {662, 295},
         "22.08px",
         "26.22px"},
        {1.0f,
         {698, 425},
         505,
         {678, 60},
         {678, 80},
         {10, 10, 5, 10},
         {200, 50},
         {200, 60},
         {690, 308},
         "23px",
         "27.6px"},
        {1.25f,
         {870, 531},
         631,
         {845, 75},
         {845, 100},
         {12, 12, 6, 12},
         {250, 62},
         {250, 75},
         {862, 385},
         "28.52px",
         "34.5px"},
    };
    // literalRowForScreen picks the row for the scale in use.
    const Literal *row = literalRowForScreen(table);
    if (!row)
        return; // failed or skipped, with the reason

    MainWindow w;
    // Compared before show, so the size must already be set by the constructor.
    QCOMPARE(w.size(), row->window);
    QCOMPARE(Probe::nameLabel(&w)->size(), row->nameLabel);
    QCOMPARE(Probe::subtitleLabel(&w)->width(), row->nameLabel.width());
    QCOMPARE(Probe::completedLabel(&w)->size(), row->completedLabel);
    QCOMPARE(Probe::startPage(&w)->layout()->contentsMargins(), row->startMargins);
    QCOMPARE(Probe::installButton(&w)->size(), row->install);
    QCOMPARE(Probe::launchButton(&w)->size(), row->launch);
    QCOMPARE(Probe::adPanel(&w)->size(), row->slideshow);
    // The closing semicolon makes the match cover the whole radius value, not a prefix of a longer
    // one.
    const auto radius = [](const char *r) -> QString {
        return QStringLiteral("border-radius:") + QLatin1String(r) + QLatin1Char(';');
    };
    QVERIFY2(Probe::installButton(&w)->styleSheet().contains(radius(row->installRadius)),
             qPrintable(Probe::installButton(&w)->styleSheet()));
    QVERIFY2(Probe::launchButton(&w)->styleSheet().contains(radius(row->launchRadius)),
             qPrintable(Probe::launchButton(&w)->styleSheet()));

    // The window is shown first; the toggle is then driven directly, and the width must stay the
    // same both ways.
    w.show();
    Probe::showOptions(&w, true);
    QCOMPARE(w.size(), QSize(row->window.width(), row->heightWithOptions));
    Probe::showOptions(&w, false);
    QCOMPARE(w.size(), row->window);
}

void TestPages::radiusFormatting_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("radius");
    // One data row per table entry, named by its height.
    for (auto it = radiusTable().cbegin(); it != radiusTable().cend(); ++it)
        QTest::newRow(qPrintable(QString::number(it.key()) + QStringLiteral(" px")))
            << it.key() << it.value();
}

void TestPages::radiusFormatting()
{
    QFETCH(int, height);
    QFETCH(QString, radius);
    // The sheet is built from the height alone, without any window.
    const QString sheet = mainButtonStyleSheet(height);
    QVERIFY2(sheet.contains(QStringLiteral("border-radius:") + radius + QLatin1Char(';')),
             qPrintable(sheet));
    // Exactly one radius declaration, so the hover rule must not carry its own.
    QCOMPARE(sheet.count(QStringLiteral("border-radius:")), 1);
}

void TestPages::mainButtonSheets()
{
    MainWindow w;
    // Both main buttons share one object name, so a sheet's #BtnMain rules match whichever button
    // carries it. Each button's radius follows its own height.
    for (QPushButton *b : {Probe::installButton(&w), Probe::launchButton(&w)}) {
        QCOMPARE(b->objectName(), QStringLiteral("BtnMain"));
        const QString sheet = b->styleSheet();
        const QString why = QStringLiteral("height %1: ").arg(b->height()) + sheet;
        // Checked first, so that an unknown height fails with its own message before the radius
        // lookup returns an empty text.
        QVERIFY2(radiusTable().contains(b->height()), qPrintable(why));
        QVERIFY2(sheet.contains(QStringLiteral("border-radius:") + radiusTable().value(b->height())
                                + QLatin1Char(';')),
                 qPrintable(why));
        // The normal rule with its five declarations, then the hover rule.
        QString compact = sheet;
        // All whitespace is removed, so only the order and the values of the declarations are
        // compared, not the layout of the sheet.
        compact.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(compact.startsWith(QStringLiteral(
                     "#BtnMain{font-size:17pt;font-weight:bold;background-color:#007BFF;"
                     "color:rgb(255,255,255);border-radius:")),
                 qPrintable(why));
        QVERIFY2(compact.endsWith(QStringLiteral(
                     "px;}#BtnMain:hover{background-color:#007ACC;color:rgb(255,255,255);}")),
                 qPrintable(why));
    }
    // Computed once: a later size change leaves the sheet as it was.
    const QString before = Probe::installButton(&w)->styleSheet();
    w.show();
    // Showing the options changes the window's size, but the sheet must stay as it was computed at
    // construction.
    Probe::showOptions(&w, true);
    QCOMPARE(Probe::installButton(&w)->styleSheet(), before);
}

void TestPages::pagesAndNames()
{
    MainWindow w;
    QStackedLayout *stack = Probe::pageStack(&w);
    QCOMPARE(stack->parentWidget(), Probe::contentPanel(&w));
    // Exactly three pages, in the order start, progress, completion; a new window opens on the
    // start page.
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->widget(0), Probe::startPage(&w));
    QCOMPARE(stack->widget(1), Probe::progressPage(&w));
    QCOMPARE(stack->widget(2), Probe::completedPage(&w));
    QCOMPARE(stack->currentIndex(), 0);

    struct Named
    {
        QWidget *widget;
        QWidget *parent;
        const char *name;
    };
    // An empty name means the widget must have no object name at all.
    const Named named[] = {
        {Probe::installButton(&w), Probe::startPage(&w), "BtnMain"},
        {Probe::subtitleLabel(&w), Probe::startPage(&w), "lbPrivacy"},
        {Probe::nameLabel(&w), Probe::startPage(&w), "lbName"},
        {Probe::moreButton(&w), Probe::startPage(&w), "btnMore"},
        {Probe::logoLabel(&w), Probe::startPage(&w), "LBLogo"},
        {Probe::adPanel(&w), Probe::progressPage(&w), ""},
        {Probe::progressBar(&w), Probe::progressPage(&w), ""},
        {Probe::statusLabel(&w), Probe::progressPage(&w), ""},
        {Probe::speedLabel(&w), Probe::progressPage(&w), ""},
        {Probe::launchButton(&w), Probe::completedPage(&w), "BtnMain"},
        {Probe::completedLabel(&w), Probe::completedPage(&w), "lbName"},
        {Probe::languageLabel(&w), Probe::footPanel(&w), ""},
        {Probe::languageCombo(&w), Probe::footPanel(&w), ""},
        {Probe::agreementLabel(&w), Probe::footPanel(&w), ""},
        {Probe::selectFolderButton(&w), Probe::footPanel(&w), "BtnSelectFolder"},
        // Both panels were made for the window; the central layout adopted them.
        {Probe::footPanel(&w), Probe::centralPanel(&w), "FootPanel"},
        {Probe::contentPanel(&w), Probe::centralPanel(&w), "ContentPanel"},
    };
    for (const Named &n : named) {
        const QString why = QLatin1String(n.widget->metaObject()->className())
            + QStringLiteral(" \"") + n.widget->objectName() + QLatin1Char('"');
        // Both checks name the failing widget by class and object name.
        QVERIFY2(n.widget->objectName() == QLatin1String(n.name), qPrintable(why));
        QVERIFY2(n.widget->parentWidget() == n.parent, qPrintable(why));
    }
    QVERIFY(Probe::logoLabel(&w)->text().isEmpty());
    // The logo label starts with neither text nor picture.
    QVERIFY(Probe::logoLabel(&w)->pixmap(Qt::ReturnByValue).isNull());

    struct Aligned
    {
        QLabel *label;
        Qt::Alignment alignment;
    };
    const Aligned aligned[] = {
        {Probe::subtitleLabel(&w), Qt::AlignCenter},
        {Probe::nameLabel(&w), Qt::AlignHCenter},
        {Probe::completedLabel(&w), Qt::AlignCenter},
        {Probe::statusLabel(&w), Qt::AlignLeft},
        {Probe::speedLabel(&w), Qt::AlignRight},
        {Probe::languageLabel(&w), Qt::AlignRight | Qt::AlignVCenter},
        {Probe::agreementLabel(&w), Qt::AlignLeft},
        {Probe::pathLabel(&w), Qt::AlignRight},
    };
    for (const Aligned &a : aligned) {
        QVERIFY2(a.label->alignment() == a.alignment,
                 qPrintable(QStringLiteral("label \"%1\": alignment 0x%2")
                                .arg(a.label->objectName())
                                .arg(int(a.label->alignment()), 0, 16)));
    }
    QVERIFY(Probe::subtitleLabel(&w)->openExternalLinks());
    QVERIFY(Probe::agreementLabel(&w)->openExternalLinks());
    // AutoText lets the label decide between rich and plain text from the string it is given.
    QCOMPARE(Probe::agreementLabel(&w)->textFormat(), Qt::AutoText);
    QVERIFY(!Probe::agreementLabel(&w)->wordWrap());
    QVERIFY(Probe::moreButton(&w)->isFlat());
    QVERIFY(!Probe::installButton(&w)->isFlat());

    MProgressBar *bar = Probe::progressBar(&w);
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
}

void TestPages::layoutPlacesWidgets()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStackedLayout *stack = Probe::pageStack(&w);

    // Start page: the logo and the Install button centred, the toggle at the right end.
    QWidget *start = Probe::startPage(&w);
    const QMargins m = start->layout()->contentsMargins();
    // The area inside the start page's margins, used to judge centring and the toggle's right
    // edge.
    const QRect inner = start->rect().marginsRemoved(m);
    const auto centred = [&inner](QWidget *x) {
        // A 1 px tolerance allows for an odd leftover width that cannot be split evenly.
        return qAbs(x->geometry().center().x() - inner.center().x()) <= 1;
    };
    QVERIFY2(centred(Probe::logoLabel(&w)), "logo not centred");
    QVERIFY2(centred(Probe::installButton(&w)), "Install not centred");
    // The toggle sits flush with the inner right edge.
    QCOMPARE(Probe::moreButton(&w)->geometry().right(), inner.right());
    // Top to bottom: name, logo, Install, subtitle, toggle.
    QVERIFY(Probe::nameLabel(&w)->y() < Probe::logoLabel(&w)->y());
    QVERIFY(Probe::logoLabel(&w)->geometry().bottom() < Probe::installButton(&w)->y());
    QVERIFY(Probe::installButton(&w)->geometry().bottom() < Probe::subtitleLabel(&w)->y());
    QVERIFY(Probe::subtitleLabel(&w)->geometry().bottom() < Probe::moreButton(&w)->y());
    QVERIFY(Probe::nameLabel(&w)->y() >= m.top());
    QVERIFY(Probe::moreButton(&w)->geometry().bottom() <= inner.bottom());

    // Progress page: slideshow on top, the bar 2 px in from both sides, the status
    // texts at the two ends of one row.
    stack->setCurrentIndex(1);
    QWidget *progress = Probe::progressPage(&w);
    MProgressBar *bar = Probe::progressBar(&w);
    QCOMPARE(Probe::adPanel(&w)->x(), 0);
    // The page is taller than its rows; the layout shares the leftover height out equally
    // above, between and below them (the last share takes the remainder).
    const int above = Probe::adPanel(&w)->y();
    // geometry().bottom() is the last row covered, so the rows below it number height - 1 -
    // bottom.
    const int below = progress->height() - 1 - Probe::statusLabel(&w)->geometry().bottom();
    QVERIFY2(above >= 0 && above <= below,
             qPrintable(QStringLiteral("%1 px above the slideshow, %2 below the status line")
                            .arg(above)
                            .arg(below)));
    // The bar's 2 px inset is not scaled, unlike the px() values around it.
    QCOMPARE(bar->x(), 2);
    QCOMPARE(bar->width(), progress->width() - 4);
    // The +1 turns the slideshow's last row into the first free row; at least px(10) must separate
    // that row from the bar.
    QVERIFY(bar->y() >= Probe::adPanel(&w)->geometry().bottom() + 1 + px(10));
    QCOMPARE(Probe::statusLabel(&w)->x(), px(2));
    // The speed text's right edge is px(5) in from the page's last column.
    QCOMPARE(Probe::speedLabel(&w)->geometry().right(), progress->width() - 1 - px(5));
    QVERIFY(Probe::statusLabel(&w)->y() >= bar->geometry().bottom() + 1 + px(5));
    QCOMPARE(Probe::speedLabel(&w)->y(), Probe::statusLabel(&w)->y());

    // Completion page: the text below a gap, the Launch button centred below it.
    stack->setCurrentIndex(2);
    QWidget *done = Probe::completedPage(&w);
    // The completion text starts at least px(10) + px(30) from the page top.
    QVERIFY(Probe::completedLabel(&w)->y() >= px(10) + px(30));
    QVERIFY(qAbs(Probe::launchButton(&w)->geometry().center().x() - done->rect().center().x())
            <= 1);
    QVERIFY(Probe::launchButton(&w)->y()
            >= Probe::completedLabel(&w)->geometry().bottom() + 1 + px(60));
    // The Launch button must end more than px(10) above the page bottom.
    QVERIFY(Probe::launchButton(&w)->geometry().bottom() < done->height() - px(10));
}

void TestPages::selectorBeforeFirstShow()
{
    MainWindow w;
    MComboBox *combo = Probe::languageCombo(&w);
    // The count is fixed at 23, while the loop below covers languageCount entries. If the two
    // differ, this line fails first.
    QCOMPARE(combo->count(), 23);
    QCOMPARE(combo->currentIndex(), 0);
    for (int i = 0; i < languageCount; ++i) {
        QCOMPARE(combo->itemText(i), languageTable[i].displayName);
        // Each item carries its language code as a QString in UserRole, checked by type as well as
        // by value.
        const QVariant data = combo->itemData(i, Qt::UserRole);
        QCOMPARE(data.userType(), int(QMetaType::QString));
        QCOMPARE(data.toString(), languageTable[i].code);
    }
    // Filling the selector set no text: retranslation waits for the first show.
    QVERIFY(Probe::installButton(&w)->text().isEmpty());
    QVERIFY(Probe::languageLabel(&w)->text().isEmpty());
    QVERIFY(Probe::agreementLabel(&w)->text().isEmpty());
    // The status and folder texts are set at construction; the texts still empty here are filled
    // by the first retranslation.
    QCOMPARE(Probe::statusLabel(&w)->text(), QStringLiteral("Installing..."));
    QVERIFY(Probe::speedLabel(&w)->text().isEmpty());
    QCOMPARE(Probe::selectFolderButton(&w)->text(), QStringLiteral("..."));

    w.show();
    // Show triggers the retranslation, so the texts appear without any event loop turn.
    QCOMPARE(Probe::installButton(&w)->text(), QStringLiteral("Install"));
    QCOMPARE(Probe::moreButton(&w)->text(), QStringLiteral("Language > "));
}

void TestPages::toggleTwiceRestoresHeight()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Taken after exposure, so it is the height with the options hidden.
    const QSize first = w.size();
    QCOMPARE(first, QSize(windowWidth(), px(425)));

    QTest::mouseClick(Probe::moreButton(&w), Qt::LeftButton);
    QVERIFY(Probe::footPanel(&w)->isVisible());
    QCOMPARE(w.size(), QSize(windowWidth(), heightWithOptions()));
    // After growing, minimum and maximum both equal the new size, so the window stays fixed.
    QCOMPARE(fixedSize(&w), w.size());
    QCOMPARE(Probe::footPanel(&w)->height(), px(80));

    QTest::mouseClick(Probe::moreButton(&w), Qt::LeftButton);
    QVERIFY(!Probe::footPanel(&w)->isVisible());
    // A second click restores the exact first size and keeps it fixed.
    QCOMPARE(w.size(), first);
    QCOMPARE(fixedSize(&w), first);
}

void TestPages::showOptionsDirectly()
{
    MainWindow w;
    w.show();
    // Hiding what is hidden keeps the first height; showing twice stays shown.
    Probe::showOptions(&w, false);
    QCOMPARE(w.height(), px(425));
    Probe::showOptions(&w, true);
    // A second show must not add the options height again.
    Probe::showOptions(&w, true);
    QVERIFY(Probe::footPanel(&w)->isVisible());
    QCOMPARE(w.height(), heightWithOptions());
    Probe::showOptions(&w, false);
    QVERIFY(Probe::footPanel(&w)->isHidden());
    QCOMPARE(w.height(), px(425));
    // The width never changes with the options.
    QCOMPARE(w.width(), windowWidth());
}

void TestPages::pathRowNeverVisible()
{
    MainWindow w;
    w.show();
    QTest::mouseClick(Probe::moreButton(&w), Qt::LeftButton);
    QVERIFY(Probe::languageCombo(&w)->isVisible());
    QVERIFY(Probe::agreementLabel(&w)->isVisible());
    // Choosing another language retranslates the window, but the path row stays hidden.
    Probe::languageCombo(&w)->setCurrentIndex(2);
    for (QWidget *x : std::initializer_list<QWidget *> {Probe::pathLabel(&w), Probe::pathEdit(&w),
                                                        Probe::selectFolderButton(&w)}) {
        QVERIFY2(x->isHidden(), x->metaObject()->className());
    }
    // The path label is hidden, yet it still gets translated text.
    QVERIFY(!Probe::pathLabel(&w)->text().isEmpty()); // translated all the same
    QVERIFY(Probe::pathEdit(&w)->text().isEmpty());
    QVERIFY(Probe::pathEdit(&w)->isReadOnly());
    QVERIFY(Probe::selectFolderButton(&w)->isFlat());
}

void TestPages::launch_data()
{
    // What the path file holds, "%1" standing for the product's path; null: no path file.
    QTest::addColumn<QString>("pathFile");
    // Whether the product must start when Launch is clicked.
    QTest::addColumn<bool>("starts");
    QTest::newRow("found through the path file") << "%1" << true;
    QTest::newRow("path file names a missing file") << "%1.missing" << false;
    // The path file holds only the bare name. A file with that name exists both in the working
    // folder and on the search path, yet nothing may start, so the lookup must not resolve bare
    // names.
    QTest::newRow("bare name, the same file in the working folder") << "xframquill" << false;
    // A null string writes no path file at all.
    QTest::newRow("nothing installed") << QString() << false;
}

void TestPages::launch()
{
    QFETCH(QString, pathFile);
    QFETCH(bool, starts);

    // A private copy of the stand-in product, so its mark is this case's alone.
    QTemporaryDir dir;
    // Each row gets a fresh folder, so a .mark file left by another row can never count.
    QVERIFY(dir.isValid());
    // The copied program is expected to leave an empty .mark file beside itself when it starts
    // with no arguments.
    const QString product = dir.filePath(QStringLiteral("xframquill"));
    QVERIFY(QFile::copy(QStringLiteral(TEST_BIN_DIR "/child_mark"), product));
    const QString mark = product + QStringLiteral(".mark");
    // The product's name on the search path too: a start of the bare name would run this one.
    const StandInCommand searched(QStringLiteral("xframquill"));
    // searched reports through ran() whether the search-path program named like the product was
    // run; the last checks depend on it.
    QVERIFY(searched.isReady());
    // Makes the temporary folder the working folder, so the bare-name row finds the copy there;
    // cleanup restores the old one.
    QVERIFY(QDir::setCurrent(dir.path()));
    if (!pathFile.isNull()) {
        // "%1.missing" becomes the product path with ".missing" appended, a file that does not
        // exist.
        const QString target = QString(pathFile).replace(QLatin1String("%1"), product);
        // A trailing line break and blanks, as an editor may leave them.
        for (const QString &file : pathFiles())
            QVERIFY2(writeText(file, target.toUtf8() + "\r\n  "), qPrintable(file));
    }

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Switches straight to the completion page, where the Launch button lives.
    Probe::pageStack(&w)->setCurrentIndex(2);

    QVERIFY(analyticsSettled());
    // Cleared only after analyticsSettled passes, so the OpenExe labels counted below come from
    // the click alone.
    server.clearRequests();
    const DelayCheck::LagMeter meter;
    DelayCheck::EventMoment hide(meter, QEvent::Hide);
    // hide.at records, on the meter's clock, when the window gets its Hide event.
    w.installEventFilter(&hide);
    // The click time on the same clock, the base for both delay checks.
    const qint64 clickedAt = meter.now();
    QTest::mouseClick(Probe::launchButton(&w), Qt::LeftButton);
    // Waits up to 10 s for the event to reach the server.
    QTRY_VERIFY_WITH_TIMEOUT(!eventLabels(server, QStringLiteral("OpenExe")).isEmpty(), 10000);
    qint64 sentAt = -1;
    for (const Flow::CollectedEvent &event : Flow::collectedEvents(server)) {
        // Uses the first OpenExe event's submit time, converted from epoch milliseconds to the
        // meter's clock.
        if (sentAt < 0 && event.name == QLatin1String("OpenExe"))
            sentAt = meter.fromEpoch(event.submittedMs);
    }
    const QString sentWrong = DelayCheck::mismatch(100, 0, meter, clickedAt, sentAt,
                                                   QStringLiteral("\"OpenExe\" after %1 ms"));
    // An empty text from mismatch is the pass; any other text is the failure message.
    QVERIFY2(sentWrong.isEmpty(), qPrintable(sentWrong));
    // The event's label is the product name from the window's common data.
    QCOMPARE(eventLabels(server, QStringLiteral("OpenExe")),
             QStringList {Probe::common(&w)->productName});
    if (starts) {
        // Waits up to 10 s for the started copy to leave its mark.
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(mark), "the product did not start", 10000);
        QFile f(mark);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.readAll().isEmpty(), "the product was given arguments");
    }
    // The window hides on Launch whether or not the product started.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    const QString closedWrong = DelayCheck::mismatch(1000, 0, meter, clickedAt, hide.at,
                                                     QStringLiteral("closed after %1 ms"));
    QVERIFY2(closedWrong.isEmpty(), qPrintable(closedWrong));
    if (!starts) {
        // Anything started at the click would have left its mark by the close.
        QVERIFY2(!QFile::exists(mark), "a product was started");
    }
    // Checked in every row, including the row where the lookup succeeds.
    QVERIFY2(!searched.ran(), "a program was started from the search path");
    // Still exactly one OpenExe event after the close, so no second one was sent.
    QCOMPARE(eventLabels(server, QStringLiteral("OpenExe")).size(), 1);
}

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
