#pragma once

#include <QStyledItemDelegate>

// Paints the rows of the language selector's popup as rounded, padded entries.
class MComboBoxItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MComboBoxItemDelegate)
public:
    explicit MComboBoxItemDelegate(QObject *parent);
    ~MComboBoxItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
