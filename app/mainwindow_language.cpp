#include "mainwindow.h"

// The language table and the translations arrive with their own change.

void MainWindow::selectSystemLanguage() {}

QString MainWindow::setupLanguageName()
{
    picLang = QStringLiteral("en");
    return QStringLiteral("English");
}

void MainWindow::retranslateUi() {}
