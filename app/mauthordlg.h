#pragma once

#include <QDialog>
#include <QString>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QNetworkProxy;

// Asks for the user name and password of a network proxy. The caller runs it and
// reads the two values afterwards; nothing is written back into the proxy.
class MAuthorDlg final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MAuthorDlg)
public:
    MAuthorDlg(const QNetworkProxy &proxy, QWidget *parent);

    // Both values without white space at either end.
    QString userName() const;
    QString password() const;

public slots:
    void clickSlot(QAbstractButton *btn);

private:
    QLabel *infoLabel = nullptr;
    QLabel *userLabel = nullptr;
    QLabel *passwordLabel = nullptr;
    QLineEdit *userEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
