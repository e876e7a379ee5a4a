/*
 * Builds the About page as one group box: the mascot image sits beside a column of labels with the
 * version, a short description and the web and support addresses from Version.h. The two click
 * handlers are connected in the constructor to the address labels' linkActivated signals, and they
 * open those addresses in the desktop's browser or mail program.
 */
#include "gui/AboutPage.h"

#include "Version.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

AboutPage::AboutPage(Workspace&, Person&, QWidget* parent) : StyledPage(parent)
{
    setObjectName(QStringLiteral("TabSheet3"));
    auto* group = new QGroupBox(tr("Thank You For Using Quorvex!"), this);
    group->setObjectName(QStringLiteral("AboutGroup"));

    auto* mascot = new QLabel(group);
    mascot->setObjectName(QStringLiteral("Mascot"));
    // The same size serves as the pixmap's logical size and as the label's fixed size, so the
    // image is neither scaled nor padded; devicePixelRatioF makes it render at the screen's pixel
    // density.
    const QSize pictureSize(129, 105);
    mascot->setPixmap(
        QIcon(QStringLiteral(":/images/mascot.svg")).pixmap(pictureSize, devicePixelRatioF()));
    mascot->setFixedSize(pictureSize);

    auto* title = new QLabel(tr("Quorvex %1").arg(QStringLiteral(QUORVEX_VERSION)), group);
    title->setObjectName(QStringLiteral("VersionLabel"));
    QFont big = title->font();
    // Half again the inherited point size, e.g. 10 pt becomes 15 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    auto* blurb = new QLabel(tr("A challenge-and-response mail filter that guards\n"
                                "your POP3 mailbox against unsolicited mail."),
                             group);
    blurb->setObjectName(QStringLiteral("BlurbLabel"));

    auto* label66 = new QLabel(group);
    label66->setObjectName(QStringLiteral("Label66"));
    link(label66, QStringLiteral(QUORVEX_WEB_ADDRESS));
    auto* label24 = new QLabel(tr("Report bugs to:"), group);
    label24->setObjectName(QStringLiteral("Label24"));
    auto* label25 = new QLabel(group);
    label25->setObjectName(QStringLiteral("Label25"));
    link(label25, QStringLiteral(QUORVEX_SUPPORT_ADDRESS));
    connect(label66, &QLabel::linkActivated, this, &AboutPage::Label66Click);
    connect(label25, &QLabel::linkActivated, this, &AboutPage::Label25Click);

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(blurb);
    text->addSpacing(12);
    text->addWidget(label66);
    text->addSpacing(12);
    text->addWidget(label24);
    text->addWidget(label25);
    text->addStretch();

    auto* box = new QHBoxLayout(group);
    box->setSpacing(16);
    box->addWidget(mascot, 0, Qt::AlignTop);
    box->addLayout(text, 1);
    boldCaption(group);
    // Applied again after boldCaption(group), so whatever that call sets on the group, the title
    // ends up with the enlarged bold font.
    title->setFont(big);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
}

void AboutPage::Label66Click()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(QUORVEX_WEB_ADDRESS)));
}

void AboutPage::Label25Click()
{
    // The "mailto:" prefix is joined to the macro by string literal concatenation at compile time,
    // so the support address macro must expand to a string literal.
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:" QUORVEX_SUPPORT_ADDRESS)));
}
