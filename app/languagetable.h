#pragma once

#include <QLocale>
#include <QString>

// One selectable language of the language selector.
struct LanguageEntry
{
    QLocale::Language language;
    // Compared only when matchCountry is set.
    QLocale::Country country;
    // Selector position chosen when the row wins; equals the row number.
    int index;
    // Language and country must both match, and such a match ends the search.
    bool matchCountry;
    // Native name shown in the selector.
    QString displayName;
    // Base name of the catalogue and key of the setup-language mapping.
    QString code;
};

constexpr int languageCount = 23;

// The fixed table of languages, in selector order.
extern const LanguageEntry languageTable[languageCount];
