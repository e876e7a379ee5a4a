// The "Requests" page: the pending acceptance requests in a multi-selection table and the
// controls that answer them (accept or refuse by address or domain, by form letter or personal
// message). The page holds no data of its own; it shows the PendingRequests model.
#pragma once

#include <QList>
#include <QWidget>

class PendingRequests;
class QPushButton;
class QRadioButton;
class QTableView;

class RequestsPage : public QWidget
{
    Q_OBJECT

public:
    explicit RequestsPage(PendingRequests& requests, QWidget* parent = nullptr);

    // Rows selected in the list, top to bottom.
    QList<int> selectedRows() const;

    QTableView* AcceptanceRequests;
    QPushButton* AcceptAddressButton;
    QPushButton* AcceptDomainButton;
    QPushButton* RefuseAddressButton;
    QPushButton* RefuseDomainButton;
    QRadioButton* FormLetterRadio;
    QRadioButton* PersonalMessageRadio;

private:
    PendingRequests& m_requests;
};
