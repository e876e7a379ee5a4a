// The remembered decisions on real files in a temporary data root: their lines, what a damaged
// file or line means, how the file stays the mailbox's size, and when a remembered decision
// holds as the inputs it read change (DecisionInputs on the workspace's own models).
#include "TempDataRoot.h"

#include "core/config/SettingsStore.h"
#include "core/data/LineSplit.h"
#include "core/filter/DecisionInputs.h"
#include "core/session/KnownMessages.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"

#include <QTest>

namespace {

using Decision = MessageHandler::Decision;
using In = DecisionInput;

// The address inside the angle brackets is the one Models writes into goodaddr.dat. A decision
// built by keptBy therefore matches the workspace's accept list, and the "pending ann" row of
// holds can quote this full header text.
const QByteArray kSender = "Ann Example <ann@friends.test>";

// Builds a keep by the address accept list with no removal, file error or reply set, which is the
// settled kind of decision that remember stores. inputsRead is the list whose fingerprints
// remember records and holds later compares.
Decision keptBy(QList<DecisionInput> inputs, const QByteArray& sender = kSender)
{
    Decision d;
    d.messageClass = MessageHandler::MessageClass::Accepted;
    d.reason = MessageHandler::Reason::AddressAccepted;
    d.sender = sender;
    d.inputsRead = std::move(inputs);
    return d;
}

// Every input up to and including `last`, as the handler reads them.
QList<DecisionInput> upTo(DecisionInput last)
{
    // Walks the enum by casting each number from 0 to last, so it relies on DecisionInput
    // numbering the inputs from 0 in the order the handler reads them.
    QList<DecisionInput> inputs;
    for (int i = 0; i <= int(last); ++i) {
        // Today is left out here and appended by hand only where a decision read the date, as
        // todayHoldsForOneDay does. For example, upTo(In::AddressAccept) yields every input
        // numbered below AddressAccept plus AddressAccept itself, minus Today if it falls in that
        // span.
        if (DecisionInput(i) != In::Today)
            inputs.append(DecisionInput(i));
    }
    return inputs;
}

// A loaded workspace on a temporary root, with DecisionInputs built on the same models that
// RunSetup hands the handler. Edits made through ws therefore change what inputs fingerprints.
// Members are destroyed in reverse order (inputs, then ws, then root), so the data root outlives
// everything loaded from it.
struct Models
{
    TempDataRoot root;
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<DecisionInputs> inputs;

    Models()
    {
        // One accept entry and one password give the holds rows something to remove, refuse or
        // switch off.
        root.write("goodaddr.dat", "ann@friends.test\r\n");
        root.write("passwords.dat", "sesame\r\n");
        ws = std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        ws->setDataRoot(root.path());
        // A constructor cannot hand a failed check back to the test function, so a workspace that
        // will not load stops the whole run.
        if (!ws->loadAll().ok())
            qFatal("cannot load the workspace");
        // The DecisionInputs reads the same model objects as the workspace, so changes made
        // through ws show up in it.
        inputs = std::make_unique<DecisionInputs>(RunSetup::parts(*ws).models);
    }
};

} // namespace

// Needed so holds_data can declare a column of DecisionInput and holds can fetch it.
Q_DECLARE_METATYPE(DecisionInput)

class KnownMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void lineRoundTrip();
    void damagedLine_data();
    void damagedLine();
    void fileLifecycle();
    void onlySettledKeepsAreRemembered_data();
    void onlySettledKeepsAreRemembered();
    void holds_data();
    void holds();
    void todayHoldsForOneDay();
};

// A record must come back from its line unchanged, even when its sender holds bytes that would
// otherwise split the line or its fields.
void KnownMessagesTest::lineRoundTrip()
{
    KnownMessages::Record record;
    record.size = 28123;
    // A stranger's header text: blanks, breaks, a NUL, eight-bit bytes.
    record.sender = QByteArray("Eve \"a b\" <e@x>\r\n\0z\xc3\xa9", 22);
    record.fingerprints = {{In::Rules, "0.1.0.1"}, {In::AddressRefuse, "0"}};
    // The id is passed separately from the record and comes back as back->first.
    const QByteArray line = KnownMessages::toLine("UID-1", record);
    QCOMPARE(LineSplit::lines(line).size(), 1);
    // Exactly three spaces means four fields: id, size, sender and fingerprints. Any blank or line
    // break in the sender must therefore be encoded rather than written as it stands.
    QCOMPARE(line.count(' '), 3);
    const auto back = KnownMessages::fromLine(line);
    QVERIFY(back);
    QCOMPARE(back->first, QByteArray("UID-1"));
    QCOMPARE(back->second.size, record.size);
    QCOMPARE(back->second.sender, record.sender);
    QCOMPARE(back->second.fingerprints, record.fingerprints);

    // An absent sender is distinct from an empty one and must come back absent.
    record.sender.reset();
    const auto none = KnownMessages::fromLine(KnownMessages::toLine("UID-2", record));
    QVERIFY(none);
    QVERIFY(!none->second.sender);
}

// Each row breaks one rule of the line form, and fromLine must reject the whole line rather than
// keep part of it. The sender field is "-" when absent, or "+" followed by base64.
void KnownMessagesTest::damagedLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("fields missing") << QByteArray("id 12 -");
    // An id of 71 bytes is already too long.
    QTest::newRow("id too long") << (QByteArray(71, 'a') + " 12 - rules=1");
    QTest::newRow("control byte in id") << QByteArray("i\x01"
                                                      "d 12 - rules=1");
    QTest::newRow("size no number") << QByteArray("id twelve - rules=1");
    QTest::newRow("negative size") << QByteArray("id -12 - rules=1");
    QTest::newRow("sender not base64") << QByteArray("id 12 +%%% rules=1");
    QTest::newRow("sender field unknown") << QByteArray("id 12 x rules=1");
    // A fingerprint for an input this program does not know rejects the line; it is not skipped.
    QTest::newRow("input of a newer program") << QByteArray("id 12 - rules=1,moon-phase=3");
    QTest::newRow("rules not read first") << QByteArray("id 12 - magic=1,rules=1");
    // A line must list at least one input.
    QTest::newRow("no inputs") << QByteArray("id 12 - ");
}

void KnownMessagesTest::damagedLine()
{
    QFETCH(QByteArray, line);
    QVERIFY(!KnownMessages::fromLine(line));
}

// Follows one file through appends, a reload, shrinking and damage.
void KnownMessagesTest::fileLifecycle()
{
    Models m;
    const QString path = m.root.file("known.dat");
    KnownMessages known;
    // A file that does not exist yet loads as an empty set, not as an error.
    known.load(path); // none yet
    QCOMPARE(known.count(), 0);
    for (int i = 0; i < 100; ++i) {
        const auto kept = known.remember("id" + QByteArray::number(i), 1000 + i,
                                         keptBy(upTo(In::AddressAccept)), *m.inputs);
        QVERIFY2(kept.ok(), qPrintable(kept.errorText()));
    }
    // One header line plus one line per remembered id: 100 records give 101 lines.
    QCOMPARE(LineSplit::lines(m.root.read("known.dat")).size(), 101);
    // A later decision on the same id is appended and wins.
    QVERIFY(known.remember("id5", 5, keptBy(upTo(In::AddressAccept)), *m.inputs).ok());
    QCOMPARE(LineSplit::lines(m.root.read("known.dat")).size(), 102);

    KnownMessages again;
    again.load(path);
    // On load the later id5 line replaces the earlier one, so there are still 100 distinct ids.
    QCOMPARE(again.count(), 100);
    // knows matches both id and size: id5 was last remembered with size 5, not 1000+5.
    QVERIFY(again.knows("id5", 5));
    QVERIFY(!again.knows("id5", 1005));
    QVERIFY(again.knows("id7", 1007));
    QVERIFY(!again.knows("id7", 1008)); // another size is another message
    QVERIFY(again.holds("id7", 1007, *m.inputs));

    // Ids the server no longer has are forgotten and the file shrinks to the mailbox.
    QSet<QByteArray> onServer;
    for (int i = 0; i < 10; ++i)
        onServer.insert("id" + QByteArray::number(i));
    // keepOnly rewrites the file from what is kept, which also drops the superseded id5 line.
    QVERIFY(again.keepOnly(onServer).ok());
    QCOMPARE(again.count(), 10);
    // 10 records plus the header give 11 lines.
    QCOMPARE(LineSplit::lines(m.root.read("known.dat")).size(), 11);
    KnownMessages third;
    third.load(path);
    QCOMPARE(third.count(), 10);

    // A damaged line is skipped, the rest is read; a file of another form is not read.
    m.root.write("known.dat", m.root.read("known.dat") + "garbage line\r\n");
    // Loading again replaces what third held; the appended damaged line is skipped and the 10 good
    // records are read.
    third.load(path);
    QCOMPARE(third.count(), 10);
    // A header naming another form makes the whole file unread. The count falls to 0 even though
    // third held 10 records before, so load starts from empty.
    m.root.write("known.dat", "quorvex known messages 99\r\n" + KnownMessages::toLine("a", {}));
    third.load(path);
    QCOMPARE(third.count(), 0);
}

// Only a decision that keeps the message and has nothing left undone may be remembered.
void KnownMessagesTest::onlySettledKeepsAreRemembered_data()
{
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("fileError");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<bool>("remembered");
    QTest::newRow("kept") << false << false << false << true;
    QTest::newRow("deleted") << true << false << false << false;
    QTest::newRow("left after a file error") << false << true << false << false;
    QTest::newRow("left after a copy that did not go") << false << false << true << false;
}

void KnownMessagesTest::onlySettledKeepsAreRemembered()
{
    QFETCH(bool, remove);
    QFETCH(bool, fileError);
    QFETCH(bool, reply);
    QFETCH(bool, remembered);
    Models m;
    KnownMessages known;
    // The file does not exist yet, so the set starts empty.
    known.load(m.root.file("known.dat"));
    // Known from before: a decision now that is not a settled keep forgets it.
    QVERIFY(known.remember("id", 10, keptBy(upTo(In::AddressAccept)), *m.inputs).ok());
    // d reads every input, as a keep by the accept technique would.
    Decision d = keptBy(upTo(In::Technique));
    d.remove = remove;
    if (fileError)
        d.fileError = QStringLiteral("disk full");
    if (reply)
        d.replies.append({MessageHandler::Reply::Kind::StealthCopy, "me@x", {}, {}, false, {}});
    // remember still reports success when it forgets; what changes is whether knows finds the id.
    QVERIFY(known.remember("id", 10, d, *m.inputs).ok());
    QCOMPARE(known.knows("id", 10), remembered);
}

// lastRead decides which inputs were fingerprinted. A change to an input outside upTo(lastRead)
// must not break the remembered decision; a change to one inside must break it, but only where it
// can affect this sender.
void KnownMessagesTest::holds_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<DecisionInput>("lastRead");
    QTest::addColumn<bool>("holds");

    // Accepted by address: read up to the address accept list.
    QTest::newRow("nothing changed") << "none" << In::AddressAccept << true;
    // The entry "ann@friends" is shorter than the sender's address and is still expected to touch
    // this sender.
    QTest::newRow("refuse entry for the sender") << "refuse ann" << In::AddressAccept << false;
    // An entry for another address leaves the decision standing, so the fingerprint follows this
    // sender rather than the whole list.
    QTest::newRow("refuse entry for somebody else") << "refuse bob" << In::AddressAccept << true;
    QTest::newRow("pending request for the sender") << "pending ann" << In::AddressAccept << false;
    QTest::newRow("pending request for somebody else")
        << "pending bob" << In::AddressAccept << true;
    QTest::newRow("accept entry removed") << "forget ann" << In::AddressAccept << false;
    QTest::newRow("domain refused, not read") << "refuse domain" << In::AddressAccept << true;
    QTest::newRow("code issued, not read") << "code" << In::AddressAccept << true;
    QTest::newRow("technique changed, not read") << "technique" << In::AddressAccept << true;
    // The magic number breaks even a keep by address, so its input is numbered before
    // AddressAccept and included by upTo.
    QTest::newRow("magic number changed") << "magic" << In::AddressAccept << false;
    // Kept by the accept technique: read everything.
    QTest::newRow("domain refused") << "refuse domain" << In::Technique << false;
    QTest::newRow("request code issued") << "code" << In::Technique << false;
    QTest::newRow("return code retired") << "retire" << In::Technique << false;
    QTest::newRow("password removed") << "no password" << In::Technique << false;
    QTest::newRow("override switched off") << "override off" << In::Technique << false;
    QTest::newRow("technique changed") << "technique" << In::Technique << false;
    // Setting the technique away and back leaves the decision standing, so the fingerprint
    // compares values, not a count of changes.
    QTest::newRow("technique set to what it was") << "technique back" << In::Technique << true;
}

void KnownMessagesTest::holds()
{
    QFETCH(QString, change);
    QFETCH(DecisionInput, lastRead);
    QFETCH(bool, holds);

    Models m;
    Workspace& ws = *m.ws;
    // Issues one return code before anything is remembered, so that the "retire" row can retire
    // code 0.
    QVERIFY(ws.codes().IssueReturnCode().ok());
    KnownMessages known;
    known.load(m.root.file("known.dat"));
    QVERIFY(known.remember("id", 10, keptBy(upTo(lastRead)), *m.inputs).ok());
    // The decision must hold before any change, or a false result below would prove nothing.
    QVERIFY(known.holds("id", 10, *m.inputs));

    if (change == "refuse ann")
        ws.addressRefuse().append("ann@friends");
    else if (change == "refuse bob")
        ws.addressRefuse().append("bob@friends.test");
    else if (change == "pending ann")
        ws.requests().AddPendingRequest(kSender, "s", "d");
    else if (change == "pending bob")
        ws.requests().AddPendingRequest("bob@friends.test", "s", "d");
    else if (change == "forget ann")
        ws.addressAccept().setEntries({});
    else if (change == "refuse domain")
        ws.domainRefuse().append("friends.test");
    else if (change == "code")
        QVERIFY(ws.codes().IssueRequestCode().ok());
    else if (change == "retire")
        QVERIFY(ws.codes().RetireReturnCode(0).ok());
    else if (change == "technique")
        ws.filter().setTechnique(FilterSettings::TechniqueDelete);
    else if (change == "technique back") {
        ws.filter().setTechnique(FilterSettings::TechniqueDelete);
        // Ends with the same technique the workspace loaded with.
        ws.filter().setTechnique(FilterSettings::TechniqueDefault);
    } else if (change == "no password")
        ws.passwords().setEntries({});
    else if (change == "override off")
        ws.passwords().setDisableOverride(true);
    if (change == "magic") {
        // Writing the setting alone is not enough; LoadMagicNumber brings the new value into the
        // filter model that inputs reads.
        ws.settings().WriteString("MagicNumber", "MagicNumber", "ABCDEFGHIJKLMNOPQRSTUVWXY");
        QVERIFY(ws.filter().LoadMagicNumber().ok());
    }
    QCOMPARE(known.holds("id", 10, *m.inputs), holds);
    // What holds is read from the file the same way.
    KnownMessages reread;
    reread.load(m.root.file("known.dat"));
    QCOMPARE(reread.holds("id", 10, *m.inputs), holds);
}

void KnownMessagesTest::todayHoldsForOneDay()
{
    Models m;
    QDate today(2026, 12, 13);
    // The lambda captures today by reference, so advancing the variable moves the date that inputs
    // reports without building a new clock.
    m.inputs->setClock([&today] { return today; });
    KnownMessages known;
    known.load(m.root.file("known.dat"));
    QList<DecisionInput> read = upTo(In::AddressAccept);
    // Only this decision read the date; "timeless" reads the same inputs without Today.
    read.append(In::Today);
    QVERIFY(known.remember("by-date", 10, keptBy(read), *m.inputs).ok());
    QVERIFY(known.remember("timeless", 11, keptBy(upTo(In::AddressAccept)), *m.inputs).ok());
    QVERIFY(known.holds("by-date", 10, *m.inputs));
    today = today.addDays(1);
    // One day later the date fingerprint differs, so the decision that read it no longer holds.
    QVERIFY(!known.holds("by-date", 10, *m.inputs));
    QVERIFY(known.holds("timeless", 11, *m.inputs));
}

QTEST_GUILESS_MAIN(KnownMessagesTest)
#include "tst_knownmessages.moc"
