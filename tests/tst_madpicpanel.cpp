#include "delaycheck.h"
#include "helpers.h"
#include "madpicpanel.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

void saveShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("WIDGET_SHOTS_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(dir + QStringLiteral("/slideshow-") + name + QStringLiteral(".png"));
}

QString picture(const QString &folder, int n)
{
    return QStringLiteral(":/resource/win/framquill/%1/intro%2.jpg").arg(folder).arg(n);
}

// The panel's held copy of a picture file at a view size; kept, as the tests ask often.
QImage held(const QString &file, const QSize &size)
{
    static QHash<QString, QImage> cache;
    const QString key = file + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.insert(key,
                          QImage(file).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return it.value();
}

// What the view should show: `under` in full, `over` on top of it at the given opacity,
// both stretched over the view as their held copies are.
QImage expectedView(const QSize &size, const QString &over, qreal opacity = 1.0,
                    const QString &under = QString())
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    const QRect area(QPoint(0, 0), size);
    if (!under.isEmpty())
        painter.drawImage(area, held(under, size));
    painter.setOpacity(opacity);
    painter.drawImage(area, held(over, size));
    return out;
}

// Pixels whose colour differs clearly; a faithful copy differs in next to none.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = qMax(
                qMax(qAbs(qRed(p[col]) - qRed(q[col])), qAbs(qGreen(p[col]) - qGreen(q[col]))),
                qAbs(qBlue(p[col]) - qBlue(q[col])));
            if (d > 24)
                ++count;
        }
    }
    return count;
}

// At most 0.01 % of the view; the two folders' versions of one picture differ in about 0.14 %.
bool sameView(const QImage &a, const QImage &b)
{
    return differingPixels(a, b) <= a.width() * a.height() / 10000;
}

// Notes the panel's opacity at every paint of the watched view.
class PaintRecorder final : public QObject
{
public:
    explicit PaintRecorder(QObject *panel)
        : panel(panel)
    {
    }
    QList<qreal> opacities;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            opacities << panel->property("opacity").toReal();
        return QObject::eventFilter(watched, event);
    }

private:
    QObject *panel;
};

// What one cross-fade did: the opacities strictly between 0 and 1 that the animation set
// and that the view was painted at, how long it ran and how long its 800 ms may take.
struct Fade
{
    QList<qreal> steps;
    QList<qreal> painted;
    qint64 milliseconds = -1;
    DelayCheck::Range range;
};

} // namespace

class tst_MAdPicPanel final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The picture counter is shared by all panels and never reset: `ticks` follows it.
    void ticksShowTwoThreeFourOne();
    void slideTimerRules();
    void languageFolder_data();
    void languageFolder();
    void loadingBeforeAnyPicture();
    void setLanguageDuringFade();
    void stopDuringFade();
    void fadeRepaintsEveryStep();
    void fadeLasts800Ms();
    // setLanguage with the folder on show reads picture 1 again where the held copy is not it.
    void sameLanguage_data();
    void sameLanguage();
    void sameLanguageOnPageShownLater();

private:
    Fade fade();
    QString pictureOneAfterSameLanguage();
    QWidget *view() const;
    QImage grabView() const;
    int tick();
    int shownPicture(const QString &folder) const;

    MAdPicPanel *panel = nullptr;
    int ticks = 0;
};

void tst_MAdPicPanel::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    QVERIFY2(QFile::exists(picture(QStringLiteral("en"), 1)), "the pictures are not embedded");
}

void tst_MAdPicPanel::init()
{
    panel = new MAdPicPanel(nullptr);
    panel->setFixedSize(static_cast<int>(690 * uiScale()), static_cast<int>(308 * uiScale()));
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    // Read again at the view's final size, as the window does when the page shows.
    panel->setLanguage(QStringLiteral("en"));
    QCOMPARE(view()->size(), panel->size() - QSize(2, 2));
}

void tst_MAdPicPanel::cleanup()
{
    if (panel)
        delete panel->window();
    panel = nullptr;
}

QWidget *tst_MAdPicPanel::view() const
{
    return panel->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

QImage tst_MAdPicPanel::grabView() const
{
    return view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// One tick of the slide timer; returns the picture it should fade in: 2, 3, 4, 1, 2, ...
// counted over every panel of the run.
int tst_MAdPicPanel::tick()
{
    auto *timer = panel->findChild<QTimer *>();
    if (!timer || !QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection))
        return -1;
    ++ticks;
    return ticks % 4 + 1;
}

// Which of the folder's four pictures the view shows in full, or 0.
int tst_MAdPicPanel::shownPicture(const QString &folder) const
{
    if (panel->property("opacity").toReal() < 1.0)
        return 0;
    const QImage shown = grabView();
    for (int n = 1; n <= 4; ++n) {
        if (sameView(shown, expectedView(shown.size(), picture(folder, n))))
            return n;
    }
    return 0;
}

void tst_MAdPicPanel::ticksShowTwoThreeFourOne()
{
    QCOMPARE(ticks, 0);
    const QString en = QStringLiteral("en");
    QCOMPARE(shownPicture(en), 1);
    saveShot(grabView(), QStringLiteral("en-1"));
    for (int expected : {2, 3, 4, 1, 2}) {
        QCOMPARE(tick(), expected);
        QTRY_VERIFY2(shownPicture(en) == expected,
                     qPrintable(QStringLiteral("picture %1 did not follow").arg(expected)));
        saveShot(grabView(), QStringLiteral("en-%1").arg(expected));
    }
}

void tst_MAdPicPanel::slideTimerRules()
{
    auto *timer = panel->findChild<QTimer *>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 5000);
    QVERIFY(!timer->isSingleShot());
    QVERIFY2(!timer->isActive(), "the slideshow runs before start()");
    panel->start();
    QVERIFY(timer->isActive());
    panel->stop();
    QVERIFY(!timer->isActive());
    QCOMPARE(panel->property("opacity").toReal(), 1.0);
}

void tst_MAdPicPanel::languageFolder_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("folder");
    QTest::newRow("German has pictures") << QStringLiteral("de") << QStringLiteral("de");
    QTest::newRow("Dutch falls back to English") << QStringLiteral("nl") << QStringLiteral("en");
    QTest::newRow("unknown code") << QStringLiteral("zz") << QStringLiteral("en");
    QTest::newRow("empty code") << QString() << QStringLiteral("en");
    QTest::newRow("path-like code") << QStringLiteral("../../..") << QStringLiteral("en");
}

void tst_MAdPicPanel::languageFolder()
{
    QFETCH(QString, code);
    QFETCH(QString, folder);
    // Start from another folder so the picture visibly changes.
    panel->setLanguage(folder == QLatin1String("de") ? QStringLiteral("en") : QStringLiteral("de"));
    panel->setLanguage(code);
    QCOMPARE(panel->language(), code);
    QCOMPARE(panel->folder(), QStringLiteral(":/resource/win/framquill/%1/").arg(folder));

    const QImage shown = grabView();
    const QString other
        = folder == QLatin1String("de") ? QStringLiteral("en") : QStringLiteral("de");
    const QImage wanted = expectedView(shown.size(), picture(folder, 1));
    const QImage unwanted = expectedView(shown.size(), picture(other, 1));
    QVERIFY2(!sameView(wanted, unwanted), "the two folders' pictures cannot be told apart");
    QVERIFY2(sameView(shown, wanted),
             qPrintable(QStringLiteral("%1 differing pixels").arg(differingPixels(shown, wanted))));
    saveShot(shown, QStringLiteral("folder-") + folder);
}

void tst_MAdPicPanel::loadingBeforeAnyPicture()
{
    // A view with no area reads no picture: the held copy stays null, even after it grows.
    panel->setFixedSize(2, 2);
    QTRY_VERIFY(view()->size().isEmpty());
    panel->setLanguage(QStringLiteral("en"));
    panel->setFixedSize(400, 180);
    QTRY_COMPARE(view()->size(), QSize(398, 178));

    const QImage shown = grabView();
    saveShot(shown, QStringLiteral("loading"));
    const QRgb dark = qRgb(30, 30, 30);
    for (const QPoint &p : {QPoint(0, 0), QPoint(397, 0), QPoint(0, 177), QPoint(397, 177),
                            QPoint(20, 89), QPoint(380, 89)}) {
        QVERIFY2(shown.pixel(p) == dark,
                 qPrintable(QStringLiteral("(%1, %2) is #%3")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(shown.pixel(p), 0, 16)));
    }

    // Light grey text, centred.
    QRect text;
    int brightest = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const int g = qGray(shown.pixel(x, y));
            if (g > 80)
                text |= QRect(x, y, 1, 1);
            brightest = qMax(brightest, g);
        }
    }
    QVERIFY2(!text.isEmpty(), "no text on the dark fill");
    QVERIFY2(qAbs(brightest - 0xC0) <= 4, qPrintable(QString::number(brightest)));
    QVERIFY2(qAbs(text.center().x() - 199) <= 3 && qAbs(text.center().y() - 89) <= 4,
             qPrintable(QStringLiteral("text centred at (%1, %2)")
                            .arg(text.center().x())
                            .arg(text.center().y())));
    const QFontMetrics metrics(view()->font());
    QVERIFY2(qAbs(text.width() - metrics.horizontalAdvance(QStringLiteral("Loading..."))) <= 4,
             qPrintable(QStringLiteral("text %1 px wide").arg(text.width())));
}

void tst_MAdPicPanel::setLanguageDuringFade()
{
    const QString en = QStringLiteral("en");
    const QString de = QStringLiteral("de");
    QCOMPARE(shownPicture(en), 1);
    const int next = tick();
    QTRY_VERIFY2(panel->property("opacity").toReal() < 0.7, "no fade started");

    panel->setLanguage(de);
    // No events between reading the opacity and the grab: the same frame.
    const qreal opacity = panel->property("opacity").toReal();
    const QImage shown = grabView();
    saveShot(shown, QStringLiteral("fade-after-setlanguage"));
    const QImage wanted = expectedView(shown.size(), picture(de, 1), opacity, picture(en, next));
    QVERIFY2(sameView(shown, wanted),
             qPrintable(QStringLiteral("not German picture 1 fading out over English picture %1 "
                                       "at opacity %2: %3 differing pixels")
                            .arg(next)
                            .arg(opacity)
                            .arg(differingPixels(shown, wanted))));

    // The fade ends on the old folder's picture.
    QTRY_COMPARE(shownPicture(en), next);
    QCOMPARE(panel->language(), de);
}

void tst_MAdPicPanel::stopDuringFade()
{
    auto *timer = panel->findChild<QTimer *>();
    panel->start();
    const int next = tick();
    QTRY_VERIFY(panel->property("opacity").toReal() < 0.9);
    panel->stop();
    QVERIFY(!timer->isActive());
    QTRY_COMPARE(shownPicture(QStringLiteral("en")), next);
    QCOMPARE(panel->property("opacity").toReal(), 1.0);
}

// Runs one tick's fade to its end, watching the opacity closely and every paint of the view.
Fade tst_MAdPicPanel::fade()
{
    Fade result;
    PaintRecorder paints(panel);
    view()->installEventFilter(&paints);
    const DelayCheck::LagMeter meter;
    bool fading = false;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    connect(&watch, &QTimer::timeout, this, [&] {
        const qreal opacity = panel->property("opacity").toReal();
        if (opacity < 1.0) {
            fading = true;
            if (opacity > 0.0 && !result.steps.contains(opacity))
                result.steps << opacity;
        } else if (fading) {
            result.milliseconds = meter.now();
            watch.stop();
        }
    });
    watch.start();
    tick();
    if (!QTest::qWaitFor([&] { return result.milliseconds >= 0; }, 10000))
        watch.stop();
    view()->removeEventFilter(&paints);
    // Measured from before the tick, so never short.
    result.range = DelayCheck::rangeFor(800, 20, meter, 0);
    for (qreal opacity : qAsConst(paints.opacities)) {
        if (opacity > 0.0 && opacity < 1.0 && !result.painted.contains(opacity))
            result.painted << opacity;
    }
    return result;
}

void tst_MAdPicPanel::fadeRepaintsEveryStep()
{
    const Fade seen = fade();
    QVERIFY2(seen.milliseconds >= 0, "the fade did not end");
    // Steps that follow each other before the view got to paint share one paint.
    const QString counts = QStringLiteral("%1 steps, painted at %2 of them")
                               .arg(seen.steps.size())
                               .arg(seen.painted.size());
    QVERIFY2(seen.painted.size() >= 4 && 2 * seen.painted.size() >= seen.steps.size(),
             qPrintable(counts));
}

void tst_MAdPicPanel::fadeLasts800Ms()
{
    const Fade seen = fade();
    qInfo("the fade took %lld ms, allowed %s", seen.milliseconds, qPrintable(seen.range.allowed()));
    QVERIFY2(seen.range.contains(seen.milliseconds),
             qPrintable(QStringLiteral("the fade took %1 ms, allowed %2")
                            .arg(seen.milliseconds)
                            .arg(seen.range.allowed())));
}

void tst_MAdPicPanel::sameLanguage_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("after a fade to another picture") << QStringLiteral("fade");
    QTest::newRow("after a resize and back") << QStringLiteral("resize");
    QTest::newRow("after its layout changed the view") << QStringLiteral("layout");
}

void tst_MAdPicPanel::sameLanguage()
{
    QFETCH(QString, change);
    const QString en = QStringLiteral("en");
    if (change == QLatin1String("fade")) {
        // The shared counter decides the next picture; one more tick where it is picture 1.
        int next = tick();
        QTRY_COMPARE(shownPicture(en), next);
        if (next == 1) {
            next = tick();
            QTRY_COMPARE(shownPicture(en), next);
        }
    } else if (change == QLatin1String("resize")) {
        // The held copy is rescaled from a small one: coarse at the first size again.
        const QSize size = panel->size();
        panel->setFixedSize(size / 8);
        QTRY_COMPARE(view()->size(), size / 8 - QSize(2, 2));
        panel->setFixedSize(size);
        QTRY_COMPARE(view()->size(), size - QSize(2, 2));
    } else {
        // The view narrows, the panel keeps its size (no resize event of its own).
        panel->layout()->setContentsMargins(200, 1, 200, 1);
        QTRY_COMPARE(view()->size(), panel->size() - QSize(400, 2));
    }

    const QString why = pictureOneAfterSameLanguage();
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void tst_MAdPicPanel::sameLanguageOnPageShownLater()
{
    // As on the window's progress page: built on a page that is not shown yet, so the view still
    // has its first small size, and given its language again once the page shows.
    delete panel;
    auto *page = new QWidget;
    panel = new MAdPicPanel(page);
    panel->setFixedSize(static_cast<int>(690 * uiScale()), static_cast<int>(308 * uiScale()));
    (new QVBoxLayout(page))->addWidget(panel);
    const QSize before = view()->size();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QTRY_COMPARE(view()->size(), panel->size() - QSize(2, 2));
    QVERIFY2(before != view()->size(), "the view had its final size before the page showed");

    const QString why = pictureOneAfterSameLanguage();
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// Gives the panel its language again; empty when it then shows picture 1 as read at the
// view's size.
QString tst_MAdPicPanel::pictureOneAfterSameLanguage()
{
    const QString en = QStringLiteral("en");
    panel->setLanguage(en);
    const QImage shown = grabView();
    const QImage wanted = expectedView(shown.size(), picture(en, 1));
    if (sameView(shown, wanted))
        return QString();
    return QStringLiteral("not picture 1 read at %1x%2: %3 differing pixels")
        .arg(shown.width())
        .arg(shown.height())
        .arg(differingPixels(shown, wanted));
}

QTEST_MAIN(tst_MAdPicPanel)
#include "tst_madpicpanel.moc"
