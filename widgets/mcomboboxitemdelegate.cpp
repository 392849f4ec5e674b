/*
 * Paints each popup row entirely by itself, with no painting by the base class: a rounded fill in
 * the highlight or base colour, inset text, and a faint veil on hovered rows that are not
 * selected. sizeHint adds height for the insets.
 */
#include "mcomboboxitemdelegate.h"

#include <QPainter>

MComboBoxItemDelegate::MComboBoxItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

MComboBoxItemDelegate::~MComboBoxItemDelegate() = default;

void MComboBoxItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    painter->setRenderHint(QPainter::Antialiasing, true);

    const bool selected = option.state & QStyle::State_Selected;
    const QColor background = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor foreground
        = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    const QRect r = option.rect;
    // The fill is inset 2 pixels left and right and 1 pixel top and bottom, so neighbouring rows
    // show a gap.
    const QRect body(QPoint(r.left() + 2, r.top() + 1), QPoint(r.right() - 2, r.bottom() - 1));
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRoundedRect(body, 4, 4);

    painter->setPen(foreground);
    // The text is inset 10 pixels on each side, which keeps it inside the rounded fill.
    const QRect textRect(QPoint(r.left() + 10, r.top()), QPoint(r.right() - 10, r.bottom()));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());

    // The hover veil goes over the text on purpose: a faint wash of the row colour.
    if ((option.state & QStyle::State_MouseOver) && !selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(background.red(), background.green(), background.blue(), 30));
        painter->drawRoundedRect(body, 4, 4);
    }
}

QSize MComboBoxItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Six extra pixels make room for the fill's insets; a 20-pixel base hint becomes 26.
    size.setHeight(size.height() + 6);
    return size;
}
