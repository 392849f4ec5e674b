#include "madpicpanel.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

MAdPicPanel::MAdPicPanel(QWidget *parent)
    : QWidget(parent)
{
    slideTimer = new QTimer(this);
    slideTimer->setInterval(5000);

    fadeAnimation = new QPropertyAnimation(this, QByteArrayLiteral("opacity"));
    fadeAnimation->setDuration(800);
    fadeAnimation->setStartValue(1.0);
    fadeAnimation->setEndValue(0.0);

    connect(fadeAnimation, &QPropertyAnimation::finished, this, &MAdPicPanel::onFadeFinished,
            Qt::DirectConnection);
    constexpr int pictureCount = 4;
    connect(
        slideTimer, &QTimer::timeout, this, [this] { showNextPicture(pictureCount); },
        Qt::DirectConnection);

    pictureView = new QWidget(this);
    pictureView->setAttribute(Qt::WA_OpaquePaintEvent, true);
    pictureView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pictureView->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(pictureView);

    setLanguage(QStringLiteral("en"));
}

MAdPicPanel::~MAdPicPanel()
{
    // The animation has no Qt parent; it goes with the panel it animates.
    delete fadeAnimation;
    fadeAnimation = nullptr;
}

void MAdPicPanel::setLanguage(const QString &code)
{
    pictureLang = code;
    reload();
}

void MAdPicPanel::start()
{
    slideTimer->start();
}

void MAdPicPanel::stop()
{
    slideTimer->stop();
}

QImage MAdPicPanel::fitted(const QImage &image) const
{
    // A picture that did not load stays null, without Qt's warning about scaling it.
    if (image.isNull())
        return QImage();
    return image.scaled(pictureView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void MAdPicPanel::reload()
{
    const QString folderPattern = QStringLiteral("%1%2/%3/");
    const QString framquill = QStringLiteral("framquill");
    pictureFolder = folderPattern.arg(basePath, framquill, pictureLang);
    // Languages without pictures of their own show the English ones.
    if (!QFile::exists(pictureFolder + QStringLiteral("intro1.jpg")))
        pictureFolder = folderPattern.arg(basePath, framquill, QStringLiteral("en"));
    const QString file = pictureFolder + QStringLiteral("intro1.jpg");
    // The window reloads the picture it has just read when the language stays (its first show
    // does); decoding and scaling it again would only cost time.
    if (file != currentSource) {
        currentImage = fitted(QImage(file));
        currentSource = file;
    }
    pictureView->update();
}

void MAdPicPanel::showNextPicture(int count)
{
    // Shared by every panel and never reset, so a restart continues the sequence.
    static int pictureCounter = 1;
    showPicture(pictureCounter % count + 1);
    ++pictureCounter;
    if (pictureCounter >= count)
        pictureCounter = 0;
}

void MAdPicPanel::showPicture(int n)
{
    nextImage = fitted(QImage(pictureFolder + QStringLiteral("intro%1.jpg").arg(n)));
    if (!nextImage.isNull())
        fadeAnimation->start();
    pictureView->update();
}

void MAdPicPanel::onFadeFinished()
{
    currentImage = nextImage;
    currentSource.clear();
    opacity = 1.0;
    pictureView->update();
}

void MAdPicPanel::setOpacity(qreal value)
{
    opacity = value;
    pictureView->update();
}

void MAdPicPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rescales the held copies only; the files are read again by reload and showPicture.
    if (!currentImage.isNull()) {
        currentImage = fitted(currentImage);
        currentSource.clear();
        pictureView->update();
    }
    if (!nextImage.isNull())
        nextImage = fitted(nextImage);
}

void MAdPicPanel::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

bool MAdPicPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pictureView && event->type() == QEvent::Resize)
        currentSource.clear(); // a new size wants a new reading
    if (watched != pictureView || event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);

    QPainter painter(pictureView);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    const QRect area(0, 0, pictureView->width(), pictureView->height());

    if (currentImage.isNull()) {
        painter.fillRect(area, QColor(30, 30, 30));
        painter.setPen(Qt::lightGray);
        painter.drawText(area, Qt::AlignCenter, tr("Loading..."));
        return false;
    }

    QPainterPath clip;
    clip.addRoundedRect(area, 0, 0);
    painter.setClipPath(clip, Qt::ReplaceClip);
    if (!nextImage.isNull() && opacity < 1.0)
        painter.drawImage(area, nextImage);
    painter.setOpacity(opacity);
    painter.drawImage(area, currentImage);
    // The view's own paint event still runs and draws nothing.
    return false;
}
