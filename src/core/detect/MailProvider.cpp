/*
 * Holds the fixed table of known mail providers that the account detection consults, built once on
 * the first call to all() and returned by reference, so the pointers that forDomain() and
 * oauthFor() hand out stay valid until the program ends. Notes are stored as untranslated source
 * strings marked with QT_TRANSLATE_NOOP. notes() translates them when it is called, and listing()
 * prints them as written. oauthProviders() and oauthFor() read the OAuth part of the same entries,
 * keyed by its provider name.
 */
#include "core/detect/MailProvider.h"

#include "core/auth/OAuthConfig.h"

namespace {

// Notes shared by several providers.
const char* const appPassword = QT_TRANSLATE_NOOP(
    "MailProvider", "Use an app password made in the provider's account security settings; "
                    "the ordinary password is refused by POP3 and SMTP.");
// The context "MailProvider" given to QT_TRANSLATE_NOOP must match the class's tr() context from
// Q_DECLARE_TR_FUNCTIONS(MailProvider), or notes() would find no translation for these texts. They
// are plain pointers to string literals, so the table stores them in noteSources without copying.
const char* const microsoftOauth = QT_TRANSLATE_NOOP(
    "MailProvider",
    "Microsoft accepts POP3 and SMTP sign-in only through OAuth2: choose OAuth2 as the "
    "authentication on the Servers page (or quorvexctl config), with a client ID registered "
    "with Microsoft, and sign in with the browser (\"Sign in...\" or quorvexctl authorize).");

} // namespace

// Translates at call time rather than when the table is built, so a translator installed after the
// first all() still applies; an entry with no noteSources gives an empty list.
QStringList MailProvider::notes() const
{
    QStringList texts;
    // tr() looks the text up by the same source string used as the key; with no translation loaded
    // it returns the source text unchanged.
    for (const char* source : noteSources)
        texts << tr(source);
    return texts;
}

// Each brace-initialised entry fills the members in declaration order: name, domains, pop3, smtp,
// authservId, noteSources, oauth (provider, authorizationUrl, tokenUrl, scope, redirectHost,
// extraQuery, required). An empty {} for pop3 makes offersPop3() false. An OAuth block without a
// redirectHost keeps it empty. Only the second entry sets required to true.
const QList<MailProvider>& MailProvider::all()
{
    // Only the hosts and ports the providers publish for mail programs; ports 995 and 465 are
    // TLS from the first byte, 587 is upgraded with STARTTLS.
    static const QList<MailProvider> providers = {
        {QStringLiteral("Gmail"),
         {QStringLiteral("gmail.com"), QStringLiteral("googlemail.com")},
         QStringLiteral("pop3s://pop.gmail.com:995"),
         QStringLiteral("smtps://smtp.gmail.com:465"),
         QStringLiteral("mx.google.com"),
         {QT_TRANSLATE_NOOP("MailProvider",
                            "POP must be enabled first: Gmail settings, \"Forwarding and "
                            "POP/IMAP\", \"Enable POP\"."),
          QT_TRANSLATE_NOOP("MailProvider",
                            "Gmail needs 2-Step Verification and an app password for POP3 and "
                            "SMTP, or OAuth2 (a browser sign-in); the ordinary password is "
                            "refused."),
          QT_TRANSLATE_NOOP("MailProvider",
                            "What Quorvex deletes is handled by Gmail's setting \"When messages "
                            "are accessed with POP\": only \"delete Gmail's copy\" really removes "
                            "refused mail; \"keep\", \"mark as read\" and \"archive\" leave it in "
                            "Gmail.")},
         {QStringLiteral("Google"),
          QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
          QStringLiteral("https://oauth2.googleapis.com/token"),
          QStringLiteral("https://mail.google.com/"),
          {},
          // Without these Google issues no refresh token, or none after the first consent.
          QStringLiteral("access_type=offline&prompt=consent")}},
        {QStringLiteral("Outlook.com / Hotmail / Microsoft 365"),
         {QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"), QStringLiteral("live.com"),
          QStringLiteral("msn.com")},
         QStringLiteral("pop3s://outlook.office365.com:995"),
         QStringLiteral("smtp-mail.outlook.com:587"),
         {},
         {microsoftOauth,
          QT_TRANSLATE_NOOP("MailProvider",
                            "POP must also be switched on in Outlook.com's settings (Mail, "
                            "Forwarding and IMAP, \"Let devices and apps use POP\").")},
         {QStringLiteral("Microsoft"),
          QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"),
          QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"),
          // offline_access: without it no refresh token comes, and the person would sign in
          // again every hour.
          QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All "
                         "https://outlook.office.com/SMTP.Send offline_access"),
          // What the app registration names ("http://localhost"; Microsoft ignores the port).
          QStringLiteral("localhost"),
          {},
          true}},
        {QStringLiteral("Yahoo Mail"),
         {QStringLiteral("yahoo.com"), QStringLiteral("ymail.com"),
          QStringLiteral("rocketmail.com")},
         QStringLiteral("pop3s://pop.mail.yahoo.com:995"),
         QStringLiteral("smtps://smtp.mail.yahoo.com:465"),
         {},
         {appPassword}},
        {QStringLiteral("AOL Mail"),
         {QStringLiteral("aol.com")},
         QStringLiteral("pop3s://pop.aol.com:995"),
         QStringLiteral("smtps://smtp.aol.com:465"),
         {},
         {appPassword}},
        {QStringLiteral("iCloud Mail"),
         {QStringLiteral("icloud.com"), QStringLiteral("me.com"), QStringLiteral("mac.com")},
         {},
         QStringLiteral("smtp.mail.me.com:587"),
         {},
         {QT_TRANSLATE_NOOP("MailProvider",
                            "iCloud Mail has no POP3 at all (only IMAP), so Quorvex cannot guard "
                            "this mailbox.")}},
        {QStringLiteral("Fastmail"),
         {QStringLiteral("fastmail.com"), QStringLiteral("fastmail.fm")},
         QStringLiteral("pop3s://pop.fastmail.com:995"),
         QStringLiteral("smtps://smtp.fastmail.com:465"),
         {},
         {appPassword}},
        {QStringLiteral("GMX"),
         {QStringLiteral("gmx.net"), QStringLiteral("gmx.de"), QStringLiteral("gmx.at"),
          QStringLiteral("gmx.ch")},
         QStringLiteral("pop3s://pop.gmx.net:995"),
         QStringLiteral("smtps://mail.gmx.net:465"),
         {},
         {QT_TRANSLATE_NOOP("MailProvider",
                            "POP3 access must be switched on in the mailbox settings (\"POP3 & "
                            "IMAP\") first.")}},
        {QStringLiteral("GMX (international)"),
         {QStringLiteral("gmx.com")},
         QStringLiteral("pop3s://pop.gmx.com:995"),
         QStringLiteral("smtps://mail.gmx.com:465"),
         {},
         {QT_TRANSLATE_NOOP("MailProvider",
                            "POP3 access must be switched on in the mailbox settings (\"POP3 & "
                            "IMAP\") first.")}},
        {QStringLiteral("WEB.DE"),
         {QStringLiteral("web.de")},
         QStringLiteral("pop3s://pop3.web.de:995"),
         QStringLiteral("smtp.web.de:587"),
         {},
         {QT_TRANSLATE_NOOP("MailProvider",
                            "POP3 access must be switched on in the mailbox settings (\"POP3 & "
                            "IMAP\") first.")}},
        {QStringLiteral("mail.com"),
         {QStringLiteral("mail.com")},
         QStringLiteral("pop3s://pop.mail.com:995"),
         QStringLiteral("smtps://smtp.mail.com:465"),
         {},
         {QT_TRANSLATE_NOOP("MailProvider",
                            "POP3 access must be switched on in the mailbox settings (\"POP3 & "
                            "IMAP\") first.")}},
        {QStringLiteral("mailbox.org"),
         {QStringLiteral("mailbox.org")},
         QStringLiteral("pop3s://pop3.mailbox.org:995"),
         QStringLiteral("smtps://smtp.mailbox.org:465"),
         {},
         {}},
        {QStringLiteral("Posteo"),
         {QStringLiteral("posteo.de"), QStringLiteral("posteo.net")},
         QStringLiteral("pop3s://posteo.de:995"),
         QStringLiteral("smtps://posteo.de:465"),
         {},
         {}},
        {QStringLiteral("Zoho Mail"),
         {QStringLiteral("zoho.com"), QStringLiteral("zohomail.com")},
         QStringLiteral("pop3s://pop.zoho.com:995"),
         QStringLiteral("smtps://smtp.zoho.com:465"),
         {},
         {QT_TRANSLATE_NOOP("MailProvider",
                            "POP access must be enabled in Zoho Mail's settings (Mail Accounts, "
                            "POP Access) first."),
          QT_TRANSLATE_NOOP("MailProvider",
                            "Accounts kept in Zoho's EU data centre use pop.zoho.eu and "
                            "smtp.zoho.eu instead.")}},
        {QStringLiteral("Yandex Mail"),
         {QStringLiteral("yandex.com"), QStringLiteral("yandex.ru"), QStringLiteral("ya.ru")},
         QStringLiteral("pop3s://pop.yandex.com:995"),
         QStringLiteral("smtps://smtp.yandex.com:465"),
         {},
         {QT_TRANSLATE_NOOP("MailProvider",
                            "Mail programs must be allowed in the mail settings first, with POP3 "
                            "access."),
          appPassword}},
        {QStringLiteral("Proton Mail"),
         {QStringLiteral("proton.me"), QStringLiteral("protonmail.com"),
          QStringLiteral("protonmail.ch"), QStringLiteral("pm.me")},
         {},
         {},
         {},
         {QT_TRANSLATE_NOOP("MailProvider",
                            "Proton Mail has no POP3 (its Bridge offers only IMAP and SMTP), so "
                            "Quorvex cannot guard this mailbox.")}},
    };
    // The same function-local static object is returned on every call, and its order is the order
    // that forDomain(), oauthProviders() and listing() walk.
    return providers;
}

// Compares the whole domain against each entry's list, ignoring case, so "GMAIL.com" matches but a
// subdomain such as "pop.gmail.com" does not. No domain appears in two shown entries, so table
// order never decides between them.
const MailProvider* MailProvider::forDomain(const QString& domain)
{
    for (const MailProvider& provider : all()) {
        if (provider.domains.contains(domain, Qt::CaseInsensitive))
            return &provider;
    }
    // Also reached for an empty domain, since no entry lists an empty one.
    return nullptr;
}

// Builds the names in table order, skipping entries without an OAuth block and repeats. With the
// shown table this gives the first entry's provider name, then the second's, then the custom
// choice.
QStringList MailProvider::oauthProviders()
{
    QStringList names;
    for (const MailProvider& entry : all()) {
        if (!entry.oauth.provider.isEmpty() && !names.contains(entry.oauth.provider))
            names << entry.oauth.provider;
    }
    // Appended unconditionally, so the custom choice is always present and always last.
    names << OAuthConfig::customProvider();
    return names;
}

// Matches the provider name exactly, with case significant, unlike forDomain().
const MailProvider::OAuth* MailProvider::oauthFor(const QString& provider)
{
    // Needed because most entries carry an empty oauth.provider: without this check an empty name
    // would match the third entry and return its empty OAuth block instead of nullptr.
    if (provider.isEmpty())
        return nullptr;
    for (const MailProvider& entry : all()) {
        if (entry.oauth.provider == provider)
            return &entry.oauth;
    }
    return nullptr;
}

// Writes one line per entry: "- name (domain, domain): POP3 field, SMTP field", or "no POP3". An
// entry with an SMTP field but no POP3 field, such as the fifth, shows only "no POP3".
QString MailProvider::listing()
{
    // Plain text that reads the same in Markdown and inside <pre>; no translation, so that the
    // committed copies stay comparable.
    QString text;
    for (const MailProvider& provider : all()) {
        // A single arg() call with two strings fills %1 and %2 in one pass, so a "%2" inside a
        // provider name is not substituted again.
        text += QStringLiteral("- %1 (%2): ").arg(provider.name, provider.domains.join(u", "));
        if (provider.offersPop3())
            text += QStringLiteral("POP3 %1, SMTP %2").arg(provider.pop3, provider.smtp);
        else
            text += QStringLiteral("no POP3");
        text += u'\n';
        // Notes follow in table order, indented two spaces so they nest under their entry's
        // bullet; an entry without notes prints only its one line.
        for (const char* note : provider.noteSources)
            text += QStringLiteral("  - %1\n").arg(QString::fromUtf8(note));
    }
    return text;
}
