#include "mainwindow.h"

// The installation flow arrives with its own change.

void MainWindow::showStep(int) {}
void MainWindow::loadConfigAndDownload() {}
void MainWindow::startDownload() {}
void MainWindow::startInstall() {}
void MainWindow::finishInstall() {}
void MainWindow::loadConfigDelayed() {}
void MainWindow::sendStartDownloadEvent(const QString &) {}
void MainWindow::sendDownloadFailedEvent() {}
void MainWindow::closeAfterFailure() {}
void MainWindow::sendErrorEvent(const QString &) {}
void MainWindow::retryAfterError() {}
void MainWindow::sendDownloadedEvent() {}
void MainWindow::startInstallDelayed() {}
void MainWindow::retryAfterBadFile() {}
void MainWindow::runSetup() {}
void MainWindow::onInstallTimer() {}
void MainWindow::slotDownloadFinished() {}
void MainWindow::slotError(QString) {}
void MainWindow::slotProgress(QString, int) {}
void MainWindow::slotSpeedChanged(QString, float) {}
