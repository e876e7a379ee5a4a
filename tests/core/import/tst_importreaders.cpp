/*
 * Reads fixture files in several address-book and mail formats through AddressImport and checks
 * the rows it offers. A test builds fixture paths, blocks on the coroutine read with
 * QCoro::waitFor, then inspects rows, errors, check states and model data. The known-list test
 * registers its lists with addKnownList before reading so each row can be marked against them.
 * With several files, rows follow file order and each address keeps the first spelling and name
 * met. A bad file adds one error, and the files after it are still read.
 */
#include "core/import/AddressImport.h"

#include <QCoroTask>
#include <QTest>

using Found = QStringList; // "address|name", in the order the preview shows them

class ImportReadersTest : public QObject
{
    Q_OBJECT

private slots:
    void addressesFound_data();
    void addressesFound();
    void badInputGivesNothing_data();
    void badInputGivesNothing();
    void knownAddresses_data();
    void knownAddresses();
    void nothingImportedTwice();

private:
    // Prefers the source tree named by QUORVEX_SOURCE_DIR, so the test runs from any build
    // directory; otherwise QFINDTESTDATA searches near the binary and sources and returns an empty
    // string when nothing is found, which badInputGivesNothing checks.
    static QString fixture(const QString& name)
    {
        const QString source = qEnvironmentVariable("QUORVEX_SOURCE_DIR");
        if (!source.isEmpty())
            return source + "/tests/fixtures/import/" + name;
        return QFINDTESTDATA("fixtures/import/" + name);
    }
    static Found rowsOf(const AddressImport& import)
    {
        Found found;
        for (const AddressImport::Row& row : import.rows())
            found.append(QString::fromUtf8(row.address + '|' + row.name));
        return found;
    }
};

void ImportReadersTest::addressesFound_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<Found>("found");

    QTest::newRow("vCard 2.1: quoted-printable, charsets, unindented base64, nested card")
        << QStringList{"contacts-21.vcf"}
        << Found{"juergen@example.de|Jürgen Müller", "j.mueller@work.example|Jürgen Müller",
                 "francois@example.fr|François Lefèvre"};
    // The other-case duplicate does not show up as a third row: each address appears once, in the
    // spelling met first.
    QTest::newRow("vCard 3.0: folded address, groups, escapes, duplicate in other case")
        << QStringList{"contacts-30.vcf"}
        << Found{"ann.smith@example.com|Smith, Ann", "ann@home.example|Smith, Ann"};
    QTest::newRow("vCard 4.0: quoted parameter with colon, mailto value")
        << QStringList{"contacts-40.vcf"}
        << Found{"bo@zhang.example|Bo Zhang", "bo.private@zhang.example|Bo Zhang"};
    // A comma inside a quoted field stays part of the name instead of splitting the column.
    QTest::newRow("Outlook CSV: commas and quotes in names, three address columns")
        << QStringList{"outlook.csv"}
        << Found{"carla@diaz.example|Carla Diaz, Jr.", "carla.work@diaz.example|Carla Diaz, Jr.",
                 "dan@evans.example|Dan, the man Evans", "erin@frost.example|Erin Frost"};
    QTest::newRow("Google CSV: several values in one field, name and address")
        << QStringList{"google.csv"}
        << Found{"gus@hall.example|Gus Hall", "gus.hall@work.example|Gus Hall",
                 "hana@ito.example|Hana Ito", "hana.ito@corp.example|Hana Ito"};
    QTest::newRow("CSV with BOM and semicolons")
        << QStringList{"semicolon.csv"}
        << Found{"jose@nunez.example|José Núñez", "kim@lee.example|Kim Lee"};
    QTest::newRow("CSV in UTF-16, tab separated")
        << QStringList{"utf16.csv"} << Found{"lena@moller.example|Lena Møller"};
    // Addresses come from To, Cc and Bcc alike; group members and addresses given without a
    // display name get an empty name, and encoded names come out decoded.
    QTest::newRow("mbox: To, Cc, Bcc, groups, encoded names, >From lines")
        << QStringList{"sent.mbox"}
        << Found{"juergen@example.de|Müller, Jürgen",
                 "asa@lind.example|Åsa Lindström",
                 "francois@example.fr|François Lefèvre",
                 "plain@cc.example|",
                 "mia@team.example|",
                 "noah@team.example|Noah",
                 "secret@bcc.example|",
                 "oli@example.net|Oli"};
    QTest::newRow("Maildir folder: cur and new")
        << QStringList{"sent-maildir"}
        << Found{"pia@maildir.example|Pia", "quinn@maildir.example|Quinn Østby",
                 "rex@maildir.example|"};
    QTest::newRow("single message") << QStringList{"single.eml"} << Found{"sam@single.example|Sam"};
    // juergen and francois are in both the vCard and the mbox; they keep the vCard's names and
    // places, and sam from the second file comes before the mbox's new addresses.
    QTest::newRow("files combined: first spelling and name win")
        << QStringList{"contacts-21.vcf", "single.eml", "sent.mbox"}
        << Found{"juergen@example.de|Jürgen Müller",
                 "j.mueller@work.example|Jürgen Müller",
                 "francois@example.fr|François Lefèvre",
                 "sam@single.example|Sam",
                 "asa@lind.example|Åsa Lindström",
                 "plain@cc.example|",
                 "mia@team.example|",
                 "noah@team.example|Noah",
                 "secret@bcc.example|",
                 "oli@example.net|Oli"};
}

void ImportReadersTest::addressesFound()
{
    QFETCH(QStringList, files);
    QFETCH(Found, found);
    QStringList paths;
    for (const QString& file : files)
        paths.append(fixture(file));
    AddressImport import;
    // waitFor blocks until the coroutine finishes, so the rows are complete before they are
    // compared.
    QCoro::waitFor(import.read(paths));
    QVERIFY2(import.errors().isEmpty(), qPrintable(import.errors().join('\n')));
    QCOMPARE(rowsOf(import), found);
    // Every row found here is expected to start checked, so the checked count equals the row
    // count.
    QCOMPARE(import.checkedCount(), found.size());
}

void ImportReadersTest::badInputGivesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message"); // what the error says after the file name

    // Each message is what follows the quoted path in the error; the line is where the reader gave
    // up on the file.
    QTest::newRow("not a vCard") << "bad/not-a-vcard.vcf"
                                 << ", line 1: not a vCard";
    QTest::newRow("empty vCard file") << "bad/empty.vcf"
                                      << ", line 1: not a vCard";
    QTest::newRow("card never ended") << "bad/no-end.vcf"
                                      << ", line 1: the card that begins";
    QTest::newRow("second card never ended") << "bad/no-end2.vcf"
                                             << ", line 6: the card";
    QTest::newRow("vCard not UTF-8") << "bad/latin1.vcf"
                                     << ", line 4: not valid UTF-8";
    QTest::newRow("vCard line without a colon") << "bad/garbage-in-card.vcf"
                                                << ", line 4: not a vCard property";
    QTest::newRow("CSV quote never closed") << "bad/unclosed-quote.csv"
                                            << ", line 3: the quoted field";
    QTest::newRow("CSV text after a closing quote") << "bad/after-quote.csv"
                                                    << ", line 3: text after the closing quote";
    QTest::newRow("CSV not UTF-8") << "bad/latin1.csv"
                                   << ", line 3: not valid UTF-8";
    QTest::newRow("CSV without an address column")
        << "bad/no-address-column.csv"
        << ", line 1: no column header names an e-mail address";
    QTest::newRow("binary file") << "bad/binary.dat"
                                 << ", line 3: a binary file";
    QTest::newRow("binary bytes in a CSV") << "bad/binary.csv"
                                           << ", line 3: binary data";
    QTest::newRow("mbox without From line") << "bad/not-mbox.mbox"
                                            << ", line 1: not an mbox";
    // A folder has no line to point at, so its message follows the quoted path after a bare colon.
    QTest::newRow("folder that is no Maildir") << "bad/not-a-maildir"
                                               << ": not a Maildir folder";
}

void ImportReadersTest::badInputGivesNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    // The good file after the bad one is still read; nothing of the bad one is offered.
    const QString path = fixture(file);
    QVERIFY(!path.isEmpty());
    AddressImport import;
    // The bad file comes first, so the row also shows reading goes on to single.eml after an
    // error.
    QCoro::waitFor(import.read({path, fixture("single.eml")}));
    QCOMPARE(rowsOf(import), Found{"sam@single.example|Sam"});
    QCOMPARE(import.errors().size(), 1);
    // Errors begin with the path in double quotes and then the message; startsWith lets the text
    // after it vary.
    const QString expected = u'"' + path + u'"' + message;
    QVERIFY2(import.errors().first().startsWith(expected),
             qPrintable(import.errors().first() + "\nexpected: " + expected));
}

void ImportReadersTest::knownAddresses_data()
{
    QTest::addColumn<QList<QByteArray>>("acceptAddresses");
    QTest::addColumn<QList<QByteArray>>("acceptDomains");
    QTest::addColumn<QList<QByteArray>>("refuseDomains");
    QTest::addColumn<QStringList>("lists"); // of gus@hall.example
    using L = QList<QByteArray>;
    // An empty entry on any list must not match gus, nor must an unrelated address.
    QTest::newRow("on no list") << L{"x@y", ""} << L{} << L{""} << QStringList{};
    QTest::newRow("same address, other case")
        << L{"Gus@Hall.example"} << L{} << L{} << QStringList{"Accept address"};
    // An accept-address entry holding a whole sender text with a display name still matches the
    // bare address in its angle brackets.
    QTest::newRow("whole sender text holds it")
        << L{"Gus Hall <gus@hall.example>"} << L{} << L{} << QStringList{"Accept address"};
    QTest::newRow("longer addresses are other people")
        << L{"xgus@hall.example", "Gus <gus@hall.example.org>", "gus@hall.example.org"} << L{}
        << L{} << QStringList{};
    // A domain entry matches the address's domain or a domain it ends in, so "example" also marks
    // gus; the row names every list it is on, here in registration order.
    QTest::newRow("domain entries") << L{} << L{"hall.example"} << L{"example"}
                                    << QStringList{"Accept domain", "Refuse domain"};
}

void ImportReadersTest::knownAddresses()
{
    QFETCH(QList<QByteArray>, acceptAddresses);
    QFETCH(QList<QByteArray>, acceptDomains);
    QFETCH(QList<QByteArray>, refuseDomains);
    QFETCH(QStringList, lists);
    // All four lists are registered before read; the refuse-address list is empty in every row.
    AddressImport import;
    import.addKnownList("Accept address", acceptAddresses);
    import.addKnownList("Refuse address", {});
    import.addKnownList("Accept domain", acceptDomains);
    import.addKnownList("Refuse domain", refuseDomains);
    QCoro::waitFor(import.read({fixture("google.csv")}));
    QVERIFY(!import.rows().isEmpty());
    const AddressImport::Row& gus = import.rows().first();
    QCOMPARE(gus.address, QByteArray("gus@hall.example"));
    QCOMPARE(gus.lists, lists);
    // A row on any known list starts unchecked, and a row on none starts checked.
    QCOMPARE(gus.checked, lists.isEmpty());
    // The lists column shows the same names joined by ", ", and is empty when there are none.
    QCOMPARE(import.data(import.index(0, AddressImport::ListsColumn), Qt::DisplayRole).toString(),
             lists.join(", "));
}

void ImportReadersTest::nothingImportedTwice()
{
    AddressImport import;
    QCoro::waitFor(import.read({fixture("google.csv"), fixture("contacts-40.vcf")}));
    // google.csv gives four rows and contacts-40.vcf two.
    QCOMPARE(import.rows().size(), 6);
    // Unchecked through the model, as a click in the preview does.
    QVERIFY(import.setData(import.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    const QList<QByteArray> held{"", "HANA@ito.example", "someone@else"};
    const QList<QByteArray> expected{"gus@hall.example", "hana.ito@corp.example",
                                     "bo@zhang.example", "bo.private@zhang.example"};
    QCOMPARE(import.newEntries(held), expected);
    // Once every new address is held, nothing more is offered.
    QCOMPARE(import.newEntries(held + expected), QList<QByteArray>());
    import.setAllChecked(false);
    // With every row unchecked nothing is offered, even against an empty held list.
    QCOMPARE(import.newEntries({}), QList<QByteArray>());
}

QTEST_GUILESS_MAIN(ImportReadersTest)
#include "tst_importreaders.moc"
