/*
 * Checks MComboBox by driving a real, shown box and reading pixels from grabbed images, signal
 * counts and the child objects it creates. init builds a fresh window for every test, with a line
 * edit above the box, and cleanup deletes it again. The box starts on row 0 with focus held by the
 * edit, so tests that need focus reach the box with a Tab key press. The small helpers in the
 * anonymous namespace compare colours per channel and blend a pen over a fill to predict
 * antialiased border pixels. The last three tests track the box's opacity effect through the
 * popup, the box and a replaced view.
 */
#include "mcombobox.h"
#include "mcomboboxitemdelegate.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <qtestspontaneevent.h>

namespace {

// Does nothing unless WIDGET_SHOTS_DIR is set and the directory exists or can be made. Save errors
// are ignored, so screenshots never decide a test result.
void saveShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("WIDGET_SHOTS_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    const QString base = dir + QStringLiteral("/combobox-") + name;
    image.save(base + QStringLiteral(".png"));
    // Small pictures also enlarged, pixel for pixel.
    if (image.width() <= 600)
        image.scaled(image.size() * 3).save(base + QStringLiteral("-x3.png"));
}

QString describe(QRgb c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Compares each RGB channel on its own and ignores alpha. For example, rgb(230, 230, 230) is near
// rgb(227, 232, 230) at the default tolerance of 4.
bool near(QRgb a, QRgb b, int tolerance = 4)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A pen of the given width centred on a pixel edge covers that share of the pixel inside.
QRgb blend(QColor pen, double coverage, QColor under)
{
    // Rounds to the nearest integer. A 0xCC pen at coverage 0.5 over white gives 204·0.5 + 255·0.5
    // + 0.5 = 230 in each channel.
    const auto mix = [coverage](int p, int u) {
        return static_cast<int>(p * coverage + u * (1.0 - coverage) + 0.5);
    };
    return qRgb(mix(pen.red(), under.red()), mix(pen.green(), under.green()),
                mix(pen.blue(), under.blue()));
}

// Every role a row could take its colours from by mistake has a colour of its own.
QPalette rowPalette()
{
    QPalette palette;
    const QList<QPair<QPalette::ColorRole, QColor>> roles = {
        {QPalette::Base, QColor(250, 240, 200)},
        {QPalette::Text, QColor(20, 60, 0)},
        {QPalette::Highlight, QColor(0, 122, 204)},
        {QPalette::HighlightedText, QColor(255, 255, 255)},
        {QPalette::Window, QColor(200, 0, 0)},
        {QPalette::WindowText, QColor(0, 0, 200)},
        {QPalette::Button, QColor(120, 120, 0)},
        {QPalette::ButtonText, QColor(90, 0, 90)},
        {QPalette::AlternateBase, QColor(0, 200, 200)},
        {QPalette::BrightText, QColor(255, 0, 255)},
    };
    for (const auto &role : roles)
        palette.setColor(role.first, role.second);
    return palette;
}

// There are 23 rows, so the last valid index is 22, which rowsTallerThanBase samples.
QStringList languageNames()
{
    QStringList names;
    for (int i = 0; i < 23; ++i)
        names << QStringLiteral("Language %1").arg(i);
    return names;
}

// Counts the wheel events that reach a widget.
class WheelCounter final : public QObject
{
public:
    int count = 0;

protected:
    // Passes the base result on, so counting never consumes the event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class tst_MComboBox final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boxColours_data();
    void boxColours();
    void arrowPoints();
    void wheelNeedsFocus();
    void popupScrolledToCurrent();
    void popupNotScrolledWithoutCurrent();
    void rowsTallerThanBase();
    void selectedRowPainting();
    void rowColours_data();
    void rowColours();
    void indexChangeSignalledOnce();
    void styleSheetUsesFocusColour();
    void animationValueWhileClosed();
    void effectDeletedOnceWithBox();
    void effectDeletedOnceByView();
    void effectDeletedOnceWhenViewReplaced();

private:
    void sendWheel(QWidget *target, int angle);

    QWidget *window = nullptr;
    QLineEdit *edit = nullptr;
    MComboBox *box = nullptr;
};

void tst_MComboBox::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
}

// The edit goes into the layout before the box, so Tab moves focus from the edit to the box.
// Giving the edit focus first leaves the box unfocused, which boxColours, arrowPoints and
// wheelNeedsFocus rely on.
void tst_MComboBox::init()
{
    window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    edit = new QLineEdit(window);
    box = new MComboBox(window);
    box->addItems(languageNames());
    box->setFixedSize(200, 24);
    layout->addWidget(edit);
    layout->addWidget(box);
    window->resize(260, 100);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
}

// Deleting the window also deletes the box. Tests that delete the box themselves only null the
// pointer, because Qt removes a deleted child from its parent.
void tst_MComboBox::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_MComboBox::boxColours_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<double>("coverage");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("arrow");
    // Coverage of the border's inner pixel row: half a 1.0 pen, three quarters of a 1.5 pen.
    QTest::newRow("enabled") << QStringLiteral("enabled") << QColor(0xCC, 0xCC, 0xCC) << 0.5
                             << QColor(0xFF, 0xFF, 0xFF) << QColor(0x33, 0x33, 0x33)
                             << QColor(0x66, 0x66, 0x66);
    // Blending this pen at 0.75 over white gives about rgb(64, 155, 217) on the inner border row.
    QTest::newRow("focused by tab")
        << QStringLiteral("focused") << QColor(0, 122, 204) << 0.75 << QColor(0xFF, 0xFF, 0xFF)
        << QColor(0x33, 0x33, 0x33) << QColor(0x66, 0x66, 0x66);
    QTest::newRow("focus lost again")
        << QStringLiteral("unfocused") << QColor(0xCC, 0xCC, 0xCC) << 0.5
        << QColor(0xFF, 0xFF, 0xFF) << QColor(0x33, 0x33, 0x33) << QColor(0x66, 0x66, 0x66);
    QTest::newRow("disabled") << QStringLiteral("disabled") << QColor(0xE5, 0xE5, 0xE5) << 0.5
                              << QColor(0xF5, 0xF5, 0xF5) << QColor(0x99, 0x99, 0x99)
                              << QColor(0xBB, 0xBB, 0xBB);
}

void tst_MComboBox::boxColours()
{
    QFETCH(QString, state);
    QFETCH(QColor, pen);
    QFETCH(double, coverage);
    QFETCH(QColor, fill);
    QFETCH(QColor, text);
    QFETCH(QColor, arrow);

    // Every state except "enabled" first moves focus with a real Tab press, so the box gets focus
    // the way a user gives it.
    if (state != QLatin1String("enabled")) {
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY2(box->hasFocus(), "tab did not reach the box");
    }
    if (state == QLatin1String("unfocused")) {
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_VERIFY2(edit->hasFocus(), "tab did not leave the box");
    }
    if (state == QLatin1String("disabled")) {
        box->setEnabled(false);
        QTRY_VERIFY(!box->hasFocus());
    }
    // Sets an index so that text is drawn, which the darkest-pixel and first-column checks below
    // need.
    box->setCurrentIndex(3);

    // Converting to RGB32 makes pixel() return opaque values that can be compared with qRgb
    // colours.
    const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    saveShot(image, state);
    QCOMPARE(image.size(), QSize(200, 24));

    // Inner rows of the top and bottom border, away from the rounded corners.
    const QRgb expectedEdge = blend(pen, coverage, fill);
    for (const QPoint &p : {QPoint(60, 1), QPoint(150, 1), QPoint(60, 22), QPoint(150, 22)}) {
        const QRgb c = image.pixel(p);
        QVERIFY2(near(c, expectedEdge),
                 qPrintable(QStringLiteral("%1: border at (%2, %3) is %4, expected %5")
                                .arg(state)
                                .arg(p.x())
                                .arg(p.y())
                                .arg(describe(c), describe(expectedEdge))));
    }
    const QRgb inside = image.pixel(150, 12);
    QVERIFY2(near(inside, fill.rgb(), 1),
             qPrintable(QStringLiteral("%1: background is %2").arg(state, describe(inside))));

    // The darkest text pixel has the text colour; the text starts 6 px in.
    int darkest = 255;
    int firstColumn = 200;
    for (int y = 6; y < 19; ++y) {
        for (int x = 3; x < 170; ++x) {
            const int g = qGray(image.pixel(x, y));
            if (g < qGray(fill.rgb()) - 20)
                firstColumn = qMin(firstColumn, x);
            darkest = qMin(darkest, g);
        }
    }
    QVERIFY2(qAbs(darkest - qGray(text.rgb())) <= 12,
             qPrintable(QStringLiteral("%1: darkest text grey %2").arg(state).arg(darkest)));
    QVERIFY2(firstColumn >= 6 && firstColumn <= 9,
             qPrintable(QStringLiteral("%1: text starts at x=%2").arg(state).arg(firstColumn)));

    // This point lies in the arrow, below its top edge at y 8.
    const QRgb tip = image.pixel(183, 10);
    QVERIFY2(near(tip, arrow.rgb(), 6),
             qPrintable(QStringLiteral("%1: arrow is %2").arg(state, describe(tip))));
}

void tst_MComboBox::arrowPoints()
{
    // Samples the box in its state from init: enabled, unfocused, with white as its fill.
    const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb arrow = qRgb(0x66, 0x66, 0x66);
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    // The triangle (177, 8), (183, 14), (189, 8): full along its top edge, narrowing down.
    for (int x = 178; x <= 187; ++x)
        QVERIFY2(near(image.pixel(x, 8), arrow, 8), qPrintable(QString::number(x)));
    // This pixel is low in the triangle, where it has already narrowed, so it checks that the
    // arrow is filled and not only outlined.
    QVERIFY2(near(image.pixel(183, 12), arrow, 8), qPrintable(describe(image.pixel(183, 12))));
    // These points lie above, below, left and right of the triangle and just beside its slanted
    // sides, and each must show the white fill.
    const QList<QPoint> outside = {QPoint(183, 6), QPoint(183, 15), QPoint(175, 9),
                                   QPoint(191, 9), QPoint(178, 13), QPoint(188, 13)};
    for (const QPoint &p : outside) {
        QVERIFY2(near(image.pixel(p), white, 4),
                 qPrintable(QStringLiteral("(%1, %2) outside the arrow is %3")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(describe(image.pixel(p)))));
    }
}

// A negative angle is one notch down; in wheelNeedsFocus it moves the index from 4 to 5. Calling
// notify delivers the event at once, so counters can be read straight after the call.
void tst_MComboBox::sendWheel(QWidget *target, int angle)
{
    const QPoint local = target->rect().center();
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered as QTest delivers keys: as from the window system, since only such wheel
    // events travel on to the parent.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

void tst_MComboBox::wheelNeedsFocus()
{
    // The filter on the window sees only wheel events that the box lets through to its parent.
    WheelCounter parentWheels;
    window->installEventFilter(&parentWheels);
    box->setCurrentIndex(4);
    QSignalSpy textChanges(box, &QComboBox::currentTextChanged);

    // Without focus the wheel must change nothing and go on to the parent, so the window can
    // scroll instead.
    sendWheel(box, -120);
    QCOMPARE(box->currentIndex(), 4);
    QCOMPARE(textChanges.count(), 0);
    QVERIFY2(parentWheels.count == 1, "the ignored wheel did not reach the parent");

    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_VERIFY(box->hasFocus());
    sendWheel(box, -120);
    QCOMPARE(box->currentIndex(), 5);
    sendWheel(box, 120);
    sendWheel(box, 120);
    QCOMPARE(box->currentIndex(), 3);
    // Three index changes give three text changes. The parent count stays at 1, so wheels the box
    // uses are not passed on.
    QCOMPARE(textChanges.count(), 3);
    QCOMPARE(parentWheels.count, 1);
    window->removeEventFilter(&parentWheels);
}

void tst_MComboBox::popupScrolledToCurrent()
{
    // Far more rows than the popup shows, so only a scroll brings the current one in.
    for (int i = box->count(); i < 150; ++i)
        box->addItem(QStringLiteral("Row %1").arg(i));
    // 150 rows against the 23 from init. Row 140 is far below the first screenful.
    const int current = 140;
    box->setCurrentIndex(current);
    box->showPopup();
    QAbstractItemView *view = box->view();
    QTRY_VERIFY(view->isVisible());
    // A scroll value above 0 shows the popup moved toward the current row without user input.
    QVERIFY(view->verticalScrollBar()->value() > 0);
    saveShot(view->window()->grab().toImage(), QStringLiteral("popup"));
    QCOMPARE(view->objectName(), QStringLiteral("ComboBoxView"));
    QVERIFY(qobject_cast<MComboBoxItemDelegate *>(view->itemDelegate()));
    QVERIFY2(view->graphicsEffect() == nullptr, "the popup carries an effect");
    const QRect row = view->visualRect(box->model()->index(current, 0));
    QVERIFY2(view->viewport()->rect().contains(row),
             qPrintable(QStringLiteral("row 140 at y=%1..%2, viewport height %3")
                            .arg(row.top())
                            .arg(row.bottom())
                            .arg(view->viewport()->height())));
    box->hidePopup();
    QTRY_VERIFY(!view->isVisible());
}

void tst_MComboBox::popupNotScrolledWithoutCurrent()
{
    box->setCurrentIndex(-1);
    box->showPopup();
    QAbstractItemView *view = box->view();
    QTRY_VERIFY(view->isVisible());
    // With no current row, the popup must stay at the top.
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    box->hidePopup();
}

void tst_MComboBox::rowsTallerThanBase()
{
    QAbstractItemView *view = box->view();
    auto *delegate = qobject_cast<MComboBoxItemDelegate *>(view->itemDelegate());
    QVERIFY(delegate);
    // A default delegate with the same option serves as the reference, so the test checks only the
    // extra height and not any fixed sizes.
    QStyledItemDelegate base;
    QStyleOptionViewItem option;
    option.initFrom(view);
    // First, middle and last row.
    for (int row : {0, 10, 22}) {
        const QModelIndex index = box->model()->index(row, 0);
        const QSize ours = delegate->sizeHint(option, index);
        const QSize theirs = base.sizeHint(option, index);
        QCOMPARE(ours.width(), theirs.width());
        QCOMPARE(ours.height(), theirs.height() + 6);
    }
}

void tst_MComboBox::selectedRowPainting()
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Nederlands")));
    // The delegate is created without a parent, so the test paints with it directly, with no view.
    MComboBoxItemDelegate delegate(nullptr);

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 30);
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    option.palette.setColor(QPalette::Highlight, QColor(0, 122, 204));
    option.palette.setColor(QPalette::HighlightedText, Qt::white);
    option.font = QApplication::font();

    QImage image(120, 30, QImage::Format_RGB32);
    // The black fill makes any margin the delegate leaves unpainted show up.
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    saveShot(image, QStringLiteral("selected-row"));
    const QRgb highlight = qRgb(0, 122, 204);
    QVERIFY2(near(image.pixel(1, 15), qRgb(0, 0, 0)), "the 2 px side margin is painted");
    QVERIFY2(near(image.pixel(2, 15), highlight), qPrintable(describe(image.pixel(2, 15))));
    QVERIFY2(near(image.pixel(117, 15), highlight), qPrintable(describe(image.pixel(117, 15))));
    QVERIFY2(near(image.pixel(118, 15), qRgb(0, 0, 0)), "the right margin is painted");
    QVERIFY2(near(image.pixel(60, 0), qRgb(0, 0, 0)), "the 1 px top margin is painted");
    QVERIFY2(near(image.pixel(60, 29), qRgb(0, 0, 0)), "the 1 px bottom margin is painted");

    int firstText = 120;
    for (int y = 2; y < 28; ++y) {
        for (int x = 2; x < 118; ++x) {
            // Highlight and black both have red 0, so only the white text strokes push red above
            // 120.
            if (qRed(image.pixel(x, y)) > 120)
                firstText = qMin(firstText, x);
        }
    }
    QVERIFY2(firstText >= 10 && firstText <= 12,
             qPrintable(QStringLiteral("the text starts at x=%1").arg(firstText)));

    // An invalid index paints an empty row.
    QImage empty(120, 30, QImage::Format_RGB32);
    empty.fill(Qt::black);
    {
        QPainter painter(&empty);
        // Even with an invalid index, the selected background is still painted.
        delegate.paint(&painter, option, QModelIndex());
    }
    QVERIFY(near(empty.pixel(60, 15), highlight));
}

void tst_MComboBox::rowColours_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");

    const QPalette palette = rowPalette();
    const QColor base = palette.color(QPalette::Base);
    const QColor plainText = palette.color(QPalette::Text);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor highlightedText = palette.color(QPalette::HighlightedText);
    // The hover veil: the row colour at alpha 30 over the drawn text.
    const QColor veiledText(blend(base, 30 / 255.0, plainText));

    const int enabled = QStyle::State_Enabled;
    QTest::newRow("plain row") << enabled << base << plainText;
    QTest::newRow("selected row") << (enabled | QStyle::State_Selected) << highlight
                                  << highlightedText;
    QTest::newRow("hovered row") << (enabled | QStyle::State_MouseOver) << base << veiledText;
    QTest::newRow("selected row under the mouse: no veil")
        << (enabled | QStyle::State_Selected | QStyle::State_MouseOver) << highlight
        << highlightedText;
}

void tst_MComboBox::rowColours()
{
    // The state travels as an int, because the test data stores QStyle state flags that way.
    QFETCH(int, state);
    QFETCH(QColor, background);
    QFETCH(QColor, text);

    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Nederlands")));
    MComboBoxItemDelegate delegate(nullptr);

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 160, 30);
    option.state = QStyle::State(state);
    option.palette = rowPalette();

    QImage image(160, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        // Bold and large, so the strokes have pixels wholly in the text colour.
        QFont font = QApplication::font();
        font.setPixelSize(20);
        font.setBold(true);
        painter.setFont(font);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    saveShot(image, QStringLiteral("row-%1").arg(state, 0, 16));

    // This point lies right of the text, so it shows only the row background.
    const QRgb row = image.pixel(150, 15);
    QVERIFY2(near(row, background.rgb(), 1),
             qPrintable(QStringLiteral("the row is %1, expected %2")
                            .arg(describe(row), describe(background.rgb()))));
    // The text pixel farthest from the row colour shows the text colour.
    QRgb farthest = row;
    // The distance from the row colour is the sum of the channel differences. The most distant
    // pixel is taken to be a solid text stroke.
    int distance = 0;
    for (int y = 2; y < 28; ++y) {
        for (int x = 4; x < 156; ++x) {
            const QRgb c = image.pixel(x, y);
            const int d = qAbs(qRed(c) - qRed(row)) + qAbs(qGreen(c) - qGreen(row))
                + qAbs(qBlue(c) - qBlue(row));
            if (d > distance) {
                distance = d;
                farthest = c;
            }
        }
    }
    QVERIFY2(near(farthest, text.rgb(), 3),
             qPrintable(QStringLiteral("the text is %1, expected %2")
                            .arg(describe(farthest), describe(text.rgb()))));
}

void tst_MComboBox::indexChangeSignalledOnce()
{
    QSignalSpy spy(box, &MComboBox::signalCurrrentChanged);
    box->setCurrentIndex(7);
    QCOMPARE(spy.count(), 1);
    // Setting the same index again must not signal again, while clearing to -1 counts as a change.
    box->setCurrentIndex(7);
    QCOMPARE(spy.count(), 1);
    box->setCurrentIndex(-1);
    QCOMPARE(spy.count(), 2);
}

void tst_MComboBox::styleSheetUsesFocusColour()
{
    const QString sheet = box->styleSheet();
    // The sheet must not still hold an unfilled "%1" placeholder.
    QVERIFY2(!sheet.contains(QStringLiteral("%1")), qPrintable(sheet));
    // The default focus colour appears exactly twice in the sheet.
    QCOMPARE(sheet.count(QStringLiteral("#007acc")), 2);

    // The QPointer turns null when the old view is destroyed, which shows that setFocusColor
    // replaced it.
    QPointer<QAbstractItemView> oldView = box->view();
    box->setFocusColor(QColor(255, 0, 0));
    QCOMPARE(box->styleSheet().count(QStringLiteral("#ff0000")), 2);
    QVERIFY2(oldView.isNull(), "the replaced view is still alive");
    QCOMPARE(box->view()->objectName(), QStringLiteral("ComboBoxView"));
    QVERIFY(qobject_cast<MComboBoxItemDelegate *>(box->view()->itemDelegate()));
    // findChildren searches the whole tree, so a count of one shows that the old view's delegate
    // went with the old view.
    QCOMPARE(box->findChildren<MComboBoxItemDelegate *>().size(), 1);
}

void tst_MComboBox::animationValueWhileClosed()
{
    box->setAnimationValue(0.4);
    QCOMPARE(box->property("animationValue").toDouble(), 0.4);
    QVERIFY2(box->view()->graphicsEffect() == nullptr, "a closed popup received the effect");
    // The effect already exists as a child of the box. While the popup is closed, its opacity
    // stays at 1.0.
    auto *effect = box->findChild<QGraphicsOpacityEffect *>();
    QVERIFY(effect);
    QCOMPARE(effect->opacity(), 1.0);
}

void tst_MComboBox::effectDeletedOnceWithBox()
{
    QPointer<QGraphicsOpacityEffect> effect = box->findChild<QGraphicsOpacityEffect *>();
    QVERIFY(effect);
    int deletions = 0;
    // The counter catches a second destroyed signal, which a QPointer alone would not show.
    connect(effect, &QObject::destroyed, this, [&deletions] { ++deletions; });

    // Installed on the open popup when the box goes away.
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    // Only with the popup open does the animation value install the effect on the view and set its
    // opacity.
    box->setAnimationValue(0.5);
    QCOMPARE(box->view()->graphicsEffect(), effect.data());
    QCOMPARE(effect->opacity(), 0.5);

    // Deleting the box while the effect sits on the open view must destroy the effect exactly
    // once.
    delete box;
    box = nullptr;
    QVERIFY(effect.isNull());
    QCOMPARE(deletions, 1);
}

void tst_MComboBox::effectDeletedOnceByView()
{
    QPointer<QGraphicsOpacityEffect> effect = box->findChild<QGraphicsOpacityEffect *>();
    int deletions = 0;
    connect(effect, &QObject::destroyed, this, [&deletions] { ++deletions; });

    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    box->setAnimationValue(0.3);
    QCOMPARE(box->view()->graphicsEffect(), effect.data());
    // Opening again clears the view's effect, and the view deletes it.
    box->hidePopup();
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    QVERIFY(box->view()->graphicsEffect() == nullptr);
    QVERIFY(effect.isNull());
    QCOMPARE(deletions, 1);
    box->hidePopup();

    // Without an effect the popup still opens, and the box dies cleanly.
    box->setAnimationValue(0.8);
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    box->hidePopup();
    delete box;
    box = nullptr;
    // The effect is already gone, so setting the value and deleting the box must not signal
    // another destruction.
    QCOMPARE(deletions, 1);
}

void tst_MComboBox::effectDeletedOnceWhenViewReplaced()
{
    QPointer<QGraphicsOpacityEffect> effect = box->findChild<QGraphicsOpacityEffect *>();
    int deletions = 0;
    connect(effect, &QObject::destroyed, this, [&deletions] { ++deletions; });

    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    box->setAnimationValue(0.6);
    box->hidePopup();
    // The effect is installed on the old view, so replacing that view destroys the effect with it.
    box->setFocusColor(QColor(0, 128, 0));
    QVERIFY(effect.isNull());
    QCOMPARE(deletions, 1);
    delete box;
    box = nullptr;
    // Deleting the box afterwards must not destroy the effect a second time.
    QCOMPARE(deletions, 1);
}

QTEST_MAIN(tst_MComboBox)
#include "tst_mcombobox.moc"
