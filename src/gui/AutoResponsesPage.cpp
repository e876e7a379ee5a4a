/*
 * Builds the auto-response editor: one tab per reply kind, each with a plain-text editor and fixed
 * explanation lines, plus a checkbox on the repeat-offense tab. Editors and model stay in step
 * both ways. showModel copies the ReplyTexts model into the editors whenever the model signals a
 * change, and editorChanged writes each edit back. m_filling keeps the editors' own change signals
 * from echoing a fill back to the model. m_shown remembers the text each editor last held, so an
 * unchanged reply is never refilled. Stored texts use CR LF line breaks and the editors use LF.
 */
#include "gui/AutoResponsesPage.h"

#include "core/session/Workspace.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

using Reply = ReplyTexts::Reply;

// Tabs are added in this order, while the page tables and arrays are indexed by each reply's enum
// value, so this order has to match the enum's values 0 to 4.
constexpr std::array<Reply, ReplyTexts::ReplyCount> kReplies = {
    Reply::Unknown, Reply::Acceptance, Reply::Refusal, Reply::RepeatOffense, Reply::Pending};

// Marked for translation but not translated here; tr() translates it at its point of use, in the
// AutoResponsesPage context.
const char* const kOnlyDefault = QT_TRANSLATE_NOOP(
    "AutoResponsesPage", "This message is only used if the default \"Technique\" is selected");

struct PageText
{
    QString name;
    QString caption;
    QString editor;
    QStringList lines;
    bool onlyDefaultNote;
};

// The table is built once, on the first call, so its captions and lines are translated in the
// language loaded at that moment; at() throws for a reply outside the array.
const PageText& pageText(Reply reply)
{
    static const std::array<PageText, ReplyTexts::ReplyCount> pages = {{
        {QStringLiteral("ResponsesUnknownPage"),
         AutoResponsesPage::tr("Unknown Sender"),
         QStringLiteral("ResponsesUnknownText"),
         {AutoResponsesPage::tr(
              "This message is sent to any sender who is neither in your \"Accept\" lists nor"),
          AutoResponsesPage::tr("your \"Refuse\" lists.  Instructions for sending an acceptance "
                                "request will be "),
          AutoResponsesPage::tr(
              "automatically appended to the message.  You should keep this message"),
          AutoResponsesPage::tr(
              "polite and aplogize for the inconvenience.  If this message is undeliverable,"),
          AutoResponsesPage::tr(
              "(bulk e-mailers often use phony addresses) the \"Returned Mail\" message"),
          AutoResponsesPage::tr(
              "will automatically be deleted (does not affect other \"Returned Mail\")")},
         true},
        {QStringLiteral("ResponsesAcceptancePage"),
         AutoResponsesPage::tr("Acceptance"),
         QStringLiteral("ResponsesAcceptanceText"),
         {AutoResponsesPage::tr(
              "This message is sent to any sender who has sent you an acceptance request"),
          AutoResponsesPage::tr("which you have chosen to accept via form letter.")},
         true},
        {QStringLiteral("ResponsesRefusalPage"),
         AutoResponsesPage::tr("Refusal"),
         QStringLiteral("ResponsesRefusalText"),
         {AutoResponsesPage::tr(
              "This message is sent to any sender who has sent you an acceptance request"),
          AutoResponsesPage::tr("which you have chosen to refuse via form letter.")},
         true},
        {QStringLiteral("ResponsesRepeatOffensePage"),
         AutoResponsesPage::tr("Offense"),
         QStringLiteral("ResponsesRepeatOffenseText"),
         {AutoResponsesPage::tr(
              "This message is sent whenever you receive mail from someone already in"),
          AutoResponsesPage::tr("your \"Refuse\" lists.  Since their message will automatically be "
                                "deleted, you"),
          AutoResponsesPage::tr(
              "must use the \"Log\" tab to identify repeat offenders.  Check the box below"),
          AutoResponsesPage::tr("to disable this feature.")},
         false},
        {QStringLiteral("ResponsesPendingPage"),
         AutoResponsesPage::tr("Pending"),
         QStringLiteral("ResponsesPendingText"),
         {AutoResponsesPage::tr(
              "This message is sent when you receive a message from someone who is"),
          AutoResponsesPage::tr("already in your list of pending acceptance requests.")},
         true},
    }};
    return pages.at(static_cast<size_t>(reply));
}

QLabel* line(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so the quotes and other characters in the explanations are shown literally and
    // never read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

AutoResponsesPage::AutoResponsesPage(Workspace& workspace, Person&, QWidget* parent)
    : AutoResponsesPage(workspace.replyTexts(), parent)
{}

AutoResponsesPage::AutoResponsesPage(ReplyTexts& texts, QWidget* parent)
    : StyledPage(parent), m_texts(texts)
{
    setObjectName(QStringLiteral("AutoResponsesTab"));

    ResponsesPageControl = new QTabWidget(this);
    ResponsesPageControl->setObjectName(QStringLiteral("ResponsesPageControl"));
    ResponsesPageControl->setDocumentMode(false);

    std::array<QWidget*, ReplyTexts::ReplyCount> pages{};
    std::array<QPlainTextEdit*, ReplyTexts::ReplyCount> editors{};
    for (Reply reply : kReplies) {
        const PageText& t = pageText(reply);
        auto* page = new QWidget(ResponsesPageControl);
        page->setObjectName(t.name);
        auto* edit = new QPlainTextEdit(page);
        edit->setObjectName(t.editor);
        // Lines wrap at the editor's width, and Tab moves focus instead of inserting a tab
        // character.
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setTabChangesFocus(true);

        auto* layout = new QVBoxLayout(page);
        layout->addWidget(edit, 1);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(0);
        for (const QString& text : t.lines)
            lines->addWidget(line(text, page));
        layout->addLayout(lines);
        if (reply == Reply::RepeatOffense) {
            RepeatOffendersNoMessage =
                new QCheckBox(tr("&Do not automatically send messages to offenders"), page);
            RepeatOffendersNoMessage->setObjectName(QStringLiteral("RepeatOffendersNoMessage"));
            layout->addWidget(RepeatOffendersNoMessage);
        }
        if (t.onlyDefaultNote) {
            // Twice the layout's spacing separates the note from the explanation above it.
            layout->addSpacing(layout->spacing() * 2);
            layout->addWidget(line(tr(kOnlyDefault), page));
        }
        ResponsesPageControl->addTab(page, t.caption);

        const auto slot = static_cast<size_t>(reply);
        pages.at(slot) = page;
        editors.at(slot) = edit;
        // The reply is captured by value, so each editor reports its own kind.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, reply] { editorChanged(reply); });
    }
    // These assignments rely on Unknown through Pending having enum values 0 to 4, in the order
    // kReplies lists them.
    ResponsesUnknownPage = pages[0];
    ResponsesAcceptancePage = pages[1];
    ResponsesRefusalPage = pages[2];
    ResponsesRepeatOffensePage = pages[3];
    ResponsesPendingPage = pages[4];
    ResponsesUnknownText = editors[0];
    ResponsesAcceptanceText = editors[1];
    ResponsesRefusalText = editors[2];
    ResponsesRepeatOffenseText = editors[3];
    ResponsesPendingText = editors[4];

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ResponsesPageControl);

    // The editors are filled once now, and again on every changed signal from the model.
    showModel();
    connect(&texts, &ReplyTexts::changed, this, &AutoResponsesPage::showModel);
    // Toggling the box writes straight to the model, with no handler of this page in between.
    connect(RepeatOffendersNoMessage, &QCheckBox::toggled, &texts,
            &ReplyTexts::setRepeatOffendersNoMessage);
}

// Converts the stored CR LF breaks to the LF the editor uses; e.g. "Hi\r\nBye" shows as two lines.
QString AutoResponsesPage::shownText(const QByteArray& text)
{
    QString shown = QString::fromUtf8(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

// Turns editor text back into the stored form. Paragraph and line separators become LF, then every
// LF becomes CR LF; e.g. "Hi", U+2029, "Bye" becomes "Hi\r\nBye".
QByteArray AutoResponsesPage::storedText(const QString& shown)
{
    // Raw document text keeps no-break spaces; its blocks are separated by U+2029.
    QString text = shown;
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(u'\n', QLatin1String("\r\n"));
    return text.toUtf8();
}

QPlainTextEdit* AutoResponsesPage::editor(Reply reply) const
{
    switch (reply) {
    case Reply::Unknown:
        return ResponsesUnknownText;
    case Reply::Acceptance:
        return ResponsesAcceptanceText;
    case Reply::Refusal:
        return ResponsesRefusalText;
    case Reply::RepeatOffense:
        return ResponsesRepeatOffenseText;
    case Reply::Pending:
        return ResponsesPendingText;
    }
    // Reached only for a value outside the enum's five cases.
    return nullptr;
}

void AutoResponsesPage::showModel()
{
    // While this is set, editorChanged ignores the textChanged signals that setPlainText raises.
    m_filling = true;
    for (Reply reply : kReplies) {
        QByteArray& shown = m_shown.at(static_cast<size_t>(reply));
        const QByteArray text = m_texts.text(reply);
        // Skipping an unchanged reply keeps its editor's cursor and undo history. This matters
        // when the model signals a change caused by the user's own edit, which editorChanged has
        // already recorded in m_shown.
        if (text == shown)
            continue;
        shown = text;
        editor(reply)->setPlainText(shownText(text));
    }
    // The repeat-offense setting is refreshed on every fill.
    RepeatOffendersNoMessage->setChecked(m_texts.repeatOffendersNoMessage());
    m_filling = false;
}

void AutoResponsesPage::editorChanged(Reply reply)
{
    if (m_filling)
        return;
    // m_shown is updated before the model, so a showModel pass triggered by setText finds this
    // reply unchanged and leaves the editor being typed in alone.
    QByteArray text = storedText(editor(reply)->document()->toRawText());
    m_shown.at(static_cast<size_t>(reply)) = text;
    m_texts.setText(reply, std::move(text));
}
