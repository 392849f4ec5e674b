/*
 * Tests how the installer window handles languages: the selector table in languageTable, the row
 * the window picks from the default locale when it is first shown, how each row maps to a setup
 * language name and a picture code, and whether every bundled .qm catalogue translates the
 * window's texts. Each test builds a MainWindow and reaches its widgets through MainWindowProbe;
 * changing the language combo's current index is what makes the window retranslate. initTestCase
 * captures the process locale and cleanup restores it, so a test that calls QLocale::setDefault
 * cannot leak into the next one. Expected texts come from loading the same catalogue into a
 * separate QTranslator, or from hand-written strings.
 */
#include "languagetable.h"
#include "madpicpanel.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcombobox.h"
#include "mcommon.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTranslator>
#include <QtTest>

#include <iterator>

namespace {
using Probe = MainWindowProbe;

// The 18 texts of the window's translation context, as the code writes them.
const char *const sourceTexts[] = {
    "Click to install",
    "Install",
    "Language",
    "Select Language",
    "Installation Path",
    "Setup Completed",
    "Launch",
    "Privacy Policy",
    "EULA",
    "and",
    "By clicking \"Install\",You agree to the",
    "Load configuration",
    "Download setup file",
    "Downloading",
    "Installing",
    "Download failed, network error",
    "Download failed, network error,please download from website.",
    "Install failed",
};

// Every catalogue, with "Setup Completed" as it renders it: each is in its own language.
struct Catalogue
{
    // Base name of the catalogue under :/resource/lang, and the value the language combo holds as
    // item data for the rows that use it.
    const char *code;
    // Decoded with QString::fromUtf8 before it is compared with the completed label, so this file
    // must be saved as UTF-8.
    const char *completed; // UTF-8
};
// One entry per distinct code in languageTable; tableRows checks that both counts are 21 and that
// every code here appears in the table.
const Catalogue catalogues[] = {
    {"ar", "اكتمل التثبيت"},
    {"cs", "Instalace dokončena"},
    {"da", "Installationen er fuldført"},
    {"de", "Installation Abgeschlossen"},
    {"en", "Setup Completed"},
    {"es", "Instalación completada"},
    {"fi", "Asennus valmis"},
    {"fr", "Installation terminée"},
    {"ga", "Tá an tsuiteáil críochnaithe"},
    {"he", "ההתקנה הושלמה"},
    {"it", "Installazione completata"},
    {"iw", "ההתקנה הושלמה"},
    {"ja", "インストール完了"},
    {"ko", "설치 완료"},
    {"nl", "Installatie voltooid"},
    {"pl", "Instalacja zakończona"},
    {"pt", "Instalação concluída"},
    {"ru", "Установка завершена"},
    {"sv", "Installationen är klar"},
    {"zh-CN", "安装完成"},
    {"zh-TW", "安裝完成"},
};

// Resolves through whatever translators the application has installed, so it shows which catalogue
// the window left in effect; when no installed catalogue has the text, Qt returns the source text
// unchanged.
QString windowText(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

// The first selector row whose catalogue is code.
int rowOf(const QString &code)
{
    // Scans in table order, so a code shared by several rows gives the lowest one: "en" gives row
    // 0 and "zh-TW" gives row 21.
    for (const LanguageEntry &row : languageTable) {
        if (row.code == code)
            return row.index;
    }
    // Never reached by the callers here, which pass only codes listed in catalogues.
    return -1;
}

// Writes each UTF-16 unit as U+XXXX so that a failure shows which look-alike character differs,
// for example "É" becomes "U+00C9"; a character outside the BMP shows up as two surrogate units.
QString codePoints(const QString &text)
{
    QStringList points;
    for (const QChar c : text)
        points << QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return points.join(QLatin1Char(' '));
}
} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test function.
    void initTestCase();
    // Runs after every test function and after every data row, so each systemLanguage row starts
    // again from the system locale.
    void cleanup();

    void tableRows();
    void tableNativeNames_data();
    void tableNativeNames();
    void systemLanguage_data();
    void systemLanguage();
    void setupLanguageOfEveryRow();
    void setupLanguageMapping_data();
    void setupLanguageMapping();
    void cataloguesTranslateEveryText_data();
    void cataloguesTranslateEveryText();
    void windowTextsFollowSelection();
    void germanFrenchGerman();
    void failedCatalogueKeepsEarlierTexts();
    void statusLineStaysSourceLanguage();

private:
    // The default locale from before any test changed it.
    QLocale systemLocale;
};

void TestLanguages::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // A default-constructed QLocale is the current default, which is still the system locale at
    // this point.
    systemLocale = QLocale();
}

void TestLanguages::cleanup()
{
    QLocale::setDefault(systemLocale);
}

void TestLanguages::tableRows()
{
    // 23 rows but only 21 codes (checked below), because rows 0 and 1 share "en" and rows 21 and
    // 22 share "zh-TW".
    QCOMPARE(int(std::size(languageTable)), 23);
    QSet<QString> codes;
    for (int i = 0; i < languageCount; ++i) {
        const LanguageEntry &row = languageTable[i];
        // The row's index must equal its position, since rowOf's result is passed straight to
        // setCurrentIndex.
        QVERIFY2(row.index == i,
                 qPrintable(QStringLiteral("row %1 has index %2").arg(i).arg(row.index)));
        QVERIFY2(!row.displayName.isEmpty(), qPrintable(QStringLiteral("row %1").arg(i)));
        // Every code needs a compiled catalogue at the same resource path that the reference
        // QTranslator loads from later.
        QVERIFY2(
            QFile::exists(QStringLiteral(":/resource/lang/") + row.code + QStringLiteral(".qm")),
            qPrintable(QStringLiteral("no catalogue for row %1 (%2)").arg(i).arg(row.code)));
        codes.insert(row.code);
    }
    QCOMPARE(codes.size(), 21);
    QCOMPARE(int(std::size(catalogues)), 21);
    for (const Catalogue &catalogue : catalogues)
        QVERIFY2(codes.contains(QLatin1String(catalogue.code)), catalogue.code);

    // The rows that need their country, and the two that store one without using it.
    QCOMPARE(languageTable[0].language, QLocale::English);
    QCOMPARE(languageTable[0].country, QLocale::UnitedStates);
    // Rows 0, 1, 12, 20, 21 and 22 must match country as well as language; this is why Chinese
    // (Singapore) and Chinese (Macau) match none of rows 20 to 22 and fall back to row 0 in
    // systemLanguage.
    QVERIFY(languageTable[0].matchCountry);
    QVERIFY(languageTable[1].matchCountry && languageTable[12].matchCountry);
    QVERIFY(languageTable[20].matchCountry && languageTable[21].matchCountry
            && languageTable[22].matchCountry);
    // Rows 6 and 7 store a country but do not match on it, so Korean (North Korea) still picks row
    // 7.
    QCOMPARE(languageTable[6].country, QLocale::Japan);
    QCOMPARE(languageTable[7].country, QLocale::SouthKorea);
    QVERIFY(!languageTable[6].matchCountry && !languageTable[7].matchCountry);
    // The Hong Kong row uses the Taiwan catalogue.
    QCOMPARE(languageTable[22].country, QLocale::HongKong);
    QCOMPARE(languageTable[22].code, QStringLiteral("zh-TW"));
}

void TestLanguages::tableNativeNames_data()
{
    // Each data row gives a table row and the exact native name it must display.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    // Written as code points so the look-alike letters cannot slip.
    QTest::newRow("French") << 3 << QStringLiteral("Fran\u00e7ais");
    QTest::newRow("Japanese") << 6 << QStringLiteral("\u65e5\u672c\u8a9e");
    QTest::newRow("Korean") << 7 << QStringLiteral("\ud55c\uad6d\uc5b4");
    // The expected name starts with a Latin P (U+0050) followed by Cyrillic letters, and the test
    // pins that exact mix.
    QTest::newRow("Russian, Latin P")
        << 9 << QStringLiteral("P\u0443\u0441\u0441\u043a\u0438\u0439");
    QTest::newRow("Hebrew (Israel)") << 12 << QStringLiteral("\u05d9\u05e9\u05e8\u05d0\u05dc");
    QTest::newRow("Hebrew with points")
        << 13 << QStringLiteral("\u05e2\u05b4\u05d1\u05e8\u05b4\u05d9\u05ea");
    // U+00C9 is precomposed; the comparison is unit by unit, so E followed by a combining acute
    // would not match.
    QTest::newRow("Irish, precomposed E") << 16 << QStringLiteral("\u00c9ireann");
    QTest::newRow("Arabic") << 19 << QStringLiteral("\u0639\u0631\u0628\u064a");
    QTest::newRow("Hong Kong") << 22 << QStringLiteral("\u7e41\u4f53\u4e2d\u6587 (\u9999\u6e2f)");
    QTest::newRow("English (UK)") << 1 << QStringLiteral("English (UK)");
    QTest::newRow("German") << 2 << QStringLiteral("Deutsche");
}

void TestLanguages::tableNativeNames()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    const QString actual = languageTable[row].displayName;
    // QVERIFY2 is used here instead of QCOMPARE so that a failure lists both names as code points.
    QVERIFY2(actual == name,
             qPrintable(QStringLiteral("row %1: %2, expected %3")
                            .arg(row)
                            .arg(codePoints(actual), codePoints(name))));
}

void TestLanguages::systemLanguage_data()
{
    // Each row sets the locale as default and gives the table row, catalogue code and setup name
    // the window must end up with.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("setupName");

    const auto row = [](const char *name, QLocale::Language l, QLocale::Country c, int index,
                        const char *code, const char *setup) {
        QTest::newRow(name) << QLocale(l, c) << index << QString::fromLatin1(code)
                            << QString::fromLatin1(setup);
    };
    row("English (Australia)", QLocale::English, QLocale::Australia, 0, "en", "English");
    row("English (United States)", QLocale::English, QLocale::UnitedStates, 0, "en", "English");
    row("English (United Kingdom)", QLocale::English, QLocale::UnitedKingdom, 1, "en", "English");
    row("German (Austria)", QLocale::German, QLocale::Austria, 2, "de", "German");
    row("French (Canada)", QLocale::French, QLocale::Canada, 3, "fr", "French");
    // Qt keeps Hebrew only with Israel, so the row without a country (13) is reachable
    // only by choice; the mapping test covers it.
    row("Hebrew (Israel)", QLocale::Hebrew, QLocale::Israel, 12, "he", "Israel");
    // A Chinese locale whose country has no row falls back to row 0 and English, not to zh-CN.
    row("Chinese (Singapore)", QLocale::Chinese, QLocale::Singapore, 0, "en", "English");
    row("Chinese (Macau)", QLocale::Chinese, QLocale::Macau, 0, "en", "English");
    row("Chinese (China)", QLocale::Chinese, QLocale::China, 20, "zh-CN", "Chinese");
    row("Chinese (Taiwan)", QLocale::Chinese, QLocale::Taiwan, 21, "zh-TW", "Taiwan");
    row("Chinese (Hong Kong)", QLocale::Chinese, QLocale::HongKong, 22, "zh-TW", "Taiwan");
    row("Japanese (Japan)", QLocale::Japanese, QLocale::Japan, 6, "ja", "Japanese");
    row("Korean (South Korea)", QLocale::Korean, QLocale::SouthKorea, 7, "ko", "Korean");
    row("Korean (North Korea)", QLocale::Korean, QLocale::NorthKorea, 7, "ko", "Korean");
    row("Portuguese (Brazil)", QLocale::Portuguese, QLocale::Brazil, 8, "pt", "Portuguese");
    // Norwegian has no row, so it gets the fallback row 0.
    row("Norwegian", QLocale::NorwegianBokmal, QLocale::Norway, 0, "en", "English");
    row("Arabic (Egypt)", QLocale::Arabic, QLocale::Egypt, 19, "ar", "Arabic");
    row("Irish", QLocale::Irish, QLocale::Ireland, 16, "ga", "Irish");
    // Every other language row, so that none can name a wrong language unseen.
    row("Italian", QLocale::Italian, QLocale::Italy, 4, "it", "Italiano");
    row("Spanish (Mexico)", QLocale::Spanish, QLocale::Mexico, 5, "es", "Spanish");
    row("Russian", QLocale::Russian, QLocale::Russia, 9, "ru", "Russian");
    row("Dutch (Belgium)", QLocale::Dutch, QLocale::Belgium, 10, "nl", "Dutch");
    row("Polish", QLocale::Polish, QLocale::Poland, 11, "pl", "Poland");
    row("Finnish", QLocale::Finnish, QLocale::Finland, 14, "fi", "Finnish");
    row("Danish", QLocale::Danish, QLocale::Denmark, 15, "da", "Danish");
    row("Czech", QLocale::Czech, QLocale::CzechRepublic, 17, "cs", "Czech");
    row("Swedish (Finland)", QLocale::Swedish, QLocale::Finland, 18, "sv", "Swedish");
    // The C locale also falls back to row 0.
    row("C", QLocale::C, QLocale::AnyCountry, 0, "en", "English");
}

void TestLanguages::systemLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(int, row);
    QFETCH(QString, code);
    QFETCH(QString, setupName);

    // Set before the window is built, so the window sees this locale.
    QLocale::setDefault(locale);
    MainWindow w;
    // Until the window is shown the combo stays on row 0; the system-language choice is made on
    // show, as the next check confirms.
    QCOMPARE(Probe::languageCombo(&w)->currentIndex(), 0);
    w.show();
    // For example "de_AT"; used only in the failure message.
    const QString where = locale.name();
    QVERIFY2(Probe::languageCombo(&w)->currentIndex() == row,
             qPrintable(QStringLiteral("%1 chose row %2")
                            .arg(where)
                            .arg(Probe::languageCombo(&w)->currentIndex())));
    QCOMPARE(Probe::languageCombo(&w)->currentData().toString(), code);
    // The setup name can differ from both the display name and the code: Hebrew (Israel) gives
    // "Israel".
    QCOMPARE(Probe::setupLanguageName(&w), setupName);
    // Choosing a language never touches the default locale.
    QCOMPARE(QLocale(), locale);
    // The texts are those of the chosen catalogue.
    QTranslator reference;
    // QTranslator::load adds the ".qm" suffix, so "de" reads ":/resource/lang/de.qm".
    QVERIFY(reference.load(code, QStringLiteral(":/resource/lang")));
    QCOMPARE(Probe::installButton(&w)->text(), reference.translate("MainWindow", "Install"));
}

void TestLanguages::setupLanguageOfEveryRow()
{
    struct Expected
    {
        const char *pic;
        const char *name;
    };
    // Indexed by row: pic is the picture code and name the setup language name. The picture codes
    // do not always equal the catalogue codes (ja gives jp, ko gives kr, zh-CN gives cn, zh-TW
    // gives tc), and many rows use "en".
    const Expected expected[languageCount] = {
        {"en", "English"},    {"en", "English"}, {"de", "German"},   {"fr", "French"},
        {"it", "Italiano"},   {"es", "Spanish"}, {"jp", "Japanese"}, {"kr", "Korean"},
        {"pt", "Portuguese"}, {"en", "Russian"}, {"nl", "Dutch"},    {"pt", "Poland"},
        {"en", "Israel"},     {"en", "Hebrew"},  {"fr", "Finnish"},  {"en", "Danish"},
        {"en", "Irish"},      {"en", "Czech"},   {"en", "Swedish"},  {"en", "Arabic"},
        {"cn", "Chinese"},    {"tc", "Taiwan"},  {"tc", "Taiwan"},
    };
    MainWindow w;
    w.show();
    for (int i = 0; i < languageCount; ++i) {
        Probe::languageCombo(&w)->setCurrentIndex(i);
        // As setupLanguageMapping shows, this call reads the current item's data and updates
        // picLang as it goes, so picLang is read only after it.
        const QString name = Probe::setupLanguageName(&w);
        const QString why = QStringLiteral("row %1 (%2): %3, pictures %4")
                                .arg(i)
                                .arg(languageTable[i].code, name, Probe::picLang(&w));
        QVERIFY2(name == QLatin1String(expected[i].name), qPrintable(why));
        QVERIFY2(Probe::picLang(&w) == QLatin1String(expected[i].pic), qPrintable(why));
    }
}

void TestLanguages::setupLanguageMapping_data()
{
    // The code is written into the current item's data. The expected results show that matching
    // ignores case (JA, zh-cn, De), accepts "jp" and "iw", does not trim spaces (" de" gives
    // English), and sends "zh" alone, unknown and empty codes to en and English.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("pic");
    QTest::addColumn<QString>("name");
    QTest::newRow("jp") << "jp"
                        << "jp"
                        << "Japanese";
    QTest::newRow("JA upper case") << "JA"
                                   << "jp"
                                   << "Japanese";
    QTest::newRow("zh-cn lower case") << "zh-cn"
                                      << "cn"
                                      << "Chinese";
    QTest::newRow("ZH-TW upper case") << "ZH-TW"
                                      << "tc"
                                      << "Taiwan";
    QTest::newRow("De mixed case") << "De"
                                   << "de"
                                   << "German";
    QTest::newRow("IW") << "IW"
                        << "en"
                        << "Hebrew";
    QTest::newRow("en") << "en"
                        << "en"
                        << "English";
    QTest::newRow("unknown") << "xx"
                             << "en"
                             << "English";
    QTest::newRow("zh alone") << "zh"
                              << "en"
                              << "English";
    QTest::newRow("with padding") << " de"
                                  << "en"
                                  << "English";
    QTest::newRow("empty") << ""
                           << "en"
                           << "English";
}

void TestLanguages::setupLanguageMapping()
{
    QFETCH(QString, code);
    QFETCH(QString, pic);
    QFETCH(QString, name);
    MainWindow w;
    auto *combo = Probe::languageCombo(&w);
    combo->setCurrentIndex(2); // German first, so every outcome changes picLang
    Probe::setupLanguageName(&w);
    QCOMPARE(Probe::picLang(&w), QStringLiteral("de"));
    // Only the item data changes, not the index, so the next call sees exactly this code; the
    // window is never shown in this test.
    combo->setItemData(combo->currentIndex(), code, Qt::UserRole);
    QCOMPARE(Probe::setupLanguageName(&w), name);
    QCOMPARE(Probe::picLang(&w), pic);
}

void TestLanguages::cataloguesTranslateEveryText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("completed");
    // One data row per catalogue, named after its code.
    for (const Catalogue &catalogue : catalogues)
        QTest::newRow(catalogue.code)
            << QString::fromLatin1(catalogue.code) << QString::fromUtf8(catalogue.completed);
}

void TestLanguages::cataloguesTranslateEveryText()
{
    QFETCH(QString, code);
    QFETCH(QString, completed);
    MainWindow w;
    w.show();
    // From another language first, so the choice below changes every text.
    Probe::languageCombo(&w)->setCurrentIndex(code == QLatin1String("de") ? 3 : 2);
    // rowOf gives the first row with the code, for example "en" gives 0.
    Probe::languageCombo(&w)->setCurrentIndex(rowOf(code));
    QCOMPARE(Probe::languageCombo(&w)->currentData().toString(), code);

    QTranslator reference;
    QVERIFY2(reference.load(code, QStringLiteral(":/resource/lang")), qPrintable(code));
    // The English catalogue may map every text to itself, and "EULA" stays "EULA" in every
    // language; every other text must differ from its source to count as translated.
    const bool english = code == QLatin1String("en");
    for (const char *source : sourceTexts) {
        const QString expected = reference.translate("MainWindow", source);
        const QString why = code + QStringLiteral(": \"") + QLatin1String(source)
            + QStringLiteral("\" -> \"") + windowText(source) + QLatin1Char('"');
        // QTranslator::translate returns an empty string for a text the catalogue lacks.
        QVERIFY2(!expected.isEmpty(), qPrintable(why + QStringLiteral(" (missing)")));
        // windowText goes through the application's installed translators, so this proves the
        // window installed this catalogue and that no other one overrides it.
        QVERIFY2(windowText(source) == expected, qPrintable(why));
        if (english || qstrcmp(source, "EULA") == 0)
            continue;
        QVERIFY2(expected != QLatin1String(source),
                 qPrintable(why + QStringLiteral(" (untranslated)")));
    }
    // For English the window's texts must equal the source texts exactly.
    if (english) {
        for (const char *source : sourceTexts)
            QCOMPARE(windowText(source), QString::fromLatin1(source));
    }
    // Compared with the hand-written expected text rather than with the catalogue, so a wrong
    // catalogue file is caught too.
    QCOMPARE(Probe::completedLabel(&w)->text(), completed);
    QCOMPARE(Probe::launchButton(&w)->text(), windowText("Launch"));
}

void TestLanguages::windowTextsFollowSelection()
{
    MainWindow w;
    MCommon *common = Probe::common(&w);
    QVERIFY(Probe::installButton(&w)->text().isEmpty()); // nothing set before the first show
    w.show();
    Probe::languageCombo(&w)->setCurrentIndex(rowOf(QStringLiteral("de")));

    // The product name from MCommon is shown untranslated in the name label and appended to the
    // translated subtitle.
    const QString product = common->productName;
    QCOMPARE(Probe::nameLabel(&w)->text(), product);
    QCOMPARE(Probe::subtitleLabel(&w)->text(),
             QStringLiteral("Klicken zum Installieren von ") + product);
    QCOMPARE(Probe::installButton(&w)->text(), QStringLiteral("Installieren"));
    QCOMPARE(Probe::moreButton(&w)->text(), QStringLiteral("Sprache > "));
    QCOMPARE(Probe::languageLabel(&w)->text(), QStringLiteral("Sprache ausw\u00e4hlen:"));
    QCOMPARE(Probe::pathLabel(&w)->text(), QStringLiteral("Installationspfad:"));
    QCOMPARE(Probe::completedLabel(&w)->text(), QStringLiteral("Installation Abgeschlossen"));
    QCOMPARE(Probe::launchButton(&w)->text(), QStringLiteral("Starten"));
    // Built from translated pieces, with the privacy and EULA URLs placed as rich-text links; the
    // link text "EULA" stays untranslated.
    QCOMPARE(Probe::agreementLabel(&w)->text(),
             QStringLiteral("Mit einem Klick auf \u201eInstallieren\u201c akzeptieren Sie die "
                            "<a href='")
                 + common->privacyUrl
                 + QStringLiteral("'>Datenschutzerkl\u00e4rung</a> und <a href='") + common->eulaUrl
                 + QStringLiteral("'>EULA</a>"));
    QCOMPARE(Probe::picLang(&w), QStringLiteral("de"));
    // The picture panel gets the picture code, not the catalogue code: "jp" for Japanese below,
    // not "ja".
    QCOMPARE(Probe::adPanel(&w)->language(), QStringLiteral("de"));
    // The title keeps the untranslated product name.
    QCOMPARE(Probe::titleLabel(&w)->text(), product);

    Probe::languageCombo(&w)->setCurrentIndex(rowOf(QStringLiteral("ja")));
    QCOMPARE(Probe::completedLabel(&w)->text(),
             QStringLiteral("\u30a4\u30f3\u30b9\u30c8\u30fc\u30eb\u5b8c\u4e86"));
    QCOMPARE(Probe::picLang(&w), QStringLiteral("jp"));
    QCOMPARE(Probe::adPanel(&w)->language(), QStringLiteral("jp"));

    // Two rows that share one catalogue: choosing the second after the first still
    // retranslates, which sets again the texts changed in between.
    for (const auto &pair : {std::make_pair(0, 1), std::make_pair(21, 22)}) {
        Probe::languageCombo(&w)->setCurrentIndex(pair.first);
        const QString install = Probe::installButton(&w)->text();
        const QString toggle = Probe::moreButton(&w)->text();
        // Overwriting the texts by hand makes a skipped retranslation visible, since both rows
        // load the same catalogue and would otherwise give identical texts.
        Probe::installButton(&w)->setText(QStringLiteral("stale"));
        Probe::moreButton(&w)->setText(QStringLiteral("stale"));
        Probe::languageCombo(&w)->setCurrentIndex(pair.second);
        const QString why = QStringLiteral("row %1 after row %2").arg(pair.second).arg(pair.first);
        QVERIFY2(Probe::installButton(&w)->text() == install, qPrintable(why));
        QVERIFY2(Probe::moreButton(&w)->text() == toggle, qPrintable(why));
    }
    // The last pair ends on row 22, Hong Kong, whose picture code is "tc".
    QCOMPARE(Probe::picLang(&w), QStringLiteral("tc"));
}

void TestLanguages::germanFrenchGerman()
{
    MainWindow w;
    w.show();
    auto *combo = Probe::languageCombo(&w);
    combo->setCurrentIndex(rowOf(QStringLiteral("de")));
    combo->setCurrentIndex(rowOf(QStringLiteral("fr")));
    QCOMPARE(Probe::launchButton(&w)->text(), windowText("Launch"));
    // Makes sure the French texts really replaced the German ones, rather than windowText still
    // resolving to German.
    QVERIFY(Probe::launchButton(&w)->text() != QLatin1String("Starten"));
    combo->setCurrentIndex(rowOf(QStringLiteral("de")));
    // Going back to German must make German the newest catalogue again, ahead of French.
    QCOMPARE(Probe::launchButton(&w)->text(), QStringLiteral("Starten"));
    QCOMPARE(Probe::completedLabel(&w)->text(), QStringLiteral("Installation Abgeschlossen"));
    // The flow's texts follow the same newest catalogue.
    QCOMPARE(windowText("Install failed"), QStringLiteral("Installation fehlgeschlagen"));
}

void TestLanguages::failedCatalogueKeepsEarlierTexts()
{
    MainWindow w;
    w.show();
    auto *combo = Probe::languageCombo(&w);
    combo->setCurrentIndex(rowOf(QStringLiteral("de")));
    QCOMPARE(Probe::installButton(&w)->text(), QStringLiteral("Installieren"));

    // A code without a catalogue: the German texts stay in effect.
    combo->addItem(QStringLiteral("Klingon"), QStringLiteral("tlh"));
    // The added item is the last one; no tlh.qm exists, so the German translator stays installed.
    combo->setCurrentIndex(combo->count() - 1);
    QCOMPARE(Probe::installButton(&w)->text(), QStringLiteral("Installieren"));
    QCOMPARE(windowText("Install failed"), QStringLiteral("Installation fehlgeschlagen"));
    // The picture code falls back to "en" even though the texts stay German.
    QCOMPARE(Probe::picLang(&w), QStringLiteral("en"));

    // A code written with the file extension still finds its catalogue.
    combo->addItem(QStringLiteral("Fran\u00e7ais (file)"), QStringLiteral("fr.qm"));
    // The test expects a code that already ends in ".qm" to load the same catalogue as "fr".
    combo->setCurrentIndex(combo->count() - 1);
    QTranslator french;
    QVERIFY(french.load(QStringLiteral("fr"), QStringLiteral(":/resource/lang")));
    QCOMPARE(Probe::installButton(&w)->text(), french.translate("MainWindow", "Install"));
}

void TestLanguages::statusLineStaysSourceLanguage()
{
    // A German default locale makes the first show pick row 2, as the next check confirms.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    MainWindow w;
    w.show();
    QCOMPARE(Probe::installButton(&w)->text(), QStringLiteral("Installieren"));
    Probe::languageCombo(&w)->setCurrentIndex(rowOf(QStringLiteral("ja")));
    // After switching to Japanese the status line still shows the English source text with its
    // trailing dots, and the speed label stays empty while no download runs.
    QCOMPARE(Probe::statusLabel(&w)->text(), QStringLiteral("Installing..."));
    QVERIFY(Probe::speedLabel(&w)->text().isEmpty());
}

// QTEST_MAIN creates the application object that the widget tests need and runs every private slot
// in declaration order, with cleanup after each.
QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
