#pragma once

#include <QCheckBox>
#include <QString>

// A plain check box of the widget set; all behaviour is the base class's.
class MCheckBox final : public QCheckBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MCheckBox)
public:
    MCheckBox(const QString &text, QWidget *parent);
    ~MCheckBox() override;
};
