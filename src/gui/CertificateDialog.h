// The certificate question: a server showed a certificate that does not verify. Shows the
// server, what is wrong, whom it was issued to and by, its validity and its SHA-256 fingerprint,
// and lets the person trust that one certificate for that server, or not.
#pragma once

#include "core/transfer/CertificateProblem.h"

#include <QCoroTask>
#include <QDialog>

class QPushButton;

class CertificateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CertificateDialog(const CertificateProblem& problem, QWidget* parent = nullptr);

    QPushButton* trustButton() const { return m_trust; }

    // Opens the dialog and resolves to true when the person trusted the certificate.
    static QCoro::Task<bool> ask(QWidget* parent, CertificateProblem problem);

private:
    QPushButton* m_trust;
};
