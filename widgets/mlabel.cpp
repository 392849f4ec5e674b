#include "mlabel.h"

#include <QMouseEvent>

MLabel::MLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
    , m_textFont(font())
{
}

MLabel::MLabel(QWidget *parent)
    : MLabel(QString(), parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

MLabel::~MLabel() = default;

void MLabel::setTextColor(const QColor &color)
{
    m_textColor = color;
    setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void MLabel::setTextFont(const QFont &font)
{
    m_textFont = font;
    setFont(font);
}

void MLabel::mousePressEvent(QMouseEvent *event)
{
    // The base class is left out on purpose: a press selects no text and opens no link.
    if (event->button() == Qt::LeftButton && isEnabled())
        emit clicked();
}
