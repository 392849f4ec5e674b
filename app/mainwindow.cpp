#include "mainwindow.h"

#include "helpers.h"
#include "marai2net.h"
#include "mcommon.h"
#include "platform.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setMouseTracking(false);
    setFixedSize(static_cast<int>(690.0f * uiScale() + 8.0f), scaled(425));
    MCommon::loadStyleSheet(this, QStringLiteral(":/main.qss"));

    common = new MCommon(this);

    centralPanel = new QWidget(this);
    setCentralWidget(centralPanel);
    auto *layout = new QVBoxLayout(centralPanel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(createTitlePanel());
    layout->addWidget(createContentPanel());
    layout->addWidget(createFootPanel());
    footPanel->hide();

    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    downloadDir = QDir::toNativeSeparators(appData + QStringLiteral("/FramquillSetup"));
    // A link in place of either folder would send the clean-up and the download elsewhere.
    replaceLinkWithDir(appData);
    replaceLinkWithDir(downloadDir);
    MCommon::ensureDir(downloadDir);
    clearDownloadDir();

    net = MArai2Net::instance(this);
    net->setDownloadDir(downloadDir);
    // By name and with the automatic type: reports from the worker thread are queued.
    connect(net, SIGNAL(signalFinished()), this, SLOT(slotDownloadFinished()));
    connect(net, SIGNAL(signalError(QString)), this, SLOT(slotError(QString)));
    connect(net, SIGNAL(signalProgress(QString, int)), this, SLOT(slotProgress(QString, int)));
    connect(net, SIGNAL(signalSpeedChanged(QString, float)), this,
            SLOT(slotSpeedChanged(QString, float)));

    applyWindowsFrameStyle(2);
}

MainWindow::~MainWindow()
{
    // The driver goes with the window's children, after this object's members:
    // nothing it reports while shutting down may reach a half-destroyed window.
    if (net)
        disconnect(net, nullptr, this, nullptr);
}

QWidget *MainWindow::createTitlePanel()
{
    titlePanel = new QWidget(this);
    titlePanel->setObjectName(QStringLiteral("TitlePanel"));
    titlePanel->setFixedHeight(scaled(25));

    titleLabel = new QLabel(common->productName, titlePanel);
    titleLabel->setObjectName(QStringLiteral("lbTitle"));

    minButton = new QPushButton(titlePanel);
    minButton->setFixedSize(scaled(24), scaled(20));
    minButton->setFlat(true);
    minButton->setObjectName(QStringLiteral("BtnMin"));
    closeButton = new QPushButton(titlePanel);
    closeButton->setFixedSize(scaled(24), scaled(20));
    closeButton->setFlat(true);
    closeButton->setObjectName(QStringLiteral("BtnClose"));
    connect(minButton, &QPushButton::clicked, this, &MainWindow::onMinimizeClicked);
    connect(closeButton, &QPushButton::clicked, this, &MainWindow::onCloseClicked);

    auto *layout = new QHBoxLayout(titlePanel);
    layout->setContentsMargins(scaled(5), 1, 1, 1);
    layout->addSpacing(scaled(5));
    layout->addWidget(titleLabel);
    layout->addStretch(1);
    layout->addWidget(minButton);
    layout->addSpacing(scaled(10));
    layout->addWidget(closeButton);
    layout->addSpacing(scaled(10));
    return titlePanel;
}

void MainWindow::clearDownloadDir()
{
    // What a link that stayed points to is not ours.
    if (isLink(downloadDir))
        return;
    // A setup program left by an earlier run is never reused, nor the engine's control file
    // of a download that run did not finish (it would describe a file that is gone), nor the
    // temporary name the engine saves that file under (it opens that name following links).
    // System: a link to nothing is listed only so, and goes too.
    const QStringList names
        = QDir(downloadDir)
              .entryList({QStringLiteral("*.exe"), QStringLiteral("*.exe.aria2"),
                          QStringLiteral("*.exe.aria2__temp")},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QFile::remove(downloadDir + QLatin1Char('/') + name);
}

void MainWindow::applyWindowsFrameStyle(int cornerPreference)
{
    if (!isWindows11()) {
        centralPanel->setObjectName(QStringLiteral("CenterPanelWin10"));
        return;
    }
    centralPanel->setObjectName(QStringLiteral("CenterPanelWin11"));
    setAttribute(Qt::WA_TranslucentBackground, false);
    const WId handle = winId();
    if (handle)
        setWindowCornerPreference(reinterpret_cast<void *>(handle), cornerPreference);
}

void MainWindow::onMinimizeClicked()
{
    showMinimized();
}

void MainWindow::onCloseClicked()
{
    QTimer::singleShot(50, this, &MainWindow::sendCloseShellEvent);
    QTimer::singleShot(1000, this, &MainWindow::closeAfterCloseClick);
}

void MainWindow::sendCloseShellEvent()
{
    common->reportEvent(QStringLiteral("CloseShell"), setupLanguageName());
}

void MainWindow::closeAfterCloseClick()
{
    close();
}

void MainWindow::sendStartClickEvent()
{
    common->reportEvent(QStringLiteral("StartClick"), common->productName);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        dragging = true;
        dragOrigin = event->globalPos();
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging)
        return;
    dragCurrent = event->globalPos();
    move(pos() + dragCurrent - dragOrigin);
    dragOrigin = dragCurrent;
}

void MainWindow::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (firstShowDone)
        return;
    firstShowDone = true;
    dragging = false;
    selectSystemLanguage();
    QTimer::singleShot(300, this, &MainWindow::sendStartClickEvent);
    retranslateUi();
}
