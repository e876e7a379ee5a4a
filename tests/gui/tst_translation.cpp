// The window in the person's language: the German catalogue compiled into the program is found
// for German locales (and only for them), turns the window's captions German, and gives counts
// their German plural forms. English, the language of the sources, needs no catalogue.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"

#include "gui/DesktopSession.h"
#include "gui/MainWindow.h"
#include "gui/Translation.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

class TranslationTest : public QObject
{
    Q_OBJECT

private slots:
    void catalogueForTheLocale_data();
    void catalogueForTheLocale();
    void germanWindow();
    void germanPluralForms_data();
    void germanPluralForms();
};

void TranslationTest::catalogueForTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("found");
    // Every German country variant finds the one catalogue; English, French and the C locale find
    // none.
    QTest::newRow("Germany") << "de_DE" << true;
    QTest::newRow("Austria") << "de_AT" << true;
    QTest::newRow("Switzerland") << "de_CH" << true;
    QTest::newRow("English") << "en_US" << false;
    QTest::newRow("French") << "fr_FR" << false;
    QTest::newRow("C") << "C" << false;
}

void TranslationTest::catalogueForTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, found);
    QTranslator translator;
    // load reports whether a catalogue for the locale was loaded into the given translator.
    QCOMPARE(Translation::load(translator, QLocale(locale)), found);
}

void TranslationTest::germanWindow()
{
    QObject owner;
    // The translator is made a child of owner, which is how the end of this test can delete it
    // again.
    QVERIFY(Translation::install(&owner, QLocale(QStringLiteral("de_DE"))));
    TempDataRoot root;
    ScriptedPerson person;
    {
        // An inner scope, so this German session is destroyed before the English one opens the
        // same settings file.
        DesktopSession session(std::make_unique<SettingsStore>(root.settingsFile()), &person);
        QTabWidget* tabs = session.window().MainTabs();
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        // Every tab caption, in tab order, must come out German.
        QCOMPARE(captions,
                 (QStringList{"Server", "Adressen", "Antworten", "Protokoll", "Anfragen",
                              "Quarantäne", "Statistik", "Passwörter", "Technik", "Über"}));
        auto* login = session.window().findChild<QCheckBox*>(QStringLiteral("StartAtLogin"));
        QVERIFY(login);
        // The & stays in the translation to mark the shortcut letter.
        QCOMPARE(login->text(), QStringLiteral("Quorvex beim Anmel&den starten"));
    }
    // Without the catalogue the window is English again.
    qDeleteAll(owner.findChildren<QTranslator*>());
    // Deleting the translator takes it out of the application, so this new session's window shows
    // its English source texts.
    DesktopSession session(std::make_unique<SettingsStore>(root.settingsFile()), &person);
    QCOMPARE(session.window().MainTabs()->tabText(0), QStringLiteral("Servers"));
}

void TranslationTest::germanPluralForms_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("german");
    // 2 and 21 both take the same plural form in German.
    QTest::newRow("held, 2") << QByteArray("QuarantinePage") << QByteArray("%n messages held, %1")
                             << 2 << "2 Nachrichten zurückgehalten, %1";
    QTest::newRow("held, 21") << QByteArray("QuarantinePage") << QByteArray("%n messages held, %1")
                              << 21 << "21 Nachrichten zurückgehalten, %1";
    QTest::newRow("delete, 3") << QByteArray("QuarantinePage")
                               << QByteArray("Delete the %n selected messages for good?") << 3
                               << "Die 3 gewählten Nachrichten endgültig löschen?";
    QTest::newRow("checked, 8") << QByteArray("ImportDialog")
                                << QByteArray("%1 of %n addresses checked") << 8
                                << "%1 von 8 Adressen angekreuzt";
    // The singular form of a %n text, for languages where 1 is not the only singular.
    QTest::newRow("checked, 1") << QByteArray("ImportDialog")
                                << QByteArray("%1 of %n addresses checked") << 1
                                << "%1 von 1 Adresse angekreuzt";
}

void TranslationTest::germanPluralForms()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(int, count);
    QFETCH(QString, german);
    QObject owner;
    QVERIFY(Translation::install(&owner, QLocale(QStringLiteral("de_DE"))));
    // count fills %n and picks the plural form; %1 stays for the caller's arg().
    QCOMPARE(QCoreApplication::translate(context.constData(), source.constData(), nullptr, count),
             german);
}

QTEST_MAIN(TranslationTest)
#include "tst_translation.moc"
