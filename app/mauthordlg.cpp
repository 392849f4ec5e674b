/*
 * Builds a fixed-size, always-on-top, non-modal dialog that asks for a proxy user name and
 * password. Both fields are prefilled from the proxy passed in. The OK and Cancel buttons go
 * through clickSlot to accept() and reject(), and the caller reads the trimmed values through
 * userName() and password().
 */
#include "mauthordlg.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QVBoxLayout>

#include "helpers.h"

namespace {

// The design value at the current scale, truncated as the rest of the UI does.
int scaled(int value)
{
    // For example, 350 at scale 1.25 gives 437, since 437.5 is truncated.
    return static_cast<int>(static_cast<float>(value) * uiScale());
}

} // namespace

MAuthorDlg::MAuthorDlg(const QNetworkProxy &proxy, QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::ClickFocus);
    setSizeGripEnabled(false);
    setMouseTracking(false);
    setModal(false);
    setFixedSize(scaled(350), scaled(150));
    setWindowTitle(tr("Network Proxy Authorization"));

    // Creation order sets the tab order: user name, password, then the buttons.
    userLabel = new QLabel(tr("User Name") + QLatin1Char(':'), this);
    passwordLabel = new QLabel(tr("Password") + QLatin1Char(':'), this);
    userEdit = new QLineEdit(this);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setEchoMode(QLineEdit::Password);

    buttonBox = new QDialogButtonBox(this);
    buttonBox->setFixedHeight(scaled(25));
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // A string-based connection; clickSlot is declared as a slot, so it is found at run time by
    // this signature.
    connect(buttonBox, SIGNAL(clicked(QAbstractButton *)), this,
            SLOT(clickSlot(QAbstractButton *)));

    auto *mainLayout = new QVBoxLayout(this);
    infoLabel = new QLabel(tr("Input your network proxy user name and password") + QLatin1Char('.'),
                           this);

    auto *grid = new QGridLayout;
    grid->addWidget(infoLabel, 0, 0, 1, 2);
    grid->addWidget(userLabel, 1, 0);
    grid->addWidget(userEdit, 1, 1);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(passwordEdit, 2, 1);
    grid->addWidget(buttonBox, 3, 1);
    // Unlike the spacing, these margins are not scaled.
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(scaled(10));

    infoLabel->setFixedWidth(scaled(300));
    userLabel->setFixedWidth(scaled(100));
    passwordLabel->setFixedWidth(scaled(100));
    userEdit->setFixedWidth(scaled(200));
    passwordEdit->setFixedWidth(scaled(200));
    buttonBox->setFixedWidth(scaled(200));

    // The stretches on both sides centre the grid vertically.
    mainLayout->addStretch(0);
    mainLayout->addLayout(grid);
    mainLayout->addStretch(0);

    // Prefilled from the proxy, so existing credentials can be confirmed or edited.
    userEdit->setText(proxy.user());
    passwordEdit->setText(proxy.password());
}

QString MAuthorDlg::userName() const
{
    return userEdit->text().trimmed();
}

QString MAuthorDlg::password() const
{
    return passwordEdit->text().trimmed();
}

void MAuthorDlg::clickSlot(QAbstractButton *btn)
{
    switch (buttonBox->standardButton(btn)) {
    case QDialogButtonBox::Ok:
        accept();
        break;
    case QDialogButtonBox::Cancel:
        reject();
        break;
    // The box holds only OK and Cancel, so any other button does nothing.
    default:
        break;
    }
}
