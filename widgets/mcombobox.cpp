/*
 * A combo box that paints its own closed face and gives its popup a styled list view with a custom
 * row delegate. The constructor builds the view and style sheet first, then the opacity effect and
 * animations, and forwards every index change as signalCurrrentChanged. setFocusColor rebuilds the
 * view, so the new colour reaches both the style sheet and the painted focus border.
 * setAnimationValue changes popup opacity only while the popup is visible, and showPopup strips
 * whatever effect the view holds.
 */
#include "mcombobox.h"

#include "mcomboboxitemdelegate.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QListView>
#include <QPainter>
#include <QPolygon>
#include <QPropertyAnimation>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

namespace {

// A single arg call in initView fills every %1 with the focus colour; #ComboBoxView matches the
// object name given to the list view.
const char styleTemplate[] = "MComboBox {"
                             " border: 1px solid #CCCCCC;"
                             " border-radius: 4px;"
                             " padding: 1px 18px 1px 3px;"
                             " background-color: #FFFFFF;"
                             " }"
                             " MComboBox:hover {"
                             " border: 1px solid #AAAAAA;"
                             " }"
                             " MComboBox:focus {"
                             " border: 1px solid %1;"
                             " }"
                             " MComboBox::drop-down {"
                             " subcontrol-origin: padding;"
                             " subcontrol-position: top right;"
                             " width: 20px;"
                             " border-left-width: 0px;"
                             " border-top-right-radius: 3px;"
                             " border-bottom-right-radius: 3px;"
                             " }"
                             " MComboBox::down-arrow {"
                             " image: url(::/Skin/arrow-down.svg);"
                             " width: 12px;"
                             " height: 12px;"
                             " }"
                             " #ComboBoxView {"
                             " background-color: #FFFFFF;"
                             " border: 1px solid #CCCCCC;"
                             " border-radius: 4px;"
                             " padding: 4px;"
                             " }"
                             " #ComboBoxView QScrollBar:vertical {"
                             " background-color: transparent;"
                             " width: 8px;"
                             " margin: 0px;"
                             " border: none;"
                             " }"
                             " #ComboBoxView QScrollBar::handle:vertical {"
                             " background-color: #CCCCCC;"
                             " border-radius: 4px;"
                             " min-height: 20px;"
                             " }"
                             " #ComboBoxView QScrollBar::handle:vertical:hover {"
                             " background-color: %1;"
                             " }"
                             " #ComboBoxView QScrollBar::add-line:vertical,"
                             "#ComboBoxView QScrollBar::sub-line:vertical {"
                             " height: 0px;"
                             " border: none;"
                             " }"
                             " #ComboBoxView QScrollBar::add-page:vertical,"
                             "#ComboBoxView QScrollBar::sub-page:vertical {"
                             " background: none;"
                             " }";

} // namespace

MComboBox::MComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // Strong focus lets a click or Tab give the box focus, which wheelEvent requires before the
    // wheel may change the selection.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, true);
    initView();
    initAnimations();
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MComboBox::signalCurrrentChanged);
}

MComboBox::~MComboBox()
{
    delete fadeInAnimation;
    fadeInAnimation = nullptr;
    delete fadeOutAnimation;
    fadeOutAnimation = nullptr;
    // Still alive only if no view has deleted it; deleting it also detaches it from a view.
    delete opacityEffect.data();
}

void MComboBox::initView()
{
    auto *list = new QListView(this);
    list->setFrameShape(QFrame::NoFrame);
    list->setObjectName(QStringLiteral("ComboBoxView"));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSpacing(2);

    // The current delegate is kept so it is deleted only after the new view is installed; on the
    // first call it is null and the delete does nothing.
    MComboBoxItemDelegate *oldDelegate = popupDelegate;
    popupDelegate = new MComboBoxItemDelegate(this);
    list->setItemDelegate(popupDelegate);
    setView(list);
    // The old view went with setView; its delegate has nothing left to paint.
    delete oldDelegate;

    // Reapplied on every call, so a new focus colour reaches the focus border rule and the scroll
    // handle's hover colour.
    setStyleSheet(QString::fromLatin1(styleTemplate).arg(focusColor.name()));
}

void MComboBox::initAnimations()
{
    // Parented to the combo box so it outlives any view; a view that receives it takes ownership,
    // which the QPointer tracks.
    opacityEffect = new QGraphicsOpacityEffect(this);
    opacityEffect->setOpacity(1.0);

    // Both animations drive animationValue by its property name, which must match the Q_PROPERTY;
    // the duration is read only here.
    fadeInAnimation = new QPropertyAnimation(this, QByteArrayLiteral("animationValue"));
    fadeInAnimation->setDuration(animationDuration);
    fadeInAnimation->setStartValue(0.0);
    fadeInAnimation->setEndValue(1.0);
    fadeInAnimation->setEasingCurve(QEasingCurve::OutCubic);

    fadeOutAnimation = new QPropertyAnimation(this, QByteArrayLiteral("animationValue"));
    fadeOutAnimation->setDuration(animationDuration);
    fadeOutAnimation->setStartValue(1.0);
    fadeOutAnimation->setEndValue(0.0);
    fadeOutAnimation->setEasingCurve(QEasingCurve::InCubic);
}

void MComboBox::setAnimationValue(double value)
{
    currentAnimationValue = value;
    QAbstractItemView *popup = view();
    // A hidden popup is left alone; the value is still stored and the face repainted.
    if (popup && popup->isVisible() && opacityEffect) {
        opacityEffect->setOpacity(value);
        // Installing the effect hands its ownership to the view.
        popup->setGraphicsEffect(opacityEffect);
    }
    update();
}

void MComboBox::setFocusColor(const QColor &color)
{
    focusColor = color;
    initView();
}

void MComboBox::showPopup()
{
    // Reset to full opacity before the popup opens, so an earlier value cannot leave it faded.
    if (opacityEffect)
        opacityEffect->setOpacity(1.0);
    QComboBox::showPopup();

    QAbstractItemView *popup = view();
    if (!popup || !popup->isVisible())
        return;
    // Removing the view's effect deletes any effect it held, after which opacityEffect reads as
    // null and setAnimationValue no longer changes opacity.
    popup->setGraphicsEffect(nullptr);
    if (auto *list = qobject_cast<QListView *>(popup)) {
        // With no selection (index -1) nothing is scrolled; otherwise the current row is brought
        // into sight, such as row 30 of a long list.
        if (currentIndex() >= 0)
            list->scrollTo(model()->index(currentIndex(), 0), QAbstractItemView::EnsureVisible);
        list->viewport()->update();
    }
}

void MComboBox::hidePopup()
{
    QComboBox::hidePopup();
}

void MComboBox::wheelEvent(QWheelEvent *event)
{
    // Without focus the wheel belongs to the parent, so scrolling past never changes language.
    if (!hasFocus() && wheelNeedsFocus) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void MComboBox::changeEvent(QEvent *event)
{
    // The face colours depend on isEnabled, so an enable change must repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QComboBox::changeEvent(event);
}

void MComboBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);

    // Only the rect is taken from the style option; the whole face is painted here without the
    // style's drawing.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect r = option.rect;
    const int left = r.left();
    const int top = r.top();
    const int right = r.right();
    const int bottom = r.bottom();
    const bool enabled = isEnabled();

    QPen border(enabled ? QColor(0xCC, 0xCC, 0xCC) : QColor(0xE5, 0xE5, 0xE5), 1.0);
    if (hasFocus())
        border = QPen(focusColor, 1.5);
    painter.setPen(border);
    painter.setBrush(enabled ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xF5, 0xF5, 0xF5));
    // For a 100 by 24 widget the rect spans 0..99 by 0..23, so the face runs from (1,1) to
    // (98,22), leaving a pixel for the antialiased border.
    painter.drawRoundedRect(QRect(QPoint(left + 1, top + 1), QPoint(right - 1, bottom - 1)), 4, 4);

    painter.setPen(enabled ? QColor(0x33, 0x33, 0x33) : QColor(0x99, 0x99, 0x99));
    // The text stops 26 pixels before the right edge, clear of the arrow, whose leftmost point is
    // 22 pixels in.
    painter.drawText(QRect(QPoint(left + 6, top + 1), QPoint(right - 26, bottom - 1)),
                     Qt::AlignLeft | Qt::AlignVCenter, currentText());

    // At that height middle is (1 + 22) / 2 = 11, so the arrow points sit at x 77, 83 and 89 with
    // y 8, 14 and 8: a downward triangle 12 wide and 6 tall.
    const int middle = ((top + 1) + (bottom - 1)) / 2;
    const QPolygon arrow({QPoint(right - 22, middle - 3), QPoint(right - 16, middle + 3),
                          QPoint(right - 10, middle - 3)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? QColor(0x66, 0x66, 0x66) : QColor(0xBB, 0xBB, 0xBB));
    painter.drawPolygon(arrow, Qt::OddEvenFill);
}
