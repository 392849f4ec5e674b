/*
 * Declares the language combo box with a focus colour, a wheel gated on focus and an animatable
 * popup opacity.
 */
#pragma once

#include <QColor>
#include <QComboBox>
#include <QPointer>

class MComboBoxItemDelegate;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The painted language selector; the wheel changes the selection only while it has focus.
class MComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MComboBox)
    Q_PROPERTY(double animationValue READ animationValue WRITE setAnimationValue)
public:
    explicit MComboBox(QWidget *parent);
    ~MComboBox() override;

    // The fade animations read and write this through the animationValue property.
    double animationValue() const { return currentAnimationValue; }
    void setAnimationValue(double value);
    void setFocusColor(const QColor &color);

    void showPopup() override;
    void hidePopup() override;

signals:
    void signalCurrrentChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initView();
    void initAnimations();

    // Always true here, so the wheel is ignored whenever the box lacks focus.
    bool wheelNeedsFocus = true;
    QColor focusColor = QColor(0, 122, 204);
    double currentAnimationValue = 0.0;
    // In milliseconds; read only when the animations are built, so later changes have no effect.
    int animationDuration = 150;
    QPropertyAnimation *fadeInAnimation = nullptr;
    QPropertyAnimation *fadeOutAnimation = nullptr;
    // Guarded: a view that held the effect deletes it itself.
    QPointer<QGraphicsOpacityEffect> opacityEffect;
    // Parented to the combo box and replaced by each initView call.
    MComboBoxItemDelegate *popupDelegate = nullptr;
};
