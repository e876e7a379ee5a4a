// The decision on each message, row by row: real data files in a temporary data root, replies
// read back from the real SMTP server of the test scripts.
#include "core/filter/MessageHandler.h"

#include "core/config/FilterSettings.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/filter/AutoResponder.h"
#include "core/filter/CodeBook.h"
#include "core/filter/IssueTimes.h"
#include "core/filter/MessageHeader.h"
#include "core/filter/ReplyThrottle.h"
#include "core/lists/PasswordList.h"
#include "core/lists/ReplyTexts.h"
#include "core/lists/SenderList.h"
#include "core/requests/PendingRequests.h"
#include "core/session/EventLog.h"
#include "core/transfer/SmtpClient.h"

#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include <QCoroTask>
#include <QDir>
#include <QTest>

// Table rows name only the state and outcome that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using Class = MessageHandler::MessageClass;
using Kind = MessageHandler::Reply::Kind;
using Lines = QList<QByteArray>;

namespace {

const QByteArray kMe = "me@quorvex.test";
const QByteArray kUnknownText = "Hello,\r\nthis mailbox only takes mail from people it knows.\r\n";
const QByteArray kOffenseText = "You are refused.\r\n";
const QByteArray kPendingText = "Your request is still waiting.\r\n";

// Placeholders in a row's message, filled in per run.
const QByteArray kMagicSlot = "@MAGIC@";
const QByteArray kRequestSlot = "@REQ@";
const QByteArray kReturnSlot = "@RET@";

const QByteArray kReq = "KQXWMBRTPLZNDHEV";
const QByteArray kReq2 = "AAAABBBBCCCCDDDD";
const QByteArray kRet = "JVCFHSAYGTNRQUOE";

struct State
{
    Lines addressRefuse;
    Lines addressAccept;
    Lines domainRefuse;
    Lines domainAccept;
    Lines passwords;
    bool disableOverride = false;
    Lines pendingSenders;
    Lines requestCodes;
    Lines returnCodes;
    int technique = FilterSettings::TechniqueDefault;
    bool noOffenderMessage = false;
    // Files replaced by a directory, so that writing them fails.
    QStringList unwritable;
    int dailyChallenges = 200;
    bool sendTwice = false; // the same message is handled twice in one check
    QByteArray trusted;     // the trusted authentication server; empty: none
    int expireDays = 30;
    // Days ago the codes were issued and the pending requests arrived; -1: no time recorded.
    int ageDays = 0;
};

struct Expect
{
    Class messageClass = Class::Undecided;
    bool remove = false;
    QByteArray log;      // without time stamp; empty: no log line
    int reply = -1;      // Kind, or -1: nothing sent
    QByteArray envelope; // where the reply arrives
    bool pendingAdded = false;
    bool fileError = false;
    bool logPrefix = false; // `log` is the start of the line (the rest is the server's word)
};

QByteArray mail(const QByteArray& headers, const QByteArray& body = "Hello there.\r\n")
{
    return headers + "\r\n" + body;
}

// What the SMTP sink received for `envelope` whose header `name` has `value`.
QList<TestServers::SentMessage> receivedWith(const QByteArray& envelope, const QByteArray& name,
                                             const QByteArray& value)
{
    QList<TestServers::SentMessage> found;
    for (const auto& sent : TestServers::instance().sentTo(envelope)) {
        const qsizetype end = sent.bytes.indexOf("\r\n\r\n");
        if (MessageHeader(sent.bytes.left(end < 0 ? sent.bytes.size() : end + 2)).field(name) ==
            value)
            found << sent;
    }
    return found;
}

// The header names of a received message, in order.
QList<QByteArray> headerNames(const QByteArray& raw)
{
    const qsizetype end = raw.indexOf("\r\n\r\n");
    QList<QByteArray> names;
    for (const auto& field : MessageHeader(raw.left(end + 2)).fields())
        names << field.name;
    return names;
}

QByteArray bodyOf(const QByteArray& raw)
{
    const qsizetype end = raw.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : raw.mid(end + 4);
}

} // namespace

Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Expect)

class MessageHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestServers::instance(); }

    void decisions_data();
    void decisions();
};

void MessageHandlerTest::decisions_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<State>("state");
    QTest::addColumn<Expect>("expect");

    const QByteArray stranger = "Return-Path: <carol@stranger.example>\r\n"
                                "From: Carol Chen <carol@stranger.example>\r\n"
                                "To: me@quorvex.test\r\n"
                                "Subject: Question about your talk\r\n"
                                "Date: Mon, 7 Dec 2026 12:05:00 +0100\r\n"
                                "Message-ID: <talk-4@stranger.example>\r\n";
    const QByteArray carol = "Carol Chen <carol@stranger.example>";
    const QByteArray carolAt = "carol@stranger.example";
    const Expect challenge{Class::Undecided, true, MessageHandler::logChallengeSent(carol),
                           int(Kind::Challenge), carolAt};

    // --- the magic number ---
    QTest::newRow("own marked copy passes even when refused")
        << mail("From: Carol Chen <carol@stranger.example>\r\nSubject: Unknown Sender\r\n"
                "X-Quorvex-Magic: " +
                kMagicSlot + "\r\n")
        << State{.addressRefuse = {carolAt}} << Expect{Class::Accepted};
    QTest::newRow("wrong magic number is no pass")
        << mail(stranger + "X-Quorvex-Magic: ABCDEFGHIJKLMNOPQRSTUVWXY\r\n") << State{}
        << challenge;

    // --- no sender ---
    QTest::newRow("no headers at all")
        << QByteArray("just a line\r\n") << State{} << Expect{Class::Refused};
    QTest::newRow("no from and no reply-to")
        << mail("Subject: hi\r\nDate: today\r\n") << State{} << Expect{Class::Refused};
    QTest::newRow("empty from") << mail("From: \r\nSubject: hi\r\n") << State{}
                                << Expect{Class::Refused};

    // --- refused addresses ---
    QTest::newRow("refused address")
        << mail(stranger) << State{.addressRefuse = {"nobody@x", carolAt}}
        << Expect{Class::Refused, true, MessageHandler::logRefusedAddress(carol),
                  int(Kind::RepeatOffense), carolAt};
    QTest::newRow("refused address, no offender messages")
        << mail(stranger) << State{.addressRefuse = {carolAt}, .noOffenderMessage = true}
        << Expect{Class::Refused, true, MessageHandler::logRefusedAddress(carol)};
    QTest::newRow("refused beats accepted address")
        << mail(stranger) << State{.addressRefuse = {carolAt}, .addressAccept = {carolAt}}
        << Expect{Class::Refused, true, MessageHandler::logRefusedAddress(carol),
                  int(Kind::RepeatOffense), carolAt};
    QTest::newRow("empty refuse entry matches nothing")
        << mail(stranger) << State{.addressRefuse = {""}} << challenge;

    // --- pending senders ---
    QTest::newRow("pending sender writes again")
        << mail(stranger) << State{.pendingSenders = {"x@y", carol}}
        << Expect{Class::PendingSender, true, {}, int(Kind::Pending), carolAt};
    QTest::newRow("pending under another display name is a stranger")
        << mail(stranger) << State{.pendingSenders = {"Carol <carol@stranger.example>"}}
        << challenge;

    // --- accepted addresses and the domain lists ---
    QTest::newRow("accepted address")
        << mail(stranger) << State{.addressAccept = {carolAt}} << Expect{Class::Accepted};
    QTest::newRow("accepted address beats refused domain")
        << mail(stranger) << State{.addressAccept = {carolAt}, .domainRefuse = {"stranger.example"}}
        << Expect{Class::Accepted};
    QTest::newRow("refused domain")
        << mail(stranger) << State{.domainRefuse = {"stranger.example"}}
        << Expect{Class::Refused, true, MessageHandler::logRefusedDomain(carol),
                  int(Kind::RepeatOffense), carolAt};
    QTest::newRow("accepted domain covers subdomains")
        << mail("From: Dan <dan@mail.family.example>\r\nSubject: photos\r\n")
        << State{.domainAccept = {"family.example"}} << Expect{Class::Accepted};
    QTest::newRow("empty accept entries match nothing")
        << mail(stranger) << State{.addressAccept = {""}, .domainAccept = {""}} << challenge;

    // --- request codes ---
    QTest::newRow("answered challenge becomes a request")
        << mail(stranger, "Thanks!\r\n>  Quorvex Request Code: " + kRequestSlot + "        \r\n")
        << State{.requestCodes = {kReq}} << Expect{Class::RequestReceived, true, {}, -1, {}, true};
    QTest::newRow("request code before return code")
        << mail(stranger, kReturnSlot + "\r\n" + kRequestSlot + "\r\n")
        << State{.requestCodes = {kReq}, .returnCodes = {kRet}}
        << Expect{Class::RequestReceived, true, {}, -1, {}, true};
    QTest::newRow("request code in lower case is nothing")
        << mail(stranger, "code: " + kReq.toLower() + "\r\n") << State{.requestCodes = {kReq}}
        << challenge;
    QTest::newRow("request code broken over two lines is nothing")
        << mail(stranger, kReq.left(8) + "\r\n" + kReq.mid(8) + "\r\n")
        << State{.requestCodes = {kReq}} << challenge;
    QTest::newRow("empty line in the code file matches nothing")
        << mail(stranger) << State{.requestCodes = {"", kReq2}} << challenge;

    // --- return codes ---
    QTest::newRow("returned automatic reply")
        << mail(
               "Return-Path: <>\r\nFrom: Mail Delivery System "
               "<MAILER-DAEMON@mx.stranger.example>\r\n"
               "Subject: Undelivered Mail Returned to Sender\r\n",
               "<nobody@stranger.example>: user unknown\r\n\r\n--- Returned message headers ---\r\n"
               "Subject: Quorvex autoresponse\r\nX-Quorvex: " +
                   kReturnSlot + "\r\n")
        << State{.returnCodes = {kRet}}
        << Expect{Class::ReturnedMail, true,
                  MessageHandler::logReturnedMail("Undelivered Mail Returned to Sender")};

    // --- override passwords ---
    QTest::newRow("password in the body")
        << mail(stranger, "The word is swordfish.\r\n")
        << State{.passwords = {"zebra", "swordfish"}} << Expect{Class::Accepted};
    QTest::newRow("password in the sender")
        << mail(stranger) << State{.passwords = {"Chen"}} << Expect{Class::Accepted};
    QTest::newRow("password override disabled")
        << mail(stranger, "swordfish\r\n")
        << State{.passwords = {"swordfish"}, .disableOverride = true} << challenge;
    QTest::newRow("empty password matches nothing")
        << mail(stranger) << State{.passwords = {""}} << challenge;

    // --- techniques ---
    QTest::newRow("challenge") << mail(stranger) << State{} << challenge;
    QTest::newRow("stealth re-send")
        << mail(stranger) << State{.technique = FilterSettings::TechniqueRename}
        << Expect{Class::Undecided, true, {}, int(Kind::StealthCopy), kMe};
    QTest::newRow("delete technique")
        << mail(stranger) << State{.technique = FilterSettings::TechniqueDelete}
        << Expect{Class::Undecided, true, MessageHandler::logDeleteTechnique(carol)};
    QTest::newRow("accept technique")
        << mail(stranger) << State{.technique = FilterSettings::TechniqueAccept}
        << Expect{Class::Undecided};

    // --- real-world headers ---
    QTest::newRow("dkim and arc h= lists are not headers")
        << mail("DKIM-Signature: v=1; a=rsa-sha256; d=stranger.example; s=s1;\r\n"
                "\th=From:Reply-To:Subject:Date:To; "
                "bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
                "ARC-Message-Signature: i=1; a=rsa-sha256; h=from:reply-to:subject;\r\n"
                "From: Carol Chen <carol@stranger.example>\r\nSubject: hi\r\n")
        << State{.addressRefuse = {"Subject:Date"}, .addressAccept = {carolAt}}
        << Expect{Class::Accepted};
    QTest::newRow("in-reply-to before reply-to")
        << mail("In-Reply-To: <talk-4@stranger.example>\r\nFrom: Carol Chen "
                "<carol@stranger.example>\r\n"
                "Reply-To: Talks Desk <talks@stranger.example>\r\nSubject: Re: talk\r\n")
        << State{.addressAccept = {"talks@stranger.example"}} << Expect{Class::Accepted};
    QTest::newRow("in-reply-to without reply-to")
        << mail("In-Reply-To: <talk-4@stranger.example>\r\nFrom: Carol Chen "
                "<carol@stranger.example>\r\n")
        << State{.addressAccept = {carolAt}} << Expect{Class::Accepted};
    QTest::newRow("empty reply-to")
        << mail("Reply-To:\r\nFrom: Carol Chen <carol@stranger.example>\r\n")
        << State{.addressAccept = {carolAt}} << Expect{Class::Accepted};
    QTest::newRow("lower-case header names")
        << mail("from: Carol Chen <carol@stranger.example>\r\nsubject: hi\r\n")
        << State{.addressRefuse = {carolAt}}
        << Expect{Class::Refused, true, MessageHandler::logRefusedAddress(carol),
                  int(Kind::RepeatOffense), carolAt};
    QTest::newRow("folded from")
        << mail("From: Carol Chen\r\n <carol@stranger.example>\r\nSubject: hi\r\n")
        << State{.addressAccept = {carolAt}} << Expect{Class::Accepted};
    QTest::newRow("display name holding an address")
        << mail("From: \"boss@bank.example\" <carol@stranger.example>\r\nSubject: hi\r\n")
        << State{}
        << Expect{
               Class::Undecided, true,
               MessageHandler::logChallengeSent("\"boss@bank.example\" <carol@stranger.example>"),
               int(Kind::Challenge), carolAt};
    QTest::newRow("mailing list answers go to the list")
        << mail("From: Dave <dave@example.net>\r\nReply-To: dev@lists.example.org\r\n"
                "List-Id: <dev.lists.example.org>\r\nSubject: [dev] release\r\n")
        << State{.domainAccept = {"lists.example.org"}} << Expect{Class::Accepted};

    // --- bad input ---
    QTest::newRow("several addresses in from")
        << mail("From: carol@stranger.example, dan@other.example\r\nSubject: hi\r\n") << State{}
        << Expect{Class::Undecided, true,
                  MessageHandler::logChallengeSent("carol@stranger.example, dan@other.example"),
                  int(Kind::Challenge), carolAt};
    // The SMTP client takes no guess at an unbalanced address: the challenge fails, and the
    // log says so instead of claiming it went out.
    QTest::newRow("< without >")
        << mail("From: Carol <carol@stranger.example\r\nSubject: hi\r\n") << State{}
        << Expect{Class::Undecided,
                  true,
                  "Message from: Carol <carol@stranger.example Deleted, \"Unknown\" Auto-Response "
                  "not sent (",
                  -1,
                  {},
                  false,
                  false,
                  true};
    QTest::newRow("encoded and 8-bit display names")
        << mail("From: =?UTF-8?Q?Carol_Ch=C3=A9n?= <carol@stranger.example>\r\n"
                "Subject: caf\xc3\xa9 \xe9t\xe9\r\n")
        << State{}
        << Expect{Class::Undecided, true,
                  MessageHandler::logChallengeSent(
                      "=?UTF-8?Q?Carol_Ch=C3=A9n?= <carol@stranger.example>"),
                  int(Kind::Challenge), carolAt};
    QTest::newRow("NUL bytes")
        << mail(QByteArrayLiteral("From: Carol Chen <carol@stranger.example>\r\nSubject: a\0b\r\n"),
                QByteArrayLiteral("nul\0inside\r\n"))
        << State{} << challenge;
    QTest::newRow("body of one 10 MB line")
        << mail(stranger, QByteArray(10 * 1024 * 1024, 'Q') + "\r\n")
        << State{.passwords = {"swordfish"}, .requestCodes = {kReq}, .returnCodes = {kRet}}
        << challenge;
    {
        QByteArray huge;
        for (int i = 0; huge.size() < 2 * 1024 * 1024; ++i)
            huge += "Received: from relay" + QByteArray::number(i) + ".example.net by mx\r\n";
        QTest::newRow("2 MB header, sender at its end")
            << mail(huge + "From: Carol Chen <carol@stranger.example>\r\n")
            << State{.addressAccept = {carolAt}} << Expect{Class::Accepted};
    }
    QTest::newRow("sender without any address")
        << mail("From: Undisclosed sender\r\nSubject: hi\r\n") << State{}
        << Expect{
               Class::Undecided, true,
               MessageHandler::logChallengeNotSent("Undisclosed sender", "no address to answer")};
    QTest::newRow("refused sender without any address")
        << mail("From: Winner Notice\r\nSubject: hi\r\n") << State{.addressRefuse = {"Winner"}}
        << Expect{Class::Refused, true, MessageHandler::logRefusedAddress("Winner Notice")};

    // --- a code file that cannot be written: the message stays, nothing is sent ---
    QTest::newRow("challenge without a writable request code file")
        << mail(stranger) << State{.unwritable = {"reqcodes.dat"}}
        << Expect{Class::Undecided, false, {}, -1, {}, false, true};
    QTest::newRow("challenge without a writable return code file")
        << mail(stranger) << State{.unwritable = {"retcodes.dat"}}
        << Expect{Class::Undecided, false, {}, -1, {}, false, true};
    QTest::newRow("offense reply without a writable return code file")
        << mail(stranger) << State{.addressRefuse = {carolAt}, .unwritable = {"retcodes.dat"}}
        << Expect{Class::Refused, false, {}, -1, {}, false, true};
    QTest::newRow("answered challenge without a writable request code file")
        << mail(stranger, kRequestSlot + "\r\n")
        << State{.requestCodes = {kReq}, .unwritable = {"reqcodes.dat"}}
        << Expect{Class::RequestReceived, false, {}, -1, {}, false, true};
    QTest::newRow("returned reply without a writable return code file")
        << mail(stranger, kReturnSlot + "\r\n")
        << State{.returnCodes = {kRet}, .unwritable = {"retcodes.dat"}}
        << Expect{Class::ReturnedMail, false, {}, -1, {}, false, true};

    // --- never a mail bomb ---
    QTest::newRow("stranger's list mail is not challenged")
        << mail("From: Dev List <dev@lists.example.org>\r\nList-Id: <dev.lists.example.org>\r\n"
                "Subject: [dev] release\r\n")
        << State{}
        << Expect{Class::Undecided, true,
                  MessageHandler::logChallengeNotSent("Dev List <dev@lists.example.org>",
                                                      "automated mail: List-Id header")};
    QTest::newRow("stranger's bounce is not challenged")
        << mail("Return-Path: <>\r\nFrom: MAILER-DAEMON@mx.stranger.example\r\n"
                "Subject: Undelivered Mail Returned to Sender\r\n")
        << State{}
        << Expect{Class::Undecided, true,
                  MessageHandler::logChallengeNotSent("MAILER-DAEMON@mx.stranger.example",
                                                      "automated mail: empty return path")};
    QTest::newRow("another autoresponder gets no offense reply")
        << mail("From: Carol Chen <carol@stranger.example>\r\nAuto-Submitted: auto-replied\r\n"
                "Subject: Out of office\r\n")
        << State{.addressRefuse = {carolAt}}
        << Expect{Class::Refused, true, MessageHandler::logRefusedAddress(carol)};
    QTest::newRow("bulk mail of a pending sender gets no pending reply")
        << mail("From: Carol Chen <carol@stranger.example>\r\nPrecedence: bulk\r\n")
        << State{.pendingSenders = {carol}} << Expect{Class::PendingSender, true};
    QTest::newRow("accepted list mail stays")
        << mail("From: Dev List <dev@lists.example.org>\r\nList-Id: <dev.lists.example.org>\r\n")
        << State{.domainAccept = {"lists.example.org"}} << Expect{Class::Accepted};
    QTest::newRow("second message of a stranger in one check")
        << mail(stranger) << State{.sendTwice = true}
        << Expect{Class::Undecided, true,
                  MessageHandler::logChallengeNotSent(carol, "sender already answered recently"),
                  -1};
    // --- the provider's verdict on the sender ---
    const QByteArray gmailFail = "Authentication-Results: mx.google.com;\r\n"
                                 "       spf=fail (google.com: domain of carol@stranger.example "
                                 "does not designate 203.0.113.5 as permitted sender)\r\n"
                                 "       smtp.mailfrom=carol@stranger.example;\r\n"
                                 "       dmarc=fail (p=REJECT sp=REJECT dis=REJECT) "
                                 "header.from=stranger.example\r\n";
    const QByteArray gmailPass = "Authentication-Results: mx.google.com;\r\n"
                                 "       dkim=pass header.i=@stranger.example header.s=s1;\r\n"
                                 "       spf=pass smtp.mailfrom=carol@stranger.example;\r\n"
                                 "       dmarc=pass (p=REJECT sp=REJECT dis=NONE) "
                                 "header.from=stranger.example\r\n";
    const QByteArray policyNone = "Authentication-Results: mx.google.com; spf=softfail "
                                  "smtp.mailfrom=carol@stranger.example; dmarc=fail "
                                  "(p=NONE sp=NONE dis=NONE) header.from=stranger.example\r\n";
    const QByteArray google = "mx.google.com";
    const Expect forged{
        Class::Forged, true,
        MessageHandler::logForgedSender(carol, "mx.google.com: dmarc=fail, policy reject")};
    QTest::newRow("forged stranger is held, never challenged")
        << mail(gmailFail + stranger) << State{.trusted = google} << forged;
    QTest::newRow("forged friend is not let in by the accept list")
        << mail(gmailFail + stranger) << State{.addressAccept = {carolAt}, .trusted = google}
        << forged;
    QTest::newRow("forged friend is not let in by the domain list")
        << mail(gmailFail + stranger)
        << State{.domainAccept = {"stranger.example"}, .trusted = google} << forged;
    QTest::newRow("forged refused sender gets no offense reply")
        << mail(gmailFail + stranger) << State{.addressRefuse = {carolAt}, .trusted = google}
        << forged;
    QTest::newRow("forged pending sender gets no pending reply")
        << mail(gmailFail + stranger) << State{.pendingSenders = {carol}, .trusted = google}
        << forged;
    QTest::newRow("forged answer with a request code makes no request")
        << mail(gmailFail + stranger, kRequestSlot + "\r\n")
        << State{.requestCodes = {kReq}, .trusted = google} << forged;
    QTest::newRow("forged mail goes under the accept technique too")
        << mail(gmailFail + stranger)
        << State{.technique = FilterSettings::TechniqueAccept, .trusted = google} << forged;
    QTest::newRow("forged mail with an override password passes")
        << mail(gmailFail + stranger, "The word is swordfish.\r\n")
        << State{.passwords = {"swordfish"}, .trusted = google} << Expect{Class::Accepted};
    QTest::newRow("forged mail with a password while the override is off")
        << mail(gmailFail + stranger, "The word is swordfish.\r\n")
        << State{.passwords = {"swordfish"}, .disableOverride = true, .trusted = google} << forged;
    QTest::newRow("own marked copy passes even when forged")
        << mail(gmailFail + "From: Carol Chen <carol@stranger.example>\r\nX-Quorvex-Magic: " +
                kMagicSlot + "\r\n")
        << State{.trusted = google} << Expect{Class::Accepted};
    QTest::newRow("passing stranger is challenged")
        << mail(gmailPass + stranger) << State{.trusted = google} << challenge;
    QTest::newRow("friend failing under p=none is accepted")
        << mail(policyNone + stranger) << State{.addressAccept = {carolAt}, .trusted = google}
        << Expect{Class::Accepted};
    QTest::newRow("nothing trusted: a forged friend is accepted as before")
        << mail(gmailFail + stranger) << State{.addressAccept = {carolAt}}
        << Expect{Class::Accepted};
    QTest::newRow("nothing trusted: a forged stranger is challenged as before")
        << mail(gmailFail + stranger) << State{} << challenge;
    QTest::newRow("another server's verdict is not read")
        << mail(gmailFail + stranger) << State{.trusted = "mx.example.net"} << challenge;

    // --- codes and requests that expired ---
    QTest::newRow("expired request code: challenged again")
        << mail(stranger, kRequestSlot + "\r\n")
        << State{.requestCodes = {kReq}, .expireDays = 30, .ageDays = 31} << challenge;
    QTest::newRow("request code within the limit")
        << mail(stranger, kRequestSlot + "\r\n")
        << State{.requestCodes = {kReq}, .expireDays = 30, .ageDays = 29}
        << Expect{Class::RequestReceived, true, {}, -1, {}, true};
    QTest::newRow("no limit: an old request code still counts")
        << mail(stranger, kRequestSlot + "\r\n")
        << State{.requestCodes = {kReq}, .expireDays = 0, .ageDays = 400}
        << Expect{Class::RequestReceived, true, {}, -1, {}, true};
    QTest::newRow("request code without a recorded time still counts")
        << mail(stranger, kRequestSlot + "\r\n")
        << State{.requestCodes = {kReq}, .expireDays = 1, .ageDays = -1}
        << Expect{Class::RequestReceived, true, {}, -1, {}, true};
    QTest::newRow("every expired code passed over")
        << mail(stranger, kRequestSlot + "\r\n" + kReq2 + "\r\n")
        << State{.requestCodes = {kReq, kReq2}, .expireDays = 30, .ageDays = 31} << challenge;
    QTest::newRow("expired return code: challenged as a stranger")
        << mail(stranger, kReturnSlot + "\r\n")
        << State{.returnCodes = {kRet}, .expireDays = 30, .ageDays = 31} << challenge;
    QTest::newRow("expired pending request: challenged again")
        << mail(stranger) << State{.pendingSenders = {carol}, .expireDays = 30, .ageDays = 31}
        << challenge;

    QTest::newRow("daily challenge limit reached")
        << mail(stranger) << State{.dailyChallenges = 0}
        << Expect{Class::Undecided, true,
                  MessageHandler::logChallengeNotSent(carol, "daily challenge limit reached"), -1};
}

namespace {

struct Fixture
{
    TempDataRoot root;
    SettingsStore store{root.settingsFile()};
    SenderList addressRefuse, addressAccept, domainRefuse, domainAccept;
    PasswordList passwords;
    ReplyTexts replies;
    EventLog log;
    PendingRequests requests;
    CodeBook codes;
    FilterSettings filter{store};
    ServerSettings servers{store};
    ReplyThrottle throttle;
    IssueTimes times;
    SmtpClient smtp;
    ScriptedPerson person;
    MailLogin login{servers, person};
    AutoResponder responder{smtp, servers, login, person};
    MessageHandler handler{{addressRefuse, addressAccept, domainRefuse, domainAccept, passwords,
                            replies, log, requests, codes, filter, &throttle, &times},
                           responder};
};

QCoro::Task<QList<MessageHandler::Decision>> runCheck(Fixture& f, QByteArray header, Lines lines,
                                                      int times)
{
    QList<MessageHandler::Decision> decisions;
    if (!co_await f.responder.OpenSmtpConnection())
        co_return decisions;
    for (int n = 1; n <= times; ++n)
        decisions << co_await f.handler.HandleMessage(n, header, lines);
    (void)co_await f.responder.Quit();
    co_return decisions;
}

} // namespace

void MessageHandlerTest::decisions()
{
    QFETCH(QByteArray, message);
    QFETCH(State, state);
    QFETCH(Expect, expect);

    Fixture f;
    const DataRoot& root = f.root.root();
    const auto writeList = [&f](const QString& name, const Lines& lines) {
        f.root.write(name, DataFile::joinLines(lines));
    };
    writeList("badaddr.dat", state.addressRefuse);
    writeList("goodaddr.dat", state.addressAccept);
    writeList("baddom.dat", state.domainRefuse);
    writeList("gooddom.dat", state.domainAccept);
    writeList("passwords.dat", state.passwords);
    writeList("reqcodes.dat", state.requestCodes);
    writeList("retcodes.dat", state.returnCodes);
    Lines pending;
    for (const QByteArray& sender : state.pendingSenders)
        pending << sender << "earlier subject"
                << "earlier date";
    writeList("requests.dat", pending);

    QVERIFY(f.addressRefuse.load(root.file("badaddr.dat")));
    QVERIFY(f.addressAccept.load(root.file("goodaddr.dat")));
    QVERIFY(f.domainRefuse.load(root.file("baddom.dat")));
    QVERIFY(f.domainAccept.load(root.file("gooddom.dat")));
    QVERIFY(f.passwords.load(root.file("passwords.dat")));
    f.passwords.setDisableOverride(state.disableOverride);
    QVERIFY(f.requests.load(root.file("requests.dat")));
    f.codes.setDataRoot(root);
    f.codes.setIssueTimes(&f.times);
    QVERIFY(f.codes.LoadRequestCodes());
    QVERIFY(f.codes.LoadReturnCodes());
    if (state.ageDays >= 0) {
        const QDateTime issued = QDateTime::currentDateTime().addDays(-state.ageDays);
        for (const QByteArray& code : state.requestCodes)
            f.times.stamp(IssueTimes::Kind::RequestCode, code, issued);
        for (const QByteArray& code : state.returnCodes)
            f.times.stamp(IssueTimes::Kind::ReturnCode, code, issued);
        for (const QByteArray& sender : state.pendingSenders)
            f.times.stamp(IssueTimes::Kind::PendingRequest, sender, issued);
    }
    f.filter.setTrustedAuthServer(state.trusted);
    f.filter.setExpireDays(state.expireDays);
    QVERIFY(f.filter.LoadMagicNumber());
    QCOMPARE(f.filter.magicNumber().size(), 25);
    f.filter.setTechnique(state.technique);
    f.replies.setText(ReplyTexts::Reply::Unknown, kUnknownText);
    f.replies.setText(ReplyTexts::Reply::RepeatOffense, kOffenseText);
    f.replies.setText(ReplyTexts::Reply::Pending, kPendingText);
    f.replies.setRepeatOffendersNoMessage(state.noOffenderMessage);
    QVERIFY(f.throttle.load(root.file(ReplyThrottle::fileName())));
    f.throttle.setLimits({24, state.dailyChallenges});
    const auto mailbox = TestServers::instance().newMailbox();
    f.servers.setSmtpServer(TestServers::instance().smtpPlain());
    f.servers.setUserName(QString::fromUtf8(mailbox.user));
    f.servers.setPassword(QString::fromUtf8(mailbox.password));
    f.servers.setReturnAddress(QString::fromUtf8(kMe));
    for (const QString& name : state.unwritable) {
        QVERIFY(QFile::remove(root.file(name)));
        QVERIFY(QDir().mkpath(root.file(name) + "/blocker"));
    }

    message.replace(kMagicSlot, f.filter.magicNumber());
    message.replace(kRequestSlot, kReq);
    message.replace(kReturnSlot, kRet);
    const qsizetype blank = message.indexOf("\r\n\r\n");
    const QByteArray header = blank < 0 ? message : message.left(blank + 2);
    const Lines lines = LineSplit::lines(message);
    const Lines requestCodesBefore = f.codes.RequestCodes();
    const Lines returnCodesBefore = f.codes.ReturnCodes();
    const int pendingBefore = f.requests.PendingRequestCount();

    const auto decisions = QCoro::waitFor(runCheck(f, header, lines, state.sendTwice ? 2 : 1));
    QCOMPARE(f.person.told.size(), 0);
    QCOMPARE(decisions.size(), state.sendTwice ? 2 : 1);
    const MessageHandler::Decision& d = decisions.last();

    QCOMPARE(int(d.messageClass), int(expect.messageClass));
    QCOMPARE(d.remove, expect.remove);
    QCOMPARE(!d.fileError.isEmpty(), expect.fileError);
    if (expect.logPrefix)
        QVERIFY2(d.logLine.startsWith(expect.log), d.logLine.constData());
    else
        QCOMPARE(d.logLine, expect.log);
    if (expect.logPrefix)
        QVERIFY(f.log.text().contains(d.logLine));
    else if (expect.log.isEmpty())
        QVERIFY(state.sendTwice || f.log.text().isEmpty());
    else
        QVERIFY(f.log.text().endsWith(expect.log + "\r\n") || f.log.text().endsWith(expect.log));

    // Pending requests: added only by a request code, with the message's texts.
    QCOMPARE(f.requests.PendingRequestCount(), pendingBefore + (expect.pendingAdded ? 1 : 0));
    if (expect.pendingAdded) {
        const PendingRequest& added = f.requests.at(f.requests.PendingRequestCount() - 1);
        const MessageHeader h(header);
        QCOMPARE(added.sender, h.senderText().value_or(""));
        QCOMPARE(added.subject, h.subject());
        QCOMPARE(added.date, h.date());
        QVERIFY(!f.codes.RequestCodes().contains(kReq));
        QCOMPARE(f.root.read("reqcodes.dat"), DataFile::joinLines(f.codes.RequestCodes()));
    }
    if (expect.messageClass == Class::ReturnedMail && !expect.fileError) {
        QVERIFY(!f.codes.ReturnCodes().contains(kRet));
        QCOMPARE(f.root.read("retcodes.dat"), DataFile::joinLines(f.codes.ReturnCodes()));
    }
    if (expect.fileError) {
        // Nothing was sent, nothing retired, no request added.
        QVERIFY(d.replies.isEmpty());
        QCOMPARE(f.codes.RequestCodes(), requestCodesBefore);
        QCOMPARE(f.codes.ReturnCodes(), returnCodesBefore);
        QVERIFY(f.log.text().isEmpty());
    }

    if (expect.messageClass == Class::Forged) {
        // Never answered, and nothing it carried counts: no code retired, no request added.
        QVERIFY(d.replies.isEmpty());
        QVERIFY(!d.verdict.isEmpty());
        QCOMPARE(f.codes.RequestCodes(), requestCodesBefore);
        QCOMPARE(f.codes.ReturnCodes(), returnCodesBefore);
    }
    if (expect.reply < 0) {
        for (const auto& reply : d.replies)
            QVERIFY2(!reply.sent, "a reply went out where none should");
        if (state.sendTwice)
            QCOMPARE(decisions.first().replies.size(), 1);
        return;
    }
    QCOMPARE(d.replies.size(), 1);
    const MessageHandler::Reply& reply = d.replies.first();
    QCOMPARE(int(reply.kind), expect.reply);
    QVERIFY2(reply.sent, qPrintable(reply.error));

    if (reply.kind == Kind::StealthCopy) {
        const auto copies = receivedWith(kMe, "X-Quorvex-Magic", f.filter.magicNumber());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().mailFrom, kMe);
        const QByteArray& raw = copies.first().bytes;
        const Lines names = headerNames(raw);
        QCOMPARE(names.mid(0, 4), (Lines{"From", "To", "Subject", "X-Quorvex-Magic"}));
        const MessageHeader h(raw.left(raw.indexOf("\r\n\r\n") + 2));
        QCOMPARE(h.field("From").value_or(""), MessageHeader(header).senderText().value_or(""));
        QCOMPARE(h.field("To").value_or(""), kMe);
        QCOMPARE(h.subject(), QByteArray("Unknown Sender"));
        QVERIFY(!names.contains("X-Quorvex"));
        // The whole fetched message travels as the body, line by line.
        QVERIFY(bodyOf(raw).contains("Subject: Question about your talk\r\n"));
        QVERIFY(bodyOf(raw).contains("Hello there.\r\n"));
        // No code was issued for it.
        QCOMPARE(f.codes.RequestCodes(), requestCodesBefore);
        QCOMPARE(f.codes.ReturnCodes(), returnCodesBefore);
        // At the next check the copy is let through by its mark.
        Fixture* fp = &f;
        const Lines copyLines = LineSplit::lines(raw);
        const auto next =
            QCoro::waitFor(runCheck(*fp, raw.left(raw.indexOf("\r\n\r\n") + 2), copyLines, 1));
        QCOMPARE(next.size(), 1);
        QCOMPARE(int(next.first().messageClass), int(Class::Accepted));
        QCOMPARE(int(next.first().reason), int(MessageHandler::Reason::Magic));
        return;
    }

    // An automatic reply: exactly the four headers, recorded return code, the right body.
    QCOMPARE(reply.returnCode.size(), 16);
    QCOMPARE(f.codes.ReturnCodes(), returnCodesBefore + Lines{reply.returnCode});
    QCOMPARE(f.root.read("retcodes.dat"), DataFile::joinLines(f.codes.ReturnCodes()));
    const auto arrived = receivedWith(expect.envelope, "X-Quorvex", reply.returnCode);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.first().mailFrom, kMe);
    QCOMPARE(arrived.first().rcptTos, Lines{expect.envelope});
    const QByteArray& raw = arrived.first().bytes;
    QCOMPARE(headerNames(raw).mid(0, 4), (Lines{"From", "To", "Subject", "X-Quorvex"}));
    QCOMPARE(headerNames(raw).count("X-Quorvex"), 1);
    const MessageHeader h(raw.left(raw.indexOf("\r\n\r\n") + 2));
    QCOMPARE(h.field("From").value_or(""), kMe);
    QCOMPARE(h.subject(), QByteArray("Quorvex autoresponse"));
    QCOMPARE(h.field("To").value_or(""), d.sender); // the sender text, verbatim

    QByteArray expectedBody;
    switch (reply.kind) {
    case Kind::RepeatOffense:
        expectedBody = kOffenseText;
        break;
    case Kind::Pending:
        expectedBody = kPendingText;
        break;
    case Kind::Challenge:
        QCOMPARE(reply.requestCode.size(), 16);
        QCOMPARE(f.codes.RequestCodes(), requestCodesBefore + Lines{reply.requestCode});
        QCOMPARE(f.root.read("reqcodes.dat"), DataFile::joinLines(f.codes.RequestCodes()));
        // The wire has CR LF where the block has line feeds.
        expectedBody = AutoResponder::BuildChallengeBody(kUnknownText, reply.requestCode);
        expectedBody.replace("\r\n", "\n").replace("\n", "\r\n");
        break;
    default:
        break;
    }
    QVERIFY2(bodyOf(raw).startsWith(expectedBody) || bodyOf(raw) == expectedBody + "\r\n",
             bodyOf(raw).left(300).constData());
    if (reply.kind == Kind::Challenge) {
        // The stranger's answer quoting the challenge becomes a pending request.
        const Lines answer = LineSplit::lines("> " + bodyOf(raw).replace("\r\n", "\r\n> "));
        QCOMPARE(f.codes.FindCode(CodeBook::Kind::Request, answer),
                 std::optional<int>(int(f.codes.RequestCodes().size()) - 1));
    }
}

QTEST_GUILESS_MAIN(MessageHandlerTest)
#include "tst_messagehandler.moc"
