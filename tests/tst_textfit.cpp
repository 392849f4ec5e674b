#include "helpers.h"
#include "languagetable.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mauthordlg.h"
#include "mcombobox.h"
#include "scalerun.h"

#include <QLabel>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QtTest>

namespace {
using Probe = MainWindowProbe;

// Where a text is drawn and the part of its place that is shown, in the widget's coordinates.
struct Fit
{
    QString what;
    QRect needed;
    QRect given;
};

QString rectText(const QRect &r)
{
    return QStringLiteral("%1..%2 x %3..%4")
        .arg(r.left())
        .arg(r.right())
        .arg(r.top())
        .arg(r.bottom());
}

QString describe(const Fit &f)
{
    return QStringLiteral("%1 is drawn at %2, shown %3")
        .arg(f.what, rectText(f.needed), rectText(f.given));
}

// The part of a widget that it and its ancestors leave visible.
QRect visiblePart(QWidget *widget)
{
    QRect visible = widget->rect();
    for (QWidget *a = widget->parentWidget(); a && !widget->isWindow(); a = a->parentWidget()) {
        visible &= QRect(widget->mapFrom(a, QPoint(0, 0)), a->size());
        if (a->isWindow())
            break;
    }
    return visible;
}

// Where a label draws its text: the text's extent in the label's own font with its margins,
// placed as the label aligns it. The label's own size hint never falls below its minimum
// size, which the fixed-size labels set, so a label without one measures the text.
Fit labelFit(const QString &what, QLabel *label)
{
    QLabel probe;
    probe.setFont(label->font());
    probe.setTextFormat(label->textFormat());
    probe.setMargin(label->margin());
    probe.setIndent(label->indent());
    probe.setContentsMargins(label->contentsMargins());
    probe.setText(label->text());
    const QRect drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                            probe.sizeHint(), label->rect());
    return {what + QStringLiteral(" \"") + label->text() + QLatin1Char('"'), drawn,
            visiblePart(label)};
}

// A button draws its text centred in the contents rectangle its style gives it (border and
// padding of the style sheet removed).
Fit buttonFit(const QString &what, QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents
        = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics(button->font());
    const QSize extent(metrics.horizontalAdvance(button->text()), metrics.height());
    return {what + QStringLiteral(" \"") + button->text() + QLatin1Char('"'),
            QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter, extent, contents),
            contents & visiblePart(button)};
}

bool fits(const Fit &f)
{
    return f.given.contains(f.needed);
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textsFitTheirPlaces_data();
    void textsFitTheirPlaces();
};

void TestTextFit::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // The offscreen platform measures with no desktop's fonts.
    if (scaleOfRun() == 0.0f)
        QSKIP("runs on a screen that tests/support/xvfb-test.sh sets up");
    QVERIFY2(scaleOfRunHolds(), qPrintable(scaleOfRunMismatch()));
}

void TestTextFit::textsFitTheirPlaces_data()
{
    // One row per catalogue: the first selector row that loads it.
    QTest::addColumn<int>("row");
    QStringList codes;
    for (const LanguageEntry &entry : languageTable) {
        if (!codes.contains(entry.code)) {
            codes << entry.code;
            QTest::newRow(qPrintable(entry.code)) << entry.index;
        }
    }
}

void TestTextFit::textsFitTheirPlaces()
{
    QFETCH(int, row);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Probe::languageCombo(&w)->setCurrentIndex(row);
    const QString code = languageTable[row].code;
    Probe::showOptions(&w, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QVector<Fit> places = {
        labelFit(QStringLiteral("subtitle"), Probe::subtitleLabel(&w)),
        labelFit(QStringLiteral("product name"), Probe::nameLabel(&w)),
        labelFit(QStringLiteral("language label"), Probe::languageLabel(&w)),
        // Of no fixed size: its row gives it at most the panel's width less the margins.
        labelFit(QStringLiteral("agreement"), Probe::agreementLabel(&w)),
        buttonFit(QStringLiteral("Install button"), Probe::installButton(&w)),
        buttonFit(QStringLiteral("Language toggle"), Probe::moreButton(&w)),
    };
    // The stack lays out only the page it shows.
    Probe::showOptions(&w, false);
    Probe::pageStack(&w)->setCurrentIndex(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    places << labelFit(QStringLiteral("completion text"), Probe::completedLabel(&w))
           << buttonFit(QStringLiteral("Launch button"), Probe::launchButton(&w));

    MAuthorDlg dialog(QNetworkProxy(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (QLabel *label : dialog.findChildren<QLabel *>())
        places << labelFit(QStringLiteral("dialog label"), label);
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        places << buttonFit(QStringLiteral("dialog button"), button);

    QStringList misfits;
    for (const Fit &f : places) {
        if (!fits(f))
            misfits << describe(f);
    }
    QVERIFY2(misfits.isEmpty(),
             qPrintable(QStringLiteral("%1 at scale %2: ").arg(code).arg(double(uiScale()))
                        + misfits.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
