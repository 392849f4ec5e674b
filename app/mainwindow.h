/*
 * Declares the installer's main window, which has three stacked pages: a start page with the
 * install button, a progress page fed by download signals, and a completed page with a launch
 * button. A foot panel of options can be shown under the pages. Control runs from the install
 * click through showStep(1) and the configuration fetch. It then moves through download attempts
 * via the net object, a size check, and the setup run while a timer creeps the progress bar, and
 * ends in showStep(2). Most steps and all event reports are deferred with single-shot timers.
 * Flags such as setupRetried, installFinished and errorReported carry state from one step to the
 * next.
 */
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>

class MAdPicPanel;
class MArai2Net;
class MComboBox;
class MCommon;
class MProgressBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTimer;

// The style sheet of a "BtnMain" button of the given height.
QString mainButtonStyleSheet(int height);

// The installer's only top-level window: a frameless, fixed-size window of three
// pages and an options panel, and the flow of one installation.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void retranslateUi();
    void createStep_1();
    void createStep_2();
    void createStep_3();
    void slotDownloadFinished();
    void slotError(QString error);
    void slotProgress(QString grid, int progress);
    void slotSpeedChanged(QString grid, float speed);

private:
    friend struct MainWindowProbe; // test access

    // Shell.
    QWidget *createTitlePanel();
    void clearDownloadDir();
    void applyWindowsFrameStyle(int cornerPreference);
    void onMinimizeClicked();
    void onCloseClicked();
    void sendCloseShellEvent();
    void closeAfterCloseClick();
    void sendStartClickEvent();

    // Pages and options panel.
    QWidget *createContentPanel();
    QWidget *createFootPanel();
    void showOptions(bool show);
    void onInstallClicked();
    void onMoreClicked();
    void onLaunchClicked();
    void onLanguageChanged();
    void sendInstallBtnClickEvent();
    void sendOpenExeEvent();
    void closeAfterLaunch();

    // Languages.
    void selectSystemLanguage();
    QString setupLanguageName();

    // Installation flow.
    void showStep(int step);
    void loadConfigAndDownload();
    void startDownload();
    void startInstall();
    void finishInstall();
    void loadConfigDelayed();
    void sendStartDownloadEvent(const QString &osVersion);
    void sendDownloadFailedEvent();
    void closeAfterFailure();
    void sendErrorEvent(const QString &error);
    void retryAfterError();
    void sendDownloadedEvent();
    void startInstallDelayed();
    void retryAfterBadFile();
    void runSetup();
    void onInstallTimer();
    void stopInstallTimer();
    void showFailure(const QString &eventName, const QString &eventLabel);

    // Set by setupLanguageName to the picture folder of the chosen language, falling back to "en",
    // and handed to adPanel.
    QString picLang = QStringLiteral("en");
    bool firstShowDone = false;
    MCommon *common = nullptr;
    QPoint dragOrigin;
    QPoint dragCurrent;
    bool dragging = false;
    // Path taken from net->filePath when a download finishes; runSetup executes it.
    QString setupFile;
    MArai2Net *net = nullptr;
    MAdPicPanel *adPanel = nullptr;
    QWidget *centralPanel = nullptr;
    QWidget *titlePanel = nullptr;
    QWidget *contentPanel = nullptr;
    QLabel *titleLabel = nullptr;
    QWidget *startPage = nullptr;
    QWidget *progressPage = nullptr;
    QWidget *completedPage = nullptr;
    QPushButton *installButton = nullptr;
    QLabel *subtitleLabel = nullptr;
    QLabel *nameLabel = nullptr;
    QLabel *agreementLabel = nullptr;
    QLabel *logoLabel = nullptr;
    QPushButton *moreButton = nullptr;
    QLabel *languageLabel = nullptr;
    MComboBox *languageCombo = nullptr;
    QLabel *pathLabel = nullptr;
    QLineEdit *pathEdit = nullptr;
    QPushButton *selectFolderButton = nullptr;
    QWidget *footPanel = nullptr;
    QPushButton *launchButton = nullptr;
    QLabel *completedLabel = nullptr;
    MProgressBar *progressBar = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *speedLabel = nullptr;
    // Owned by the window and recreated by each startInstall; stopInstallTimer stops it and resets
    // it to null, so null means no install timer is ticking.
    QTimer *installTimer = nullptr;
    QPushButton *minButton = nullptr;
    QPushButton *closeButton = nullptr;
    QStackedLayout *pageStack = nullptr;
    QString downloadDir;
    // Set after the first failed setup run; a second failure then ends in showFailure instead of
    // yet another download.
    bool setupRetried = false;
    // Guards finishInstall so the tick timer and the setup result cannot both complete the
    // installation; startDownload clears it for each attempt.
    bool installFinished = false;
    // Milliseconds since the epoch of the last speed label update; zero means never, so the first
    // update always passes the 200 ms throttle.
    qint64 lastSpeedUpdateMs = 0;
    // Cleared by startDownload and set by slotError, so each attempt schedules at most one retry.
    bool errorReported = false;
};
