// The "Requests" page: the pending acceptance requests in a multi-selection table and the
// controls that answer them (accept or refuse by address or domain, by form letter or personal
// message). The page holds no data of its own; it shows the PendingRequests model.
#pragma once

#include "core/requests/RequestResponder.h"

#include <QList>
#include <QPointer>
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

    // Lets the four buttons answer the selected requests through `responder`. The buttons are
    // disabled while one of its clicks runs; the rest of the window stays usable.
    void setResponder(RequestResponder* responder);

    void AcceptAddressButtonClick() { respond(RequestResponder::Button::AcceptAddress); }
    void RefuseAddressButtonClick() { respond(RequestResponder::Button::RefuseAddress); }
    void AcceptDomainButtonClick() { respond(RequestResponder::Button::AcceptDomain); }
    void RefuseDomainButtonClick() { respond(RequestResponder::Button::RefuseDomain); }

    QTableView* AcceptanceRequests;
    QPushButton* AcceptAddressButton;
    QPushButton* AcceptDomainButton;
    QPushButton* RefuseAddressButton;
    QPushButton* RefuseDomainButton;
    QRadioButton* FormLetterRadio;
    QRadioButton* PersonalMessageRadio;

private:
    void respond(RequestResponder::Button button);
    void setAnswerButtonsEnabled(bool enabled);

    PendingRequests& m_requests;
    QPointer<RequestResponder> m_responder;
};
