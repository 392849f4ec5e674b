#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QPropertyAnimation;
class QTimer;

// The progress page's picture area: the four product pictures of one language in turn,
// each change a cross-fade.
class MAdPicPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MAdPicPanel)
    Q_PROPERTY(qreal opacity MEMBER opacity WRITE setOpacity)
public:
    explicit MAdPicPanel(QWidget *parent);
    ~MAdPicPanel() override;

    void setLanguage(const QString &code);
    void start();
    void stop();
    void showPicture(int n);
    void setOpacity(qreal value);

    const QString &language() const { return pictureLang; }
    const QString &folder() const { return pictureFolder; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reload();
    void showNextPicture(int count);
    void onFadeFinished();
    QImage fitted(const QImage &image) const;

    QString basePath = QStringLiteral(":/resource/win/");
    QString pictureFolder;
    QString pictureLang = QStringLiteral("en");
    QTimer *slideTimer = nullptr;
    QImage currentImage;
    // The file currentImage was read from at the view's size, while it still is that reading:
    // reading the same file again gives the same picture.
    QString currentSource;
    QImage nextImage;
    QWidget *pictureView = nullptr;
    QPropertyAnimation *fadeAnimation = nullptr;
    qreal opacity = 1.0;
};
