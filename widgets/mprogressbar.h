#pragma once

#include <QProgressBar>

// The page-2 progress bar: a rounded grey track with a green fill, outline and centred text.
class MProgressBar final : public QProgressBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MProgressBar)
public:
    explicit MProgressBar(QWidget *parent);
    ~MProgressBar() override;

    // Corner radius of a bar of the given height at the given UI scale.
    static int cornerRadius(int height, double scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyStyle();

    bool styled = false;
};
