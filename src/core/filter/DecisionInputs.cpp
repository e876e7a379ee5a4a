/*
 * Gives each DecisionInput a stable text name and computes its present fingerprint for one sender,
 * so that a remembered decision can be compared with today's state. Inputs that depend on the
 * sender shrink to "1" or "0": whether any entry of a list matches. Settings are fingerprinted as
 * plain numbers or by digest. The code and password lists are digested with SHA-256 and cached;
 * signals from CodeBook and PasswordList clear the cache through forget, so the next call digests
 * them again.
 */
#include "core/filter/DecisionInputs.h"

#include "Version.h"
#include "core/config/FilterSettings.h"
#include "core/filter/CodeBook.h"
#include "core/lists/PasswordList.h"
#include "core/lists/SenderList.h"
#include "core/requests/PendingRequests.h"

#include <QCryptographicHash>

#include <array>
#include <utility>

namespace {

// Bump when the tests or their order change without a new version number, so that every
// remembered decision is made again once.
constexpr const char* kRulesEdition = "1";

// In the order of DecisionInput.
constexpr std::array<std::pair<DecisionInput, const char*>, 14> kNames = {{
    {DecisionInput::Rules, "rules"},
    {DecisionInput::Magic, "magic"},
    {DecisionInput::TrustedAuthServer, "trusted-auth-server"},
    {DecisionInput::ExpireDays, "expire-days"},
    {DecisionInput::AddressRefuse, "address-refuse"},
    {DecisionInput::Pending, "pending"},
    {DecisionInput::AddressAccept, "address-accept"},
    {DecisionInput::DomainRefuse, "domain-refuse"},
    {DecisionInput::DomainAccept, "domain-accept"},
    {DecisionInput::RequestCodes, "request-codes"},
    {DecisionInput::ReturnCodes, "return-codes"},
    {DecisionInput::Passwords, "passwords"},
    {DecisionInput::Technique, "technique"},
    {DecisionInput::Today, "today"},
}};

// Checks at compile time that entry i holds the enumerator numbered i and that Today is the last
// one, so name() can index by number. An enumerator added without a name fails the build.
constexpr bool namesInOrder()
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (std::size_t(kNames[i].first) != i)
            return false;
    }
    return std::size_t(DecisionInput::Today) + 1 == kNames.size();
}
static_assert(namesInOrder(), "every input has its name, in the order of DecisionInput");

QByteArray yesNo(bool answer)
{
    return answer ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

} // namespace

// Today's fingerprint reads the date through m_today, which here returns the system date.
DecisionInputs::DecisionInputs(const MessageHandler::Models& models, QObject* parent)
    : QObject(parent), m(models), m_today([] { return QDate::currentDate(); })
{
    // Whole lists are digested once and again only after they changed: a check asks for them
    // for every remembered message.
    connect(&m.codes, &CodeBook::changed, this, [this](CodeBook::Kind kind) {
        forget(kind == CodeBook::Kind::Request ? DecisionInput::RequestCodes
                                               : DecisionInput::ReturnCodes);
    });
    // The override switch and every kind of model change clear one cached digest, so no edit to
    // the list leaves a stale fingerprint.
    const auto passwordsChanged = [this] { forget(DecisionInput::Passwords); };
    PasswordList* passwords = &m.passwords;
    connect(passwords, &PasswordList::disableOverrideChanged, this, passwordsChanged);
    connect(passwords, &QAbstractItemModel::modelReset, this, passwordsChanged);
    connect(passwords, &QAbstractItemModel::rowsInserted, this, passwordsChanged);
    connect(passwords, &QAbstractItemModel::rowsRemoved, this, passwordsChanged);
    connect(passwords, &QAbstractItemModel::rowsMoved, this, passwordsChanged);
    connect(passwords, &QAbstractItemModel::dataChanged, this, passwordsChanged);
    connect(passwords, &QAbstractItemModel::layoutChanged, this, passwordsChanged);
}

// at() throws std::out_of_range for a value outside the table instead of reading past it.
QByteArray DecisionInputs::name(DecisionInput input)
{
    return kNames.at(std::size_t(input)).second;
}

// A linear search over fourteen names; an unknown name gives nullopt, so a stored input this
// program does not know never matches.
std::optional<DecisionInput> DecisionInputs::fromName(QByteArrayView name)
{
    for (const auto& [input, text] : kNames) {
        if (name == text)
            return input;
    }
    return std::nullopt;
}

// With length prefixes, ["AB","C"] feeds "2:AB1:C" while ["A","BC"] feeds "1:A2:BC", so the two
// digest differently. Only the first 24 hex characters are kept.
QByteArray DecisionInputs::digest(const QList<QByteArray>& parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& part : parts) {
        // Each part with its length, so that no two lists digest alike by where they split.
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    }
    return hash.result().toHex().left(24);
}

QByteArray DecisionInputs::fingerprint(DecisionInput input, const QByteArray& sender)
{
    // The slot is taken for every input, but only the three list inputs fill or read it.
    std::optional<QByteArray>& cached = m_cached[int(input)];
    switch (input) {
    case DecisionInput::Rules:
        // The version text, a dot, then kRulesEdition, so a new version or edition changes this
        // fingerprint.
        return QByteArray(QUORVEX_VERSION) + '.' + kRulesEdition;
    case DecisionInput::Magic:
        return digest({m.filter.magicNumber()});
    case DecisionInput::TrustedAuthServer:
        return digest({m.filter.trustedAuthServer()});
    case DecisionInput::ExpireDays:
        return QByteArray::number(m.filter.expireDays());
    case DecisionInput::AddressRefuse:
        // Only whether some entry matches counts, not which one, so adding an entry that does not
        // touch this sender leaves the fingerprint unchanged.
        return yesNo(m.addressRefuse.firstMatchIn(sender) >= 0);
    case DecisionInput::Pending:
        return yesNo(m.requests.FindPendingRequest(sender) >= 0);
    case DecisionInput::AddressAccept:
        return yesNo(m.addressAccept.firstMatchIn(sender) >= 0);
    case DecisionInput::DomainRefuse:
        return yesNo(m.domainRefuse.firstMatchIn(sender) >= 0);
    case DecisionInput::DomainAccept:
        return yesNo(m.domainAccept.firstMatchIn(sender) >= 0);
    case DecisionInput::RequestCodes:
        if (!cached)
            cached = digest(m.codes.RequestCodes());
        return *cached;
    case DecisionInput::ReturnCodes:
        if (!cached)
            cached = digest(m.codes.ReturnCodes());
        return *cached;
    case DecisionInput::Passwords:
        if (!cached) {
            QList<QByteArray> parts = m.passwords.entries();
            // The switch comes first, so turning the override off changes the digest even when the
            // passwords stay the same.
            parts.prepend(yesNo(m.passwords.disableOverride()));
            cached = digest(parts);
        }
        return *cached;
    case DecisionInput::Technique:
        return QByteArray::number(m.filter.technique());
    case DecisionInput::Today:
        // The date as YYYY-MM-DD text, so this fingerprint changes once the date changes.
        return m_today().toString(Qt::ISODate).toLatin1();
    }
    // Not reached: every input has its case above. An input this program cannot fingerprint
    // never matches, so a decision that read it is made again.
    return QByteArrayLiteral("?");
}
