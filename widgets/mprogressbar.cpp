/*
 * Draws a progress bar entirely in paintEvent: a rounded track, a clipped green fill proportional
 * to value over maximum, an outline and the centred text. The radius comes from cornerRadius with
 * the UI scale. A style sheet that blanks the native look is applied at the first show and again
 * on every later resize.
 */
#include "mprogressbar.h"

#include "helpers.h"

#include <QPainter>
#include <QPainterPath>

MProgressBar::MProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    setRange(0, 100);
    setValue(0);
}

MProgressBar::~MProgressBar() = default;

// The radius is 35% of the scaled height, capped at half the height and at least 2: height 20
// gives 7 at scale 1 and min(14, 10) = 10 at scale 2, while height 4 gives 1, raised to 2.
int MProgressBar::cornerRadius(int height, double scale)
{
    const int scaled = static_cast<int>(0.35 * height * scale);
    const int r = qMin(scaled, height / 2);
    return r <= 2 ? 2 : r;
}

void MProgressBar::applyStyle()
{
    setStyleSheet(QStringLiteral("QProgressBar {"
                                 " border: none;"
                                 " background: transparent;"
                                 " text-align: center;"
                                 " color: black;"
                                 " font-family: \"Segoe UI\", \"Microsoft YaHei\", sans-serif;"
                                 " }"
                                 " QProgressBar::chunk {"
                                 " background: transparent;"
                                 " }"));
}

void MProgressBar::showEvent(QShowEvent *event)
{
    QProgressBar::showEvent(event);
    // styled is set only here, so the first show is what turns the sheet on.
    if (!styled) {
        styled = true;
        applyStyle();
    }
}

void MProgressBar::resizeEvent(QResizeEvent *event)
{
    QProgressBar::resizeEvent(event);
    // The sheet is applied from the first show on; layout passes before it apply nothing.
    if (styled)
        applyStyle();
}

void MProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const int w = width();
    const int h = height();
    const int v = value();
    const int m = maximum();
    const int r = cornerRadius(h, uiScale());
    const QRectF track(0, 0, w, h);
    const QColor green(6, 176, 68);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#F5F5F5")));
    painter.drawRoundedRect(track, r, r, Qt::AbsoluteSize);

    // A zero value or maximum skips the fill. With width 200 and maximum 100, value 50 fills 100
    // pixels, while value 1 with radius 7 still fills 14.
    if (v > 0 && m > 0) {
        // A tiny value still shows a fill as wide as the rounded end.
        const double fill = qMax(static_cast<double>(v) / m * w, 2.0 * r);
        QPainterPath clip;
        clip.addRoundedRect(track, r, r, Qt::AbsoluteSize);
        // Clipping to the rounded track rounds the fill's left end while its right edge stays
        // straight.
        painter.setClipPath(clip, Qt::ReplaceClip);
        painter.setBrush(green);
        painter.drawRect(QRectF(0, 0, fill, h));
        painter.setClipping(false);
    }

    // The outline is drawn over the fill so its edge stays visible.
    painter.setPen(QPen(green, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track, r, r, Qt::AbsoluteSize);

    const QString label = text();
    // An empty text skips the label.
    if (label.isEmpty())
        return;
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Segoe UI, Microsoft YaHei, sans-serif"));
    painter.setFont(font);
    painter.drawText(track.toRect(), Qt::AlignCenter, label);
}
