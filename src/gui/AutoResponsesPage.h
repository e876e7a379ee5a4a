// The "Auto-Responses" page: one editor per automatic reply on the pages of
// ResponsesPageControl, and the switch that silences replies to refused senders. Every edit
// goes to the ReplyTexts model at once, so the next message is answered with what is on
// screen; a text nobody edited keeps its bytes.
#pragma once

#include "core/lists/ReplyTexts.h"
#include "gui/StyledPage.h"

#include <array>

class QCheckBox;
class QPlainTextEdit;
class Person;
class QTabWidget;
class Workspace;

class AutoResponsesPage : public StyledPage
{
    Q_OBJECT

public:
    AutoResponsesPage(Workspace& workspace, Person& person, QWidget* parent = nullptr);
    explicit AutoResponsesPage(ReplyTexts& texts, QWidget* parent = nullptr);

    QTabWidget* ResponsesPageControl;
    QWidget* ResponsesUnknownPage;
    QWidget* ResponsesAcceptancePage;
    QWidget* ResponsesRefusalPage;
    QWidget* ResponsesRepeatOffensePage;
    QWidget* ResponsesPendingPage;
    QPlainTextEdit* ResponsesUnknownText;
    QPlainTextEdit* ResponsesAcceptanceText;
    QPlainTextEdit* ResponsesRefusalText;
    QPlainTextEdit* ResponsesRepeatOffenseText;
    QPlainTextEdit* ResponsesPendingText;
    QCheckBox* RepeatOffendersNoMessage;

    // What an editor shows for a stored text, and what an edited text is stored as.
    static QString shownText(const QByteArray& text);
    static QByteArray storedText(const QString& shown);

private:
    void showModel();
    void editorChanged(ReplyTexts::Reply reply);
    QPlainTextEdit* editor(ReplyTexts::Reply reply) const;

    ReplyTexts& m_texts;
    // The bytes each editor was last filled from or stored as; an editor is refilled only
    // when the model holds something else.
    std::array<QByteArray, ReplyTexts::ReplyCount> m_shown;
    bool m_filling = false;
};
