/*
 * Shows the event log as a read-only text view that mirrors EventLog one line per block, and holds
 * the cap field. While the page is hidden, the model's append and trim signals are stored in
 * m_pending. When the page is shown, catchUp() replays them; a reset marks the view stale, which
 * forces a full reload(). append() and trim() apply a change only when the view can follow it;
 * otherwise they reload and return false, which ends the replay. Each edit of the cap text goes to
 * the model, and the model's form of the text is written back into the field.
 */
#include "gui/LogPage.h"

#include "core/session/EventLog.h"
#include "core/session/Workspace.h"

#include <QAbstractSpinBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// A number field whose arrows stop at 0 and 1000 while typing stays free: the typed text is
// judged by the log's own rule, not by a spin box range.
class CapSpinBox : public QAbstractSpinBox
{
public:
    // Without wrapping, an arrow step never jumps from 1000 to 0 or back.
    explicit CapSpinBox(QWidget* parent) : QAbstractSpinBox(parent)
    {
        lineEdit()->setObjectName(QStringLiteral("ClearAfterText"));
        setWrapping(false);
        setAccelerated(false);
    }

    QLineEdit* edit() const { return lineEdit(); }

    void stepBy(int steps) override
    {
        // The step starts from the text's leading number and is clamped; for example, "998"
        // stepped up by 5 gives "1000". Setting the text fires textChanged, which reaches the
        // model.
        const qint64 next = std::clamp<qint64>(qint64(value()) + steps, kMin, kMax);
        lineEdit()->setText(QString::number(next));
    }

    // Every typed text is accepted; the model's rule decides what it means.
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }

    QSize sizeHint() const override
    {
        QSize size = QAbstractSpinBox::sizeHint();
        // The width fits five digits plus 40 pixels for the arrows.
        size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 40);
        return size;
    }

protected:
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        // At 1000 only the down arrow works, and at 0 only the up arrow.
        if (value() < kMax)
            enabled |= StepUpEnabled;
        if (value() > kMin)
            enabled |= StepDownEnabled;
        return enabled;
    }

private:
    static constexpr int kMin = 0;
    static constexpr int kMax = 1000;

    int value() const { return EventLog::leadingNumber(lineEdit()->text()); }
};

} // namespace

// The Person is not used by this page.
LogPage::LogPage(Workspace& workspace, Person&, QWidget* parent) : LogPage(workspace.log(), parent)
{}

LogPage::LogPage(EventLog& log, QWidget* parent) : StyledPage(parent), m_log(log)
{
    setObjectName(QStringLiteral("LogTab"));

    auto* box = new QGroupBox(tr("Event Log"), this);
    box->setObjectName(QStringLiteral("EventLogGroup"));

    LogText = new QPlainTextEdit(box);
    LogText->setObjectName(QStringLiteral("LogText"));
    LogText->setReadOnly(true);
    LogText->setUndoRedoEnabled(false);
    // With no wrapping, each log line stays one text block, which trim() counts on when it removes
    // blocks.
    LogText->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogText->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LogText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LogText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    ClearLogNow = new QPushButton(tr("Clear Log Now"), box);
    ClearLogNow->setObjectName(QStringLiteral("ClearLogNow"));

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(LogText, 1);
    auto* clearRow = new QHBoxLayout;
    clearRow->addStretch(1);
    clearRow->addWidget(ClearLogNow);
    boxLayout->addLayout(clearRow);
    boldCaption(box);

    auto* info =
        new QLabel(tr("Information about automatically deleted messages is stored here"), this);

    auto* spin = new CapSpinBox(this);
    spin->setObjectName(QStringLiteral("ClearAfterUpDown"));
    ClearAfterUpDown = spin;
    ClearAfterText = spin->edit();
    // The text is set before textChanged is connected below, so this first fill is not sent back
    // to the model.
    ClearAfterText->setText(log.clearAfterText());
    auto* store = new QLabel(tr("Store"), this);
    auto* entries = new QLabel(tr("&entries"), this);
    entries->setBuddy(spin);

    auto* capRow = new QHBoxLayout;
    capRow->addWidget(store);
    capRow->addWidget(spin);
    capRow->addWidget(entries);
    capRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box, 1);
    layout->addWidget(info);
    layout->addLayout(capRow);

    connect(&log, &EventLog::reset, this, &LogPage::modelReset);
    connect(&log, &EventLog::appended, this, &LogPage::modelAppended);
    connect(&log, &EventLog::trimmed, this, &LogPage::modelTrimmed);
    connect(&log, &EventLog::clearAfterTextChanged, this, &LogPage::showCap);
    connect(ClearLogNow, &QPushButton::clicked, this, &LogPage::ClearLogNowClick);
    connect(ClearAfterText, &QLineEdit::textChanged, this, &LogPage::ClearAfterTextChange);
}

void LogPage::ClearLogNowClick()
{
    m_log.clear();
}

void LogPage::ClearAfterTextChange(const QString& text)
{
    // The model applies its own rule to the text and may keep its earlier form.
    m_log.setClearAfterText(text);
    // The model keeps the text it already had when the rule gives the same text back
    // ("007" after "7"): the field must still show the model's form.
    showCap(m_log.clearAfterText());
}

void LogPage::showCap(const QString& text)
{
    // Rewriting only on a difference ends the round trip: setText fires textChanged,
    // ClearAfterTextChange runs again, and this time finds the texts equal.
    if (ClearAfterText->text() != text)
        ClearAfterText->setText(text);
    // A repaint lets the arrows follow the new value through stepEnabled().
    ClearAfterUpDown->update();
}

void LogPage::showEvent(QShowEvent* event)
{
    catchUp();
    StyledPage::showEvent(event);
}

void LogPage::modelReset()
{
    // Pending changes are useless once the model has reset; the next catch-up reads the whole log.
    m_pending.clear();
    m_stale = true;
    if (isVisible())
        catchUp();
}

void LogPage::modelAppended(const QByteArray& line)
{
    if (isVisible() && !m_stale) {
        append(line);
        return;
    }
    // While the view is stale, changes are dropped, because the coming reload reads them anyway.
    if (!m_stale)
        m_pending.append({line, 0});
}

void LogPage::modelTrimmed(int lines)
{
    if (isVisible() && !m_stale) {
        trim(lines);
        return;
    }
    // A trim is stored as an empty line together with its count.
    if (!m_stale)
        m_pending.append({QByteArray(), lines});
}

void LogPage::catchUp()
{
    // Replaying many small changes costs more than reading the log once.
    if (m_stale || m_pending.size() > 5000) {
        reload();
        return;
    }
    // The list is taken out before the replay, since reload() inside append() or trim() clears
    // m_pending.
    const auto pending = std::exchange(m_pending, {});
    for (const auto& [line, lines] : pending) {
        const bool followed = lines > 0 ? trim(lines) : append(line);
        if (!followed)
            break; // the view now shows the model as it is
    }
}

void LogPage::reload()
{
    m_pending.clear();
    m_stale = false;
    // One line of the view per entry: the break after the last line is not a further line.
    QByteArray text = m_log.text();
    // For example, "a\r\nb\r\n" becomes "a\nb", which gives two blocks.
    if (text.endsWith("\r\n"))
        text.chop(2);
    QString shown = QString::fromUtf8(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    LogText->setPlainText(shown);
    // Scrolls to the end, where the newest entries are.
    LogText->verticalScrollBar()->setValue(LogText->verticalScrollBar()->maximum());
}

bool LogPage::append(const QByteArray& line)
{
    // An empty document cannot tell "no lines" from "one empty line"; let the model decide.
    if (LogText->document()->isEmpty() && m_log.lineCount() != 1) {
        reload();
        return false;
    }
    LogText->appendPlainText(QString::fromUtf8(line));
    return true;
}

bool LogPage::trim(int lines)
{
    QTextDocument* document = LogText->document();
    // Removing as many blocks as the view holds, or more, reloads instead; for example, 3 blocks
    // with lines = 3 reload.
    if (lines >= document->blockCount()) {
        reload();
        return false;
    }
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    // Selecting from the start across that many block boundaries removes those lines with their
    // breaks; for example, lines = 2 on "a\nb\nc" leaves "c".
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, lines);
    cursor.removeSelectedText();
    return true;
}
