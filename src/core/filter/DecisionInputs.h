// The one table of what a decision on a message may read (DecisionInput): the name each input
// is stored under and how its fingerprint is taken now. A remembered decision holds while the
// fingerprints of the inputs it read are what they were. Inputs that are a test on the sender
// text (the lists, the pending requests) are fingerprinted by the test's answer for that
// sender, so that a change for somebody else does not undo it; whole lists (codes, passwords)
// by a digest of their content, worked out again only after they changed.
#pragma once

#include "core/filter/DecisionInput.h"
#include "core/filter/MessageHandler.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QObject>
#include <functional>
#include <optional>

class DecisionInputs : public QObject
{
    Q_OBJECT

public:
    explicit DecisionInputs(const MessageHandler::Models& models, QObject* parent = nullptr);

    // The name an input is stored under in data files.
    static QByteArray name(DecisionInput input);
    // The input stored under `name`; none for a name this program does not know.
    static std::optional<DecisionInput> fromName(QByteArrayView name);

    // The input's fingerprint as things stand; `sender` is the message's sender text.
    QByteArray fingerprint(DecisionInput input, const QByteArray& sender);

    // The day Today reads (the local date unless a test sets another clock).
    void setClock(std::function<QDate()> today) { m_today = std::move(today); }

private:
    // A digest of a whole list, short enough to store for every remembered message.
    static QByteArray digest(const QList<QByteArray>& parts);
    void forget(DecisionInput input) { m_cached[int(input)].reset(); }

    MessageHandler::Models m;
    std::function<QDate()> m_today;
    std::optional<QByteArray> m_cached[int(DecisionInput::Today) + 1];
};
