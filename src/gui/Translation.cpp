/*
 * Installs two translators on the application: Qt's catalogue from the Qt translations directory,
 * when it loads, then Quorvex's own. Only Quorvex's catalogue decides the result.
 */
#include "gui/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool Translation::load(QTranslator& translator, const QLocale& locale)
{
    return translator.load(locale, QStringLiteral("quorvex"), QStringLiteral("_"),
                           QStringLiteral(":/i18n"));
}

bool Translation::install(QObject* owner, const QLocale& locale)
{
    // Qt's own catalogue comes with the distribution's Qt translations, when installed.
    auto* qt = new QTranslator(owner);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    auto* own = new QTranslator(owner);
    // On false, Qt's catalogue may already be installed.
    if (!load(*own, locale))
        return false;
    QCoreApplication::installTranslator(own);
    return true;
}
