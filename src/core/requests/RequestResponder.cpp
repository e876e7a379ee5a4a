/*
 * Answers the selected pending requests for one of four buttons. target() turns a button into a
 * key rule, an accept or refuse list, its file and a form letter. RespondToSelectedRequests copies
 * the selection, opens its own SMTP session, and issues one return code for the whole click. It
 * then sends each reply, either the form letter or one the person writes. After each reply it adds
 * the key to the list, writes it, and removes and writes the request. The busy flag blocks a
 * second click, and report lists what failed.
 */
#include "core/requests/RequestResponder.h"

#include "core/auth/MailLogin.h"
#include "core/data/DataRoot.h"
#include "core/filter/AutoResponder.h"
#include "core/filter/CodeBook.h"
#include "core/filter/SenderKey.h"
#include "core/lists/SenderList.h"
#include "core/requests/PendingRequests.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"
#include "core/transfer/SmtpClient.h"

#include <algorithm>

namespace {

QString shown(const QByteArray& sender)
{
    return sender.isEmpty() ? QStringLiteral("(no sender)") : QString::fromUtf8(sender);
}

// Marks the responder busy for exactly the lifetime of one click, whichever way it ends.
class BusyScope
{
public:
    // The constructor sets busy and the destructor clears it. The object lives in the coroutine
    // frame, so busy stays set across every wait and is cleared on every co_return.
    explicit BusyScope(std::function<void(bool)> set) : m_set(std::move(set)) { m_set(true); }
    ~BusyScope() { m_set(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::function<void(bool)> m_set;
};

} // namespace

RequestResponder::RequestResponder(Models models, Person& person, QObject* parent)
    : QObject(parent), m_models(std::move(models)), m_person(person)
{}

RequestResponder::Models RequestResponder::modelsOf(Workspace& workspace)
{
    return {workspace.requests(),        workspace.addressAccept(), workspace.addressRefuse(),
            workspace.domainAccept(),    workspace.domainRefuse(),  workspace.codes(),
            workspace.replyTexts(),      workspace.servers(),       workspace.dataRoot(),
            &workspace.storedPassword(), &workspace.tokenStore()};
}

// A button outside the four gives an empty Target with no list, which RespondToSelectedRequests
// treats as nothing to do.
RequestResponder::Target RequestResponder::target(Button button) const
{
    using Reply = ReplyTexts::Reply;
    switch (button) {
    case Button::AcceptAddress:
        return {KeyRule::Address, &m_models.addressAccept, DataRoot::name(DataRoot::File::GoodAddr),
                Reply::Acceptance};
    case Button::RefuseAddress:
        return {KeyRule::Address, &m_models.addressRefuse, DataRoot::name(DataRoot::File::BadAddr),
                Reply::Refusal};
    case Button::AcceptDomain:
        return {KeyRule::Domain, &m_models.domainAccept, DataRoot::name(DataRoot::File::GoodDom),
                Reply::Acceptance};
    case Button::RefuseDomain:
        return {KeyRule::Domain, &m_models.domainRefuse, DataRoot::name(DataRoot::File::BadDom),
                Reply::Refusal};
    }
    return {};
}

QByteArray RequestResponder::AddressOfSender(const QByteArray& sender)
{
    return SenderKey::address(sender);
}

QByteArray RequestResponder::DomainOfSender(const QByteArray& sender)
{
    return SenderKey::domain(sender);
}

QByteArray RequestResponder::keyOf(KeyRule rule, const QByteArray& sender)
{
    return rule == KeyRule::Address ? AddressOfSender(sender) : DomainOfSender(sender);
}

void RequestResponder::setBusy(bool busy)
{
    // busyChanged fires only when the value really changes.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

int RequestResponder::rowOf(const QByteArray& sender, const QByteArray& subject,
                            const QByteArray& date, int hint) const
{
    // All three fields are compared, because one sender may have several requests. The hint row is
    // tried before scanning the list.
    const PendingRequest wanted{sender, subject, date};
    const PendingRequests& requests = m_models.requests;
    if (hint >= 0 && hint < requests.PendingRequestCount() && requests.at(hint) == wanted)
        return hint;
    for (int row = 0; row < requests.PendingRequestCount(); ++row)
        if (requests.at(row) == wanted)
            return row;
    return -1;
}

QCoro::Task<RequestResponder::Outcome>
RequestResponder::respond(Button button, QList<int> selectedRows, std::function<Answer()> answer)
{
    co_return co_await RespondToSelectedRequests(target(button), std::move(selectedRows),
                                                 std::move(answer));
}

QCoro::Task<RequestResponder::Outcome>
RequestResponder::RespondToSelectedRequests(Target target, QList<int> selectedRows,
                                            std::function<Answer()> answer)
{
    Outcome outcome;
    if (m_busy || !target.list)
        co_return outcome;
    // Busy before the first wait, so a second click cannot start while this one connects.
    BusyScope busy([this](bool on) { setBusy(on); });

    // What was selected when the click began, top to bottom. A run may add requests while the
    // click waits on the server or on the person; they are not part of this click.
    std::sort(selectedRows.begin(), selectedRows.end());
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    QList<std::pair<int, PendingRequest>> chosen;
    // Each request's values are copied now, because the model may change while the click waits.
    // Rows that are out of range are dropped.
    for (int row : selectedRows)
        if (row >= 0 && row < m_models.requests.PendingRequestCount())
            chosen.append({row, m_models.requests.at(row)});

    // The click's own session, never one shared with a mail check run.
    SmtpClient smtp;
    MailLogin login(m_models.servers, m_person, m_models.storedPassword, m_models.tokens);
    AutoResponder responder(smtp, m_models.servers, login, m_person);
    // When the session cannot be opened, no code is issued and no request is touched.
    const bool opened = co_await responder.OpenSmtpConnection();
    if (!opened)
        co_return outcome; // the person has been told; nothing has changed

    // One return code serves every reply of this click. If it cannot be issued, the session is
    // closed, every chosen request is listed as unanswered, and started stays false.
    const auto code = m_models.codes.IssueReturnCode();
    if (!code) {
        co_await responder.Quit();
        for (const auto& item : chosen)
            outcome.unanswered.append({item.second.sender, QStringLiteral("nothing was sent")});
        outcome.writeErrors.append(code.errorText());
        co_await m_person.tell(QStringLiteral("Quorvex"), report(outcome), Person::Icon::Error);
        co_return outcome;
    }
    outcome.started = true;
    outcome.returnCode = *code;

    const QString listPath = m_models.root.file(target.fileName);
    const QString requestsPath = m_models.root.file(DataRoot::requestsFileName());
    int removed = 0;
    for (const auto& item : chosen) {
        const int row = item.first;
        const PendingRequest& request = item.second;
        // Without a key, nothing could be added to the list, so no reply is sent.
        const QByteArray key = keyOf(target.rule, request.sender);
        if (key.isEmpty()) {
            outcome.unanswered.append(
                {request.sender, QStringLiteral("its sender text holds no address")});
            continue;
        }

        QByteArray subject = AutoResponder::autoResponseSubject();
        QByteArray body;
        // answer is asked once per request, so each request can get its own choice; with no answer
        // function, the form letter is sent. Closing the reply window marks the entry byPerson,
        // which report does not count as a failure.
        if (answer && answer() == Answer::Personal) {
            const auto composed = co_await m_person.compose(request.sender);
            if (!composed) {
                outcome.unanswered.append({request.sender,
                                           QStringLiteral("the reply was closed without \"Send\""),
                                           true});
                continue;
            }
            subject = composed->subject;
            body = composed->text;
        } else {
            body = m_models.texts.text(target.formLetter);
        }

        // A server may hang up on a session left idle while the person was writing: the
        // reply then goes through a fresh session of the same click.
        if (smtp.ProtocolState() != SmtpClient::Ready) {
            const QByteArray user = m_models.servers.userName().toUtf8();
            const MailLogin::Attempt again = co_await login.connectSmtp(smtp, user);
            if (!again.ok()) {
                outcome.unanswered.append({request.sender, again.text});
                continue;
            }
        }
        // A failed send leaves the request pending and the list unchanged.
        const auto sent = co_await responder.SendAutoResponse(request.sender, subject, *code, body);
        if (!sent) {
            outcome.unanswered.append({request.sender, sent.errorText()});
            continue;
        }

        // Answered: the key first (the person's decision is what matters most), then the
        // request off the list, each written at once so that a crash loses neither.
        target.list->append(key);
        if (const auto saved = target.list->save(listPath); !saved)
            outcome.writeErrors.append(saved.errorText());
        // Chosen rows ascend, so each earlier removal moves later rows up by one. For example,
        // with rows 2 and 5 chosen, row 5's request sits at row 4 once row 2 is gone. rowOf scans
        // the whole list if requests moved during a wait, and a request already gone is simply not
        // counted.
        const int now = rowOf(request.sender, request.subject, request.date, row - removed);
        if (now >= 0) {
            m_models.requests.removeAt(now);
            ++removed;
        }
        // The requests file is written after every answer, even if the request had already left
        // the list.
        if (const auto saved = m_models.requests.save(requestsPath); !saved)
            outcome.writeErrors.append(saved.errorText());
        outcome.answered.append(request.sender);
    }

    // A session that has already dropped is left as it is; the replies it carried are already
    // counted.
    if (smtp.ProtocolState() == SmtpClient::Ready)
        co_await responder.Quit();

    // The same file can fail on several requests; each error is shown once.
    outcome.writeErrors.removeDuplicates();
    if (const QString text = report(outcome); !text.isEmpty())
        co_await m_person.tell(QStringLiteral("Quorvex"), text, Person::Icon::Error);
    co_return outcome;
}

QString RequestResponder::report(const Outcome& outcome)
{
    // The report stays empty when everything was sent or the person closed the reply window for
    // each request that was not. Once there is a real failure, those closed replies are listed
    // too.
    const bool failed = std::any_of(outcome.unanswered.begin(), outcome.unanswered.end(),
                                    [](const Unanswered& u) { return !u.byPerson; });
    if (!failed && outcome.writeErrors.isEmpty())
        return {};

    QStringList parts;
    if (!outcome.answered.isEmpty()) {
        QStringList names;
        for (const QByteArray& sender : outcome.answered)
            names.append(QStringLiteral("  ") + shown(sender));
        parts.append(QStringLiteral("Answered:\n") + names.join(u'\n'));
    }
    if (!outcome.unanswered.isEmpty()) {
        QStringList names;
        for (const Unanswered& u : outcome.unanswered)
            names.append(QStringLiteral("  %1: %2").arg(shown(u.sender), u.reason));
        parts.append(QStringLiteral("Not answered, still pending:\n") + names.join(u'\n'));
    }
    if (!outcome.writeErrors.isEmpty())
        parts.append(QStringLiteral("Could not be saved:\n  ") +
                     outcome.writeErrors.join(QStringLiteral("\n  ")));
    // Sections are separated by a blank line.
    return parts.join(QStringLiteral("\n\n"));
}
