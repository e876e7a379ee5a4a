// The "Quarantine" page: every message a run deleted, newest first, with a search field, the
// decoded text of the selected message, and the buttons that deliver held messages to the
// user's own mailbox (optionally accepting their senders) or delete them for good. The page
// shows the Quarantine store; delivering is done by whoever owns the mail transfer, through
// deliverRequested.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QWidget>

class Person;
class Workspace;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class Quarantine;
class QuarantineFilter;
class QuarantineModel;

class QuarantinePage : public QWidget
{
    Q_OBJECT

public:
    QuarantinePage(Quarantine& quarantine, Person& person, QWidget* parent = nullptr);
    // The page of the main window: the workspace's quarantine, delivered through its SMTP
    // settings into its own accepted-addresses list.
    QuarantinePage(Workspace& workspace, Person& person, QWidget* parent = nullptr);

    // Ids of the selected rows, top to bottom as shown.
    QList<QByteArray> selectedIds() const;
    // While a delivery runs the buttons are off, so nothing is sent twice.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QuarantineModel* model() const { return m_model; }

    QLineEdit* QuarantineSearch;
    QTableView* QuarantineMessages;
    QPlainTextEdit* QuarantinePreview;
    QPushButton* DeliverButton;
    QPushButton* DeliverAcceptButton;
    QPushButton* DeleteButton;
    QLabel* QuarantineSpace;

Q_SIGNALS:
    void deliverRequested(QList<QByteArray> ids, bool acceptSender);

private:
    QCoro::Task<> deleteSelected();
    QCoro::Task<> deliver(Workspace* workspace, QList<QByteArray> ids, bool acceptSender);
    void showPreview();
    void updateButtons();
    void updateSpace();

    Quarantine& m_quarantine;
    Person& m_person;
    QuarantineModel* m_model;
    QuarantineFilter* m_filter;
    bool m_busy = false;
};
