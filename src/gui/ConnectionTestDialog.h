// "Test Connection" on the Servers page: runs the connection test on the account as the page
// shows it and lists each step with its result as it ends, while the window goes on working.
// Cancel stops the test at once. A certificate that does not verify is put to the person; a
// trusted one is stored and the test runs again.
#pragma once

#include "core/session/ConnectionTest.h"

#include <QDialog>

class Person;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Workspace;

class ConnectionTestDialog : public QDialog
{
    Q_OBJECT

public:
    ConnectionTestDialog(Workspace& workspace, Person& person, QWidget* parent = nullptr);

    // Opens the dialog and starts the test.
    void start();
    bool isRunning() const { return m_running; }
    const ConnectionTest& test() const { return m_test; }
    // "Cancel" while the test runs, "Close" afterwards.
    QPushButton* closeButton() const { return m_close; }
    QLabel* summary() const { return m_summary; }

    void reject() override;

Q_SIGNALS:
    // The test, and any question it raised, is over.
    void done(bool ok);

private:
    QCoro::Task<> run();
    static QString signInText();
    void showStep(int index);
    void setRunning(bool running);

    Workspace& m_workspace;
    Person& m_person;
    ConnectionTest m_test;
    QVBoxLayout* m_steps;
    QList<QWidget*> m_rows;
    QLabel* m_summary;
    QPushButton* m_close;
    bool m_running = false;
};
