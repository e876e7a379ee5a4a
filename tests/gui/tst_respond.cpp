/*
 * Drives the whole answering path for pending requests: a Desk builds real settings, four sender
 * lists, a code book and reply texts on a temporary data root, binds a RequestResponder and a
 * RequestsPage to them, and clicks one of the four answer buttons. Each test then reads what the
 * SMTP test servers received, through Received, which unfolds headers and decodes bodies, and
 * checks the lists, the pending requests, the issued codes and the files on disk. ScriptedPerson
 * stands in for the person by supplying queued compositions and recording prompts and messages,
 * unless a real GuiPerson is passed. Failure cases use a closed port, a scripted server that hangs
 * up, refused recipients and an unwritable list file; the last test takes the same route through
 * the main window.
 */
#include "ClosedPort.h"
#include "FaultServer.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/filter/CodeBook.h"
#include "core/lists/ReplyTexts.h"
#include "core/lists/SenderList.h"
#include "core/requests/PendingRequests.h"
#include "core/requests/RequestResponder.h"
#include "core/session/Workspace.h"
#include "core/transfer/MimeText.h"
#include "gui/DesktopSession.h"
#include "gui/GuiPerson.h"
#include "gui/MainWindow.h"
#include "gui/RequestsPage.h"
#include "gui/SendForm.h"

#include <QCoroTask>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using Button = RequestResponder::Button;
using Bytes = QList<QByteArray>;
using Rows = QList<int>;

namespace {

// The form-letter texts; the acceptance text holds a CRLF so the check shows that line breaks
// inside a body survive sending.
const QByteArray acceptanceText = "You are welcome to write to me.\r\nAnn";
const QByteArray refusalText = "Please do not write to me again.";
// Configured as the return address and expected verbatim in each message's From header.
const QByteArray returnAddress = "Ann Owner <owner@example.test>";

// One received message, read the way a mail reader would: unfolded headers by name, encoded
// words decoded, the body decoded from its transfer encoding.
struct Received
{
    // The whole message as the server stored it, with CRLF line ends.
    QByteArray raw;

    // The +2 keeps the CRLF that ends the last header and drops the blank line, so every header
    // line ends the same way.
    QByteArray headerBlock() const { return raw.left(raw.indexOf("\r\n\r\n") + 2); }
    // Lines starting with a space or tab continue a folded header and are skipped, so a folded
    // header is named once and the order of first appearance is kept.
    QList<QByteArray> headerNames() const
    {
        QList<QByteArray> names;
        for (const QByteArray& line : headerBlock().split('\n'))
            if (!line.isEmpty() && line.at(0) != ' ' && line.at(0) != '\t' && line.contains(':'))
                names.append(line.left(line.indexOf(':')).trimmed());
        return names;
    }
    // Folded lines are joined first, then the name is matched case-insensitively; the first match
    // wins, trimming removes the leftover '\r', and an absent header gives an empty array.
    QByteArray rawHeader(const QByteArray& name) const
    {
        QByteArray unfolded = headerBlock();
        unfolded.replace("\r\n ", " ").replace("\r\n\t", "\t");
        for (const QByteArray& line : unfolded.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    // Encoded words are decoded so that non-ASCII names and subjects can be compared as QString.
    QString header(const QByteArray& name) const { return MimeText::decodeHeader(rawHeader(name)); }
    // Base64 is decoded whole; any encoding other than quoted-printable, or no such header at all,
    // returns the bytes unchanged.
    QByteArray body() const
    {
        const QByteArray encoded = raw.mid(raw.indexOf("\r\n\r\n") + 4);
        const QByteArray encoding = rawHeader("Content-Transfer-Encoding").toLower();
        if (encoding == "base64")
            return QByteArray::fromBase64(encoded);
        if (encoding != "quoted-printable")
            return encoded;
        QByteArray out;
        // Quoted-printable: '=' before CRLF is a soft break and vanishes, otherwise the next two
        // hex digits give one byte, so "=3D" yields '='.
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            const char c = encoded.at(i);
            if (c != '=') {
                out.append(c);
            } else if (encoded.mid(i + 1, 2) == "\r\n") {
                i += 2;
            } else {
                out.append(char(encoded.mid(i + 1, 2).toInt(nullptr, 16)));
                i += 2;
            }
        }
        return out;
    }
};

// A body as it goes out: a non-empty text ends with a line break.
QByteArray asSent(QByteArray text)
{
    // Only a non-empty text without a final CRLF changes: "a" becomes "a\r\n", while "" and
    // "a\r\n" stay as they are.
    if (!text.isEmpty() && !text.endsWith("\r\n"))
        text += "\r\n";
    return text;
}

// Wraps each message the shared test servers hold for that recipient, so the header and body
// helpers can read it.
QList<Received> receivedBy(const QByteArray& address)
{
    QList<Received> list;
    for (const auto& sent : TestServers::instance().sentTo(address))
        list.append({sent.bytes});
    return list;
}

// Everything one click needs, on real files, with the real "Requests" page bound to it.
struct Desk
{
    TempDataRoot root;
    // Members are built in declaration order, so root exists before the store opens its settings
    // file and the store before the server settings that use it.
    SettingsStore store{root.settingsFile()};
    ServerSettings servers{store};
    PendingRequests requests;
    SenderList addressAccept;
    SenderList addressRefuse;
    SenderList domainAccept;
    SenderList domainRefuse;
    CodeBook codes;
    ReplyTexts texts;
    ScriptedPerson person;
    // Created in the constructor once settings and texts are in place; page is declared after
    // responder, so it is destroyed first and never outlives the raw responder pointer it holds.
    std::unique_ptr<RequestResponder> responder;
    std::unique_ptr<RequestsPage> page;

    // `other` answers instead of the scripted person (the real dialogs).
    explicit Desk(const QString& smtpServer, Person* other = nullptr)
    {
        // A fresh mailbox per Desk gives each test its own login at the SMTP server.
        const auto mailbox = TestServers::instance().newMailbox();
        servers.setSmtpServer(smtpServer);
        servers.setUserName(QString::fromUtf8(mailbox.user));
        servers.setPassword(QString::fromUtf8(mailbox.password));
        servers.setReturnAddress(QString::fromUtf8(returnAddress));
        // Points the code book at the temporary root, which is where retcodes() later reads
        // retcodes.dat.
        codes.setDataRoot(root.root());
        texts.setText(ReplyTexts::Reply::Acceptance, acceptanceText);
        texts.setText(ReplyTexts::Reply::Refusal, refusalText);
        // A passed Person replaces the scripted one, which lets realComposer drive the real
        // dialogs.
        responder = std::make_unique<RequestResponder>(
            RequestResponder::Models{requests, addressAccept, addressRefuse, domainAccept,
                                     domainRefuse, codes, texts, servers, root.root()},
            other ? *other : static_cast<Person&>(person));
        page = std::make_unique<RequestsPage>(requests);
        page->setResponder(responder.get());
        page->show();
    }

    // Maps a button to the list it adds keys to; the return after the switch only covers values
    // outside the four cases.
    SenderList& list(Button button)
    {
        switch (button) {
        case Button::AcceptAddress:
            return addressAccept;
        case Button::RefuseAddress:
            return addressRefuse;
        case Button::AcceptDomain:
            return domainAccept;
        case Button::RefuseDomain:
            return domainRefuse;
        }
        return addressAccept;
    }
    // Indexed by the enum's value, so this table and the one in button() must follow Button's
    // order: accept address, refuse address, accept domain, refuse domain.
    QString fileOf(Button button) const
    {
        static const char* names[] = {"goodaddr.dat", "badaddr.dat", "gooddom.dat", "baddom.dat"};
        return QString::fromLatin1(names[int(button)]);
    }

    QPushButton* button(Button b) const
    {
        static const char* names[] = {"AcceptAddressButton", "RefuseAddressButton",
                                      "AcceptDomainButton", "RefuseDomainButton"};
        return page->findChild<QPushButton*>(names[int(b)]);
    }
    QList<QPushButton*> buttons() const
    {
        return {button(Button::AcceptAddress), button(Button::RefuseAddress),
                button(Button::AcceptDomain), button(Button::RefuseDomain)};
    }
    bool buttonsEnabled() const
    {
        for (QPushButton* b : buttons())
            if (!b->isEnabled())
                return false;
        return true;
    }

    // Selects whole rows through the selection model rather than the mouse; indexes come from
    // requests because it is the view's model, and an empty list leaves nothing selected.
    void select(const Rows& rows)
    {
        auto* view = page->findChild<QTableView*>("AcceptanceRequests");
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(requests.index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Clicks like the person does and waits until the click has ended.
    void click(Button b, bool personal = false)
    {
        // The two radios are exclusive, so checking one clears the other.
        page->findChild<QRadioButton*>(personal ? "PersonalMessageRadio" : "FormLetterRadio")
            ->setChecked(true);
        QTest::mouseClick(button(b), Qt::LeftButton);
        // The buttons go grey at once, before the first wait on the server, and come back
        // when the click has ended.
        QVERIFY(!buttonsEnabled());
        // QTRY keeps processing events while it waits, which lets the asynchronous sends run; a
        // failing QVERIFY here leaves only click(), so callers check currentTestFailed afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(!responder->busy(), 60000);
        QVERIFY(buttonsEnabled());
    }

    // The codes as written to disk, to compare with those the code book holds in memory.
    QList<QByteArray> retcodes() const { return LineSplit::lines(root.read("retcodes.dat")); }
};

// Replaces %1, %2 and %3 by the matching address; "%2" alone becomes the second address, while
// placeholders with no address stay as written.
QByteArray fill(QByteArray text, const Bytes& addresses)
{
    for (int i = 0; i < addresses.size(); ++i)
        text.replace("%" + QByteArray::number(i + 1), addresses.at(i));
    return text;
}

Bytes fill(const Bytes& texts, const Bytes& addresses)
{
    Bytes out;
    for (const QByteArray& t : texts)
        out.append(fill(t, addresses));
    return out;
}

} // namespace

class RespondTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answer_data();
    void answer();
    void keyAddedAgainWhenAlreadyListed();
    void smtpUnreachableChangesNothing();
    void refusedRecipientStaysPending();
    void droppedSessionResumesForTheRest();
    void failedWriteReachesThePerson();
    void secondClickWhileBusyIsRefused();
    void realComposer();
    void fromTheMainWindow();
};

void RespondTest::initTestCase()
{
    // Creates the shared test servers before the first test runs.
    TestServers::instance();
}

void RespondTest::answer_data()
{
    QTest::addColumn<Bytes>("senders"); // %n: a fresh address at domain n.test
    QTest::addColumn<Rows>("selected");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("personal");
    QTest::addColumn<Bytes>("typed");   // per composer: "subject|text", or "-" for closing it
    QTest::addColumn<Bytes>("keys");    // what the target list gains, in order
    QTest::addColumn<Rows>("answered"); // requests that got a message
    // A display name, a bare address and a quoted name with a comma: the three sender forms whose
    // address must be taken out correctly.
    const Bytes three{"Ann Lee <%1>", "%2", "\"Cy, Dee\" <%3>"};

    QTest::newRow("accept address, middle one, form letter")
        << three << Rows{1} << int(Button::AcceptAddress) << false << Bytes{} << Bytes{"%2"}
        << Rows{1};
    QTest::newRow("accept address, all three share one code")
        << three << Rows{0, 1, 2} << int(Button::AcceptAddress) << false << Bytes{}
        << Bytes{"%1", "%2", "%3"} << Rows{0, 1, 2};
    // Selected out of order on purpose; answering still follows list order, which answer()
    // reproduces by sorting.
    QTest::newRow("refuse address, first and last")
        << three << Rows{2, 0} << int(Button::RefuseAddress) << false << Bytes{}
        << Bytes{"%1", "%3"} << Rows{0, 2};
    QTest::newRow("accept domain, name and bare address")
        << three << Rows{0, 1} << int(Button::AcceptDomain) << false << Bytes{}
        << Bytes{"d1.test", "d2.test"} << Rows{0, 1};
    // The display name contains an '@', so the domain must come from the address in angle
    // brackets.
    QTest::newRow("refuse domain, at-sign inside the name")
        << Bytes{"ann@home.test <%1>", "%2"} << Rows{0} << int(Button::RefuseDomain) << false
        << Bytes{} << Bytes{"d1.test"} << Rows{0};
    QTest::newRow("personal messages in list order")
        << three << Rows{0, 2} << int(Button::AcceptAddress) << true
        << Bytes{"Welcome, Ann|Dear Ann,\r\nyou are on my list.", "Hi Cy|Line one\r\nLine two"}
        << Bytes{"%1", "%3"} << Rows{0, 2};
    // "-" queues a closed composer: that request is not answered, stays pending and adds no key.
    QTest::newRow("composer closed: that one stays pending")
        << three << Rows{0, 1, 2} << int(Button::RefuseDomain) << true
        << Bytes{"First|a", "-", "Third|c"} << Bytes{"d1.test", "d3.test"} << Rows{0, 2};
    QTest::newRow("every composer closed: nothing sent")
        << three << Rows{0, 1} << int(Button::AcceptAddress) << true << Bytes{"-", "-"} << Bytes{}
        << Rows{};
    QTest::newRow("personal message, non-ascii subject and text")
        << Bytes{"J\xc3\xbcrgen <%1>"} << Rows{0} << int(Button::AcceptAddress) << true
        << Bytes{"Gr\xc3\xbc\xc3\x9f"
                 "e aus K\xc3\xb6ln|Sch\xc3\xb6n, dass du schreibst.\r\n"
                 "\xe6\x97\xa5\xe6\x9c\xac"}
        << Bytes{"%1"} << Rows{0};
    QTest::newRow("personal message with both fields empty")
        << three << Rows{1} << int(Button::AcceptAddress) << true << Bytes{"|"} << Bytes{"%2"}
        << Rows{1};
    // A click with nothing selected still issues and writes one code, but sends nothing.
    QTest::newRow("nothing selected still issues one code")
        << three << Rows{} << int(Button::AcceptAddress) << false << Bytes{} << Bytes{} << Rows{};
    // Two requests from one address: both are answered, the key is added twice, and two messages
    // reach that address.
    QTest::newRow("same sender twice gets two messages")
        << Bytes{"%1", "%1"} << Rows{0, 1} << int(Button::AcceptAddress) << false << Bytes{}
        << Bytes{"%1", "%1"} << Rows{0, 1};
}

void RespondTest::answer()
{
    QFETCH(Bytes, senders);
    QFETCH(Rows, selected);
    QFETCH(int, button);
    QFETCH(bool, personal);
    QFETCH(Bytes, typed);
    QFETCH(Bytes, keys);
    QFETCH(Rows, answered);

    // One unique address on each of d1.test, d2.test and d3.test keeps domain keys predictable and
    // keeps messages of other tests apart.
    Bytes addresses;
    for (int i = 1; i <= 3; ++i)
        addresses.append(TestServers::uniqueAddress("d" + QByteArray::number(i) + ".test"));
    senders = fill(senders, addresses);
    keys = fill(keys, addresses);

    Desk desk(TestServers::instance().smtpPlain());
    // Each request gets its own subject and minute, so rows differ even when the senders repeat.
    for (int i = 0; i < senders.size(); ++i)
        desk.requests.AddPendingRequest(senders.at(i), "Subject " + QByteArray::number(i),
                                        "Mon, 7 Dec 2026 10:0" + QByteArray::number(i) +
                                            ":00 +0000");
    // Snapshot used later to compute which requests must remain.
    const QList<PendingRequest> before = desk.requests.requests();
    // Compositions are queued in the order the person will be asked; each entry splits at its
    // first '|', so "|" gives an empty subject and an empty text.
    for (const QByteArray& t : typed) {
        if (t == "-")
            desk.person.compositions.enqueue(std::nullopt);
        else
            desk.person.compositions.enqueue(
                Person::Composed{t.left(t.indexOf('|')), t.mid(t.indexOf('|') + 1)});
    }

    desk.select(selected);
    desk.click(Button(button), personal);
    // A failure inside click() does not end this test by itself.
    if (QTest::currentTestFailed())
        return;

    // One code for the click, written before anything left.
    const QList<QByteArray> codes = desk.retcodes();
    // Exactly one code per click, identical on disk and in the code book.
    QCOMPARE(codes.size(), 1);
    QCOMPARE(desk.codes.ReturnCodes(), codes);
    const QByteArray code = codes.first();

    // The messages at the real server: one per answered request, none for the others.
    Rows sortedSelection = selected;
    // Composers open in list order, so after sorting the n-th typed entry belongs to the n-th
    // selected row.
    std::sort(sortedSelection.begin(), sortedSelection.end());
    int composer = 0;
    QStringList prompts;
    for (int row : sortedSelection) {
        const QByteArray sender = senders.at(row);
        // A prompt is expected for every selected row in personal mode, including those whose
        // composer is then closed.
        if (personal)
            prompts.append(QStringLiteral("To: ") + QString::fromUtf8(sender));
        // The composer index advances only in personal mode, in step with the queue.
        const QByteArray t = personal ? typed.at(composer++) : QByteArray();
        const QByteArray address = RequestResponder::AddressOfSender(sender);
        const QList<Received> got = receivedBy(address);
        if (!answered.contains(row)) {
            // "same sender twice" answers both rows, so only unanswered rows land here.
            QVERIFY2(got.isEmpty(), sender.constData());
            continue;
        }
        // Normally one message; for a duplicated sender every request from that address lands in
        // the same mailbox.
        const int expectedCount = int(std::count(senders.begin(), senders.end(), sender));
        QCOMPARE(got.size(), expectedCount);
        const Received& m = got.first();
        QCOMPARE(m.header("From"), QString::fromUtf8(returnAddress));
        QCOMPARE(m.header("To"), QString::fromUtf8(sender));
        QCOMPARE(m.rawHeader("X-Quorvex"), code);
        const Bytes fourFirst = m.headerNames().mid(0, 4);
        // The first four headers must appear in exactly this order; any later headers are not
        // checked.
        QCOMPARE(fourFirst, (Bytes{"From", "To", "Subject", "X-Quorvex"}));
        if (personal) {
            QCOMPARE(m.header("Subject"), QString::fromUtf8(t.left(t.indexOf('|'))));
            QCOMPARE(m.body(), asSent(t.mid(t.indexOf('|') + 1)));
        } else {
            QCOMPARE(m.header("Subject"), QStringLiteral("Quorvex autoresponse"));
            const bool accepting =
                Button(button) == Button::AcceptAddress || Button(button) == Button::AcceptDomain;
            // Accepting buttons send the acceptance text and refusing buttons the refusal text,
            // both ending in a line break as sent.
            QCOMPARE(m.body(), asSent(accepting ? acceptanceText : refusalText));
        }
    }
    // Exactly one prompt per selected row in list order, and no other prompts.
    QCOMPARE(desk.person.prompts, prompts);
    // No message to the person is expected; on failure the first one is printed.
    QVERIFY2(desk.person.told.isEmpty(),
             desk.person.told.isEmpty() ? "" : qPrintable(desk.person.told.first().text));

    // The target list grew by the keys, in order; the other three lists did not change.
    QCOMPARE(desk.list(Button(button)).entries(), keys);
    for (Button other :
         {Button::AcceptAddress, Button::RefuseAddress, Button::AcceptDomain, Button::RefuseDomain})
        if (other != Button(button))
            QVERIFY(desk.list(other).entries().isEmpty());

    // Answered requests left the list; the rest stayed, in order.
    QList<PendingRequest> left;
    // Expected remainder: the snapshot minus the answered rows, in their original order.
    for (int i = 0; i < before.size(); ++i)
        if (!answered.contains(i))
            left.append(before.at(i));
    QCOMPARE(desk.requests.requests(), left);

    // Written before the click ended: a crash now would lose nothing.
    if (!answered.isEmpty()) {
        // Checked only when something was answered; both files must already match the new state
        // when the click ends.
        QCOMPARE(desk.root.read(desk.fileOf(Button(button))), DataFile::joinLines(keys));
        QCOMPARE(desk.root.read("requests.dat"),
                 DataFile::joinLines(PendingRequests::toLines(left)));
    }
}

// A key already on the list is appended again rather than deduplicated, and the request is still
// answered and removed.
void RespondTest::keyAddedAgainWhenAlreadyListed()
{
    const QByteArray address = TestServers::uniqueAddress();
    Desk desk(TestServers::instance().smtpPlain());
    desk.addressAccept.append(address);
    desk.requests.AddPendingRequest("Ann <" + address + ">", "hi", "");
    desk.select({0});
    desk.click(Button::AcceptAddress);
    QCOMPARE(desk.addressAccept.entries(), (Bytes{address, address}));
    QCOMPARE(desk.requests.PendingRequestCount(), 0);
    QCOMPARE(receivedBy(address).size(), 1);
}

void RespondTest::smtpUnreachableChangesNothing()
{
    // A port held for the test where nothing listens.
    const ClosedPort closed;
    // The port must have been reserved, or the test would not be about an unreachable server.
    QVERIFY(closed.isValid());
    Desk desk(closed.address());
    const QByteArray address = TestServers::uniqueAddress();
    desk.requests.AddPendingRequest("Ann <" + address + ">", "hi", "today");
    desk.requests.AddPendingRequest("bob@example.test", "", "");
    const QList<PendingRequest> before = desk.requests.requests();
    desk.select({0, 1});
    desk.click(Button::AcceptAddress);

    // One message to the person; only its opening is compared, so later detail in the text does
    // not matter.
    QCOMPARE(desk.person.told.size(), 1);
    QCOMPARE(desk.person.told.first().caption, QStringLiteral("Quorvex"));
    QVERIFY(desk.person.told.first().text.startsWith(
        QStringLiteral("Connection to SMTP server could not be established.  \n"
                       "Please verify your SMTP Server setting.\n")));
    // With no connection nothing changes at all: requests, list, codes and files stay untouched,
    // and no code is issued.
    QCOMPARE(desk.requests.requests(), before);
    QVERIFY(desk.addressAccept.entries().isEmpty());
    QVERIFY(desk.retcodes().isEmpty());
    QVERIFY(desk.codes.ReturnCodes().isEmpty());
    QVERIFY(desk.root.read("goodaddr.dat").isEmpty());
    QVERIFY(desk.root.read("requests.dat").isEmpty());
    QVERIFY(receivedBy(address).isEmpty());
}

void RespondTest::refusedRecipientStaysPending()
{
    // The sink refuses every recipient whose local part begins with "refused-".
    const Bytes addresses{TestServers::uniqueAddress(), "refused-" + TestServers::uniqueAddress(),
                          TestServers::uniqueAddress()};
    Desk desk(TestServers::instance().smtpPlain());
    for (const QByteArray& a : addresses)
        desk.requests.AddPendingRequest("Person <" + a + ">", "s", "d");
    // Copied before the click, since answering removes the other rows around it.
    const PendingRequest refused = desk.requests.at(1);
    desk.select({0, 1, 2});
    desk.click(Button::AcceptAddress);

    QCOMPARE(receivedBy(addresses.at(0)).size(), 1);
    QCOMPARE(receivedBy(addresses.at(2)).size(), 1);
    // Only the two accepted addresses become keys; the refused one is left out.
    QCOMPARE(desk.addressAccept.entries(), (Bytes{addresses.at(0), addresses.at(2)}));
    QCOMPARE(desk.requests.requests(), QList<PendingRequest>{refused});
    QCOMPARE(desk.root.read("requests.dat"),
             DataFile::joinLines(PendingRequests::toLines({refused})));
    QCOMPARE(desk.root.read("goodaddr.dat"),
             DataFile::joinLines({addresses.at(0), addresses.at(2)}));

    // The person learns which were answered and which not.
    QCOMPARE(desk.person.told.size(), 1);
    // The report names both groups, each entry on its own indented line after its heading.
    const QString text = desk.person.told.first().text;
    QVERIFY2(text.contains(QStringLiteral("Not answered, still pending:\n  Person <") +
                           QString::fromUtf8(addresses.at(1))),
             qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("Answered:\n  Person <") + QString::fromUtf8(addresses.at(0))),
        qPrintable(text));
}

void RespondTest::droppedSessionResumesForTheRest()
{
    // The server takes the first message, hangs up at the end of the second, and takes the
    // third through the fresh session the click opens for it.
    FaultServer* server = FaultServer::smtp(this); // its first "." is answered "250 kept"
    // Answers the second message with 421 and closes the connection; the next rule answers the
    // third message with 250.
    server->on(".", "421 going down\r\n", FaultServer::After::Close);
    server->on(".", "250 kept\r\n");
    Desk desk(server->address());
    desk.requests.AddPendingRequest("a@one.test", "", "");
    desk.requests.AddPendingRequest("b@two.test", "", "");
    desk.requests.AddPendingRequest("c@three.test", "", "");
    const PendingRequest second = desk.requests.at(1);
    desk.select({0, 1, 2});
    desk.click(Button::AcceptDomain);

    // The request whose message was cut off adds no key and stays pending, while the third is
    // still answered.
    QCOMPARE(desk.domainAccept.entries(), (Bytes{"one.test", "three.test"}));
    QCOMPARE(desk.requests.requests(), QList<PendingRequest>{second});
    QCOMPARE(desk.person.told.size(), 1);
    QVERIFY(desk.person.told.first().text.contains(QStringLiteral("b@two.test")));
    QCOMPARE(desk.retcodes().size(), 1);
    int greetings = 0;
    for (const QByteArray& line : server->received())
        greetings += line.startsWith("EHLO") ? 1 : 0;
    // Two EHLO greetings show that a second session was opened after the hang-up, while the click
    // still issued only one code.
    QCOMPARE(greetings, 2);
}

// The whole road a person takes: the real composer window opens per request, in list order;
// one is sent with non-ASCII text, the other closed without "Send".
void RespondTest::realComposer()
{
    // Real send dialogs replace the scripted person; since the forms are found among the page's
    // children, they open as children of the page.
    GuiPerson gui;
    const QByteArray first = TestServers::uniqueAddress();
    const QByteArray second = TestServers::uniqueAddress();
    Desk desk(TestServers::instance().smtpPlain(), &gui);
    gui.setWindow(desk.page.get());
    desk.requests.AddPendingRequest("J\xc3\xbcrgen <" + first + ">", "Hallo", "");
    desk.requests.AddPendingRequest("Bea <" + second + ">", "Hi", "");
    desk.select({0, 1});
    desk.page->findChild<QRadioButton*>("PersonalMessageRadio")->setChecked(true);
    // The click does not wait for the composers; the QTRY loops below process events while they
    // are open.
    QTest::mouseClick(desk.button(Button::AcceptAddress), Qt::LeftButton);

    SendForm* form = nullptr;
    // The pointer is assigned inside the polled condition, so the first visible form is the one
    // kept.
    QTRY_VERIFY((form = desk.page->findChild<SendForm*>()) && form->isVisible());
    QCOMPARE(form->findChild<QLabel*>("SendLabel")->text(),
             QStringLiteral("To: J\u00fcrgen <") + QString::fromUtf8(first) + u'>');
    form->findChild<QLineEdit*>("Subject")->setText(QStringLiteral("Gr\u00fc\u00dfe"));
    form->findChild<QPlainTextEdit*>("Memo1")->setPlainText(
        QStringLiteral("Sch\u00f6n!\nBis bald."));
    QTest::mouseClick(form->findChild<QPushButton*>("MessageSend"), Qt::LeftButton);

    // The second form is recognised by its label naming the second address, whether or not the
    // first one still exists.
    QTRY_VERIFY((form = desk.page->findChild<SendForm*>()) && form->isVisible() &&
                form->findChild<QLabel*>("SendLabel")->text().contains(QString::fromUtf8(second)));
    // Closing without Send counts as a closed composer: the second request stays pending and adds
    // no key.
    form->close();
    QTRY_VERIFY_WITH_TIMEOUT(!desk.responder->busy(), 60000);

    const QList<Received> got = receivedBy(first);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().header("Subject"), QStringLiteral("Gr\u00fc\u00dfe"));
    QCOMPARE(got.first().header("To"),
             QStringLiteral("J\u00fcrgen <") + QString::fromUtf8(first) + u'>');
    // The editor's line break goes out as CRLF and a final CRLF is added.
    QCOMPARE(got.first().body(), QByteArray("Sch\xc3\xb6n!\r\nBis bald.\r\n"));
    QVERIFY(receivedBy(second).isEmpty());
    QCOMPARE(desk.addressAccept.entries(), Bytes{first});
    QCOMPARE(desk.requests.PendingRequestCount(), 1);
    QCOMPARE(desk.requests.at(0).sender, "Bea <" + second + ">");
}

void RespondTest::failedWriteReachesThePerson()
{
    Desk desk(TestServers::instance().smtpPlain());
    const QByteArray address = TestServers::uniqueAddress();
    desk.requests.AddPendingRequest(address, "", "");
    // A directory where the list file belongs: the list cannot be written.
    QFile::remove(desk.root.file("badaddr.dat"));
    // A directory at the list file's path makes writing that file fail, while the message is still
    // sent and the list changes in memory.
    QVERIFY(QDir().mkpath(desk.root.file("badaddr.dat")));
    desk.select({0});
    desk.click(Button::RefuseAddress);

    QCOMPARE(receivedBy(address).size(), 1);
    QCOMPARE(desk.addressRefuse.entries(), Bytes{address});
    QCOMPARE(desk.requests.PendingRequestCount(), 0);
    QCOMPARE(desk.person.told.size(), 1);
    // The report to the person names the file that could not be written.
    QVERIFY2(desk.person.told.first().text.contains(QStringLiteral("badaddr.dat")),
             qPrintable(desk.person.told.first().text));
}

void RespondTest::secondClickWhileBusyIsRefused()
{
    Desk desk(TestServers::instance().smtpPlain());
    const QByteArray address = TestServers::uniqueAddress();
    desk.requests.AddPendingRequest(address, "", "");
    desk.select({0});
    QTest::mouseClick(desk.button(Button::AcceptAddress), Qt::LeftButton);
    // Busy right after the click returns, because the sending has not finished yet.
    QVERIFY(desk.responder->busy());
    QVERIFY(!desk.buttonsEnabled());
    // Straight at the handler, past the disabled button.
    desk.page->AcceptDomainButtonClick();
    QTRY_VERIFY_WITH_TIMEOUT(!desk.responder->busy(), 60000);
    QVERIFY(desk.buttonsEnabled());
    QCOMPARE(receivedBy(address).size(), 1);
    QCOMPARE(desk.retcodes().size(), 1);
    QVERIFY(desk.domainAccept.entries().isEmpty());
}

// The "Requests" page of the real window answers through the workspace's own models and files.
void RespondTest::fromTheMainWindow()
{
    TempDataRoot root;
    {
        // An INI settings file that points the data root at the temporary directory and skips the
        // first-run flow; "%20" is how QSettings writes a space in group and key names.
        QFile f(root.settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() +
                "\n[First%20Time]\nFirst%20Time=0\n");
    }
    const QByteArray address = TestServers::uniqueAddress("window.test");
    // One pending request stored as three CRLF-ended lines: sender, subject and date.
    root.write("requests.dat", "Wendy <" + address + ">\r\nHello\r\nToday\r\n");
    // Supplies the acceptance form letter through the workspace's own files.
    root.write("accept.txt", "Welcome aboard.");
    const auto mailbox = TestServers::instance().newMailbox();
    ScriptedPerson person;
    DesktopSession session(std::make_unique<SettingsStore>(root.settingsFile()), &person);
    Workspace& workspace = session.workspace();
    MainWindow& window = session.window();
    // Blocks until the session's start coroutine has finished and fails unless it returned true.
    QVERIFY(QCoro::waitFor(session.start()));
    workspace.servers().setSmtpServer(TestServers::instance().smtpPlain());
    workspace.servers().setUserName(QString::fromUtf8(mailbox.user));
    workspace.servers().setPassword(QString::fromUtf8(mailbox.password));
    workspace.servers().setReturnAddress(QStringLiteral("me@window.test"));
    window.Restore1Click();

    auto* page = window.findChild<RequestsPage*>();
    QVERIFY(page);
    // Shows the requests tab, as a person would before clicking.
    window.MainTabs()->setCurrentWidget(page);
    page->AcceptanceRequests->selectRow(0);
    QTest::mouseClick(page->AcceptDomainButton, Qt::LeftButton);
    // Disabled at once after the click; the wait below ends when the buttons come back.
    QVERIFY(!page->AcceptAddressButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(page->AcceptAddressButton->isEnabled(), 60000);

    const QList<Received> got = receivedBy(address);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().body(), QByteArray("Welcome aboard.\r\n"));
    QCOMPARE(workspace.domainAccept().entries(), Bytes{"window.test"});
    QCOMPARE(workspace.requests().PendingRequestCount(), 0);
    QCOMPARE(root.read("gooddom.dat"), QByteArray("window.test\r\n"));
    // Answering the only request leaves its file empty on disk.
    QCOMPARE(root.read("requests.dat"), QByteArray());
    QCOMPARE(LineSplit::lines(root.read("retcodes.dat")).size(), 1);
    QVERIFY(person.told.isEmpty());
}

QTEST_MAIN(RespondTest)
#include "tst_respond.moc"
