#include "helpers.h"
#include "mprogressbar.h"

#include <QDir>
#include <QImage>
#include <QtTest>

namespace {

const QRgb trackGrey = qRgb(0xF5, 0xF5, 0xF5);
const QRgb fillGreen = qRgb(6, 176, 68);

// With WIDGET_SHOTS_DIR set, grabbed pictures are kept there for a look by eye.
void saveShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("WIDGET_SHOTS_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    const QString base = dir + QStringLiteral("/progressbar-") + name;
    image.save(base + QStringLiteral(".png"));
    // Small pictures also enlarged, pixel for pixel.
    if (image.width() <= 600)
        image.scaled(image.size() * 3).save(base + QStringLiteral("-x3.png"));
}

bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// The first pixel of row y in [from, to) that is not near the colour, described; or empty.
QString strayPixel(const QImage &image, int y, int from, int to, QRgb expected,
                   const QString &where)
{
    for (int x = from; x < to; ++x) {
        const QRgb c = image.pixel(x, y);
        if (!near(c, expected))
            return QStringLiteral("x=%1 %2 is %3").arg(x).arg(where, describe(c));
    }
    return QString();
}

// An antialiased edge covering that share of a pixel: fill over track.
QRgb edgeColour(double coverage)
{
    const auto mix = [coverage](int fill, int track) {
        return static_cast<int>(fill * coverage + track * (1.0 - coverage) + 0.5);
    };
    return qRgb(mix(qRed(fillGreen), qRed(trackGrey)), mix(qGreen(fillGreen), qGreen(trackGrey)),
                mix(qBlue(fillGreen), qBlue(trackGrey)));
}

} // namespace

class tst_MProgressBar final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void radius_data();
    void radius();
    void minimumFillAtOnePercent();
    void fillWidth_data();
    void fillWidth();
    void fullFillAtHundred();
    void emptyBarShowsTrackOutlineAndText();
    void styleSheetFromFirstShowOn();

private:
    QImage grabAt(int value, const QString &name, int width = 600);
};

void tst_MProgressBar::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
}

void tst_MProgressBar::radius_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.96, 19 px") << 19 << double(0.96f) << 6;
    QTest::newRow("1.0, 20 px") << 20 << 1.0 << 7;
    QTest::newRow("1.25, 25 px") << 25 << 1.25 << 10;
    QTest::newRow("1.5, 30 px: capsule") << 30 << 1.5 << 15;
    QTest::newRow("1.75, 35 px: capped at half") << 35 << 1.75 << 17;
    QTest::newRow("2.0, 40 px: capped at half") << 40 << 2.0 << 20;
    QTest::newRow("5 px: at least 2") << 5 << 1.0 << 2;
    QTest::newRow("1 px: at least 2") << 1 << 1.0 << 2;
    QTest::newRow("0 px: at least 2") << 0 << 1.0 << 2;
}

void tst_MProgressBar::radius()
{
    QFETCH(int, height);
    QFETCH(double, scale);
    QFETCH(int, expected);
    QCOMPARE(MProgressBar::cornerRadius(height, scale), expected);
}

QImage tst_MProgressBar::grabAt(int value, const QString &name, int width)
{
    MProgressBar bar(nullptr);
    bar.setTextVisible(true);
    bar.setFixedSize(width, 20);
    bar.setValue(value);
    bar.show();
    if (!QTest::qWaitForWindowExposed(&bar))
        return QImage();
    const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    saveShot(image, name);
    return image;
}

void tst_MProgressBar::minimumFillAtOnePercent()
{
    const QImage image = grabAt(1, QStringLiteral("value1"));
    QVERIFY(!image.isNull());
    const int r = MProgressBar::cornerRadius(20, uiScale());
    const int minimum = 2 * r;
    QVERIFY2(minimum > 6, "the minimum must exceed the plain 1% sliver of 6 px");
    const int mid = 10;

    QString stray = strayPixel(image, mid, 1, minimum, fillGreen,
                               QStringLiteral("inside the %1 px fill").arg(minimum));
    QVERIFY2(stray.isEmpty(), qPrintable(stray));
    // Straight right edge of the fill, then the bare track.
    stray = strayPixel(image, mid, minimum, minimum + 20, trackGrey,
                       QStringLiteral("right of the fill"));
    QVERIFY2(stray.isEmpty(), qPrintable(stray));
    for (int y = 2; y < 18; ++y)
        QVERIFY2(near(image.pixel(minimum - 1, y), fillGreen), qPrintable(QString::number(y)));
    // The left end follows the rounding: the very corner is not filled.
    QVERIFY2(!near(image.pixel(0, 0), fillGreen), "the fill's left end is square");
}

void tst_MProgressBar::fillWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("value");
    // An odd width gives fills that end inside a pixel.
    for (int width : {600, 437}) {
        for (int value : {2, 3, 10, 33, 67, 90, 99}) {
            QTest::addRow("%d of 100 on %d px", value, width) << width << value;
        }
    }
}

// The fill is value / maximum of the width in floating point, at least as wide as both
// rounded ends, and ends in an antialiased pixel where that width is not whole.
void tst_MProgressBar::fillWidth()
{
    QFETCH(int, width);
    QFETCH(int, value);
    const QImage image
        = grabAt(value, QStringLiteral("fill-%1-of-%2px").arg(value).arg(width), width);
    QVERIFY(!image.isNull());
    const int r = MProgressBar::cornerRadius(20, uiScale());
    const double fill = qMax(value / 100.0 * width, 2.0 * r);
    const int whole = static_cast<int>(fill);
    const double partial = fill - whole;
    // The middle row, left and right of the fill's end; the text sits in the middle.
    const int mid = 10;
    QVERIFY2(qAbs(fill - width / 2.0) > 45, "the fill's end lies under the text");

    QString stray = strayPixel(image, mid, qMax(1, whole - 12), whole, fillGreen,
                               QStringLiteral("inside the fill of %1 px").arg(fill));
    QVERIFY2(stray.isEmpty(), qPrintable(stray));
    const QRgb edge = image.pixel(whole, mid);
    QVERIFY2(near(edge, edgeColour(partial), 8),
             qPrintable(QStringLiteral("the fill of %1 px ends at x=%2 in %3, expected %4")
                            .arg(fill)
                            .arg(whole)
                            .arg(describe(edge), describe(edgeColour(partial)))));
    stray = strayPixel(image, mid, whole + 1, qMin(width - 1, whole + 13), trackGrey,
                       QStringLiteral("right of the fill of %1 px").arg(fill));
    QVERIFY2(stray.isEmpty(), qPrintable(stray));
}

void tst_MProgressBar::fullFillAtHundred()
{
    const QImage image = grabAt(100, QStringLiteral("value100"));
    QVERIFY(!image.isNull());
    // Along the middle row, away from the centred text, green from end to end.
    for (int x = 0; x < 600; ++x) {
        if (x > 250 && x < 350)
            continue;
        const QRgb c = image.pixel(x, 10);
        QVERIFY2(near(c, fillGreen),
                 qPrintable(QStringLiteral("x=%1 of a full bar is %2").arg(x).arg(describe(c))));
    }
    // Both ends keep the track's rounding.
    QVERIFY2(!near(image.pixel(0, 0), fillGreen), "the left end is not rounded");
    QVERIFY2(!near(image.pixel(599, 0), fillGreen), "the right end is not rounded");
    QVERIFY2(!near(image.pixel(599, 19), fillGreen), "the right end is not rounded");
}

void tst_MProgressBar::emptyBarShowsTrackOutlineAndText()
{
    const QImage image = grabAt(0, QStringLiteral("value0"));
    QVERIFY(!image.isNull());
    QVERIFY2(near(image.pixel(100, 10), trackGrey), qPrintable(describe(image.pixel(100, 10))));
    QVERIFY2(near(image.pixel(500, 10), trackGrey), qPrintable(describe(image.pixel(500, 10))));
    // The one-pixel outline straddles the widget's edge, so its inner half shows in green.
    const QRgb top = image.pixel(300, 0);
    QVERIFY2(qGreen(top) > qRed(top) + 40 && qGreen(top) > qBlue(top) + 40,
             qPrintable(QStringLiteral("outline at the top is %1").arg(describe(top))));

    // "0%" in black, centred.
    int left = 600;
    int right = -1;
    for (int y = 2; y < 18; ++y) {
        for (int x = 1; x < 599; ++x) {
            if (qGray(image.pixel(x, y)) < 60) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    QVERIFY2(right >= 0, "no black text");
    QVERIFY2(qAbs((left + right) / 2 - 300) <= 3,
             qPrintable(QStringLiteral("text spans %1..%2").arg(left).arg(right)));
}

void tst_MProgressBar::styleSheetFromFirstShowOn()
{
    MProgressBar bar(nullptr);
    // A layout pass before the window is shown.
    QResizeEvent early(QSize(400, 20), QSize(300, 20));
    QCoreApplication::sendEvent(&bar, &early);
    QVERIFY2(bar.styleSheet().isEmpty(), "a resize before the first show applied the sheet");

    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QString sheet = bar.styleSheet();
    QVERIFY2(sheet.contains(QStringLiteral("QProgressBar::chunk")), qPrintable(sheet));
    QVERIFY2(sheet.contains(QStringLiteral("\"Segoe UI\", \"Microsoft YaHei\", sans-serif")),
             qPrintable(sheet));

    // Every later resize applies the sheet again.
    bar.setStyleSheet(QString());
    bar.resize(500, 20);
    QTRY_COMPARE(bar.width(), 500);
    QCOMPARE(bar.styleSheet(), sheet);
}

QTEST_MAIN(tst_MProgressBar)
#include "tst_mprogressbar.moc"
