/*
 * Drives one installation after the install click. Configuration is loaded first. startDownload
 * then takes candidate URLs one at a time from common and hands each to net. The net slots update
 * the status line, the bar and the speed label. An error or a too-small file schedules a retry
 * with the next URL, and an exhausted list ends in showFailure. After a good download,
 * startInstall starts a 5 s ticking timer and runSetup waits for the setup program; whichever ends
 * first calls finishInstall. All analytics events go through common->reportEvent, mostly delayed
 * by single-shot timers.
 */
#include "mainwindow.h"

#include "helpers.h"
#include "madpicpanel.h"
#include "marai2net.h"
#include "mcommon.h"
#include "mprogressbar.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

namespace {
const QLatin1String kDots("...");
// A setup program is accepted only above this size (bytes).
constexpr qint64 kLargestRejectedSize = 0x4FFFFF;
} // namespace

void MainWindow::showStep(int step)
{
    if (step == 1) {
        // Hides the options panel so the window returns to its short height before the progress
        // page shows.
        if (footPanel->isVisible())
            showOptions(false);
        titleLabel->show();
        titleLabel->setText(common->productName);
        setWindowTitle(common->productName);
        pageStack->setCurrentWidget(progressPage);
        closeButton->hide();
        adPanel->setLanguage(picLang);
        adPanel->start();
        // Deferred, so the page switch and the ad panel start are handled before the configuration
        // fetch begins.
        QTimer::singleShot(100, this, &MainWindow::loadConfigDelayed);
    } else if (step == 2) {
        adPanel->stop();
        setWindowTitle(titleLabel->text());
        pageStack->setCurrentWidget(completedPage);
        closeButton->show();
    }
}

void MainWindow::loadConfigDelayed()
{
    loadConfigAndDownload();
}

void MainWindow::loadConfigAndDownload()
{
    statusLabel->setText(tr("Load configuration") + kDots);
    // Tries the configured mirrors and then the bundled file; when nothing applies, the download
    // list keeps its earlier contents, and an empty list leads straight to showFailure.
    common->loadConfig();
    // A window closed during the fetch starts nothing more.
    if (!isVisible())
        return;
    const QString osVersion = QSysInfo::productVersion();
    QTimer::singleShot(100, this, [this, osVersion] { sendStartDownloadEvent(osVersion); });
    startDownload();
}

void MainWindow::sendStartDownloadEvent(const QString &osVersion)
{
    common->reportEvent(QStringLiteral("StartDownload"), osVersion);
}

void MainWindow::startDownload()
{
    installFinished = false;
    // Runs before every attempt, including retries, so a new URL is never added while an earlier
    // transfer is still registered.
    net->stopDownload();
    const QString url = common->takeNextUrl();
    // Cleared only after the URL is taken, so errors reported for this attempt trigger a retry
    // again.
    errorReported = false;
    // Each attempt consumes one URL, so the number of attempts is bounded by the length of the
    // list.
    if (url.isEmpty()) {
        QTimer::singleShot(100, this, &MainWindow::sendDownloadFailedEvent);
        showFailure(QString(), QString());
        return;
    }
    statusLabel->setText(tr("Download setup file") + kDots);
    // Uses the last path segment, decoded; for example, ".../dl/a%20b.exe" gives "a b.exe", and a
    // URL ending in "/" gives an empty name, hence the default.
    QString fileName = QUrl(url, QUrl::TolerantMode).fileName(QUrl::FullyDecoded);
    if (fileName.isEmpty())
        fileName = QStringLiteral("FramquillSetup.exe");
    net->addDownload(url, downloadDir, fileName, true);
}

// The end of a failed installation: status line, the box, the website, the close.
// An event name, when given, is sent 100 ms later with its label.
void MainWindow::showFailure(const QString &eventName, const QString &eventLabel)
{
    if (!eventName.isEmpty()) {
        QTimer::singleShot(100, this, [this, eventName, eventLabel] {
            common->reportEvent(eventName, eventLabel);
        });
    }
    statusLabel->setText(tr("Download failed, network error"));
    // The box blocks until it is dismissed; the visibility check that follows skips the browser
    // and the delayed close if the window was closed meanwhile.
    QMessageBox::information(this, tr("Install failed"),
                             tr("Download failed, network error,please download from website."),
                             QMessageBox::Ok, QMessageBox::NoButton);
    if (!isVisible())
        return;
    if (!common->fallbackUrl.isEmpty())
        QDesktopServices::openUrl(QUrl(common->fallbackUrl, QUrl::TolerantMode));
    QTimer::singleShot(1000, this, &MainWindow::closeAfterFailure);
}

void MainWindow::sendDownloadFailedEvent()
{
    common->reportEvent(QStringLiteral("DownloadFailed"), common->productName);
}

void MainWindow::closeAfterFailure()
{
    close();
}

void MainWindow::slotProgress(QString grid, int progress)
{
    Q_UNUSED(grid)
    statusLabel->setText(tr("Downloading") + kDots);
    // Download progress fills only 0–82 of the bar, leaving 83–100 for installation; for example,
    // 50 gives 41, 99 gives 81 (81.18 truncated) and 100 gives 82.
    const int value = static_cast<int>(static_cast<float>(progress) * 0.82f);
    // The bar never moves backwards here, so a new attempt starting again at 0 leaves it where it
    // is until it catches up.
    if (value >= progressBar->value() && value > 0)
        progressBar->setValue(value);
}

void MainWindow::slotSpeedChanged(QString grid, float speed)
{
    Q_UNUSED(grid)
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Updates within 200 ms of the previous one are dropped, not deferred.
    if (lastSpeedUpdateMs != 0 && now - lastSpeedUpdateMs < 200)
        return;
    if (speed <= 0)
        speedLabel->clear();
    else
        speedLabel->setText(QStringLiteral("%1MB/s").arg(QString::number(double(speed), 'f', 2)));
    lastSpeedUpdateMs = now;
}

void MainWindow::slotError(QString error)
{
    // Only the first error delivered after an attempt began counts for it.
    if (errorReported)
        return;
    errorReported = true;
    if (!error.isEmpty())
        QTimer::singleShot(200, this, [this, error] { sendErrorEvent(error); });
    // The retry runs whether or not an error text was given.
    QTimer::singleShot(500, this, &MainWindow::retryAfterError);
}

void MainWindow::sendErrorEvent(const QString &error)
{
    common->reportEvent(QStringLiteral("Error"), error);
}

void MainWindow::retryAfterError()
{
    // Pulls the bar back to a random value between 10 and 30, so the next download's mapped
    // progress (0–82) can raise it again.
    if (progressBar->value() > 30)
        progressBar->setValue(randomInt(10, 30));
    startDownload();
}

void MainWindow::retryAfterBadFile()
{
    retryAfterError();
}

void MainWindow::slotDownloadFinished()
{
    statusLabel->setText(tr("Installing") + kDots);
    // 83 is one above the highest value slotProgress can set.
    progressBar->setValue(83);
    setupFile = net->filePath;
    const QFileInfo info(setupFile);
    // A missing file, or one not larger than kLargestRejectedSize, is treated like an error and
    // retried with the next URL.
    if (info.exists() && info.size() > kLargestRejectedSize) {
        QTimer::singleShot(100, this, &MainWindow::sendDownloadedEvent);
        QTimer::singleShot(1000, this, &MainWindow::startInstallDelayed);
    } else {
        QTimer::singleShot(500, this, &MainWindow::retryAfterBadFile);
    }
}

void MainWindow::sendDownloadedEvent()
{
    common->reportEvent(QStringLiteral("Downloaded"), common->productName);
}

void MainWindow::startInstallDelayed()
{
    startInstall();
}

void MainWindow::startInstall()
{
    // Removes any earlier timer so that only one ticks.
    stopInstallTimer();
    installTimer = new QTimer(this);
    installTimer->setInterval(5000);
    connect(installTimer, &QTimer::timeout, this, &MainWindow::onInstallTimer);
    installTimer->start();
    QTimer::singleShot(1000, this, &MainWindow::runSetup);
}

void MainWindow::onInstallTimer()
{
    // Starting from 83, fifteen 5 s ticks bring the bar to 98, and the sixteenth tick (about 80 s
    // in) completes the installation if the setup has not already done so.
    if (progressBar->value() > 97)
        finishInstall();
    else
        progressBar->setValue(progressBar->value() + 1);
}

void MainWindow::runSetup()
{
    const QStringList arguments {QStringLiteral("/VERYSILENT"),
                                 QStringLiteral("/Lang=") + setupLanguageName()};
    // setupLanguageName also refreshes picLang as a side effect.
    const int rc = common->runAndWait(setupFile, arguments);
    // A window closed while the setup ran starts nothing more.
    if (!isVisible())
        return;
    if (rc == 0) {
        finishInstall();
        return;
    }
    const QString label = common->productName + QLatin1Char(':') + QString::number(rc);
    stopInstallTimer();
    if (setupRetried) {
        // The setup failed again after a fresh download: that is a failed installation.
        showFailure(QStringLiteral("SetupFailed"), label);
        return;
    }
    // The first failure downloads a fresh copy from the next URL and reports the failure, instead
    // of showing the failure box.
    setupRetried = true;
    installFinished = false;
    startDownload();
    common->reportEvent(QStringLiteral("SetupFailed"), label);
}

void MainWindow::stopInstallTimer()
{
    if (!installTimer)
        return;
    installTimer->stop();
    // deleteLater, not delete, because this can run from onInstallTimer via finishInstall, inside
    // the timer's own timeout signal.
    installTimer->deleteLater();
    installTimer = nullptr;
}

void MainWindow::finishInstall()
{
    stopInstallTimer();
    // The timer is stopped even on a repeat call, but the page switch happens only once.
    if (installFinished)
        return;
    installFinished = true;
    progressBar->setValue(99);
    // Lets 99 be shown briefly before the jump to 100 and the page switch.
    QCoreApplication::processEvents();
    progressBar->setValue(100);
    showStep(2);
}
