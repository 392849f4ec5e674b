/*
 * Maps the language combo's selection to three things: the translation catalogue loaded in
 * retranslateUi, the language name passed to the setup program, and the ad panel's picture folder.
 * selectSystemLanguage picks the starting row from the system locale through languageTable. Each
 * change of the combo text runs retranslateUi, which swaps the translator, rewrites every visible
 * text and refreshes picLang.
 */
#include "mainwindow.h"

#include "languagetable.h"
#include "madpicpanel.h"
#include "mcombobox.h"
#include "mcommon.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

namespace {
// One row links a combo code to an ad-panel picture folder and a setup /Lang name.
struct SetupLanguage
{
    const char *code;
    const char *picFolder;
    const char *setupName;
};

// Tried in this order; the first code equal without regard to case wins.
constexpr SetupLanguage setupLanguages[] = {
    {"ja", "jp", "Japanese"},  {"jp", "jp", "Japanese"},   {"zh-CN", "cn", "Chinese"},
    {"zh-TW", "tc", "Taiwan"}, {"de", "de", "German"},     {"fr", "fr", "French"},
    {"es", "es", "Spanish"},   {"he", "en", "Israel"},     {"iw", "en", "Hebrew"},
    {"it", "it", "Italiano"},  {"pt", "pt", "Portuguese"}, {"ru", "en", "Russian"},
    {"pl", "pt", "Poland"},    {"nl", "nl", "Dutch"},      {"ko", "kr", "Korean"},
    {"fi", "fr", "Finnish"},   {"da", "en", "Danish"},     {"ga", "en", "Irish"},
    {"cs", "en", "Czech"},     {"sv", "en", "Swedish"},    {"ar", "en", "Arabic"},
};

QString link(const QString &url, const QString &text)
{
    return QStringLiteral("<a href='%1'>%2</a>").arg(url, text);
}
} // namespace

void MainWindow::selectSystemLanguage()
{
    const QLocale locale;
    // Stays 0, the first row, when nothing in the table matches.
    int chosen = 0;
    for (const LanguageEntry &row : languageTable) {
        // A language-and-country row ends the search at once, so it beats every language-only row;
        // language-only rows after it are never reached.
        if (row.matchCountry) {
            if (locale.language() == row.language && locale.country() == row.country) {
                chosen = row.index;
                break;
            }
        } else if (locale.language() == row.language) {
            // Among the rows without a country the last match wins.
            chosen = row.index;
        }
    }
    languageCombo->setCurrentIndex(chosen);
}

QString MainWindow::setupLanguageName()
{
    // The item data is the code of the languageTable row, stored when the combo was filled.
    const QString code = languageCombo->currentData(Qt::UserRole).toString();
    for (const SetupLanguage &entry : setupLanguages) {
        if (code.compare(QLatin1String(entry.code), Qt::CaseInsensitive) == 0) {
            picLang = QLatin1String(entry.picFolder);
            return QLatin1String(entry.setupName);
        }
    }
    // Any unlisted code, an empty one included, falls back to English and the "en" pictures.
    picLang = QStringLiteral("en");
    return QStringLiteral("English");
}

void MainWindow::retranslateUi()
{
    // Parented to the window so that a later call can find it among the window's children and
    // release it.
    auto *translator = new QTranslator(this);
    QString code = languageCombo->currentData(Qt::UserRole).toString();
    // Every ".qm" is removed from the code; QTranslator::load tries the name with the ".qm" suffix
    // itself.
    code.remove(QStringLiteral(".qm"));
    if (translator->load(code, QStringLiteral(":/resource/lang"))) {
        // The newest catalogue decides; the ones it supersedes are released
        // (deleting a translator also uninstalls it).
        const auto earlier = findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
        for (QTranslator *old : earlier) {
            if (old != translator)
                delete old;
        }
        QCoreApplication::installTranslator(translator);
    } else {
        // A catalogue that does not load keeps the earlier texts in effect.
        delete translator;
    }

    const QString &product = common->productName;
    nameLabel->setText(product);
    subtitleLabel->setText(tr("Click to install") + QLatin1Char(' ') + product);
    installButton->setText(tr("Install"));
    moreButton->setText(tr("Language") + QStringLiteral(" > "));
    languageLabel->setText(tr("Select Language") + QLatin1Char(':'));
    pathLabel->setText(tr("Installation Path") + QLatin1Char(':'));
    completedLabel->setText(tr("Setup Completed"));
    launchButton->setText(tr("Launch"));
    agreementLabel->setText(tr("By clicking \"Install\",You agree to the") + QLatin1Char(' ')
                            + link(common->privacyUrl, tr("Privacy Policy")) + QLatin1Char(' ')
                            + tr("and") + QLatin1Char(' ') + link(common->eulaUrl, tr("EULA")));

    // Called only for its side effect on picLang; the name is discarded.
    setupLanguageName();
    adPanel->setLanguage(picLang);
}
