/*
 * A check box that adds nothing to QCheckBox; construction passes straight through.
 */
#include "mcheckbox.h"

MCheckBox::MCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
}

MCheckBox::~MCheckBox() = default;
