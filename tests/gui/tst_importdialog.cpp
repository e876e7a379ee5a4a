/*
 * Tests ImportDialog, which reads address files into an AddressImport model and shows each found
 * address with the lists that already hold it. On Import it appends the checked addresses not
 * already held to the accepted-address list and its file. Each test builds a Lists fixture over a
 * temporary data root and opens the dialog on those lists and the accept file's path. It then
 * calls readAll to start reading and block until the model's finished signal. Widgets are found by
 * object name, so renaming one in the dialog breaks these tests.
 */
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "core/import/AddressImport.h"
#include "core/lists/SenderList.h"
#include "gui/AddressesPage.h"
#include "gui/ImportDialog.h"

#include <QCoroTask>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

// The four sender lists of a temporary data root, loaded from their files.
struct Lists
{
    // Declared first, so the folder exists before the lists are built and is destroyed after them.
    TempDataRoot root;
    SenderList accept, refuse, acceptDomains, refuseDomains;

    Lists(const QByteArray& acceptBytes, const QByteArray& refuseBytes,
          const QByteArray& acceptDomainBytes)
    {
        root.write("goodaddr.dat", acceptBytes);
        root.write("badaddr.dat", refuseBytes);
        root.write("gooddom.dat", acceptDomainBytes);
        // The refused-domain file gets only a line break in every fixture.
        root.write("baddom.dat", "\r\n");
        // The && chain stops at the first failed load; Q_ASSERT aborts a debug build when any file
        // fails.
        const bool loaded = accept.load(root.file("goodaddr.dat")).ok() &&
                            refuse.load(root.file("badaddr.dat")).ok() &&
                            acceptDomains.load(root.file("gooddom.dat")).ok() &&
                            refuseDomains.load(root.file("baddom.dat")).ok();
        Q_ASSERT(loaded);
    }
    // Gives the dialog pointers to these members, so a Lists must outlive its dialog; the order is
    // accept, refuse, accept domains, refuse domains.
    ImportDialog::Lists forDialog() { return {&accept, &refuse, &acceptDomains, &refuseDomains}; }
    QString acceptPath() const { return root.file("goodaddr.dat"); }
};

class ImportDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void previewMarksAndImports();
    void secondImportAddsNothingTwice();
    void stopKeepsWhatWasFound();
    void unreadableFileIsNamed();
    void failedSaveIsShown();
    void importFromAddressesPage();
    void looksRight();

private:
    // Uses the source tree named in the environment when it is set, and otherwise QFINDTESTDATA's
    // search near the test binary and source.
    static QString fixture(const QString& name)
    {
        const QString source = qEnvironmentVariable("QUORVEX_SOURCE_DIR");
        if (!source.isEmpty())
            return source + "/tests/fixtures/import/" + name;
        return QFINDTESTDATA("fixtures/import/" + name);
    }
    template <typename T> static T* child(ImportDialog& dialog, const char* name)
    {
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }
    // The spy exists before readPaths because reading may finish inside that call; count() catches
    // that case, and otherwise wait runs the event loop up to 60 s. Returns false on timeout.
    static bool readAll(ImportDialog& dialog, const QStringList& paths)
    {
        QSignalSpy finished(&dialog.model(), &AddressImport::finished);
        dialog.readPaths(paths);
        return finished.count() > 0 || finished.wait(60000);
    }
    // Flattens each row to address, lists joined by +, then x or a space for checked, separated by
    // bars; a new checked address has nothing between the two bars and ends in x.
    static QStringList rows(const AddressImport& model)
    {
        QStringList out;
        for (const AddressImport::Row& row : model.rows())
            out.append(QString::fromUtf8(row.address) + u'|' + row.lists.join(u'+') + u'|' +
                       (row.checked ? u'x' : u' '));
        return out;
    }
};

void ImportDialogTest::previewMarksAndImports()
{
    // Each list holds something the fixture mail also contains, so every kind of marking shows in
    // the preview.
    Lists lists("old@example.org\r\nJ\xc3\xbcrgen <juergen@example.de>\r\n",
                "secret@bcc.example\r\n", "team.example\r\n");
    ImportDialog dialog(lists.forDialog(), lists.acceptPath());
    dialog.show();
    auto* import = child<QPushButton>(dialog, "ImportButton");
    // Import starts disabled because nothing has been read yet.
    QVERIFY(import && !import->isEnabled());

    QVERIFY(readAll(dialog, {fixture("sent.mbox")}));
    // Rows already in a list, by address or by domain, come unchecked and name that list; rows in
    // no list come checked.
    QCOMPARE(
        rows(dialog.model()),
        (QStringList{"juergen@example.de|Accepted addresses| ", "asa@lind.example||x",
                     "francois@example.fr||x", "plain@cc.example||x",
                     "mia@team.example|Accepted domains| ", "noah@team.example|Accepted domains| ",
                     "secret@bcc.example|Refused addresses| ", "oli@example.net||x"}));
    auto* table = child<QTableView>(dialog, "AddressTable");
    QVERIFY(table && table->model() == &dialog.model());
    // Row 6 is the refused address; the table shows its list's name in the lists column.
    QCOMPARE(table->model()->index(6, AddressImport::ListsColumn).data().toString(),
             QString("Refused addresses"));
    // 4 of 8: only the rows that match no list are checked.
    QCOMPARE(child<QLabel>(dialog, "CountLabel")->text(), QString("4 of 8 addresses checked"));
    QVERIFY(child<QProgressBar>(dialog, "ReadProgress")->isHidden());
    QVERIFY(child<QLabel>(dialog, "ErrorLabel")->isHidden());

    // The person unchecks one row in the table, then imports.
    QVERIFY(
        table->model()->setData(table->model()->index(3, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Row 3 is the third new address, so unchecking it drops the count to 3 of 8.
    QCOMPARE(child<QLabel>(dialog, "CountLabel")->text(), QString("3 of 8 addresses checked"));
    QVERIFY(import->isEnabled());
    import->click();
    // A successful save accepts the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.importedCount(), 3);
    // New addresses are appended after the existing lines in row order, each ending in CRLF, and
    // the unchecked one is left out.
    const QByteArray expected = "old@example.org\r\nJ\xc3\xbcrgen <juergen@example.de>\r\n"
                                "asa@lind.example\r\nfrancois@example.fr\r\noli@example.net\r\n";
    QCOMPARE(lists.root.read("goodaddr.dat"), expected);
    // The in-memory list grew by the same three, from 2 to 5 entries, and entry 4 is the last one
    // appended.
    QCOMPARE(lists.accept.count(), 5);
    QCOMPARE(lists.accept.entry(4), QByteArray("oli@example.net"));
}

void ImportDialogTest::secondImportAddsNothingTwice()
{
    // The accept list starts with one address the files also contain, which is the one row not
    // imported.
    Lists lists("asa@lind.example\r\n", "", "");
    {
        ImportDialog first(lists.forDialog(), lists.acceptPath());
        QVERIFY(readAll(first, {fixture("sent.mbox"), fixture("contacts-21.vcf")}));
        child<QPushButton>(first, "ImportButton")->click();
        // Nine distinct addresses across both files, one already accepted, so 8 are written.
        QCOMPARE(first.model().rowCount(), 9);
        QCOMPARE(first.importedCount(), 8);
    }
    const QByteArray afterFirst = lists.root.read("goodaddr.dat");
    // One existing line plus 8 appended gives 9 line breaks.
    QCOMPARE(afterFirst.count("\r\n"), 9);

    ImportDialog second(lists.forDialog(), lists.acceptPath());
    // Reading the same files in the other order finds the same 9 rows, all now accepted and so
    // unchecked.
    QVERIFY(readAll(second, {fixture("contacts-21.vcf"), fixture("sent.mbox")}));
    QCOMPARE(second.model().rowCount(), 9);
    QCOMPARE(second.model().checkedCount(), 0);
    QVERIFY(!child<QPushButton>(second, "ImportButton")->isEnabled());
    // Even with every row checked, what the list holds is not appended again.
    child<QPushButton>(second, "CheckAllButton")->click();
    QCOMPARE(second.model().checkedCount(), 9);
    child<QPushButton>(second, "ImportButton")->click();
    // importedCount counts only addresses actually appended, 0 here.
    QCOMPARE(second.importedCount(), 0);
    QCOMPARE(lists.root.read("goodaddr.dat"), afterFirst);
}

void ImportDialogTest::stopKeepsWhatWasFound()
{
    // 3000 messages with distinct recipients make the read long enough to stop part way.
    QTemporaryDir dir;
    const QString path = dir.filePath("big.mbox");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3000; ++i)
            file.write(QStringLiteral("From me@example.org Mon Jan  1 10:00:00 2024\n"
                                      "From: me@example.org\nTo: User %1 <u%1@big.example>\n"
                                      "Subject: n\n\nbody %1\n\n")
                           .arg(i)
                           .toUtf8());
    }
    Lists lists("", "", "");
    ImportDialog dialog(lists.forDialog(), lists.acceptPath());
    dialog.show();
    // The slice is set to 0 ms before reading; the stop below relies on progress values strictly
    // between 0 and 1000 arriving.
    dialog.model().setSliceMilliseconds(0);
    auto* stop = child<QPushButton>(dialog, "StopReadButton");
    int steps = 0;
    // Progress is in permille; the second value strictly between 0 and 1000 clicks Stop, which
    // must be visible while reading. The stop button is the context, so the connection ends with
    // it.
    connect(&dialog.model(), &AddressImport::progressChanged, stop, [&](int permille) {
        if (permille > 0 && permille < 1000 && ++steps == 2) {
            QVERIFY(stop->isVisible());
            stop->click();
        }
    });
    QVERIFY(readAll(dialog, {path, fixture("single.eml")}));
    QVERIFY(dialog.model().wasCancelled());
    // Rows found before the stop are kept: some, but fewer than the 3000 recipients.
    QVERIFY(dialog.model().rowCount() > 0);
    QVERIFY(dialog.model().rowCount() < 3000);
    // Rows keep file order, so the first message's recipient comes first.
    QCOMPARE(dialog.model().rows().first().address, QByteArray("u0@big.example"));
    // The file queued after the big one was never read once reading stopped.
    QVERIFY(!dialog.model().rows().contains(AddressImport::Row{"sam@single.example", "Sam", {}}));
    QVERIFY(child<QLabel>(dialog, "SourceLabel")->text().contains("Stopped before the end"));
    QVERIFY(stop->isHidden());
    // Import stays available for the partial result.
    QVERIFY(child<QPushButton>(dialog, "ImportButton")->isEnabled());
}

void ImportDialogTest::unreadableFileIsNamed()
{
    Lists lists("", "", "");
    ImportDialog dialog(lists.forDialog(), lists.acceptPath());
    dialog.show();
    // The error label must name the bad file and its line, and the model ends with 4 rows from the
    // pair.
    QVERIFY(readAll(dialog, {fixture("bad/unclosed-quote.csv"), fixture("google.csv")}));
    auto* error = child<QLabel>(dialog, "ErrorLabel");
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().contains("unclosed-quote.csv\", line 3: the quoted field"),
             qPrintable(error->text()));
    QCOMPARE(dialog.model().rowCount(), 4);
}

void ImportDialogTest::failedSaveIsShown()
{
    Lists lists("", "", "");
    // A directory where the list file should be: the write fails.
    const QString blocked = lists.root.path() + "/blocked";
    QVERIFY(QDir().mkpath(blocked + "/in-the-way"));
    ImportDialog dialog(lists.forDialog(), blocked);
    dialog.show();
    QVERIFY(readAll(dialog, {fixture("single.eml")}));
    child<QPushButton>(dialog, "ImportButton")->click();
    // On a failed save the dialog stays open and is not accepted, and the error names the path.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    auto* error = child<QLabel>(dialog, "ErrorLabel");
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().contains(blocked), qPrintable(error->text()));
    // The list in memory has it: the next save of all data writes it.
    QCOMPARE(lists.accept.entries(), QList<QByteArray>{"sam@single.example"});
}

void ImportDialogTest::importFromAddressesPage()
{
    Lists lists("old@example.org\r\n", "", "");
    ScriptedPerson person;
    AddressesPage page(lists.accept, lists.refuse, lists.acceptDomains, lists.refuseDomains,
                       person);
    // The page gets the accept file's path through this callback.
    page.setAcceptListFile([&lists] { return lists.acceptPath(); });
    page.show();
    auto* button = page.findChild<QPushButton*>("AcceptAddressImport");
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->text(), QString("Import..."));
    button->click();
    // The page creates the dialog as its child with a fixed object name and shows it modal.
    auto* dialog = page.findChild<ImportDialog*>("ImportDialog");
    QVERIFY(dialog && dialog->isVisible() && dialog->isModal());
    QVERIFY(readAll(*dialog, {fixture("single.eml")}));
    // QPointer turns null once the dialog is deleted, which shows the page deletes it after Import
    // rather than only hiding it.
    QPointer<ImportDialog> watch(dialog);
    child<QPushButton>(*dialog, "ImportButton")->click();
    QTRY_VERIFY(!watch); // closed and deleted
    // The page's accept list view now shows the old address and the imported one.
    QCOMPARE(page.AddressAcceptList->model()->rowCount(), 2);
    QCOMPARE(lists.root.read("goodaddr.dat"),
             QByteArray("old@example.org\r\nsam@single.example\r\n"));
}

void ImportDialogTest::looksRight()
{
    Lists lists("old@example.org\r\nJ\xc3\xbcrgen <juergen@example.de>\r\n",
                "secret@bcc.example\r\n", "team.example\r\n");
    ImportDialog dialog(lists.forDialog(), lists.acceptPath());
    dialog.show();
    QVERIFY(readAll(dialog, {fixture("contacts-21.vcf"), fixture("sent.mbox"),
                             fixture("outlook.csv"), fixture("bad/latin1.csv")}));
    // Waits until the window is exposed so grab renders its real contents.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Images go to the build folder named in the environment, or to the system temp folder.
    const QString out = qEnvironmentVariable("QUORVEX_BINARY_DIR", QDir::tempPath());
    QVERIFY(dialog.grab().save(out + "/import-dialog.png"));
    ScriptedPerson person;
    AddressesPage page(lists.accept, lists.refuse, lists.acceptDomains, lists.refuseDomains,
                       person);
    // A fixed size and position give the page image the same size on every run.
    page.resize(400, 420);
    page.move(0, 0);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.grab().save(out + "/import-addresses-page.png"));
    // Held open for a screenshot of the real window: QUORVEX_HOLD_MS=4000.
    if (const int hold = qEnvironmentVariableIntValue("QUORVEX_HOLD_MS"); hold > 0)
        QTest::qWait(hold);
}

// Creates the QApplication that the dialog and page need and runs every private slot.
QTEST_MAIN(ImportDialogTest)
#include "tst_importdialog.moc"
