#include "mainwindow.h"

#include "helpers.h"

#include <QWidget>

// The pages and the options panel arrive with their own change; until then the
// window holds plain panels of the right names and sizes.

QWidget *MainWindow::createContentPanel()
{
    contentPanel = new QWidget(this);
    contentPanel->setObjectName(QStringLiteral("ContentPanel"));
    return contentPanel;
}

void MainWindow::createStep_1() {}
void MainWindow::createStep_2() {}
void MainWindow::createStep_3() {}

QWidget *MainWindow::createFootPanel()
{
    footPanel = new QWidget(this);
    footPanel->setObjectName(QStringLiteral("FootPanel"));
    footPanel->setFixedHeight(static_cast<int>(80.0f * uiScale()));
    return footPanel;
}

void MainWindow::showOptions(bool) {}
void MainWindow::onInstallClicked() {}
void MainWindow::onMoreClicked() {}
void MainWindow::onLaunchClicked() {}
void MainWindow::onLanguageChanged() {}
void MainWindow::sendInstallBtnClickEvent() {}
void MainWindow::sendOpenExeEvent() {}
void MainWindow::closeAfterLaunch() {}
