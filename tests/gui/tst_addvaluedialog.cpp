/*
 * Exercises AddValueDialog from outside, finding its children by object name (Label, AddText,
 * AddButton, CancelAdd): its initial look, the value it yields for each way of closing, and masked
 * entry. Each test builds its own dialog, so the tests share no state. outcome runs once for each
 * row of outcome_data.
 */
#include "gui/AddValueDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class AddValueDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void looksAsDocumented();
    // Each row pairs a typed text and a way of closing with the bytes value() must then return.
    // Only the accepting ways (add, enter) yield bytes, and those are the typed text unchanged,
    // blanks included, as UTF-8.
    void outcome_data();
    void outcome();
    void masked();
};

void AddValueDialogTest::looksAsDocumented()
{
    AddValueDialog dialog("Add Address To Accept:");
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvex"));
    QCOMPARE(dialog.findChild<QLabel*>("Label")->text(), QStringLiteral("Add Address To Accept:"));
    auto* add = dialog.findChild<QPushButton*>("AddButton");
    auto* cancel = dialog.findChild<QPushButton*>("CancelAdd");
    QCOMPARE(add->text(), QStringLiteral("&Add"));
    QCOMPARE(cancel->text(), QStringLiteral("&Cancel"));
    QVERIFY(add->isDefault());
    QVERIFY(dialog.findChild<QLineEdit*>("AddText")->text().isEmpty());
    QCOMPARE(dialog.findChild<QLineEdit*>("AddText")->echoMode(), QLineEdit::Normal);
    QVERIFY(dialog.value().isEmpty());
}

void AddValueDialogTest::outcome_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("add button") << "joe@example.com"
                                << "add" << QByteArray("joe@example.com");
    QTest::newRow("enter") << "example.org"
                           << "enter" << QByteArray("example.org");
    QTest::newRow("blanks kept") << "  a b  "
                                 << "add" << QByteArray("  a b  ");
    QTest::newRow("non-ascii as utf-8") << QString::fromUtf8("jörg@bücher.de") << "add"
                                        << QByteArray("j\xc3\xb6rg@b\xc3\xbc"
                                                      "cher.de");
    // An accepted empty field gives a value() that compares equal to an empty byte array, just as
    // a cancelled dialog does.
    QTest::newRow("empty add") << ""
                               << "add" << QByteArray();
    // These three rows type text and then leave without accepting, so value() must stay empty and
    // the typed text is dropped.
    QTest::newRow("cancel button") << "x@y"
                                   << "cancel" << QByteArray();
    QTest::newRow("escape") << "x@y"
                            << "escape" << QByteArray();
    QTest::newRow("close box") << "x@y"
                               << "close" << QByteArray();
}

void AddValueDialogTest::outcome()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QByteArray, value);
    AddValueDialog dialog("Prompt:");
    QSignalSpy finished(&dialog, &QDialog::finished);
    // open() shows the dialog without blocking, so the test can type and click afterwards; exec()
    // would block here.
    dialog.open();
    auto* edit = dialog.findChild<QLineEdit*>("AddText");
    edit->setText(typed);
    // Any other 'how' falls through to close(), which the 'close' row relies on. The escape key
    // and the close box must both reject.
    if (how == "add")
        dialog.findChild<QPushButton*>("AddButton")->click();
    else if (how == "enter")
        QTest::keyClick(edit, Qt::Key_Return);
    else if (how == "cancel")
        dialog.findChild<QPushButton*>("CancelAdd")->click();
    else if (how == "escape")
        QTest::keyClick(edit, Qt::Key_Escape);
    else
        dialog.close();
    // finished must fire exactly once, whichever path closed the dialog.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.value(), value);
}

void AddValueDialogTest::masked()
{
    AddValueDialog dialog("Please enter mail password");
    // Masking is switched on after construction and must take effect on the existing line edit at
    // once, before the dialog is shown.
    dialog.setMasked(true);
    auto* edit = dialog.findChild<QLineEdit*>("AddText");
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    dialog.open();
    edit->setText("s3cret");
    // Only the displayed text is hidden; the resulting value still carries the typed characters.
    QVERIFY(edit->displayText() != QStringLiteral("s3cret"));
    dialog.findChild<QPushButton*>("AddButton")->click();
    QCOMPARE(dialog.value(), QByteArray("s3cret"));
}

QTEST_MAIN(AddValueDialogTest)
#include "tst_addvaluedialog.moc"
