// Answers the pending requests the person selected on the "Requests" page: one SMTP session and
// one return code per click, a form letter or a personal message to each request, the request
// taken off the list and its address or domain added to a sender list, every file written
// before the click ends. Requests that could not be answered stay pending, unkeyed, and the
// person is told which.
#pragma once

#include "core/data/DataRoot.h"
#include "core/lists/ReplyTexts.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class CodeBook;
class PendingRequests;
class Person;
class SenderList;
class ServerSettings;
class StoredPassword;
class TokenStore;
class Workspace;

class RequestResponder : public QObject
{
    Q_OBJECT

public:
    enum class Button
    {
        AcceptAddress,
        RefuseAddress,
        AcceptDomain,
        RefuseDomain
    };
    enum class KeyRule
    {
        Address,
        Domain
    };
    enum class Answer
    {
        FormLetter,
        Personal
    };

    // What one button chooses: how the key is cut, the list that gains it (with its file) and
    // the form letter that answers.
    struct Target
    {
        KeyRule rule = KeyRule::Address;
        SenderList* list = nullptr;
        QString fileName;
        ReplyTexts::Reply formLetter = ReplyTexts::Reply::Acceptance;
    };

    // The models a click reads and changes; they outlive the responder.
    struct Models
    {
        PendingRequests& requests;
        SenderList& addressAccept;
        SenderList& addressRefuse;
        SenderList& domainAccept;
        SenderList& domainRefuse;
        CodeBook& codes;
        const ReplyTexts& texts;
        ServerSettings& servers; // the password typed for a click is kept there
        const DataRoot& root;    // read at each click: the program learns it during start-up
        // Where the SMTP login finds a saved password and an OAuth2 account its tokens.
        StoredPassword* storedPassword = nullptr;
        TokenStore* tokens = nullptr;
    };

    // The workspace's models.
    static Models modelsOf(Workspace& workspace);

    struct Unanswered
    {
        QByteArray sender;
        QString reason;
        bool byPerson = false; // the composer was closed without "Send"
    };

    // What one click did.
    struct Outcome
    {
        bool started = false; // the session opened and the click's return code was issued
        QByteArray returnCode;
        QList<QByteArray> answered; // sender texts, in the order they were answered
        QList<Unanswered> unanswered;
        QStringList writeErrors;
    };

    RequestResponder(Models models, Person& person, QObject* parent = nullptr);

    Target target(Button button) const;

    // True from the start of a click to its end; a second click meanwhile is refused.
    bool busy() const { return m_busy; }

    // Answers the requests in `selectedRows` (rows of the pending list when the click began)
    // from top to bottom. `answer` is asked before each request, so switching between form
    // letter and personal message during a click counts from the next request on.
    QCoro::Task<Outcome> RespondToSelectedRequests(Target target, QList<int> selectedRows,
                                                   std::function<Answer()> answer);
    QCoro::Task<Outcome> respond(Button button, QList<int> selectedRows,
                                 std::function<Answer()> answer);

    // The keys the address and domain buttons add (SenderKey).
    static QByteArray AddressOfSender(const QByteArray& sender);
    static QByteArray DomainOfSender(const QByteArray& sender);

    static QByteArray keyOf(KeyRule rule, const QByteArray& sender);

    // The message that tells the person what a click could not do; empty when there is nothing
    // to tell (everything answered and saved, or only composers closed without "Send").
    static QString report(const Outcome& outcome);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);
    // The row of `request` now: at `hint` when it is still there, else the first equal entry.
    int rowOf(const QByteArray& sender, const QByteArray& subject, const QByteArray& date,
              int hint) const;

    Models m_models;
    Person& m_person;
    bool m_busy = false;
};
