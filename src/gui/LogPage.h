// The "Log" page: the event log as a read-only view that follows the EventLog model line by
// line, the "Clear Log Now" command and the cap field with its arrows. While the page is not
// on screen the view does no work: it catches up when it is shown, so a large log costs
// nothing at start-up or during runs in the background.
#pragma once

#include "gui/StyledPage.h"

class EventLog;
class QAbstractSpinBox;
class QLineEdit;
class QPlainTextEdit;
class Person;
class QPushButton;
class Workspace;

class LogPage : public StyledPage
{
    Q_OBJECT

public:
    LogPage(Workspace& workspace, Person& person, QWidget* parent = nullptr);
    explicit LogPage(EventLog& log, QWidget* parent = nullptr);

    QPlainTextEdit* LogText;
    QPushButton* ClearLogNow;
    // The cap as typed; it lives inside ClearAfterUpDown, whose arrows step it by 1
    // between 0 and 1000.
    QLineEdit* ClearAfterText;
    QAbstractSpinBox* ClearAfterUpDown;

    void ClearLogNowClick();
    void ClearAfterTextChange(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    // Both return false when they had to re-read the whole log instead.
    bool append(const QByteArray& line);
    bool trim(int lines);
    void modelReset();
    void modelAppended(const QByteArray& line);
    void modelTrimmed(int lines);
    void catchUp();
    void showCap(const QString& text);

    EventLog& m_log;
    // Changes that arrived while hidden, in order: a line to append, or (empty, n) n lines
    // to remove from the top. m_stale: the view must be filled from the model afresh.
    QList<std::pair<QByteArray, int>> m_pending;
    bool m_stale = true;
};
