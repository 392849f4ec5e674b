/*
 * Builds the three stacked pages and the foot panel of options, and handles their buttons.
 * Full-width labels take their width from width() at build time. The install button starts the
 * flow through showStep(1). The more button toggles the foot panel and with it the window's fixed
 * height. The launch button starts the installed program and closes the window one second later.
 * The path row is built but kept hidden, and the language combo is connected only after it is
 * filled.
 */
#include "mainwindow.h"

#include "helpers.h"
#include "languagetable.h"
#include "madpicpanel.h"
#include "mcombobox.h"
#include "mcommon.h"
#include "mprogressbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Full-width labels: the window width less 20 design pixels, truncated once.
int innerWidth(int windowWidth)
{
    // For example, a width of 710 at scale 1.0 gives 690, and a width of 710 at scale 1.5 gives
    // 680.
    return static_cast<int>(static_cast<float>(windowWidth) - 20.0f * uiScale());
}

// %1 receives the corner radius computed by mainButtonStyleSheet.
const char mainButtonTemplate[] = R"(#BtnMain{
    font-size:17pt;
    font-weight:bold;
    background-color:#007BFF;
    color:rgb(255,255,255);
    border-radius:%1px;
}
#BtnMain:hover{
    background-color:#007ACC;
    color:rgb(255,255,255);
})";
} // namespace

// The corner radius is 0.46 of the height, at most six significant digits, no
// trailing zeros.
QString mainButtonStyleSheet(int height)
{
    // For example, a height of 50 gives 23 (the float product 23.000000000000004 prints as "23"),
    // and a height of 75 gives 34.5.
    return QString::fromLatin1(mainButtonTemplate)
        .arg(static_cast<double>(height) * 0.46, 0, 'g', -1, QLatin1Char(' '));
}

QWidget *MainWindow::createContentPanel()
{
    contentPanel = new QWidget(this);
    contentPanel->setObjectName(QStringLiteral("ContentPanel"));
    pageStack = new QStackedLayout(contentPanel);

    // Each createStep_ call assigns its page pointer, which must be set before the page is added
    // to the stack.
    createStep_1();
    createStep_2();
    createStep_3();
    pageStack->addWidget(startPage);
    pageStack->addWidget(progressPage);
    pageStack->addWidget(completedPage);

    // The style sheet's #BtnMain selector matches these names; setFixedSize already resized the
    // buttons, so height() gives their fixed heights.
    installButton->setObjectName(QStringLiteral("BtnMain"));
    launchButton->setObjectName(QStringLiteral("BtnMain"));
    installButton->setStyleSheet(mainButtonStyleSheet(installButton->height()));
    launchButton->setStyleSheet(mainButtonStyleSheet(launchButton->height()));
    return contentPanel;
}

void MainWindow::createStep_1()
{
    startPage = new QWidget(contentPanel);
    installButton = new QPushButton(startPage);
    installButton->setFixedSize(scaled(200), scaled(50));
    subtitleLabel = new QLabel(startPage);
    subtitleLabel->setObjectName(QStringLiteral("lbPrivacy"));
    subtitleLabel->setFixedSize(innerWidth(width()), scaled(25));
    subtitleLabel->setAlignment(Qt::AlignCenter);
    subtitleLabel->setOpenExternalLinks(true);
    nameLabel = new QLabel(startPage);
    nameLabel->setObjectName(QStringLiteral("lbName"));
    nameLabel->setFixedSize(innerWidth(width()), scaled(60));
    nameLabel->setAlignment(Qt::AlignHCenter);
    moreButton = new QPushButton(startPage);
    moreButton->setObjectName(QStringLiteral("btnMore"));
    moreButton->setFixedSize(scaled(150), scaled(25));
    moreButton->setFlat(true);
    logoLabel = new QLabel(startPage);
    logoLabel->setObjectName(QStringLiteral("LBLogo"));
    logoLabel->setFixedSize(scaled(80), scaled(80));

    auto *layout = new QVBoxLayout(startPage);
    // The right margin is half of the other three.
    layout->setContentsMargins(scaled(10), scaled(10), scaled(10) / 2, scaled(10));
    layout->addWidget(nameLabel, 132);
    layout->addSpacing(scaled(5));
    auto *logoRow = new QHBoxLayout;
    logoRow->addStretch(0);
    logoRow->addWidget(logoLabel);
    logoRow->addStretch(0);
    layout->addLayout(logoRow);
    layout->addSpacing(scaled(5));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(0);
    buttonRow->addWidget(installButton);
    buttonRow->addStretch(0);
    layout->addLayout(buttonRow);
    layout->addSpacing(scaled(5));
    layout->addWidget(subtitleLabel, 132);
    layout->addSpacing(scaled(5));
    auto *toggleRow = new QHBoxLayout;
    toggleRow->addStretch(0);
    toggleRow->addWidget(moreButton);
    layout->addLayout(toggleRow);

    connect(moreButton, &QPushButton::clicked, this, &MainWindow::onMoreClicked);
    connect(installButton, &QPushButton::clicked, this, &MainWindow::onInstallClicked);
}

void MainWindow::createStep_2()
{
    progressPage = new QWidget(contentPanel);
    adPanel = new MAdPicPanel(progressPage);
    adPanel->setFixedSize(scaled(690), scaled(308));
    progressBar = new MProgressBar(progressPage);
    progressBar->setTextVisible(true);
    progressBar->setFixedHeight(scaled(20));
    progressBar->setRange(0, 100);
    // Built before any catalogue is loaded, so this stays in the source language
    // until the flow replaces it.
    statusLabel = new QLabel(tr("Installing") + QStringLiteral("..."), progressPage);
    statusLabel->setFixedHeight(scaled(20));
    statusLabel->setAlignment(Qt::AlignLeft);
    speedLabel = new QLabel(QString(), progressPage);
    speedLabel->setFixedHeight(scaled(20));
    speedLabel->setAlignment(Qt::AlignRight);

    auto *layout = new QVBoxLayout(progressPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(adPanel);
    layout->addSpacing(scaled(10));
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(2, 0, 2, 0);
    barRow->addWidget(progressBar);
    layout->addLayout(barRow);
    layout->addSpacing(scaled(5));
    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(scaled(2), 0, scaled(5), 0);
    statusRow->addWidget(statusLabel);
    statusRow->addWidget(speedLabel);
    layout->addLayout(statusRow);
}

void MainWindow::createStep_3()
{
    completedPage = new QWidget(contentPanel);
    launchButton = new QPushButton(completedPage);
    launchButton->setFixedSize(scaled(200), scaled(60));
    // Created without a parent; adding it to the page's layout reparents it to completedPage.
    completedLabel = new QLabel;
    completedLabel->setObjectName(QStringLiteral("lbName"));
    completedLabel->setFixedSize(innerWidth(width()), scaled(80));
    completedLabel->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(completedPage);
    const int margin = scaled(10);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addSpacing(scaled(30));
    layout->addWidget(completedLabel, 132);
    layout->addSpacing(scaled(60));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(0);
    buttonRow->addWidget(launchButton);
    buttonRow->addStretch(0);
    layout->addLayout(buttonRow);
    layout->addStretch(0);

    connect(launchButton, &QPushButton::clicked, this, &MainWindow::onLaunchClicked);
}

QWidget *MainWindow::createFootPanel()
{
    footPanel = new QWidget(this);
    footPanel->setObjectName(QStringLiteral("FootPanel"));
    footPanel->setFixedHeight(scaled(80));

    languageLabel = new QLabel(footPanel);
    languageCombo = new MComboBox(footPanel);
    for (const LanguageEntry &row : languageTable)
        languageCombo->addItem(row.displayName, QVariant(row.code));
    languageLabel->setFixedWidth(scaled(150));
    languageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    languageLabel->setFixedHeight(scaled(24));
    languageCombo->setFixedSize(scaled(200), scaled(24));

    agreementLabel = new QLabel(footPanel);
    agreementLabel->setAlignment(Qt::AlignLeft);
    agreementLabel->setOpenExternalLinks(true);

    auto *languageRow = new QHBoxLayout;
    languageRow->addStretch(0);
    languageRow->addWidget(languageLabel);
    languageRow->addSpacing(scaled(8));
    languageRow->addWidget(languageCombo);
    languageRow->addSpacing(scaled(20));
    languageRow->addStretch(0);

    pathLabel = new QLabel(footPanel);
    pathLabel->setFixedWidth(scaled(100));
    pathLabel->setAlignment(Qt::AlignRight);
    pathEdit = new QLineEdit(footPanel);
    pathEdit->setFixedWidth(scaled(300));
    pathEdit->setReadOnly(true);
    selectFolderButton = new QPushButton(QStringLiteral("..."), footPanel);
    selectFolderButton->setObjectName(QStringLiteral("BtnSelectFolder"));
    selectFolderButton->setFixedWidth(scaled(20));
    selectFolderButton->setFlat(true);
    auto *pathRow = new QHBoxLayout;
    pathRow->addStretch(0);
    pathRow->addWidget(pathLabel);
    pathRow->addSpacing(scaled(5));
    pathRow->addWidget(pathEdit);
    pathRow->addWidget(selectFolderButton);
    pathRow->addStretch(0);

    auto *agreementRow = new QHBoxLayout;
    agreementRow->addStretch(0);
    agreementRow->addWidget(agreementLabel);
    agreementRow->addStretch(0);

    auto *layout = new QVBoxLayout(footPanel);
    layout->addLayout(languageRow);
    layout->addLayout(pathRow);
    layout->addSpacing(scaled(10));
    layout->addLayout(agreementRow);

    // The installation path is fixed; its row stays out of sight.
    pathLabel->hide();
    selectFolderButton->hide();
    pathEdit->hide();

    // Connected only now, so filling the list does not retranslate.
    connect(languageCombo, &QComboBox::currentTextChanged, this, &MainWindow::onLanguageChanged);
    return footPanel;
}

void MainWindow::showOptions(bool show)
{
    if (!footPanel)
        return;
    if (show) {
        footPanel->raise();
        footPanel->show();
        // Computed in float and truncated; for example, at scale 1.25 this gives 100 + 531.25, so
        // 631, while the hidden state gives scaled(425), which is 531.
        setFixedHeight(static_cast<int>(static_cast<float>(scaled(80)) + 425.0f * uiScale()));
    } else {
        footPanel->hide();
        setFixedHeight(scaled(425));
    }
}

void MainWindow::onInstallClicked()
{
    QTimer::singleShot(200, this, &MainWindow::sendInstallBtnClickEvent);
    showStep(1);
}

void MainWindow::onMoreClicked()
{
    // Each click flips the panel's current visibility.
    showOptions(!footPanel->isVisible());
}

void MainWindow::onLaunchClicked()
{
    QTimer::singleShot(100, this, &MainWindow::sendOpenExeEvent);
    const QString exe = common->findInstalledExe();
    // With no executable found, nothing is started, but the event is still sent and the window
    // still closes a second later.
    if (!exe.isEmpty())
        QProcess::startDetached(exe, QStringList());
    QTimer::singleShot(1000, this, &MainWindow::closeAfterLaunch);
}

void MainWindow::onLanguageChanged()
{
    retranslateUi();
}

void MainWindow::sendInstallBtnClickEvent()
{
    common->reportEvent(QStringLiteral("InstallBtnClick"), common->productName);
}

void MainWindow::sendOpenExeEvent()
{
    common->reportEvent(QStringLiteral("OpenExe"), common->productName);
}

void MainWindow::closeAfterLaunch()
{
    close();
}
