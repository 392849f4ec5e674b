/*
 * Checks MLabel's clicked signal, its pass-through mode and its stored colour and font properties,
 * each on labels built inside the test function. A data-driven test sends mouse gestures and
 * counts clicks: only left presses count, a double click counts twice, and release, other buttons
 * and a disabled label count none. A label built with just a parent must let clicks reach the
 * widget below it. setTextColor replaces the whole stylesheet, while textColor and textFont return
 * stored values that stylesheet and setFont calls leave unchanged.
 */
#include "mlabel.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {

// Picks the mouse sequence that each data row sends to the label.
enum class Gesture { Press, Release, PressThenDoubleClick };

} // namespace

Q_DECLARE_METATYPE(Gesture)
Q_DECLARE_METATYPE(Qt::MouseButton)

class TestMLabel final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mouseGesturesEmitClicked_data();
    void mouseGesturesEmitClicked();
    void parentOnlyLabelLetsClicksThrough();
    void setTextColorReplacesStyleSheet();
    void textColorIsStoredValue();
    void textFontKeptUntilSet();
};

void TestMLabel::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
}

void TestMLabel::mouseGesturesEmitClicked_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("clicks");

    // Expected counts show that clicked fires on the press of the left button. A double click
    // therefore counts two, one for the press and one for the double-click event.
    QTest::newRow("left press") << Gesture::Press << Qt::LeftButton << true << 1;
    QTest::newRow("right press") << Gesture::Press << Qt::RightButton << true << 0;
    QTest::newRow("middle press") << Gesture::Press << Qt::MiddleButton << true << 0;
    QTest::newRow("left release") << Gesture::Release << Qt::LeftButton << true << 0;
    QTest::newRow("left double click")
        << Gesture::PressThenDoubleClick << Qt::LeftButton << true << 2;
    QTest::newRow("right double click")
        << Gesture::PressThenDoubleClick << Qt::RightButton << true << 0;
    QTest::newRow("left press, disabled") << Gesture::Press << Qt::LeftButton << false << 0;
}

void TestMLabel::mouseGesturesEmitClicked()
{
    QFETCH(Gesture, gesture);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, enabled);
    QFETCH(int, clicks);

    QWidget window;
    window.resize(200, 100);
    MLabel label(QStringLiteral("Click me"), &window);
    label.setGeometry(10, 10, 120, 30);
    label.setEnabled(enabled);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy spy(&label, &MLabel::clicked);
    switch (gesture) {
    case Gesture::Press:
        QTest::mousePress(&label, button);
        break;
    case Gesture::Release:
        QTest::mouseRelease(&label, button);
        break;
    case Gesture::PressThenDoubleClick:
        // What the label gets from the second click of a double click.
        QTest::mousePress(&label, button);
        QTest::mouseDClick(&label, button);
        break;
    }
    QCOMPARE(spy.count(), clicks);
    // A release after any gesture must add no further clicks.
    QTest::mouseRelease(&label, button);
    QCOMPARE(spy.count(), clicks);
}

void TestMLabel::parentOnlyLabelLetsClicksThrough()
{
    QWidget window;
    window.resize(200, 100);
    MLabel below(QStringLiteral("Below"), &window);
    below.setGeometry(0, 0, 200, 100);
    MLabel overlay(&window); // created later, so it lies on top
    overlay.setGeometry(0, 0, 200, 100);
    // A label built only from a parent ignores the mouse and paints a styled background, with
    // empty text.
    QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(overlay.testAttribute(Qt::WA_StyledBackground));
    QCOMPARE(overlay.text(), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // childAt skips widgets that are transparent for mouse events, so it finds the label below.
    QCOMPARE(window.childAt(100, 50), &below);

    QSignalSpy overlaySpy(&overlay, &MLabel::clicked);
    QSignalSpy belowSpy(&below, &MLabel::clicked);
    // Through the window, as a real click arrives, so the hit test decides.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    // The click reaches the label through the window system, so the test waits for it.
    QTRY_COMPARE(belowSpy.count(), 1);
    QCOMPARE(overlaySpy.count(), 0);
}

void TestMLabel::setTextColorReplacesStyleSheet()
{
    MLabel label(QStringLiteral("Text"), nullptr);
    QCOMPARE(label.styleSheet(), QString());
    label.setStyleSheet(QStringLiteral("font-weight: bold;"));
    label.setTextColor(QColor(0, 122, 204));
    // The whole sheet is replaced, so the bold rule set before is gone.
    QCOMPARE(label.styleSheet(), QStringLiteral("color: #007acc;"));
    QCOMPARE(label.textColor(), QColor(0, 122, 204));
    label.setTextColor(QColor(255, 0, 0));
    QCOMPARE(label.styleSheet(), QStringLiteral("color: #ff0000;"));
}

void TestMLabel::textColorIsStoredValue()
{
    MLabel label(QStringLiteral("Text"), nullptr);
    QCOMPARE(label.textColor(), QColor(Qt::black));
    label.setStyleSheet(QStringLiteral("color: #00ff00;"));
    // textColor returns the stored colour, black by default, and ignores colours set through the
    // stylesheet.
    QCOMPARE(label.textColor(), QColor(Qt::black));
}

void TestMLabel::textFontKeptUntilSet()
{
    QWidget parent;
    QFont parentFont = parent.font();
    parentFont.setPointSize(parentFont.pointSize() + 5);
    parent.setFont(parentFont);

    MLabel label(QStringLiteral("Text"), &parent);
    const QFont original = label.font();
    QCOMPARE(label.textFont(), original);
    // The label takes its parent's enlarged font at construction, and textFont keeps that font.
    QCOMPARE(original.pointSize(), parentFont.pointSize());

    QFont other = original;
    other.setItalic(!original.italic());
    other.setPointSize(original.pointSize() + 3);
    label.setFont(other);
    // setFont alone leaves the stored textFont as it was.
    QCOMPARE(label.textFont(), original);

    QFont chosen = original;
    chosen.setBold(true);
    label.setTextFont(chosen);
    QCOMPARE(label.textFont(), chosen);
    // setTextFont stores the font and also applies it to the widget.
    QCOMPARE(label.font(), chosen);
}

QTEST_MAIN(TestMLabel)
#include "tst_mlabel.moc"
