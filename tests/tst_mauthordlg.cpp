/*
 * Tests MAuthorDlg, the proxy user name and password dialog built from a QNetworkProxy. The
 * helpers find widgets by echo mode or by exact label text, not by object name. The tests
 * therefore rely on one Normal and one Password line edit and on the exact English texts, except
 * textsComeFromCatalogue, which installs a German catalogue first. Expected sizes come from
 * scaled(), which multiplies by uiScale(), and from a literal table picked for the screen's scale.
 * Other tests check the window flags, trimming of the values, the exec() result of each way to
 * close, the grid layout, tab order and translation.
 */
#include "mauthordlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include "helpers.h"
#include "scalerun.h"

namespace {

// The three ways buttonsAndCloseGiveResult ends exec(). Q_DECLARE_METATYPE below lets it be a test
// data column.
enum class Action { ClickOk, ClickCancel, CloseWindow };

// An exec() that never ends would hang the run; this code marks that case.
constexpr int stuckCode = 42;

// Returns the first line edit, in findChildren order, with the given echo mode, or null if there
// is none.
QLineEdit *editWithEcho(const QDialog &dlg, QLineEdit::EchoMode mode)
{
    const QList<QLineEdit *> edits = dlg.findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        if (edit->echoMode() == mode)
            return edit;
    }
    return nullptr;
}

QLineEdit *userEdit(const QDialog &dlg)
{
    return editWithEcho(dlg, QLineEdit::Normal);
}

QLineEdit *passwordEdit(const QDialog &dlg)
{
    return editWithEcho(dlg, QLineEdit::Password);
}

// Matches the whole text exactly. Returns the first match, or null.
QLabel *labelWithText(const QDialog &dlg, const QString &text)
{
    const QList<QLabel *> labels = dlg.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

int scaled(int value)
{
    // Truncates toward zero, as the literal table does: at 1.25, 350 gives 437.5, truncated to
    // 437, and 150 gives 187.
    return static_cast<int>(static_cast<float>(value) * uiScale());
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestMAuthorDlg final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowSettings();
    void proxyWithoutCredentialsGivesEmptyFields();
    void proxyCredentialsFillFields();
    void valuesAreTrimmed_data();
    void valuesAreTrimmed();
    void buttonsAndCloseGiveResult_data();
    void buttonsAndCloseGiveResult();
    void widgetSizesFollowScale_data();
    void widgetSizesFollowScale();
    void literalSizes();
    void gridSpacingFollowsScale();
    void tabGoesFromUserToPasswordToButtons();
    void textsComeFromCatalogue();
};

void TestMAuthorDlg::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // Logs the scale so that size failures can be read against it.
    qInfo("uiScale() = %f", static_cast<double>(uiScale()));
}

void TestMAuthorDlg::windowSettings()
{
    QWidget owner;
    MAuthorDlg dlg(QNetworkProxy(), &owner);
    // Qt adds the hints that a close button implies; compare with what it makes of exactly
    // these three flags.
    QDialog reference(&owner);
    // Flags that Qt adds for the close button hint are included, so the dialog must end up with
    // the same set that Qt makes of these three.
    reference.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    const Qt::WindowFlags flags = reference.windowFlags();
    QCOMPARE(dlg.windowFlags(), flags);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Network Proxy Authorization"));
    // The attribute is set only when the dialog was given a cursor of its own.
    QVERIFY2(dlg.testAttribute(Qt::WA_SetCursor), "no cursor of its own");
    QCOMPARE(dlg.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(dlg.focusPolicy(), Qt::ClickFocus);
    QVERIFY2(!dlg.isSizeGripEnabled(), "the dialog has a size grip");
    QVERIFY2(!dlg.hasMouseTracking(), "the dialog tracks the mouse");
    QVERIFY2(!dlg.isModal(), "the dialog is modal");
    QCOMPARE(dlg.windowModality(), Qt::NonModal);

    // Shown, it stays a non-modal dialog of exactly those flags and cannot be resized.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowFlags(), flags);
    QCOMPARE(dlg.windowModality(), Qt::NonModal);
    QVERIFY2(!QApplication::activeModalWidget(), "showing the dialog made it modal");
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
}

void TestMAuthorDlg::proxyWithoutCredentialsGivesEmptyFields()
{
    // A proxy with no user or password leaves both fields and both getters empty.
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128);
    MAuthorDlg dlg(proxy, nullptr);
    QVERIFY(userEdit(dlg) && passwordEdit(dlg));
    QCOMPARE(userEdit(dlg)->text(), QString());
    QCOMPARE(passwordEdit(dlg)->text(), QString());
    QCOMPARE(dlg.userName(), QString());
    QCOMPARE(dlg.password(), QString());
}

void TestMAuthorDlg::proxyCredentialsFillFields()
{
    // Both fields are filled from the proxy's user and password.
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128,
                              QStringLiteral("alice"), QStringLiteral("s3cret"));
    MAuthorDlg dlg(proxy, nullptr);
    QCOMPARE(userEdit(dlg)->text(), QStringLiteral("alice"));
    QCOMPARE(passwordEdit(dlg)->text(), QStringLiteral("s3cret"));
    QCOMPARE(dlg.userName(), QStringLiteral("alice"));
    QCOMPARE(dlg.password(), QStringLiteral("s3cret"));
}

void TestMAuthorDlg::valuesAreTrimmed_data()
{
    QTest::addColumn<QString>("prefilledUser");
    QTest::addColumn<QString>("typedUser");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedPassword");

    // Trimming removes whitespace at both ends only: inner spaces stay, and all-space input
    // becomes empty.
    QTest::newRow("leading spaces")
        << QString() << QStringLiteral("   alice") << QStringLiteral("  pw")
        << QStringLiteral("alice") << QStringLiteral("pw");
    QTest::newRow("trailing spaces")
        << QString() << QStringLiteral("alice  ") << QStringLiteral("pw ")
        << QStringLiteral("alice") << QStringLiteral("pw");
    QTest::newRow("both ends, inner space kept")
        << QString() << QStringLiteral(" al ice ") << QStringLiteral("  p w  ")
        << QStringLiteral("al ice") << QStringLiteral("p w");
    QTest::newRow("only spaces") << QString() << QStringLiteral("    ") << QStringLiteral(" ")
                                 << QString() << QString();
    // The user name comes from the proxy with tabs at both ends, and nothing is typed.
    QTest::newRow("prefilled from proxy with tabs")
        << QStringLiteral("\tbob \t") << QString() << QString() << QStringLiteral("bob")
        << QString();
}

void TestMAuthorDlg::valuesAreTrimmed()
{
    QFETCH(QString, prefilledUser);
    QFETCH(QString, typedUser);
    QFETCH(QString, typedPassword);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedPassword);

    QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128);
    proxy.setUser(prefilledUser);
    MAuthorDlg dlg(proxy, nullptr);
    // keyClicks appends to any prefilled text. The field keeps the raw text, and only the getters
    // trim it.
    QTest::keyClicks(userEdit(dlg), typedUser);
    QTest::keyClicks(passwordEdit(dlg), typedPassword);
    QCOMPARE(userEdit(dlg)->text(), prefilledUser + typedUser);
    QCOMPARE(dlg.userName(), expectedUser);
    QCOMPARE(dlg.password(), expectedPassword);
}

void TestMAuthorDlg::buttonsAndCloseGiveResult_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("expected");

    QTest::newRow("OK") << Action::ClickOk << int(QDialog::Accepted);
    QTest::newRow("Cancel") << Action::ClickCancel << int(QDialog::Rejected);
    QTest::newRow("close button") << Action::CloseWindow << int(QDialog::Rejected);
}

void TestMAuthorDlg::buttonsAndCloseGiveResult()
{
    QFETCH(Action, action);
    QFETCH(int, expected);

    MAuthorDlg dlg(QNetworkProxy(), nullptr);
    auto *box = dlg.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    QSignalSpy rejected(&dlg, &QDialog::rejected);

    // A 0 ms single shot fires once exec() is running its event loop. Tied to dlg, it is dropped
    // if the dialog goes first.
    QTimer::singleShot(0, &dlg, [&] {
        switch (action) {
        case Action::ClickOk:
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            break;
        case Action::ClickCancel:
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            break;
        case Action::CloseWindow:
            dlg.close();
            break;
        }
    });
    // The 10 s guard ends a stuck exec() with stuckCode instead of hanging the test.
    QTimer::singleShot(10000, &dlg, [&] { dlg.done(stuckCode); });

    const int code = dlg.exec();
    QVERIFY2(code != stuckCode, "the dialog did not end");
    QCOMPARE(code, expected);
    // Exactly one of accepted and rejected is emitted, matching the result.
    QCOMPARE(accepted.count(), expected == QDialog::Accepted ? 1 : 0);
    QCOMPARE(rejected.count(), expected == QDialog::Rejected ? 1 : 0);
    QVERIFY(!dlg.isVisible());
}

void TestMAuthorDlg::widgetSizesFollowScale_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height"); // -1: not fixed

    QTest::newRow("dialog") << QStringLiteral("dialog") << scaled(350) << scaled(150);
    QTest::newRow("information line") << QStringLiteral("info") << scaled(300) << -1;
    QTest::newRow("user label") << QStringLiteral("userLabel") << scaled(100) << -1;
    QTest::newRow("password label") << QStringLiteral("passwordLabel") << scaled(100) << -1;
    QTest::newRow("user field") << QStringLiteral("userEdit") << scaled(200) << -1;
    QTest::newRow("password field") << QStringLiteral("passwordEdit") << scaled(200) << -1;
    QTest::newRow("button box") << QStringLiteral("buttonBox") << scaled(200) << scaled(25);
}

void TestMAuthorDlg::widgetSizesFollowScale()
{
    QFETCH(QString, widget);
    QFETCH(int, width);
    QFETCH(int, height);

    MAuthorDlg dlg(QNetworkProxy(), nullptr);
    QWidget *target = nullptr;
    // Maps the row's key to the widget it names. An unknown key leaves target null, which fails
    // below.
    if (widget == QLatin1String("dialog"))
        target = &dlg;
    else if (widget == QLatin1String("info"))
        target = labelWithText(dlg,
                               QStringLiteral("Input your network proxy user name and password."));
    else if (widget == QLatin1String("userLabel"))
        target = labelWithText(dlg, QStringLiteral("User Name:"));
    else if (widget == QLatin1String("passwordLabel"))
        target = labelWithText(dlg, QStringLiteral("Password:"));
    else if (widget == QLatin1String("userEdit"))
        target = userEdit(dlg);
    else if (widget == QLatin1String("passwordEdit"))
        target = passwordEdit(dlg);
    else if (widget == QLatin1String("buttonBox"))
        target = dlg.findChild<QDialogButtonBox *>();
    QVERIFY2(target, qPrintable(QStringLiteral("no widget for ") + widget));

    // Equal minimum and maximum widths fix the width. Heights are checked only where the row gives
    // one.
    QCOMPARE(target->minimumWidth(), width);
    QCOMPARE(target->maximumWidth(), width);
    if (height >= 0) {
        QCOMPARE(target->minimumHeight(), height);
        QCOMPARE(target->maximumHeight(), height);
    }
    // After showing, the laid-out geometry must match the fixed sizes too.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(target->width(), width);
    if (height >= 0)
        QCOMPARE(target->height(), height);
}

void TestMAuthorDlg::literalSizes()
{
    // Written out for the scales 0.96 (offscreen), 1 (96 DPI) and 1.25 (120 DPI).
    struct Literal
    {
        float scale;
        QSize dialog;
        int info;
        int label;
        int field;
        int boxHeight;
    };
    // The 0.96 row is the 1.0 row times 0.96, truncated: 350 gives 336 and 25 gives 24.
    static const Literal table[] = {
        {0.96f, {336, 144}, 288, 96, 192, 24},
        {1.0f, {350, 150}, 300, 100, 200, 25},
        {1.25f, {437, 187}, 375, 125, 250, 31},
    };
    // Picks the table row for the current screen's scale. Null means there is none for this
    // screen.
    const Literal *row = literalRowForScreen(table);
    if (!row)
        return; // failed or skipped, with the reason

    MAuthorDlg dlg(QNetworkProxy(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *box = dlg.findChild<QDialogButtonBox *>();
    // Pairs each widget with its expected size. A height of -1 skips the height check.
    const struct
    {
        QWidget *widget;
        QSize size;
    } checks[] = {
        {&dlg, row->dialog},
        {labelWithText(dlg, QStringLiteral("Input your network proxy user name and password.")),
         {row->info, -1}},
        {labelWithText(dlg, QStringLiteral("User Name:")), {row->label, -1}},
        {labelWithText(dlg, QStringLiteral("Password:")), {row->label, -1}},
        {userEdit(dlg), {row->field, -1}},
        {passwordEdit(dlg), {row->field, -1}},
        {box, {row->field, row->boxHeight}},
    };
    for (const auto &c : checks) {
        QVERIFY(c.widget);
        // The message gives the class and both sizes, so a failure shows what differed.
        const QString why = QStringLiteral("%1: %2x%3, expected %4x%5")
                                .arg(QLatin1String(c.widget->metaObject()->className()))
                                .arg(c.widget->width())
                                .arg(c.widget->height())
                                .arg(c.size.width())
                                .arg(c.size.height());
        QVERIFY2(c.widget->width() == c.size.width(), qPrintable(why));
        QVERIFY2(c.size.height() < 0 || c.widget->height() == c.size.height(), qPrintable(why));
    }
}

void TestMAuthorDlg::gridSpacingFollowsScale()
{
    MAuthorDlg dlg(QNetworkProxy(), nullptr);
    // The dialog's top layout is a vertical box. The grid is the first layout nested in it.
    auto *outer = qobject_cast<QVBoxLayout *>(dlg.layout());
    QVERIFY(outer);
    QGridLayout *grid = nullptr;
    for (int i = 0; i < outer->count() && !grid; ++i)
        grid = qobject_cast<QGridLayout *>(outer->itemAt(i)->layout());
    QVERIFY(grid);
    QCOMPARE(grid->horizontalSpacing(), scaled(10));
    QCOMPARE(grid->verticalSpacing(), scaled(10));
    // The margins stay at 10 whatever the scale, while the spacing is scaled.
    QCOMPARE(grid->contentsMargins(), QMargins(10, 10, 10, 10));
    // Four rows. Column 1 holds the user field in row 1, the password field in row 2 and the
    // button box in row 3.
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->itemAtPosition(3, 1)->widget(), dlg.findChild<QDialogButtonBox *>());
    QCOMPARE(grid->itemAtPosition(1, 1)->widget(), userEdit(dlg));
    QCOMPARE(grid->itemAtPosition(2, 1)->widget(), passwordEdit(dlg));
}

void TestMAuthorDlg::tabGoesFromUserToPasswordToButtons()
{
    MAuthorDlg dlg(QNetworkProxy(), nullptr);
    dlg.show();
    // Activation is asked of the window system once the window is mapped; without a window
    // manager nothing else activates it.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Activation is requested explicitly, since no window manager may activate the window.
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    userEdit(dlg)->setFocus();
    // Focus changes arrive through events, so QTRY waits for them.
    QTRY_COMPARE(QApplication::focusWidget(), userEdit(dlg));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), passwordEdit(dlg));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto *box = dlg.findChild<QDialogButtonBox *>();
    // Any push button in the box will do; the test does not depend on which one gets focus first.
    QTRY_VERIFY2(qobject_cast<QPushButton *>(QApplication::focusWidget())
                     && QApplication::focusWidget()->parentWidget() == box,
                 "the focus did not reach a button of the button box");
}

void TestMAuthorDlg::textsComeFromCatalogue()
{
    QTranslator translator;
    // Loads the German catalogue from the application's resources.
    QVERIFY(translator.load(QStringLiteral(":/resource/lang/de.qm")));
    QCoreApplication::installTranslator(&translator);
    MAuthorDlg dlg(QNetworkProxy(), nullptr);
    // The translator is removed right after construction: the dialog's texts were translated then
    // and must stay German.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(dlg.windowTitle(), QStringLiteral("Netzwerk-Proxy-Authentifizierung"));
    QVERIFY(labelWithText(dlg, QStringLiteral("Benutzername:")));
    QVERIFY(labelWithText(dlg, QStringLiteral("Passwort:")));
    QVERIFY(labelWithText(dlg, QStringLiteral("Geben Sie die Zugangsdaten des Proxys ein.")));
}

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(TestMAuthorDlg)
#include "tst_mauthordlg.moc"
