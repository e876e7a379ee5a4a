// The German catalogue is complete: every text of the sources has a finished translation that
// keeps its placeholders and its keyboard accelerator, and every text the window shows in German
// comes from the catalogue. After new texts are added to the sources, refreshing the catalogue
// (cmake --build BUILD --target update_translations, see HACKING.md) and translating them keeps
// this test green; it fails while the window shows a text no translation made.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"

#include "gui/DesktopSession.h"
#include "gui/MainWindow.h"
#include "gui/Translation.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// One message of the translation file: its context name, the English source, the translated text
// or its plural forms, and whether the translation is finished.
struct Entry
{
    QString context;
    QString source;
    QStringList translations; // one, or the plural forms
    // Cleared when the translation element carries a type attribute, whatever its value.
    bool finished = true;
};

// Reads the German .ts file under the source directory named by the environment as a flat stream
// of start elements rather than a tree. A name element sets the context for the messages after it,
// a message element starts a fresh Entry, and each translation element completes that Entry and
// appends it. An unreadable file or malformed XML gives an empty list, which the tests treat as a
// failure.
QList<Entry> catalogue()
{
    QList<Entry> entries;
    QFile file(qEnvironmentVariable("QUORVEX_SOURCE_DIR") +
               QStringLiteral("/resources/translations/quorvex_de.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        // Any element called name sets the context, so every message up to the next name element
        // is filed under it.
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            entry = Entry{context, {}, {}, true};
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            entry.finished = !xml.attributes().hasAttribute(QStringLiteral("type"));
            // Plain text, or the plural forms as children.
            QString text;
            // Reads on inside the translation: plain characters are collected, numerusform
            // children become separate plural forms, and the loop ends at the closing translation
            // tag.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                    entry.translations << xml.readElementText();
                else if (xml.isEndElement() && xml.name() == QLatin1String("translation"))
                    break;
            }
            // Without plural forms, the collected text, possibly empty, is the single translation,
            // so every entry has at least one translation.
            if (entry.translations.isEmpty())
                entry.translations << text;
            entries << entry;
        }
    }
    // A parse error anywhere discards everything read so far.
    return xml.hasError() ? QList<Entry>() : entries;
}

// Returns the sorted %0 to %9 and %n markers, duplicates kept, so two texts compare equal when
// they use the same markers the same number of times in any order; for example, 'Delete %2 of %1'
// gives [%1, %2].
QStringList placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d|n)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    found.sort();
    return found;
}

// The letter after a single "&", or nothing.
QChar accelerator(const QString& text)
{
    // The bound i + 1 < size ignores a trailing '&'. For '&&Save &As', the pair at 0 and 1 is
    // skipped as an escaped ampersand, and the '&' at 7 returns 'A'.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == u'&') {
            if (text.at(i + 1) == u'&') {
                ++i;
                continue;
            }
            return text.at(i + 1);
        }
    }
    // A default QChar is null, which everyTextIsTranslated reads as having no accelerator.
    return {};
}

} // namespace

class GermanCatalogueTest : public QObject
{
    Q_OBJECT

private slots:
    void everyTextIsTranslated();
    void theGermanWindowShowsOnlyTranslatedTexts();
};

// Gathers every fault in the whole catalogue before failing, so one run lists all the missing or
// broken translations at once.
void GermanCatalogueTest::everyTextIsTranslated()
{
    const QList<Entry> entries = catalogue();
    QVERIFY2(!entries.isEmpty(), "resources/translations/quorvex_de.ts could not be read");
    QStringList faults;
    for (const Entry& e : entries) {
        const QString where = e.context + QStringLiteral(": \"") + e.source + u'"';
        if (!e.finished)
            faults << where + QStringLiteral(" is not translated yet");
        for (const QString& t : e.translations) {
            if (t.isEmpty()) {
                faults << where + QStringLiteral(" has an empty translation");
                continue;
            }
            // For plural entries %n is dropped from both sides, since a form may write the count
            // in words; all other markers must still match exactly.
            QStringList wanted = placeholders(e.source);
            // A plural form may spell the count out instead of showing %n.
            if (e.translations.size() > 1)
                wanted.removeAll(QStringLiteral("%n"));
            QStringList got = placeholders(t);
            if (e.translations.size() > 1)
                got.removeAll(QStringLiteral("%n"));
            if (got != wanted)
                faults << where + QStringLiteral(" loses or adds a placeholder: ") + t;
            // Only the presence of an accelerator is compared, not its letter.
            if (accelerator(e.source).isNull() != accelerator(t).isNull())
                faults << where + QStringLiteral(" loses or adds its keyboard accelerator: ") + t;
        }
        // German has two plural forms.
        if (e.translations.size() != 1 && e.translations.size() != 2)
            faults << where + QStringLiteral(" needs two plural forms");
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// Installs the German translation, builds the main window and collects every kind of text it
// shows: tab captions, tool tips, label, button, group box and placeholder texts, spin box affixes
// and table headers. Each must match some catalogue translation or be a text without words.
void GermanCatalogueTest::theGermanWindowShowsOnlyTranslatedTexts()
{
    // Every German text, with its placeholders standing for anything.
    QList<QRegularExpression> german;
    for (const Entry& e : catalogue()) {
        for (const QString& t : e.translations) {
            // The text between placeholders is matched literally.
            QStringList parts = t.split(QRegularExpression(QStringLiteral("%(\\d|n)")));
            for (QString& part : parts)
                part = QRegularExpression::escape(part);
            const QString pattern = parts.join(QStringLiteral(".*"));
            // The pattern is anchored so that a translation covers only a whole shown text, not a
            // longer text that merely contains it. DotMatchesEverything lets a placeholder stand
            // for several lines.
            german << QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                         QRegularExpression::DotMatchesEverythingOption);
        }
    }
    QVERIFY(!german.isEmpty());
    const auto translated = [&german](const QString& text) {
        // Names, numbers, addresses and links are no language.
        static const QRegularExpression noWords(
            QStringLiteral("^(|Quorvex|[^A-Za-z]*|https?://\\S+|\\S+@\\S+|<a href=.*)$"),
            QRegularExpression::DotMatchesEverythingOption);
        // Empty text, the program name, text without any ASCII letter, a single link, an
        // address-like word or an HTML anchor passes without a catalogue match.
        if (noWords.match(text).hasMatch())
            return true;
        for (const QRegularExpression& r : german) {
            if (r.match(text).hasMatch())
                return true;
        }
        return false;
    };

    QObject owner;
    // The translation is installed before the session and its window are created, so their texts
    // are set in German from the start.
    QVERIFY(Translation::install(&owner, QLocale(QStringLiteral("de_DE"))));
    TempDataRoot root;
    ScriptedPerson person;
    DesktopSession session(std::make_unique<SettingsStore>(root.settingsFile()), &person);
    // Only the constructed window is inspected; the session is never started.
    MainWindow& window = session.window();

    QStringList shown;
    for (QTabWidget* t : window.findChildren<QTabWidget*>()) {
        for (int i = 0; i < t->count(); ++i)
            shown << t->tabText(i);
    }
    // The else-if chain counts each widget only by its first matching kind. Spin boxes and tables
    // are checked separately and add their texts on top.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->toolTip().isEmpty())
            shown << w->toolTip();
        if (auto* label = qobject_cast<QLabel*>(w))
            shown << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            shown << button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            shown << group->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            shown << edit->placeholderText();
        // Suffix, special value text and prefix are collected even when empty; empty strings pass
        // the noWords rule.
        if (auto* spin = qobject_cast<QSpinBox*>(w))
            shown << spin->suffix() << spin->specialValueText() << spin->prefix();
        if (auto* table = qobject_cast<QTableView*>(w); table && table->model()) {
            for (int c = 0; c < table->model()->columnCount(); ++c)
                shown << table->model()->headerData(c, Qt::Horizontal).toString();
        }
    }
    QStringList english;
    for (const QString& text : shown) {
        // Each untranslated text is reported only once, however often it is shown.
        if (!translated(text) && !english.contains(text))
            english << text;
    }
    QVERIFY2(english.isEmpty(),
             qPrintable(QStringLiteral("Shown untranslated in the German window:\n") +
                        english.join(u'\n')));
}

QTEST_MAIN(GermanCatalogueTest)
#include "tst_germancatalogue.moc"
