// "Detect Account Settings": the person gives an e-mail address, the detection asks the
// provider table, the domain's autoconfig document, its SRV records and the usual host names,
// and shows what it found, from where, and what to know; "Use These Settings" puts the servers,
// the user name and the address into the Servers page. Cancel, or closing the dialog, stops a
// detection that is under way.
#pragma once

#include "core/detect/DetectedAccount.h"

#include <QCoroTask>
#include <QDialog>
#include <optional>

class AccountDetector;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ServerSettings;

class DetectDialog : public QDialog
{
    Q_OBJECT

public:
    DetectDialog(ServerSettings& servers, QWidget* parent = nullptr);
    ~DetectDialog() override;

    AccountDetector& detector() { return *m_detector; }
    // What the last detection found; nothing while one runs or after a failure.
    const std::optional<DetectedAccount>& found() const { return m_found; }

    // Puts the address of the Servers page into the address field, unless it is unset.
    void takeAddress();
    bool detecting() const;
    // The address field holds something to look up.
    bool hasAddress() const;
    void DetectClick();
    void ApplyClick();

    void reject() override;

Q_SIGNALS:
    // A detection has ended, found or not.
    void finished();

private:
    QCoro::Task<> detect(QString address);
    void showResult();
    void updateState();

    ServerSettings& m_servers;
    AccountDetector* m_detector;
    std::optional<DetectedAccount> m_found;
    bool m_closeWhenDone = false;

    QLineEdit* DetectAddress;
    QPushButton* DetectStart;
    QProgressBar* DetectBusy;
    QLabel* DetectProgress;
    QLabel* DetectResult;
    QLabel* DetectNotes;
    QPushButton* DetectApply;
    QPushButton* DetectClose;
};
