// Puts the person's language into the program: Qt's own texts (standard buttons, dialogs) and
// Quorvex's catalogue for the system locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), compiled into
// the program at :/i18n. English, the language of the sources, needs no catalogue.
#pragma once

#include <QLocale>
#include <QObject>

class QTranslator;

class Translation
{
public:
    // Loads and installs the catalogues for `locale`; false when Quorvex has none for it.
    static bool install(QObject* owner, const QLocale& locale = QLocale());

    // The compiled catalogue of Quorvex's texts for `locale`, without installing it.
    static bool load(QTranslator& translator, const QLocale& locale);
};
