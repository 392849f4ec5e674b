#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

class QMouseEvent;

// A label that reports left-button presses and remembers a text colour and font.
class MLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MLabel)
public:
    MLabel(const QString &text, QWidget *parent);
    // An empty label that lets the mouse through to the widget behind it.
    explicit MLabel(QWidget *parent);
    ~MLabel() override;

    // Replaces the label's style sheet with the colour.
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setTextFont(const QFont &font);
    QFont textFont() const { return m_textFont; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor m_textColor = Qt::black;
    QFont m_textFont;
};
