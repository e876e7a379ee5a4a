/*
 * Checks ReplyTexts, which keeps one text per Reply kind, each in its own file in the data root,
 * and reads and writes the RepeatOffendersNoMessage setting in the "AutoResponses" group. Tests
 * prepare files or settings, then load, inspect or change the texts, save, and read the bytes
 * back. Line breaks become CRLF on load while other bytes, NUL included, are kept. When one file
 * fails to load or save, the error names it and the other files are still handled.
 */
#include "TempDataRoot.h"
#include "core/config/SettingsStore.h"
#include "core/lists/ReplyTexts.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using Reply = ReplyTexts::Reply;
// Lets Reply values be held in a QVariant.
Q_DECLARE_METATYPE(ReplyTexts::Reply)

class ReplyTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void fileRoundTrip_data();
    void fileRoundTrip();
    void eachTextHasItsFile();
    void repeatOffenderSwitch_data();
    void repeatOffenderSwitch();
    void setTextSignalsOnlyChanges();
    void failedSaveNamesFilesAndWritesTheRest();
};

void ReplyTextsTest::fileRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text");
    // Each row is what offense.txt holds and the text expected after load, which save writes back
    // unchanged.
    QTest::newRow("lf becomes crlf")
        << QByteArray("Dear sender,\nplease\n") << QByteArray("Dear sender,\r\nplease\r\n");
    QTest::newRow("no final break kept") << QByteArray("Thanks") << QByteArray("Thanks");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // A lone CR, a lone LF, or an LF followed by a CR each become one CRLF; a CRLF pair stays one
    // break, so two pairs stay two.
    QTest::newRow("cr only") << QByteArray("a\rb") << QByteArray("a\r\nb");
    QTest::newRow("lf cr pair once") << QByteArray("a\n\rb") << QByteArray("a\r\nb");
    QTest::newRow("crlf crlf") << QByteArray("a\r\n\r\nb") << QByteArray("a\r\n\r\nb");
    // The length argument keeps the NUL and the bytes after it in the array.
    QTest::newRow("nul kept") << QByteArray("abc\0def", 7) << QByteArray("abc\0def", 7);
    QTest::newRow("8-bit kept") << QByteArray("Gr\xfc\xdf"
                                              "e\r\n")
                                << QByteArray("Gr\xfc\xdf"
                                              "e\r\n");
}

void ReplyTextsTest::fileRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);
    TempDataRoot root;
    root.write("offense.txt", file);
    SettingsStore settings(root.settingsFile());
    ReplyTexts texts;
    QVERIFY(texts.load(root.root(), settings).ok());
    QCOMPARE(texts.text(Reply::RepeatOffense), text);
    QVERIFY(texts.save(root.root(), settings).ok());
    QCOMPARE(root.read("offense.txt"), text);
}

void ReplyTextsTest::eachTextHasItsFile()
{
    // The file each Reply kind uses; each file's content is its own name, so a mix-up between
    // kinds shows.
    const QList<std::pair<Reply, QString>> files{{Reply::Unknown, "unknown.txt"},
                                                 {Reply::Acceptance, "accept.txt"},
                                                 {Reply::Refusal, "refuse.txt"},
                                                 {Reply::RepeatOffense, "offense.txt"},
                                                 {Reply::Pending, "pending.txt"}};
    TempDataRoot root;
    for (const auto& [reply, name] : files)
        root.write(name, name.toLatin1());
    SettingsStore settings(root.settingsFile());
    ReplyTexts texts;
    QVERIFY(texts.load(root.root(), settings).ok());
    for (const auto& [reply, name] : files)
        QCOMPARE(texts.text(reply), name.toLatin1());

    for (const auto& [reply, name] : files)
        texts.setText(reply, "new " + name.toLatin1());
    QVERIFY(texts.save(root.root(), settings).ok());
    for (const auto& [reply, name] : files)
        QCOMPARE(root.read(name), "new " + name.toLatin1());
}

void ReplyTextsTest::repeatOffenderSwitch_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("noMessage");
    QTest::newRow("missing means unchecked") << QString() << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
}

void ReplyTextsTest::repeatOffenderSwitch()
{
    QFETCH(QString, stored);
    QFETCH(bool, noMessage);
    TempDataRoot root;
    {
        SettingsStore settings(root.settingsFile());
        // With nothing to store the key is left out, and load reads it as unchecked.
        if (!stored.isEmpty())
            settings.WriteString("AutoResponses", "RepeatOffendersNoMessage", stored);
        QVERIFY(settings.sync().ok());
    }
    SettingsStore settings(root.settingsFile());
    ReplyTexts texts;
    QVERIFY(texts.load(root.root(), settings).ok());
    QCOMPARE(texts.repeatOffendersNoMessage(), noMessage);
    // Flipping before save means the written value is the opposite of the stored one: "0" or "1".
    texts.setRepeatOffendersNoMessage(!noMessage);
    QVERIFY(texts.save(root.root(), settings).ok());
    QVERIFY(settings.sync().ok());
    SettingsStore reread(root.settingsFile());
    QCOMPARE(reread.ReadString("AutoResponses", "RepeatOffendersNoMessage", "missing"),
             noMessage ? QString("0") : QString("1"));
}

void ReplyTextsTest::setTextSignalsOnlyChanges()
{
    ReplyTexts texts;
    QSignalSpy changed(&texts, &ReplyTexts::changed);
    texts.setText(Reply::Pending, "wait\r\n");
    // Setting the same text again, or setting the switch to its current false value, emits
    // nothing, so only the first setText counts.
    texts.setText(Reply::Pending, "wait\r\n");
    texts.setRepeatOffendersNoMessage(false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(texts.text(Reply::Pending), QByteArray("wait\r\n"));
    // A text that was never set reads as empty.
    QCOMPARE(texts.text(Reply::Unknown), QByteArray());
}

void ReplyTextsTest::failedSaveNamesFilesAndWritesTheRest()
{
    TempDataRoot root;
    QVERIFY(QFile::remove(root.file("refuse.txt")));
    // refuse.txt is replaced by a directory with a subdirectory inside, so it cannot be written or
    // read as a file.
    QVERIFY(QDir().mkpath(root.file("refuse.txt") + "/in-the-way"));
    SettingsStore settings(root.settingsFile());
    ReplyTexts texts;
    texts.setText(Reply::Refusal, "no");
    texts.setText(Reply::Pending, "later");
    // The save fails as a whole, yet the other file is still written.
    const auto saved = texts.save(root.root(), settings);
    QVERIFY(!saved.ok());
    QVERIFY2(saved.errorText().contains("refuse.txt"), qPrintable(saved.errorText()));
    QCOMPARE(root.read("pending.txt"), QByteArray("later"));

    // A text whose file cannot be read keeps what it had.
    const auto loaded = texts.load(root.root(), settings);
    QVERIFY(!loaded.ok());
    QVERIFY(loaded.errorText().contains("refuse.txt"));
    // The Refusal text keeps its "no", and Pending holds what its file got from the save.
    QCOMPARE(texts.text(Reply::Refusal), QByteArray("no"));
    QCOMPARE(texts.text(Reply::Pending), QByteArray("later"));
}

QTEST_GUILESS_MAIN(ReplyTextsTest)
#include "tst_replytexts.moc"
