/*
 * Builds the warning dialog for a certificate that did not verify, and runs it as a question that
 * can be awaited. The constructor puts an icon beside a headline, an explanation and a form of the
 * certificate's details, with Cancel as the default button. ask() opens a new dialog without
 * blocking and waits for its finished signal. It resolves to true only when the dialog was
 * accepted through the trust button.
 */
#include "gui/CertificateDialog.h"

#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Every detail row uses a label like this. Plain text shows a subject or issuer containing angle
// brackets literally instead of reading it as markup, wrapping keeps long names inside the dialog,
// and selection lets the person copy a value.
QLabel* value(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CertificateDialog::CertificateDialog(const CertificateProblem& problem, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CertificateDialog"));
    setWindowTitle(tr("Certificate Not Trusted"));

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);

    // The server name is HTML-escaped because the bold tags make this label read its text as
    // markup.
    auto* headline =
        new QLabel(tr("<b>The server %1 showed a certificate that could not be verified.</b>")
                       .arg(problem.server().toHtmlEscaped()),
                   this);
    headline->setWordWrap(true);
    auto* explanation = new QLabel(
        tr("Someone may be pretending to be your mail server to read your password. Trust this "
           "certificate only if its fingerprint is the one your provider or administrator gives "
           "you. Once trusted, this certificate is accepted from this server; a different one "
           "is refused again."),
        this);
    explanation->setWordWrap(true);

    const QLocale locale;
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    form->addRow(tr("Server:"), value(problem.server(), this));
    form->addRow(tr("Problem:"), value(problem.reasons().join(u'\n'), this));
    form->addRow(tr("Issued to:"), value(problem.subject(), this));
    form->addRow(tr("Issued by:"), value(problem.issuer(), this));
    form->addRow(tr("Valid:"),
                 value(tr("from %1 to %2")
                           .arg(locale.toString(problem.validFrom(), QLocale::ShortFormat),
                                locale.toString(problem.validTo(), QLocale::ShortFormat)),
                       this));
    // Two lines of sixteen pairs, in a fixed font, so that it can be compared pair by pair.
    const QString fingerprint = problem.fingerprint();
    // With pairs joined by one separator, 32 pairs take 95 characters. left(47) keeps sixteen
    // pairs and fifteen separators, index 47 is the separator where the line breaks and is
    // dropped, and mid(48) keeps the other sixteen pairs.
    auto* fingerprintLabel = value(fingerprint.left(47) + u'\n' + fingerprint.mid(48), this);
    fingerprintLabel->setObjectName(QStringLiteral("Fingerprint"));
    fingerprintLabel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    form->addRow(tr("SHA-256 fingerprint:"), fingerprintLabel);

    auto* buttons = new QDialogButtonBox(this);
    m_trust = buttons->addButton(tr("&Trust This Certificate"), QDialogButtonBox::AcceptRole);
    m_trust->setObjectName(QStringLiteral("TrustCertificate"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("CancelCertificate"));
    // Refusing is what Enter and Escape do: trusting must be a deliberate click.
    cancel->setDefault(true);
    // An auto-default button becomes the default while it has focus, so leaving this on would let
    // Enter trust the certificate once the button had been tabbed to.
    m_trust->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* text = new QVBoxLayout;
    text->addWidget(headline);
    text->addWidget(explanation);
    text->addSpacing(6);
    text->addLayout(form);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    setMinimumWidth(560);
}

QCoro::Task<bool> CertificateDialog::ask(QWidget* parent, CertificateProblem problem)
{
    QPointer<CertificateDialog> dialog = new CertificateDialog(problem, parent);
    dialog->open();
    // If the dialog was destroyed while this waited, for instance together with its parent, the
    // QPointer is null and the answer is a refusal.
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return false;
    const bool trusted = dialog->result() == QDialog::Accepted;
    // The dialog is deleted later, after its result has been read, because this code may still be
    // running inside the emission of its finished signal.
    dialog->deleteLater();
    co_return trusted;
}
