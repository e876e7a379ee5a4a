/*
 * Tests three parts of ShellCommand: run, a coroutine that hands a command line to a shell and
 * yields its exit code, crash flag and error output; startDetached, which starts a program without
 * waiting and quotes the command in its error text; and commandLine, which splits a command into
 * words. run is awaited through QCoro::waitFor, so one test also checks that the event loop keeps
 * turning while it waits.
 */
#include "core/session/ShellCommand.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QCoro::Task<> storeInto(QCoro::Task<Result<ShellCommand::Finished>> task,
                        std::optional<Result<ShellCommand::Finished>>* out)
{
    // Awaits the task and stores its result, so the caller can wait on a Task<> that has no value
    // of its own.
    out->emplace(co_await std::move(task));
}

// Result has no empty state, which QCoro::waitFor needs: wait through an optional.
Result<ShellCommand::Finished> runToEnd(const QString& command)
{
    std::optional<Result<ShellCommand::Finished>> out;
    QCoro::waitFor(storeInto(ShellCommand::run(command), &out));
    // waitFor returns only once storeInto has run to its end, so out holds a value here.
    return std::move(*out);
}

} // namespace

class ShellCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void eventLoopTurnsWhileWaiting();
    void startDetached_data();
    void startDetached();
    void commandLine_data();
    void commandLine();
};

void ShellCommandTest::run_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("notRunnable");
    QTest::addColumn<QByteArray>("errorContains");
    QTest::newRow("success") << "true" << 0 << false << false << QByteArray();
    QTest::newRow("exit code kept") << "exit 3" << 3 << false << false << QByteArray();
    QTest::newRow("error output kept")
        << "echo broken >&2; exit 1" << 1 << false << false << QByteArray("broken\n");
    // A shell reports 127 for a command it cannot find and 126 for one it cannot execute; both
    // rows expect notRunnable.
    QTest::newRow("unknown command") << "quorvex-no-such-reader --inbox" << 127 << false << true
                                     << QByteArray("quorvex-no-such-reader");
    QTest::newRow("not executable") << "/dev/null" << 126 << false << true << QByteArray();
    // The shell kills itself with signal 9, so the result is a crash; the exit code column is
    // compared only when there is no crash.
    QTest::newRow("shell killed") << "kill -9 $$" << 9 << true << false << QByteArray();
    // grep -q exits 0 only if the two spaces inside the quotes reach it intact, which needs the
    // whole line to go through a shell.
    QTest::newRow("pipes and quotes reach the shell")
        << "printf '%s' \"a  b\" | grep -q 'a  b'" << 0 << false << false << QByteArray();
}

void ShellCommandTest::run()
{
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(bool, crashed);
    QFETCH(bool, notRunnable);
    QFETCH(QByteArray, errorContains);
    const auto result = runToEnd(command);
    QVERIFY2(result.ok(), qPrintable(result.errorText()));
    QCOMPARE(result->crashed, crashed);
    if (!crashed)
        QCOMPARE(result->exitCode, exitCode);
    QCOMPARE(result->notRunnable(), notRunnable);
    QVERIFY2(result->errorOutput.contains(errorContains), result->errorOutput.constData());
}

// The shell waits for a file that only the program's event loop creates: the command can end
// only if the loop keeps turning while it is awaited.
void ShellCommandTest::eventLoopTurnsWhileWaiting()
{
    QTemporaryDir dir;
    const QString go = dir.filePath("go");
    // Runs only when the event loop gets to it, which can happen only while runToEnd is waiting.
    QTimer::singleShot(0, [go] {
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
    });
    // The shell polls every 0.05 s up to 600 times, about 30 s, and its last test makes the exit
    // code 0 only if the file appeared.
    const QString command =
        QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); "
                       "done; [ -e '%1' ]")
            .arg(go);
    const auto result = runToEnd(command);
    QVERIFY(result.ok());
    QCOMPARE(result->exitCode, 0);
}

void ShellCommandTest::startDetached_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("errorContains");
    QTest::newRow("plain command with arguments") << "touch %1/made" << true << QString();
    QTest::newRow("quoted argument") << "/bin/sh -c \"touch %1/made\"" << true << QString();
    QTest::newRow("browsed path with a space") << "%1/My Reader/reader" << true << QString();
    // The error text quotes the whole command line, then gives the system's reason.
    QTest::newRow("missing program") << "/nonexistent/mailreader -x" << false
                                     << "\"/nonexistent/mailreader -x\" could not be started: "
                                        "No such file or directory";
    QTest::newRow("not executable")
        << "/dev/null" << false << "\"/dev/null\" could not be started: Permission denied";
    // The placeholder left by a first start does not start, and its text shows up quoted in the
    // error.
    QTest::newRow("first start default") << "<Please Enter>" << false << "\"<Please Enter>\"";
    // Empty and blank lines both give "No mail reader command" instead of an attempt to start.
    QTest::newRow("empty") << "" << false << "No mail reader command";
    QTest::newRow("blank") << "   " << false << "No mail reader command";
}

void ShellCommandTest::startDetached()
{
    QFETCH(QString, command);
    QFETCH(bool, starts);
    QFETCH(QString, errorContains);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("My Reader"));
    // The script sits in a directory with a space in its name, for the browsed-path row, and
    // touches made just as the other starting rows do.
    const QString reader = dir.filePath("My Reader/reader");
    {
        QFile script(reader);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1/made'\n").arg(dir.path()).toUtf8());
    }
    // Owner-only read, write and execute is enough for the script to start.
    QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Only rows containing %1 get the temporary directory put in; the others run as written.
    const QString line = command.contains("%1") ? command.arg(dir.path()) : command;
    const auto result = ShellCommand::startDetached(line);
    QCOMPARE(result.ok(), starts);
    if (starts) {
        // A successful start yields a positive value.
        QVERIFY(*result > 0);
        // Started without waiting: the program does its work on its own.
        QTRY_VERIFY(QFile::exists(dir.filePath("made")));
    } else {
        QVERIFY2(result.errorText().contains(errorContains), qPrintable(result.errorText()));
    }
}

void ShellCommandTest::commandLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("program only") << "thunderbird" << QStringList{"thunderbird"};
    QTest::newRow("arguments") << "mutt -f /var/mail/ann"
                               << QStringList{"mutt", "-f", "/var/mail/ann"};
    // Double quotes keep a path with a space as one word and are themselves removed.
    QTest::newRow("double quotes group")
        << "\"/opt/Mail App/run\" --new" << QStringList{"/opt/Mail App/run", "--new"};
    QTest::newRow("surrounding blanks") << "  mutt  " << QStringList{"mutt"};
    QTest::newRow("empty") << "" << QStringList{};
    // A command naming an existing executable stays one word.
    QTest::newRow("existing executable taken whole") << "/bin/sh" << QStringList{"/bin/sh"};
}

void ShellCommandTest::commandLine()
{
    QFETCH(QString, command);
    QFETCH(QStringList, words);
    QCOMPARE(ShellCommand::commandLine(command), words);
}

QTEST_GUILESS_MAIN(ShellCommandTest)
#include "tst_shellcommand.moc"
