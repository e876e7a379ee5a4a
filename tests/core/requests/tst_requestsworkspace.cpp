// Pending requests and codes as the program loads and saves them with everything else.
#include "core/filter/CodeBook.h"
#include "core/requests/PendingRequests.h"
#include "core/session/Workspace.h"

#include "TempDataRoot.h"

#include <QTest>

class RequestsWorkspaceTest : public QObject
{
    Q_OBJECT

private slots:
    // The four-line file yields two requests, the second with an empty subject and date. An issued
    // code is written at once, but an added request reaches the file only on SaveAll.
    void loadedAtStartAndSaved()
    {
        TempDataRoot root;
        root.write("requests.dat", "Ann <a@x.org>\r\nHi\r\nMon\r\nb@y.org\r\n");
        root.write("reqcodes.dat", "AAAABBBBCCCCDDDD\r\n");
        root.write("retcodes.dat", "QWERTYUIOPASDFGH\r\nZZZZYYYYXXXXWWWW\r\n");
        Workspace workspace(std::make_unique<SettingsStore>(root.settingsFile()));
        workspace.setDataRoot(root.path());
        const auto loaded = workspace.loadAll();
        QVERIFY2(loaded, qPrintable(loaded.errorText()));

        QCOMPARE(workspace.requests().PendingRequestCount(), 2);
        QCOMPARE(workspace.requests().at(1).sender, QByteArray("b@y.org"));
        QCOMPARE(workspace.codes().RequestCodes(), QList<QByteArray>{"AAAABBBBCCCCDDDD"});
        // retcodes.dat has two lines, so two return codes.
        QCOMPARE(workspace.codes().ReturnCodes().size(), 2);

        // Codes are written at once, requests with everything else.
        const auto issued = workspace.codes().IssueRequestCode();
        QVERIFY(issued);
        // The new code is appended as its own CRLF line after the existing one.
        QCOMPARE(root.read("reqcodes.dat"), "AAAABBBBCCCCDDDD\r\n" + *issued + "\r\n");
        workspace.requests().AddPendingRequest("c@z.org", "New", "Tue");
        // Still the file as written, since the added request is not saved yet.
        QCOMPARE(root.read("requests.dat"),
                 QByteArray("Ann <a@x.org>\r\nHi\r\nMon\r\nb@y.org\r\n"));
        const auto saved = workspace.SaveAll();
        QVERIFY2(saved, qPrintable(saved.errorText()));
        QCOMPARE(root.read("requests.dat"),
                 QByteArray(
                     "Ann <a@x.org>\r\nHi\r\nMon\r\nb@y.org\r\n\r\n\r\nc@z.org\r\nNew\r\nTue\r\n"));
    }

    // A missing requests.dat makes loadAll fail with the file's name in the error; the root starts
    // with one, so it is removed first.
    void missingRequestsFileEndsTheStart()
    {
        TempDataRoot root;
        QVERIFY(QFile::remove(root.file("requests.dat")));
        Workspace workspace(std::make_unique<SettingsStore>(root.settingsFile()));
        workspace.setDataRoot(root.path());
        const auto loaded = workspace.loadAll();
        QVERIFY(!loaded);
        QVERIFY(loaded.errorText().contains("requests.dat"));
    }
};

QTEST_GUILESS_MAIN(RequestsWorkspaceTest)
#include "tst_requestsworkspace.moc"
