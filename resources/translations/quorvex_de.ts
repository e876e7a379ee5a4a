<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AboutPage</name>
    <message>
        <source>Thank You For Using Quorvex!</source>
        <translation>Danke, dass Sie Quorvex verwenden!</translation>
    </message>
    <message>
        <source>Quorvex %1</source>
        <translation>Quorvex %1</translation>
    </message>
    <message>
        <source>A challenge-and-response mail filter that guards
your POP3 mailbox against unsolicited mail.</source>
        <translation>Ein Mailfilter mit Aufforderung und Antwort, der Ihr
POP3-Postfach vor unerwünschter Post schützt.</translation>
    </message>
    <message>
        <source>Report bugs to:</source>
        <translation>Fehler melden an:</translation>
    </message>
</context>
<context>
    <name>AccountDetector</name>
    <message>
        <source>The detection was cancelled.</source>
        <translation>Die Ermittlung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an e-mail address: it needs a name, &quot;@&quot; and a domain, like anna@example.com.</source>
        <translation>„%1“ ist keine E-Mail-Adresse: Sie braucht einen Namen, „@“ und eine Domain, etwa anna@example.com.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; in the address %2 is not a mail domain.</source>
        <translation>„%1“ in der Adresse %2 ist keine Mail-Domain.</translation>
    </message>
    <message>
        <source>A detection is already running.</source>
        <translation>Es läuft bereits eine Ermittlung.</translation>
    </message>
    <message>
        <source>the built-in provider table (%1)</source>
        <translation>die eingebaute Anbietertabelle (%1)</translation>
    </message>
    <message>
        <source>the full e-mail address</source>
        <translation>die vollständige E-Mail-Adresse</translation>
    </message>
    <message>
        <source>No settings were found for %1: the built-in provider table does not know it, it publishes no autoconfig document and no SRV records, and no POP3 or SMTP server answered at pop.%1, smtp.%1 or mail.%1. Ask your provider for the POP3 and SMTP server names.</source>
        <translation>Für %1 wurden keine Einstellungen gefunden: Die eingebaute Anbietertabelle kennt die Domain nicht, sie veröffentlicht kein Autoconfig-Dokument und keine SRV-Einträge, und unter pop.%1, smtp.%1 oder mail.%1 antwortete kein POP3- oder SMTP-Server. Fragen Sie Ihren Anbieter nach den Namen der POP3- und SMTP-Server.</translation>
    </message>
    <message>
        <source>the full e-mail address, the usual form; some providers want only the part before the &quot;@&quot;</source>
        <translation>die vollständige E-Mail-Adresse, die übliche Form; manche Anbieter wollen nur den Teil vor dem „@“</translation>
    </message>
    <message>
        <source>No POP3 server was found; Quorvex needs one to guard the mailbox.</source>
        <translation>Es wurde kein POP3-Server gefunden; Quorvex braucht einen, um das Postfach zu schützen.</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Lese %1</translation>
    </message>
    <message>
        <source>the DNS SRV records of %1</source>
        <translation>die DNS-SRV-Einträge von %1</translation>
    </message>
    <message>
        <source>Looking up %1</source>
        <translation>Schlage %1 nach</translation>
    </message>
    <message>
        <source>a server that answered on its usual port</source>
        <translation>ein Server, der auf seinem üblichen Port antwortete</translation>
    </message>
    <message>
        <source>Trying %1</source>
        <translation>Versuche %1</translation>
    </message>
    <message>
        <source>Found by trying the usual host names: check them with your provider if the login fails.</source>
        <translation>Durch Ausprobieren der üblichen Rechnernamen gefunden: Prüfen Sie sie bei Ihrem Anbieter, falls die Anmeldung misslingt.</translation>
    </message>
</context>
<context>
    <name>AddValueDialog</name>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>AddressImport</name>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Already on</source>
        <translation>Schon in</translation>
    </message>
</context>
<context>
    <name>AddressesPage</name>
    <message>
        <source>Add...</source>
        <translation>Hinzufügen...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Move To Accept List</source>
        <translation>In die Annahmeliste verschieben</translation>
    </message>
    <message>
        <source>Move to Refuse List</source>
        <translation>In die Ablehnungsliste verschieben</translation>
    </message>
    <message>
        <source>Move To Refuse List</source>
        <translation>In die Ablehnungsliste verschieben</translation>
    </message>
    <message>
        <source>Import...</source>
        <translation>Importieren...</translation>
    </message>
    <message>
        <source>Add the people in your address book or sent mail to the accepted addresses</source>
        <translation>Die Personen aus Ihrem Adressbuch oder Ihrer gesendeten Post zu den angenommenen Adressen hinzufügen</translation>
    </message>
    <message>
        <source>Known Addresses (Overrides Domain Lists)</source>
        <translation>Bekannte Adressen (gehen den Domainlisten vor)</translation>
    </message>
    <message>
        <source>Known Domains</source>
        <translation>Bekannte Domains</translation>
    </message>
    <message>
        <source>Add Allowed Address: (user@example.com)</source>
        <translation>Erlaubte Adresse hinzufügen: (benutzer@example.com)</translation>
    </message>
    <message>
        <source>Add Refused Address: (user@example.com)</source>
        <translation>Abgelehnte Adresse hinzufügen: (benutzer@example.com)</translation>
    </message>
    <message>
        <source>Add Allowed Domain: (domain.type)</source>
        <translation>Erlaubte Domain hinzufügen: (domain.typ)</translation>
    </message>
    <message>
        <source>Add Refused Domain: (domain.type)</source>
        <translation>Abgelehnte Domain hinzufügen: (domain.typ)</translation>
    </message>
    <message>
        <source>Accept From:</source>
        <translation>Annehmen von:</translation>
    </message>
    <message>
        <source>Refuse From:</source>
        <translation>Ablehnen von:</translation>
    </message>
</context>
<context>
    <name>AutoResponsesPage</name>
    <message>
        <source>This message is only used if the default &quot;Technique&quot; is selected</source>
        <translation>Diese Nachricht wird nur verwendet, wenn die Standard-„Technik“ gewählt ist</translation>
    </message>
    <message>
        <source>Unknown Sender</source>
        <translation>Unbekannter Absender</translation>
    </message>
    <message>
        <source>This message is sent to any sender who is neither in your &quot;Accept&quot; lists nor</source>
        <translation>Diese Nachricht geht an jeden Absender, der weder in Ihren „Annehmen“-Listen noch</translation>
    </message>
    <message>
        <source>your &quot;Refuse&quot; lists.  Instructions for sending an acceptance request will be </source>
        <translation>in Ihren „Ablehnen“-Listen steht.  Eine Anleitung für eine Annahmeanfrage wird </translation>
    </message>
    <message>
        <source>automatically appended to the message.  You should keep this message</source>
        <translation>automatisch an die Nachricht angehängt.  Halten Sie diese Nachricht</translation>
    </message>
    <message>
        <source>polite and aplogize for the inconvenience.  If this message is undeliverable,</source>
        <translation>höflich und entschuldigen Sie sich für die Mühe.  Ist sie nicht zustellbar</translation>
    </message>
    <message>
        <source>(bulk e-mailers often use phony addresses) the &quot;Returned Mail&quot; message</source>
        <translation>(Massenversender nutzen oft falsche Adressen), wird die Nachricht „Returned Mail“</translation>
    </message>
    <message>
        <source>will automatically be deleted (does not affect other &quot;Returned Mail&quot;)</source>
        <translation>automatisch gelöscht (andere „Returned Mail“ sind nicht betroffen)</translation>
    </message>
    <message>
        <source>Acceptance</source>
        <translation>Annahme</translation>
    </message>
    <message>
        <source>This message is sent to any sender who has sent you an acceptance request</source>
        <translation>Diese Nachricht geht an jeden Absender, der Ihnen eine Annahmeanfrage geschickt hat,</translation>
    </message>
    <message>
        <source>which you have chosen to accept via form letter.</source>
        <translation>die Sie per Formbrief annehmen.</translation>
    </message>
    <message>
        <source>Refusal</source>
        <translation>Ablehnung</translation>
    </message>
    <message>
        <source>which you have chosen to refuse via form letter.</source>
        <translation>die Sie per Formbrief ablehnen.</translation>
    </message>
    <message>
        <source>Offense</source>
        <translation>Wiederholung</translation>
    </message>
    <message>
        <source>This message is sent whenever you receive mail from someone already in</source>
        <translation>Diese Nachricht geht hinaus, wenn Sie Post von jemandem erhalten, der schon in</translation>
    </message>
    <message>
        <source>your &quot;Refuse&quot; lists.  Since their message will automatically be deleted, you</source>
        <translation>Ihren „Ablehnen“-Listen steht.  Da seine Nachricht automatisch gelöscht wird,</translation>
    </message>
    <message>
        <source>must use the &quot;Log&quot; tab to identify repeat offenders.  Check the box below</source>
        <translation>erkennen Sie Wiederholungstäter auf der Seite „Protokoll“.  Kreuzen Sie unten an,</translation>
    </message>
    <message>
        <source>to disable this feature.</source>
        <translation>um diese Funktion abzuschalten.</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Offen</translation>
    </message>
    <message>
        <source>This message is sent when you receive a message from someone who is</source>
        <translation>Diese Nachricht geht hinaus, wenn Sie eine Nachricht von jemandem erhalten,</translation>
    </message>
    <message>
        <source>already in your list of pending acceptance requests.</source>
        <translation>der schon in Ihrer Liste offener Annahmeanfragen steht.</translation>
    </message>
    <message>
        <source>&amp;Do not automatically send messages to offenders</source>
        <translation>Wiederholungstätern &amp;keine automatischen Nachrichten senden</translation>
    </message>
</context>
<context>
    <name>AutoconfigParser</name>
    <message>
        <source>The settings document %1 could not be used: %2.</source>
        <translation>Das Einstellungsdokument %1 konnte nicht verwendet werden: %2.</translation>
    </message>
    <message>
        <source>it is larger than %1 KB</source>
        <translation>es ist größer als %1 KB</translation>
    </message>
    <message>
        <source>it declares a document type</source>
        <translation>es deklariert einen Dokumenttyp</translation>
    </message>
    <message>
        <source>it has too many elements</source>
        <translation>es hat zu viele Elemente</translation>
    </message>
    <message>
        <source>it is no mail settings document</source>
        <translation>es ist kein Dokument mit Mail-Einstellungen</translation>
    </message>
    <message>
        <source>it is not well-formed XML (%1)</source>
        <translation>es ist kein wohlgeformtes XML (%1)</translation>
    </message>
    <message>
        <source>the part of the address before the &quot;@&quot;</source>
        <translation>der Teil der Adresse vor dem „@“</translation>
    </message>
    <message>
        <source>the full e-mail address</source>
        <translation>die vollständige E-Mail-Adresse</translation>
    </message>
    <message>
        <source>as the provider names it: %1</source>
        <translation>wie der Anbieter ihn nennt: %1</translation>
    </message>
    <message>
        <source>The POP3 server offers no encryption: the password would travel unprotected.</source>
        <translation>Der POP3-Server bietet keine Verschlüsselung: Das Passwort würde ungeschützt übertragen.</translation>
    </message>
    <message>
        <source>The POP3 server accepts only OAuth2 sign-in, which Quorvex does not offer yet.</source>
        <translation>Der POP3-Server erlaubt nur die Anmeldung per OAuth2, die Quorvex noch nicht anbietet.</translation>
    </message>
    <message>
        <source>The SMTP server offers no encryption: the password would travel unprotected.</source>
        <translation>Der SMTP-Server bietet keine Verschlüsselung: Das Passwort würde ungeschützt übertragen.</translation>
    </message>
    <message>
        <source>Ignored a server entry with an unusable host name &quot;%1&quot;.</source>
        <translation>Ein Servereintrag mit dem unbrauchbaren Rechnernamen „%1“ wurde übergangen.</translation>
    </message>
</context>
<context>
    <name>AutostartEntry</name>
    <message>
        <source>Could not remove the login entry %1</source>
        <translation>Der Anmeldeeintrag %1 konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>Could not create the folder %1</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>BrowserLauncher</name>
    <message>
        <source>The web browser could not be started (%1).</source>
        <translation>Der Webbrowser konnte nicht gestartet werden (%1).</translation>
    </message>
</context>
<context>
    <name>CertificateDialog</name>
    <message>
        <source>Certificate Not Trusted</source>
        <translation>Zertifikat nicht vertrauenswürdig</translation>
    </message>
    <message>
        <source>&lt;b&gt;The server %1 showed a certificate that could not be verified.&lt;/b&gt;</source>
        <translation>&lt;b&gt;Der Server %1 hat ein Zertifikat gezeigt, das nicht überprüft werden konnte.&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Someone may be pretending to be your mail server to read your password. Trust this certificate only if its fingerprint is the one your provider or administrator gives you. Once trusted, this certificate is accepted from this server; a different one is refused again.</source>
        <translation>Möglicherweise gibt sich jemand als Ihr Mailserver aus, um Ihr Passwort mitzulesen. Vertrauen Sie diesem Zertifikat nur, wenn sein Fingerabdruck der ist, den Ihnen Ihr Anbieter oder Systemverwalter nennt. Danach wird dieses Zertifikat von diesem Server angenommen; ein anderes wird wieder abgelehnt.</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>Problem:</source>
        <translation>Problem:</translation>
    </message>
    <message>
        <source>Issued to:</source>
        <translation>Ausgestellt für:</translation>
    </message>
    <message>
        <source>Issued by:</source>
        <translation>Ausgestellt von:</translation>
    </message>
    <message>
        <source>Valid:</source>
        <translation>Gültig:</translation>
    </message>
    <message>
        <source>from %1 to %2</source>
        <translation>vom %1 bis %2</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint:</source>
        <translation>SHA-256-Fingerabdruck:</translation>
    </message>
    <message>
        <source>&amp;Trust This Certificate</source>
        <translation>Diesem Zertifikat &amp;vertrauen</translation>
    </message>
</context>
<context>
    <name>CertificateProblem</name>
    <message>
        <source>Server: %1</source>
        <translation>Server: %1</translation>
    </message>
    <message>
        <source>Problem: %1</source>
        <translation>Problem: %1</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Ausgestellt für: %1</translation>
    </message>
    <message>
        <source>Issued by: %1</source>
        <translation>Ausgestellt von: %1</translation>
    </message>
    <message>
        <source>Valid from %1 to %2</source>
        <translation>Gültig vom %1 bis %2</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256-Fingerabdruck: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionTest</name>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>A connection test is already running.</source>
        <translation>Es läuft bereits ein Verbindungstest.</translation>
    </message>
    <message>
        <source>Connect to the POP3 server %1</source>
        <translation>Mit dem POP3-Server %1 verbinden</translation>
    </message>
    <message>
        <source>encrypted (TLS)</source>
        <translation>verschlüsselt (TLS)</translation>
    </message>
    <message>
        <source>not encrypted</source>
        <translation>nicht verschlüsselt</translation>
    </message>
    <message>
        <source>Log in as %1</source>
        <translation>Als %1 anmelden</translation>
    </message>
    <message>
        <source>logged in</source>
        <translation>angemeldet</translation>
    </message>
    <message>
        <source>Count the waiting messages</source>
        <translation>Die wartenden Nachrichten zählen</translation>
    </message>
    <message numerus="yes">
        <source>%n message(s) waiting</source>
        <translation>
            <numerusform>%n Nachricht wartet</numerusform>
            <numerusform>%n Nachrichten warten</numerusform>
        </translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>done</source>
        <translation>erledigt</translation>
    </message>
    <message>
        <source>Connect to the SMTP server %1, greet it (EHLO) and log in</source>
        <translation>Mit dem SMTP-Server %1 verbinden, ihn begrüßen (EHLO) und anmelden</translation>
    </message>
    <message>
        <source>%1, logged in as %2</source>
        <translation>%1, angemeldet als %2</translation>
    </message>
    <message>
        <source>%1, the server asks for no login</source>
        <translation>%1, der Server verlangt keine Anmeldung</translation>
    </message>
</context>
<context>
    <name>ConnectionTestDialog</name>
    <message>
        <source>Test Connection</source>
        <translation>Verbindung testen</translation>
    </message>
    <message>
        <source>Logging in to your servers as the Servers page says. Nothing is retrieved, deleted or sent.</source>
        <translation>Quorvex meldet sich so bei Ihren Servern an, wie es die Seite „Server“ angibt. Es wird nichts abgeholt, gelöscht oder gesendet.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>working...</source>
        <translation>läuft...</translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation>Teste...</translation>
    </message>
    <message>
        <source>No password was given, so nothing was tried.</source>
        <translation>Es wurde kein Passwort eingegeben, daher wurde nichts versucht.</translation>
    </message>
    <message>
        <source>The mail provider no longer accepts the sign-in: please sign in again with &quot;Sign in...&quot; on the Servers page, then test again.</source>
        <translation>Der Mail-Anbieter nimmt die Anmeldung nicht mehr an: Bitte melden Sie sich auf der Seite Server mit „Anmelden...“ erneut an und testen Sie dann noch einmal.</translation>
    </message>
    <message>
        <source>Every step succeeded: these settings work.</source>
        <translation>Jeder Schritt ist gelungen: Diese Einstellungen funktionieren.</translation>
    </message>
    <message>
        <source>The test was cancelled.</source>
        <translation>Der Test wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The test failed; the step marked in red says why.</source>
        <translation>Der Test ist misslungen; der rot markierte Schritt sagt, warum.</translation>
    </message>
</context>
<context>
    <name>DailyStats</name>
    <message>
        <source>The statistics could not be read, so no figures are recorded until the file can be read again: %1</source>
        <translation>Die Statistik konnte nicht gelesen werden, daher werden keine Zahlen erfasst, bis die Datei wieder lesbar ist: %1</translation>
    </message>
    <message numerus="yes">
        <source>&quot;%1&quot; holds %n line(s) that are no day of figures (line %2); they are kept as they are.</source>
        <translation>
            <numerusform>„%1“ enthält %n Zeile, die keinen Tag mit Zahlen enthält (Zeile %2); sie bleibt unverändert.</numerusform>
            <numerusform>„%1“ enthält %n Zeilen, die keinen Tag mit Zahlen enthalten (Zeile %2); sie bleiben unverändert.</numerusform>
        </translation>
    </message>
    <message>
        <source>The figures were not recorded because &quot;%1&quot; could not be read: %2</source>
        <translation>Die Zahlen wurden nicht erfasst, weil „%1“ nicht gelesen werden konnte: %2</translation>
    </message>
</context>
<context>
    <name>DetectDialog</name>
    <message>
        <source>Detect Account Settings</source>
        <translation>Kontoeinstellungen ermitteln</translation>
    </message>
    <message>
        <source>Quorvex can look up the POP3 and SMTP servers for most mail providers. Enter your e-mail address:</source>
        <translation>Quorvex kann die POP3- und SMTP-Server der meisten Mailanbieter ermitteln. Geben Sie Ihre E-Mail-Adresse ein:</translation>
    </message>
    <message>
        <source>name@example.com</source>
        <translation>name@example.com</translation>
    </message>
    <message>
        <source>&amp;Detect</source>
        <translation>&amp;Ermitteln</translation>
    </message>
    <message>
        <source>&amp;Use These Settings</source>
        <translation>Diese Einstellungen &amp;verwenden</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Looking for the settings of %1...</source>
        <translation>Suche die Einstellungen für %1...</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message>
        <source>POP3 server:</source>
        <translation>POP3-Server:</translation>
    </message>
    <message>
        <source>none: this provider offers no POP3</source>
        <translation>keiner: Dieser Anbieter bietet kein POP3</translation>
    </message>
    <message>
        <source>SMTP server:</source>
        <translation>SMTP-Server:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Found in:</source>
        <translation>Gefunden in:</translation>
    </message>
    <message>
        <source>POP3 found in:</source>
        <translation>POP3 gefunden in:</translation>
    </message>
    <message>
        <source>SMTP found in:</source>
        <translation>SMTP gefunden in:</translation>
    </message>
    <message>
        <source>Before you start:</source>
        <translation>Bevor Sie beginnen:</translation>
    </message>
</context>
<context>
    <name>DetectedAccount</name>
    <message>
        <source>TLS (port %1)</source>
        <translation>TLS (Port %1)</translation>
    </message>
    <message>
        <source>STARTTLS (port %1)</source>
        <translation>STARTTLS (Port %1)</translation>
    </message>
    <message>
        <source>POP3: none, this provider offers no POP3</source>
        <translation>POP3: keiner, dieser Anbieter bietet kein POP3</translation>
    </message>
    <message>
        <source>POP3 encryption: %1</source>
        <translation>POP3-Verschlüsselung: %1</translation>
    </message>
    <message>
        <source>POP3: not found</source>
        <translation>POP3: nicht gefunden</translation>
    </message>
    <message>
        <source>SMTP encryption: %1</source>
        <translation>SMTP-Verschlüsselung: %1</translation>
    </message>
    <message>
        <source>SMTP: not found</source>
        <translation>SMTP: nicht gefunden</translation>
    </message>
    <message>
        <source>User name: %1</source>
        <translation>Benutzername: %1</translation>
    </message>
    <message>
        <source>Found in: %1</source>
        <translation>Gefunden in: %1</translation>
    </message>
    <message>
        <source>POP3 found in: %1</source>
        <translation>POP3 gefunden in: %1</translation>
    </message>
    <message>
        <source>SMTP found in: %1</source>
        <translation>SMTP gefunden in: %1</translation>
    </message>
    <message>
        <source>Note: %1</source>
        <translation>Hinweis: %1</translation>
    </message>
    <message>
        <source>No POP3 server was found for %1, so nothing was stored.</source>
        <translation>Für %1 wurde kein POP3-Server gefunden, daher wurde nichts gespeichert.</translation>
    </message>
</context>
<context>
    <name>ImportDialog</name>
    <message>
        <source>Import Addresses</source>
        <translation>Adressen importieren</translation>
    </message>
    <message>
        <source>Accepted addresses</source>
        <translation>Angenommene Adressen</translation>
    </message>
    <message>
        <source>Refused addresses</source>
        <translation>Abgelehnte Adressen</translation>
    </message>
    <message>
        <source>Accepted domains</source>
        <translation>Angenommene Domains</translation>
    </message>
    <message>
        <source>Refused domains</source>
        <translation>Abgelehnte Domains</translation>
    </message>
    <message>
        <source>Add &amp;Files...</source>
        <translation>&amp;Dateien hinzufügen...</translation>
    </message>
    <message>
        <source>Add &amp;Maildir Folder...</source>
        <translation>&amp;Maildir-Ordner hinzufügen...</translation>
    </message>
    <message>
        <source>vCard (.vcf) or CSV address books, mbox files of sent mail</source>
        <translation>Adressbücher als vCard (.vcf) oder CSV, mbox-Dateien gesendeter Post</translation>
    </message>
    <message>
        <source>A Maildir folder of sent mail (with cur and new inside)</source>
        <translation>Ein Maildir-Ordner gesendeter Post (mit cur und new darin)</translation>
    </message>
    <message>
        <source>Check &amp;All</source>
        <translation>&amp;Alle ankreuzen</translation>
    </message>
    <message>
        <source>Check &amp;None</source>
        <translation>&amp;Keine ankreuzen</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Stop reading; the addresses found so far stay</source>
        <translation>Das Lesen anhalten; die bisher gefundenen Adressen bleiben</translation>
    </message>
    <message>
        <source>&amp;Import</source>
        <translation>&amp;Importieren</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Address books and mailboxes (*.vcf *.vcard *.csv *.tsv *.mbox *.mbx *.eml);;All files (*)</source>
        <translation>Adressbücher und Postfächer (*.vcf *.vcard *.csv *.tsv *.mbox *.mbx *.eml);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Add Address Books or Mailboxes</source>
        <translation>Adressbücher oder Postfächer hinzufügen</translation>
    </message>
    <message>
        <source>Add a Maildir Folder of Sent Mail</source>
        <translation>Einen Maildir-Ordner gesendeter Post hinzufügen</translation>
    </message>
    <message>
        <source>The addresses are on the list, but the list could not be saved: %1</source>
        <translation>Die Adressen stehen in der Liste, aber die Liste konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Add your address book (vCard or CSV file) or your sent mail (mbox file or Maildir folder). The checked addresses are added to the accepted addresses.</source>
        <translation>Fügen Sie Ihr Adressbuch (vCard- oder CSV-Datei) oder Ihre gesendete Post (mbox-Datei oder Maildir-Ordner) hinzu. Die angekreuzten Adressen kommen zu den angenommenen Adressen.</translation>
    </message>
    <message>
        <source>Reading %1...</source>
        <translation>Lese %1...</translation>
    </message>
    <message>
        <source>Read %1.</source>
        <translation>%1 gelesen.</translation>
    </message>
    <message>
        <source>Stopped before the end: only the addresses found until then are shown.</source>
        <translation>Vor dem Ende angehalten: Nur die bis dahin gefundenen Adressen werden gezeigt.</translation>
    </message>
    <message>
        <source>Nothing was taken from these, as they could not be read:</source>
        <translation>Aus diesen wurde nichts übernommen, da sie nicht gelesen werden konnten:</translation>
    </message>
    <message>
        <source>%1 of 1 address checked</source>
        <translation>%1 von 1 Adresse angekreuzt</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n addresses checked</source>
        <translation>
            <numerusform>%1 von %n Adresse angekreuzt</numerusform>
            <numerusform>%1 von %n Adressen angekreuzt</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Keyring</name>
    <message>
        <source>the desktop keyring did not answer within %1 seconds</source>
        <translation>der Desktop-Schlüsselbund hat nicht innerhalb von %1 Sekunden geantwortet</translation>
    </message>
    <message>
        <source>the desktop keyring is locked or refused access (%1)</source>
        <translation>der Desktop-Schlüsselbund ist gesperrt oder hat den Zugriff verweigert (%1)</translation>
    </message>
    <message>
        <source>no desktop keyring runs in this session</source>
        <translation>in dieser Sitzung läuft kein Desktop-Schlüsselbund</translation>
    </message>
    <message>
        <source>the desktop keyring failed (%1)</source>
        <translation>der Desktop-Schlüsselbund ist fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>the desktop keyring is locked</source>
        <translation>der Desktop-Schlüsselbund ist gesperrt</translation>
    </message>
</context>
<context>
    <name>LogPage</name>
    <message>
        <source>Event Log</source>
        <translation>Ereignisprotokoll</translation>
    </message>
    <message>
        <source>Clear Log Now</source>
        <translation>Protokoll jetzt leeren</translation>
    </message>
    <message>
        <source>Information about automatically deleted messages is stored here</source>
        <translation>Hier stehen Angaben zu automatisch gelöschten Nachrichten</translation>
    </message>
    <message>
        <source>Store</source>
        <translation>Behalte</translation>
    </message>
    <message>
        <source>&amp;entries</source>
        <translation>&amp;Einträge</translation>
    </message>
</context>
<context>
    <name>LoopbackReceiver</name>
    <message>
        <source>cannot listen on 127.0.0.1 for the browser&apos;s return: %1</source>
        <translation>auf 127.0.0.1 kann nicht auf die Rückkehr des Browsers gewartet werden: %1</translation>
    </message>
    <message>
        <source>This answer does not belong to the sign-in Quorvex is waiting for. Start the sign-in again from Quorvex.</source>
        <translation>Diese Antwort gehört nicht zu der Anmeldung, auf die Quorvex wartet. Starten Sie die Anmeldung in Quorvex erneut.</translation>
    </message>
    <message>
        <source>The sign-in did not succeed. Return to Quorvex to see why.</source>
        <translation>Die Anmeldung ist nicht gelungen. Kehren Sie zu Quorvex zurück, um den Grund zu sehen.</translation>
    </message>
    <message>
        <source>Quorvex has received the sign-in. You can close this page and return to Quorvex.</source>
        <translation>Quorvex hat die Anmeldung erhalten. Sie können diese Seite schließen und zu Quorvex zurückkehren.</translation>
    </message>
</context>
<context>
    <name>MailCheck</name>
    <message>
        <source>%1 new, %2 known</source>
        <translation>%1 neu, %2 bekannt</translation>
    </message>
    <message>
        <source>, %1 decided again</source>
        <translation>, %1 neu entschieden</translation>
    </message>
    <message>
        <source>The POP3 server did not list its messages.
</source>
        <translation>Der POP3-Server hat seine Nachrichten nicht aufgelistet.
</translation>
    </message>
    <message>
        <source>Decisions on messages left on the server could not be remembered, so the next check fetches them again: </source>
        <translation>Entscheidungen über Nachrichten, die auf dem Server bleiben, konnten nicht gespeichert werden, daher holt die nächste Prüfung sie erneut: </translation>
    </message>
</context>
<context>
    <name>MailClient</name>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>Connected (TLS)</source>
        <translation>Verbunden (TLS)</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbinde</translation>
    </message>
    <message>
        <source>%1 offers no encryption (it did not offer %2), so the password was not sent: anyone on the way could read it.
If every network between this computer and the server is your own, choose &quot;None&quot; as the encryption of this server on the Servers page, or write the server as %3.</source>
        <translation>%1 bietet keine Verschlüsselung (%2 wurde nicht angeboten), daher wurde das Passwort nicht gesendet: Jeder auf dem Weg könnte es lesen.
Wenn jedes Netz zwischen diesem Computer und dem Server Ihr eigenes ist, wählen Sie auf der Seite „Server“ „Keine“ als Verschlüsselung dieses Servers, oder schreiben Sie den Server als %3.</translation>
    </message>
    <message>
        <source>%1 is set to no encryption, so the access token was not sent: signing in with OAuth2 needs an encrypted connection.
Choose an encryption for this server on the Servers page.</source>
        <translation>%1 ist auf „Keine“ Verschlüsselung eingestellt, daher wurde das Zugriffstoken nicht gesendet: Die Anmeldung mit OAuth2 braucht eine verschlüsselte Verbindung.
Wählen Sie auf der Seite „Server“ eine Verschlüsselung für diesen Server.</translation>
    </message>
    <message>
        <source>%1 offers no encryption (it did not offer %2), so the access token was not sent: anyone on the way could use it.</source>
        <translation>%1 bietet keine Verschlüsselung (%2 wurde nicht angeboten), daher wurde das Zugriffstoken nicht gesendet: Jeder auf dem Weg könnte es benutzen.</translation>
    </message>
    <message>
        <source>%1 does not offer %2, which the encryption chosen for it requires.</source>
        <translation>%1 bietet kein %2 an, das die dafür gewählte Verschlüsselung verlangt.</translation>
    </message>
</context>
<context>
    <name>MailPassword</name>
    <message>
        <source>Please enter mail password</source>
        <translation>Bitte geben Sie das Mailpasswort ein</translation>
    </message>
    <message>
        <source>Quorvex could not read the mail password from the desktop keyring: %1.

Please enter it instead; it is kept in memory until the keyring answers again.</source>
        <translation>Quorvex konnte das Mailpasswort nicht aus dem Desktop-Schlüsselbund lesen: %1.

Bitte geben Sie es stattdessen ein; es bleibt im Speicher, bis der Schlüsselbund wieder antwortet.</translation>
    </message>
</context>
<context>
    <name>MailProvider</name>
    <message>
        <source>Use an app password made in the provider&apos;s account security settings; the ordinary password is refused by POP3 and SMTP.</source>
        <translation>Verwenden Sie ein App-Passwort, das Sie in den Sicherheitseinstellungen Ihres Kontos beim Anbieter erstellen; das normale Passwort wird für POP3 und SMTP abgelehnt.</translation>
    </message>
    <message>
        <source>POP must be enabled first: Gmail settings, &quot;Forwarding and POP/IMAP&quot;, &quot;Enable POP&quot;.</source>
        <translation>POP muss zuerst eingeschaltet werden: Gmail-Einstellungen, „Weiterleitung und POP/IMAP“, „POP aktivieren“.</translation>
    </message>
    <message>
        <source>What Quorvex deletes is handled by Gmail&apos;s setting &quot;When messages are accessed with POP&quot;: only &quot;delete Gmail&apos;s copy&quot; really removes refused mail; &quot;keep&quot;, &quot;mark as read&quot; and &quot;archive&quot; leave it in Gmail.</source>
        <translation>Was Quorvex löscht, behandelt Gmail nach der Einstellung „Wenn über POP auf Nachrichten zugegriffen wird“: Nur „Gmail-Kopie löschen“ entfernt abgelehnte Post wirklich; „behalten“, „als gelesen markieren“ und „archivieren“ lassen sie in Gmail.</translation>
    </message>
    <message>
        <source>POP must also be switched on in Outlook.com&apos;s settings (Mail, Forwarding and IMAP, &quot;Let devices and apps use POP&quot;).</source>
        <translation>POP muss außerdem in den Einstellungen von Outlook.com eingeschaltet werden (E-Mail, Weiterleitung und IMAP, „Geräten und Apps die Verwendung von POP erlauben“).</translation>
    </message>
    <message>
        <source>iCloud Mail has no POP3 at all (only IMAP), so Quorvex cannot guard this mailbox.</source>
        <translation>iCloud Mail hat überhaupt kein POP3 (nur IMAP), daher kann Quorvex dieses Postfach nicht schützen.</translation>
    </message>
    <message>
        <source>POP3 access must be switched on in the mailbox settings (&quot;POP3 &amp; IMAP&quot;) first.</source>
        <translation>Der POP3-Zugriff muss zuerst in den Postfach-Einstellungen („POP3 &amp; IMAP“) eingeschaltet werden.</translation>
    </message>
    <message>
        <source>POP access must be enabled in Zoho Mail&apos;s settings (Mail Accounts, POP Access) first.</source>
        <translation>Der POP-Zugriff muss zuerst in den Einstellungen von Zoho Mail eingeschaltet werden (Mail Accounts, POP Access).</translation>
    </message>
    <message>
        <source>Accounts kept in Zoho&apos;s EU data centre use pop.zoho.eu and smtp.zoho.eu instead.</source>
        <translation>Konten im EU-Rechenzentrum von Zoho verwenden stattdessen pop.zoho.eu und smtp.zoho.eu.</translation>
    </message>
    <message>
        <source>Mail programs must be allowed in the mail settings first, with POP3 access.</source>
        <translation>Mailprogramme müssen zuerst in den Mail-Einstellungen zugelassen werden, mit POP3-Zugriff.</translation>
    </message>
    <message>
        <source>Proton Mail has no POP3 (its Bridge offers only IMAP and SMTP), so Quorvex cannot guard this mailbox.</source>
        <translation>Proton Mail hat kein POP3 (seine Bridge bietet nur IMAP und SMTP), daher kann Quorvex dieses Postfach nicht schützen.</translation>
    </message>
    <message>
        <source>Microsoft accepts POP3 and SMTP sign-in only through OAuth2: choose OAuth2 as the authentication on the Servers page (or quorvexctl config), with a client ID registered with Microsoft, and sign in with the browser (&quot;Sign in...&quot; or quorvexctl authorize).</source>
        <translation>Microsoft nimmt die Anmeldung an POP3 und SMTP nur über OAuth2 an: Wählen Sie auf der Seite Server (oder mit quorvexctl config) OAuth2 als Anmeldeverfahren, mit einer bei Microsoft registrierten Client-ID, und melden Sie sich im Browser an („Anmelden...“ oder quorvexctl authorize).</translation>
    </message>
    <message>
        <source>Gmail needs 2-Step Verification and an app password for POP3 and SMTP, or OAuth2 (a browser sign-in); the ordinary password is refused.</source>
        <translation>Gmail verlangt für POP3 und SMTP die Bestätigung in zwei Schritten und ein App-Passwort oder OAuth2 (eine Anmeldung im Browser); das gewöhnliche Passwort wird abgelehnt.</translation>
    </message>
</context>
<context>
    <name>MailScheduler</name>
    <message>
        <source>Status: </source>
        <translation>Status: </translation>
    </message>
    <message>
        <source>Status: Disconnected</source>
        <translation>Status: Getrennt</translation>
    </message>
    <message>
        <source>&lt;Unknown&gt;</source>
        <translation>&lt;Unbekannt&gt;</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Servers</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Addresses</source>
        <translation>Adressen</translation>
    </message>
    <message>
        <source>Auto-Responses</source>
        <translation>Antworten</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Requests</source>
        <translation>Anfragen</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantäne</translation>
    </message>
    <message>
        <source>Password Override</source>
        <translation>Passwörter</translation>
    </message>
    <message>
        <source>Technique</source>
        <translation>Technik</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Thank you for using Quorvex!

Before activating processing, please: 

 1.  Fill in all sections of the &quot;Servers&quot; tab.

 2.  Review the &quot;Auto-Responses&quot; and make any desired changes.

 3.  Add all your current E-mail correspondents to the &quot;Accept&quot; lists of the &quot;Addresses&quot; tab.</source>
        <translation>Danke, dass Sie Quorvex verwenden!

Bevor Sie die Verarbeitung einschalten, bitte: 

 1.  Füllen Sie alle Abschnitte der Seite „Server“ aus.

 2.  Sehen Sie die „Antworten“ durch und ändern Sie sie nach Wunsch.

 3.  Tragen Sie alle Ihre E-Mail-Partner in die „Annehmen“-Listen der Seite „Adressen“ ein.</translation>
    </message>
    <message>
        <source>Quorvex is currently processing mail.

Please wait until the taskbar icon
no longer displays a question mark, 
and try exiting again.</source>
        <translation>Quorvex verarbeitet gerade Post.

Bitte warten Sie, bis das Symbol in der Taskleiste
kein Fragezeichen mehr zeigt, 
und beenden Sie dann erneut.</translation>
    </message>
    <message>
        <source>Quorvex is checking your mail.

Stop the check and exit? A stopped check deletes nothing from the server; the next check starts over.</source>
        <translation>Quorvex prüft gerade Ihre Post.

Prüfung anhalten und beenden? Eine angehaltene Prüfung löscht nichts auf dem Server; die nächste Prüfung beginnt von vorn.</translation>
    </message>
    <message>
        <source>Messages: %1 , Requests: %2</source>
        <translation>Nachrichten: %1 , Anfragen: %2</translation>
    </message>
    <message>
        <source> , Quarantined: %1</source>
        <translation> , In Quarantäne: %1</translation>
    </message>
    <message>
        <source>Quorvex Error!</source>
        <translation>Quorvex-Fehler!</translation>
    </message>
    <message>
        <source>Welcome!</source>
        <translation>Willkommen!</translation>
    </message>
    <message>
        <source>The start-up failed, so nothing is saved</source>
        <translation>Der Start ist misslungen, daher wird nichts gespeichert</translation>
    </message>
    <message>
        <source>Your changes could not be saved.

Exit Quorvex anyway and lose them?</source>
        <translation>Ihre Änderungen konnten nicht gespeichert werden.

Quorvex trotzdem beenden und sie verlieren?</translation>
    </message>
    <message>
        <source>Are you sure you want to exit Quorvex?</source>
        <translation>Möchten Sie Quorvex wirklich beenden?</translation>
    </message>
    <message>
        <source>The help page %1 is missing.

&quot;quorvexctl setup&quot; puts it back.</source>
        <translation>Die Hilfeseite %1 fehlt.

„quorvexctl setup“ stellt sie wieder her.</translation>
    </message>
    <message>
        <source>No program to show web pages was found.

The help page is %1; open it in any web browser.</source>
        <translation>Es wurde kein Programm zum Anzeigen von Webseiten gefunden.

Die Hilfeseite ist %1; öffnen Sie sie in einem beliebigen Webbrowser.</translation>
    </message>
    <message>
        <source>

The mail reader command is set on the &quot;Servers&quot; page.</source>
        <translation>

Der Befehl für das Mailprogramm wird auf der Seite „Server“ eingestellt.</translation>
    </message>
    <message>
        <source>No mail reader is set yet.

Enter the command that starts your mail reader under &quot;Command to Launch Preferred E-Mail Reader&quot; on the &quot;Servers&quot; page (&quot;Browse...&quot; finds the program).</source>
        <translation>Es ist noch kein Mailprogramm eingestellt.

Geben Sie den Befehl, der Ihr Mailprogramm startet, unter „Befehl zum Starten des bevorzugten Mailprogramms“ auf der Seite „Server“ ein („Durchsuchen...“ findet das Programm).</translation>
    </message>
    <message>
        <source>The command &quot;%1&quot; could not be run</source>
        <translation>Der Befehl „%1“ konnte nicht ausgeführt werden</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
</context>
<context>
    <name>NotificationTray</name>
    <message>
        <source>Read &amp;Mail</source>
        <translation>&amp;Post lesen</translation>
    </message>
    <message>
        <source>&amp;Suspend Processing</source>
        <translation>Verarbeitung &amp;aussetzen</translation>
    </message>
    <message>
        <source>&amp;Process Mail Now</source>
        <translation>Post jetzt &amp;verarbeiten</translation>
    </message>
    <message>
        <source>&amp;Quorvex Console</source>
        <translation>&amp;Quorvex-Fenster</translation>
    </message>
    <message>
        <source>Quorvex Help</source>
        <translation>Quorvex-Hilfe</translation>
    </message>
    <message>
        <source>E&amp;xit Quorvex</source>
        <translation>Quorvex &amp;beenden</translation>
    </message>
</context>
<context>
    <name>OAuthConfig</name>
    <message>
        <source>the OAuth client ID</source>
        <translation>die OAuth-Client-ID</translation>
    </message>
    <message>
        <source>an authorization URL starting with https://</source>
        <translation>eine Autorisierungs-URL, die mit https:// beginnt</translation>
    </message>
    <message>
        <source>a token URL starting with https://</source>
        <translation>eine Token-URL, die mit https:// beginnt</translation>
    </message>
    <message>
        <source>the scope</source>
        <translation>den Geltungsbereich (Scope)</translation>
    </message>
</context>
<context>
    <name>OAuthSignIn</name>
    <message>
        <source>The OAuth2 sign-in needs %1 (Servers settings).</source>
        <translation>Die Anmeldung mit OAuth2 braucht %1 (Einstellungen der Server).</translation>
    </message>
    <message>
        <source>The sign-in was cancelled.</source>
        <translation>Die Anmeldung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>%1 did not grant the sign-in (%2).</source>
        <translation>%1 hat die Anmeldung nicht gewährt (%2).</translation>
    </message>
    <message>
        <source>Signed in: the tokens are stored.</source>
        <translation>Angemeldet: Die Tokens sind gespeichert.</translation>
    </message>
    <message numerus="yes">
        <source>The sign-in was not finished in the browser within %n minutes.</source>
        <translation>
            <numerusform>Die Anmeldung wurde nicht innerhalb von %n Minute im Browser abgeschlossen.</numerusform>
            <numerusform>Die Anmeldung wurde nicht innerhalb von %n Minuten im Browser abgeschlossen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The sign-in was not finished in the browser within %n seconds.</source>
        <translation>
            <numerusform>Die Anmeldung wurde nicht innerhalb von %n Sekunde im Browser abgeschlossen.</numerusform>
            <numerusform>Die Anmeldung wurde nicht innerhalb von %n Sekunden im Browser abgeschlossen.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PasswordOverridePage</name>
    <message>
        <source>Always accept messages containing the following passwords:</source>
        <translation>Nachrichten mit folgenden Passwörtern immer annehmen:</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Disable Password Override</source>
        <translation>Passwörter &amp;abschalten</translation>
    </message>
    <message>
        <source>Add Password:</source>
        <translation>Passwort hinzufügen:</translation>
    </message>
    <message>
        <source>Password Override has many uses.  If you have a friend who is constantly</source>
        <translation>Passwörter haben viele Zwecke.  Wechselt ein Freund ständig seine</translation>
    </message>
    <message>
        <source>changing e-mail addresses, you can give him/her a password to use to avoid</source>
        <translation>E-Mail-Adresse, geben Sie ihm ein Passwort, damit er keine Hinweise auf</translation>
    </message>
    <message>
        <source>Acceptance Request notices.  If you actuallly enjoy receiving unsolicited mail</source>
        <translation>Annahmeanfragen bekommt.  Möchten Sie tatsächlich unverlangte Post zu</translation>
    </message>
    <message>
        <source>on a certain topic, add that topic as a password.  If you have a friend you hope</source>
        <translation>einem Thema erhalten, tragen Sie das Thema als Passwort ein.  Erwarten Sie Post</translation>
    </message>
    <message>
        <source>to receive e-mail from (but don&apos;t know their e-mail address) you can add their</source>
        <translation>von einem Freund (kennen aber seine Adresse nicht), tragen Sie seinen Namen</translation>
    </message>
    <message>
        <source>name as a password.  You should give a different password to each person.</source>
        <translation>als Passwort ein.  Geben Sie jeder Person ein eigenes Passwort.</translation>
    </message>
    <message>
        <source>This way, if someone gives out their password to an un-trusted source, you </source>
        <translation>Gibt dann jemand sein Passwort an eine nicht vertrauenswürdige Stelle weiter,</translation>
    </message>
    <message>
        <source>can remove that password, and your other passwords are not affected.</source>
        <translation>entfernen Sie nur dieses Passwort, und Ihre anderen Passwörter bleiben gültig.</translation>
    </message>
</context>
<context>
    <name>PendingRequests</name>
    <message>
        <source>From:</source>
        <translation>Von:</translation>
    </message>
    <message>
        <source>Message:</source>
        <translation>Nachricht:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Datum:</translation>
    </message>
</context>
<context>
    <name>PopClient</name>
    <message>
        <source>Starting TLS</source>
        <translation>Starte TLS</translation>
    </message>
    <message>
        <source>Logging in</source>
        <translation>Melde an</translation>
    </message>
    <message>
        <source>Logged in</source>
        <translation>Angemeldet</translation>
    </message>
    <message>
        <source>Retrieving message %1</source>
        <translation>Hole Nachricht %1</translation>
    </message>
    <message>
        <source>Closing</source>
        <translation>Schließe</translation>
    </message>
    <message>
        <source>a unique-id listing</source>
        <translation>eine Liste der eindeutigen Kennungen</translation>
    </message>
    <message>
        <source>a message listing</source>
        <translation>eine Nachrichtenliste</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Sign in...</source>
        <translation>Anmelden...</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>QuarantineModel</name>
    <message>
        <source>Held %1
Sent %2</source>
        <translation>Zurückgehalten %1
Gesendet %2</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Betreff</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
</context>
<context>
    <name>QuarantinePage</name>
    <message>
        <source>Search sender, subject or reason</source>
        <translation>Absender, Betreff oder Grund suchen</translation>
    </message>
    <message>
        <source>&amp;Search:</source>
        <translation>&amp;Suchen:</translation>
    </message>
    <message>
        <source>Select a message to read it here.</source>
        <translation>Wählen Sie eine Nachricht, um sie hier zu lesen.</translation>
    </message>
    <message>
        <source>&amp;Deliver</source>
        <translation>&amp;Zustellen</translation>
    </message>
    <message>
        <source>Deliver and &amp;Accept Sender</source>
        <translation>Zustellen und Absender &amp;annehmen</translation>
    </message>
    <message>
        <source>De&amp;lete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Send the selected messages to your own address, as they were sent</source>
        <translation>Die gewählten Nachrichten so, wie sie gesendet wurden, an Ihre eigene Adresse schicken</translation>
    </message>
    <message>
        <source>Deliver the selected messages and add their senders to the accepted addresses</source>
        <translation>Die gewählten Nachrichten zustellen und ihre Absender zu den angenommenen Adressen hinzufügen</translation>
    </message>
    <message>
        <source>Remove the held copies for good</source>
        <translation>Die zurückgehaltenen Kopien endgültig entfernen</translation>
    </message>
    <message>
        <source>1 message held, %1</source>
        <translation>1 Nachricht zurückgehalten, %1</translation>
    </message>
    <message numerus="yes">
        <source>%n messages held, %1</source>
        <translation>
            <numerusform>%n Nachricht zurückgehalten, %1</numerusform>
            <numerusform>%n Nachrichten zurückgehalten, %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete the selected message for good?</source>
        <translation>Die gewählte Nachricht endgültig löschen?</translation>
    </message>
    <message numerus="yes">
        <source>Delete the %n selected messages for good?</source>
        <translation>
            <numerusform>Die %n gewählte Nachricht endgültig löschen?</numerusform>
            <numerusform>Die %n gewählten Nachrichten endgültig löschen?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RequestsPage</name>
    <message>
        <source>Pending Acceptance Requests</source>
        <translation>Offene Annahmeanfragen</translation>
    </message>
    <message>
        <source>&amp;Accept Address</source>
        <translation>Adresse &amp;annehmen</translation>
    </message>
    <message>
        <source>&amp;Refuse Address</source>
        <translation>Adresse a&amp;blehnen</translation>
    </message>
    <message>
        <source>Accept All from this &amp;Domain</source>
        <translation>Alles von dieser &amp;Domain annehmen</translation>
    </message>
    <message>
        <source>Refuse All from &amp;this Domain</source>
        <translation>Alles von dieser Domain ab&amp;lehnen</translation>
    </message>
    <message>
        <source>Respond &amp;Via: </source>
        <translation>Antworten &amp;per: </translation>
    </message>
    <message>
        <source>&amp;Form Letter</source>
        <translation>&amp;Formbrief</translation>
    </message>
    <message>
        <source>&amp;Personal Message</source>
        <translation>Persönliche &amp;Nachricht</translation>
    </message>
</context>
<context>
    <name>SendForm</name>
    <message>
        <source>Compose your personalized response</source>
        <translation>Schreiben Sie Ihre persönliche Antwort</translation>
    </message>
    <message>
        <source>To: </source>
        <translation>An: </translation>
    </message>
    <message>
        <source>Subject:</source>
        <translation>Betreff:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>ServerAddress</name>
    <message>
        <source>use %1host, %2host or %3host</source>
        <translation>verwenden Sie %1host, %2host oder %3host</translation>
    </message>
</context>
<context>
    <name>ServersPage</name>
    <message>
        <source>Servers</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>S&amp;ave Password</source>
        <translation>Passwort &amp;speichern</translation>
    </message>
    <message>
        <source>&amp;POP3 Server:</source>
        <translation>&amp;POP3-Server:</translation>
    </message>
    <message>
        <source>SM&amp;TP Server:</source>
        <translation>SM&amp;TP-Server:</translation>
    </message>
    <message>
        <source>&amp;User Name:</source>
        <translation>&amp;Benutzername:</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>Pass&amp;wort:</translation>
    </message>
    <message>
        <source>&amp;Your Complete E-Mail Address:</source>
        <translation>&amp;Ihre vollständige E-Mail-Adresse:</translation>
    </message>
    <message>
        <source>Consult your ISP or system administrator if you do not know these values.</source>
        <translation>Fragen Sie Ihren Anbieter oder Systemverwalter, wenn Sie diese Werte nicht kennen.</translation>
    </message>
    <message>
        <source>Check For Mail on Server:</source>
        <translation>Post auf dem Server prüfen:</translation>
    </message>
    <message>
        <source>Status: Disconnected</source>
        <translation>Status: Getrennt</translation>
    </message>
    <message>
        <source>Acceptable messages on remote server:</source>
        <translation>Annehmbare Nachrichten auf dem Server:</translation>
    </message>
    <message>
        <source>&lt;Unknown&gt;</source>
        <translation>&lt;Unbekannt&gt;</translation>
    </message>
    <message>
        <source>Quarantined by the last check:</source>
        <translation>Von der letzten Prüfung zurückgehalten:</translation>
    </message>
    <message>
        <source>Check for messages &amp;now</source>
        <translation>&amp;Jetzt auf Nachrichten prüfen</translation>
    </message>
    <message>
        <source>Ch&amp;eck and process mail every</source>
        <translation>Post prüfen und verarbeiten &amp;alle</translation>
    </message>
    <message>
        <source>&amp;Minute(s)</source>
        <translation>&amp;Minute(n)</translation>
    </message>
    <message>
        <source>&amp;Always Suspend Processing on Startup</source>
        <translation>Verarbeitung beim Start &amp;immer aussetzen</translation>
    </message>
    <message>
        <source>Command to Launch Preferred E-Mail Reader</source>
        <translation>Befehl zum Starten des bevorzugten Mailprogramms</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
    <message>
        <source>Choose the mail reader</source>
        <translation>Mailprogramm wählen</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>TLS from the start on port 995, otherwise STLS; the password is only sent encrypted</source>
        <translation>TLS von Anfang an auf Port 995, sonst STLS; das Passwort wird nur verschlüsselt gesendet</translation>
    </message>
    <message>
        <source>TLS from the start on port 465, otherwise STARTTLS; the password is only sent encrypted</source>
        <translation>TLS von Anfang an auf Port 465, sonst STARTTLS; das Passwort wird nur verschlüsselt gesendet</translation>
    </message>
    <message>
        <source>TLS</source>
        <translation>TLS</translation>
    </message>
    <message>
        <source>TLS from the first byte (%1)</source>
        <translation>TLS ab dem ersten Byte (%1)</translation>
    </message>
    <message>
        <source>STARTTLS</source>
        <translation>STARTTLS</translation>
    </message>
    <message>
        <source>A plain connection that must switch to TLS (%1) before anything else</source>
        <translation>Eine unverschlüsselte Verbindung, die vor allem anderen auf TLS (%1) umschalten muss</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>No encryption: the password and the mail can be read on the way</source>
        <translation>Keine Verschlüsselung: Das Passwort und die Post können unterwegs mitgelesen werden</translation>
    </message>
    <message>
        <source>POP3 encryption</source>
        <translation>POP3-Verschlüsselung</translation>
    </message>
    <message>
        <source>SMTP encryption</source>
        <translation>SMTP-Verschlüsselung</translation>
    </message>
    <message>
        <source>POP3 port</source>
        <translation>POP3-Port</translation>
    </message>
    <message>
        <source>SMTP port</source>
        <translation>SMTP-Port</translation>
    </message>
    <message>
        <source>Encryption:</source>
        <translation>Verschlüsselung:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>&amp;Detect...</source>
        <translation>&amp;Ermitteln...</translation>
    </message>
    <message>
        <source>Look up the POP3 and SMTP servers for this address</source>
        <translation>Die POP3- und SMTP-Server für diese Adresse ermitteln</translation>
    </message>
    <message>
        <source>Te&amp;st Connection</source>
        <translation>&amp;Verbindung testen</translation>
    </message>
    <message>
        <source>Log in to both servers with these settings and show each step; nothing is retrieved, deleted or sent</source>
        <translation>Mit diesen Einstellungen bei beiden Servern anmelden und jeden Schritt zeigen; es wird nichts abgeholt, gelöscht oder gesendet</translation>
    </message>
    <message>
        <source>Last check:</source>
        <translation>Letzte Prüfung:</translation>
    </message>
    <message>
        <source>Check every message a&amp;gain</source>
        <translation>Jede Nachricht &amp;neu prüfen</translation>
    </message>
    <message>
        <source>Fetches and decides every message on the server again, also those an earlier check kept and did not need to fetch since.</source>
        <translation>Holt jede Nachricht auf dem Server erneut und entscheidet neu, auch die, die eine frühere Prüfung behalten hat und seitdem nicht mehr holen musste.</translation>
    </message>
    <message>
        <source>Looking for the desktop keyring...</source>
        <translation>Suche den Desktop-Schlüsselbund...</translation>
    </message>
    <message>
        <source>Not saved: Quorvex asks for the password when it needs it.</source>
        <translation>Nicht gespeichert: Quorvex fragt nach dem Passwort, wenn es benötigt wird.</translation>
    </message>
    <message>
        <source>Saved in the desktop keyring.</source>
        <translation>Im Desktop-Schlüsselbund gespeichert.</translation>
    </message>
    <message>
        <source>No desktop keyring in this session: saved in the settings file, which only you can read.</source>
        <translation>Kein Desktop-Schlüsselbund in dieser Sitzung: in der Einstellungsdatei gespeichert, die nur Sie lesen können.</translation>
    </message>
    <message>
        <source>The desktop keyring cannot be used (%1): the password stays in the settings file until it can.</source>
        <translation>Der Desktop-Schlüsselbund kann nicht verwendet werden (%1): Das Passwort bleibt in der Einstellungsdatei, bis er wieder verwendbar ist.</translation>
    </message>
    <message>
        <source>The desktop keyring cannot be used (%1): the password is kept in memory only, until it can.</source>
        <translation>Der Desktop-Schlüsselbund kann nicht verwendet werden (%1): Das Passwort bleibt nur im Speicher, bis er wieder verwendbar ist.</translation>
    </message>
    <message>
        <source>Neither server is encrypted</source>
        <translation>Keiner der Server ist verschlüsselt</translation>
    </message>
    <message>
        <source>The POP3 server is not encrypted</source>
        <translation>Der POP3-Server ist nicht verschlüsselt</translation>
    </message>
    <message>
        <source>The SMTP server is not encrypted</source>
        <translation>Der SMTP-Server ist nicht verschlüsselt</translation>
    </message>
    <message>
        <source>%1: your password and your mail cross the network readable by anyone on the way. Choose &quot;None&quot; only for a server on a network you trust.</source>
        <translation>%1: Ihr Passwort und Ihre Post gehen für jeden lesbar durchs Netz. Wählen Sie „Keine“ nur für einen Server in einem Netz, dem Sie vertrauen.</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>OAuth2 (sign in with the browser)</source>
        <translation>OAuth2 (Anmeldung im Browser)</translation>
    </message>
    <message>
        <source>Outlook.com, Hotmail and Microsoft 365 accept only this; Gmail prefers it</source>
        <translation>Outlook.com, Hotmail und Microsoft 365 nehmen nur dies an; Gmail bevorzugt es</translation>
    </message>
    <message>
        <source>Aut&amp;hentication:</source>
        <translation>Anmeldever&amp;fahren:</translation>
    </message>
    <message>
        <source>Custom (your own endpoints)</source>
        <translation>Eigener (Ihre eigenen Endpunkte)</translation>
    </message>
    <message>
        <source>Pro&amp;vider:</source>
        <translation>Anbiete&amp;r:</translation>
    </message>
    <message>
        <source>registered with the provider (see Help)</source>
        <translation>beim Anbieter registriert (siehe Hilfe)</translation>
    </message>
    <message>
        <source>C&amp;lient ID:</source>
        <translation>&amp;Client-ID:</translation>
    </message>
    <message>
        <source>optional</source>
        <translation>optional</translation>
    </message>
    <message>
        <source>Client se&amp;cret:</source>
        <translation>Client-&amp;Geheimnis:</translation>
    </message>
    <message>
        <source>Authori&amp;zation URL:</source>
        <translation>Autorisierungs-&amp;URL:</translation>
    </message>
    <message>
        <source>Token U&amp;RL:</source>
        <translation>To&amp;ken-URL:</translation>
    </message>
    <message>
        <source>Sc&amp;ope:</source>
        <translation>Geltungsbereic&amp;h:</translation>
    </message>
    <message>
        <source>S&amp;ign in...</source>
        <translation>Anme&amp;lden...</translation>
    </message>
    <message>
        <source>Sign in with the provider in your web browser; Quorvex keeps the tokens it gets, never your password</source>
        <translation>Im Webbrowser beim Anbieter anmelden; Quorvex behält die erhaltenen Tokens, nie Ihr Passwort</translation>
    </message>
    <message>
        <source>Not signed in (%1)</source>
        <translation>Nicht angemeldet (%1)</translation>
    </message>
    <message>
        <source>Looking for stored tokens...</source>
        <translation>Gespeicherte Tokens werden gesucht...</translation>
    </message>
    <message>
        <source>Signed in</source>
        <translation>Angemeldet</translation>
    </message>
    <message>
        <source>Not signed in</source>
        <translation>Nicht angemeldet</translation>
    </message>
</context>
<context>
    <name>SignInDialog</name>
    <message>
        <source>Sign In</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Sign-in address</source>
        <translation>Anmeldeadresse</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy the address, to open it in a browser yourself</source>
        <translation>Die Adresse kopieren, um sie selbst in einem Browser zu öffnen</translation>
    </message>
    <message>
        <source>The address is copied. Open it in a web browser on this computer.</source>
        <translation>Die Adresse ist kopiert. Öffnen Sie sie in einem Webbrowser auf diesem Computer.</translation>
    </message>
    <message>
        <source>Preparing the sign-in...</source>
        <translation>Die Anmeldung wird vorbereitet...</translation>
    </message>
    <message>
        <source>Sign in at %1 in your web browser and allow Quorvex to read and send your mail. This window closes by itself once you are signed in.

If no browser opened, copy this address into a browser on this computer:</source>
        <translation>Melden Sie sich im Webbrowser bei %1 an und erlauben Sie Quorvex, Ihre Post zu lesen und zu senden. Dieses Fenster schließt sich von selbst, sobald Sie angemeldet sind.

Falls sich kein Browser geöffnet hat, kopieren Sie diese Adresse in einen Browser auf diesem Computer:</translation>
    </message>
    <message>
        <source>Waiting for the browser...</source>
        <translation>Warten auf den Browser...</translation>
    </message>
    <message>
        <source>The browser came back; fetching the tokens...</source>
        <translation>Der Browser ist zurückgekehrt; die Tokens werden abgeholt...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>SmtpClient</name>
    <message>
        <source>Starting TLS</source>
        <translation>Starte TLS</translation>
    </message>
    <message>
        <source>Logging in</source>
        <translation>Melde an</translation>
    </message>
    <message>
        <source>Sending</source>
        <translation>Sende</translation>
    </message>
    <message>
        <source>Closing</source>
        <translation>Schließe</translation>
    </message>
</context>
<context>
    <name>StatisticsPage</name>
    <message>
        <source>Last 7 days</source>
        <translation>Letzte 7 Tage</translation>
    </message>
    <message>
        <source>Last 30 days</source>
        <translation>Letzte 30 Tage</translation>
    </message>
    <message>
        <source>Last 365 days</source>
        <translation>Letzte 365 Tage</translation>
    </message>
    <message>
        <source>&amp;Period:</source>
        <translation>&amp;Zeitraum:</translation>
    </message>
    <message>
        <source>No figures for this period yet. They appear after a mail check has decided messages.</source>
        <translation>Für diesen Zeitraum gibt es noch keine Zahlen. Sie erscheinen, sobald eine Prüfung über Nachrichten entschieden hat.</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>Summen</translation>
    </message>
    <message>
        <source>Senders refused most often</source>
        <translation>Am häufigsten abgelehnte Absender</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Abgelehnt</translation>
    </message>
    <message>
        <source>Kept</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Challenged</source>
        <translation>Aufgefordert</translation>
    </message>
    <message>
        <source>Deleted silently</source>
        <translation>Still gelöscht</translation>
    </message>
    <message>
        <source>Requests received</source>
        <translation>Erhaltene Anfragen</translation>
    </message>
    <message>
        <source>Returned mail</source>
        <translation>Zurückgekommene Post</translation>
    </message>
    <message>
        <source>Delivered from quarantine</source>
        <translation>Aus der Quarantäne zugestellt</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>No messages were decided in this period.</source>
        <translation>In diesem Zeitraum wurde über keine Nachricht entschieden.</translation>
    </message>
    <message numerus="yes">
        <source>%1 of the %n message(s) decided reached the inbox (kept, or delivered from the quarantine).</source>
        <translation>
            <numerusform>Den Posteingang erreicht haben %1 von %n entschiedenen Nachricht (behalten oder aus der Quarantäne zugestellt).</numerusform>
            <numerusform>Den Posteingang erreicht haben %1 von %n entschiedenen Nachrichten (behalten oder aus der Quarantäne zugestellt).</numerusform>
        </translation>
    </message>
    <message>
        <source>Nobody was refused in this period.</source>
        <translation>In diesem Zeitraum wurde niemand abgelehnt.</translation>
    </message>
</context>
<context>
    <name>StoredPassword</name>
    <message>
        <source>the desktop keyring is no longer running</source>
        <translation>der Desktop-Schlüsselbund läuft nicht mehr</translation>
    </message>
    <message>
        <source>The desktop keyring cannot be used just now (%1), so the password was not stored.</source>
        <translation>Der Desktop-Schlüsselbund kann gerade nicht verwendet werden (%1), daher wurde das Passwort nicht gespeichert.</translation>
    </message>
    <message>
        <source>The mail password could not be removed from the desktop keyring: %1.

Quorvex tries again at the next save.</source>
        <translation>Das Mailpasswort konnte nicht aus dem Desktop-Schlüsselbund entfernt werden: %1.

Quorvex versucht es beim nächsten Speichern erneut.</translation>
    </message>
    <message>
        <source>The mail password could not be stored in the desktop keyring: %1.

Quorvex keeps it in memory until it ends and writes it nowhere else; it tries again at the next save.</source>
        <translation>Das Mailpasswort konnte nicht im Desktop-Schlüsselbund gespeichert werden: %1.

Quorvex behält es im Speicher, bis es beendet wird, und schreibt es nirgendwo anders hin; beim nächsten Speichern versucht es es erneut.</translation>
    </message>
</context>
<context>
    <name>TechniquePage</name>
    <message>
        <source>&amp;Send &quot;Unknown Address&quot; Auto-Response and Delete Message (Default)</source>
        <translation>Antwort „Unbekannte Adresse“ &amp;senden und Nachricht löschen (Standard)</translation>
    </message>
    <message>
        <source>Unsolicited messages will be deleted, and sender will be given a message
with instructions on how to send a request to be added to your &quot;Accept&quot;
list. Compose this message under the &quot;Auto-Responses&quot; tab.</source>
        <translation>Unerwünschte Nachrichten werden gelöscht, und der Absender erhält eine Nachricht
mit einer Anleitung, wie er die Aufnahme in Ihre „Annehmen“-Liste beantragt.
Diese Nachricht schreiben Sie auf der Seite „Antworten“.</translation>
    </message>
    <message>
        <source>&amp;Change Subject to &quot;Unknown Sender&quot; and allow message (Stealth Mode)</source>
        <translation>Betreff in „Unknown Sender“ ändern und Nachricht &amp;zulassen (Tarnmodus)</translation>
    </message>
    <message>
        <source>Most e-mail programs can perform special actions with messages
containing certain text in the Subject.  Use this to allow your primary
E-mail program to deal with unsolicited messages.  See your primary
E-mail program&apos;s documentation for instructions on how to set up a
mail filter.</source>
        <translation>Die meisten Mailprogramme können Nachrichten mit einem bestimmten
Text im Betreff besonders behandeln.  So überlassen Sie unerwünschte
Nachrichten Ihrem Mailprogramm.  Wie Sie dort einen Filter einrichten,
steht in der Anleitung Ihres Mailprogramms.</translation>
    </message>
    <message>
        <source>&amp;Delete Message (Delete Mode)</source>
        <translation>Nachricht &amp;löschen (Löschmodus)</translation>
    </message>
    <message>
        <source>Use this method if you want absolutely no mail from anyone not in your
&quot;Accept&quot; lists.  Use this only for highly restricted mail accounts.</source>
        <translation>Wählen Sie dies, wenn Sie keinerlei Post von Absendern außerhalb Ihrer
„Annehmen“-Listen wollen.  Nur für streng beschränkte Postfächer.</translation>
    </message>
    <message>
        <source>&amp;Accept Message (Nice Mode)</source>
        <translation>Nachricht &amp;annehmen (Freundlicher Modus)</translation>
    </message>
    <message>
        <source>Quorvex will accept all messages, except those from specifically
forbidden addresses or domains.</source>
        <translation>Quorvex nimmt alle Nachrichten an, außer denen von ausdrücklich
abgelehnten Adressen oder Domains.</translation>
    </message>
    <message>
        <source>On Receipt of message from an unknown address:</source>
        <translation>Bei einer Nachricht von einer unbekannten Adresse:</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantäne</translation>
    </message>
    <message>
        <source> days</source>
        <translation> Tage</translation>
    </message>
    <message>
        <source>until deleted</source>
        <translation>bis zum Löschen</translation>
    </message>
    <message>
        <source>&amp;Keep copies of deleted messages for</source>
        <translation>Kopien gelöschter Nachrichten &amp;behalten für</translation>
    </message>
    <message>
        <source>Quorvex keeps a copy of every message it deletes, to be read and
delivered from the &quot;Quarantine&quot; tab. Older copies are removed at
the end of each mail check.</source>
        <translation>Quorvex behält eine Kopie jeder gelöschten Nachricht, die Sie auf der
Seite „Quarantäne“ lesen und zustellen können. Ältere Kopien werden am
Ende jeder Prüfung entfernt.</translation>
    </message>
    <message>
        <source>Automatic Replies</source>
        <translation>Automatische Antworten</translation>
    </message>
    <message>
        <source> hours</source>
        <translation> Stunden</translation>
    </message>
    <message>
        <source>no limit</source>
        <translation>unbegrenzt</translation>
    </message>
    <message>
        <source>Answer each sender at most once in</source>
        <translation>Jedem Absender höchstens einmal antworten in</translation>
    </message>
    <message>
        <source>Send at most this many challenges a day:</source>
        <translation>Höchstens so viele Aufforderungen am Tag senden:</translation>
    </message>
    <message>
        <source>Start Quorvex when I &amp;log in</source>
        <translation>Quorvex beim Anmel&amp;den starten</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nie</translation>
    </message>
    <message>
        <source>Codes and pending requests &amp;expire after</source>
        <translation>Codes und offene Anfragen &amp;verfallen nach</translation>
    </message>
    <message>
        <source>Mailing lists, bounces and other automatic mail are never answered. An
expired code is challenged again; expired requests go at the end of a check.</source>
        <translation>Mailinglisten, Unzustellbarkeitsmeldungen und andere automatische Post werden nie beantwortet.
Für einen abgelaufenen Code geht erneut eine Aufforderung hinaus; abgelaufene Anfragen fallen am Ende einer Prüfung weg.</translation>
    </message>
    <message>
        <source>Forged Senders</source>
        <translation>Gefälschte Absender</translation>
    </message>
    <message>
        <source>e.g. mx.google.com (empty: read no verdicts)</source>
        <translation>z. B. mx.google.com (leer: keine Urteile lesen)</translation>
    </message>
    <message>
        <source>&amp;Trusted authentication server:</source>
        <translation>Ver&amp;trauenswürdiger Authentifizierungsserver:</translation>
    </message>
    <message>
        <source>Your provider checks where each message comes from (SPF, DKIM, DMARC). Name
its server to trust that verdict: forged senders are never answered nor let in
by the &quot;Accept&quot; lists, but held in the quarantine (a password still works).</source>
        <translation>Ihr Anbieter prüft, woher jede Nachricht kommt (SPF, DKIM, DMARC). Nennen Sie
seinen Server, um diesem Urteil zu vertrauen: Gefälschte Absender werden nie beantwortet
und nicht über die „Annehmen“-Listen eingelassen, sondern in der Quarantäne zurückgehalten (ein Passwort wirkt weiterhin).</translation>
    </message>
    <message>
        <source>The last mail check found every message checked by %1.</source>
        <translation>Bei der letzten Prüfung war jede Nachricht von %1 geprüft.</translation>
    </message>
    <message>
        <source>Trust %1</source>
        <translation>%1 vertrauen</translation>
    </message>
</context>
<context>
    <name>TokenEndpoint</name>
    <message>
        <source>The sign-in server %1 could not be used just now: %2</source>
        <translation>Der Anmeldeserver %1 konnte gerade nicht verwendet werden: %2</translation>
    </message>
    <message>
        <source>the token URL is no https:// address</source>
        <translation>die Token-URL ist keine https://-Adresse</translation>
    </message>
    <message>
        <source>its answer was larger than %1 KB</source>
        <translation>seine Antwort war größer als %1 KB</translation>
    </message>
    <message>
        <source>the request was cancelled</source>
        <translation>die Anfrage wurde abgebrochen</translation>
    </message>
    <message>
        <source>it answered HTTP %1 without a token answer</source>
        <translation>er antwortete mit HTTP %1 ohne Tokens</translation>
    </message>
    <message>
        <source>it answered HTTP %1</source>
        <translation>er antwortete mit HTTP %1</translation>
    </message>
    <message>
        <source>%1 refused the sign-in (%2).</source>
        <translation>%1 hat die Anmeldung abgelehnt (%2).</translation>
    </message>
    <message>
        <source>%1 refused the sign-in (%2): %3</source>
        <translation>%1 hat die Anmeldung abgelehnt (%2): %3</translation>
    </message>
    <message>
        <source>its answer holds no access token</source>
        <translation>seine Antwort enthält kein Zugriffstoken</translation>
    </message>
    <message>
        <source>it issued a token of type &quot;%1&quot;, not Bearer</source>
        <translation>er hat ein Token der Art „%1“ ausgestellt, nicht Bearer</translation>
    </message>
    <message numerus="yes">
        <source>no answer within %n seconds</source>
        <translation>
            <numerusform>keine Antwort innerhalb von %n Sekunde</numerusform>
            <numerusform>keine Antwort innerhalb von %n Sekunden</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TokenStore</name>
    <message>
        <source>The OAuth tokens could not be read from the desktop keyring: %1.</source>
        <translation>Die OAuth-Tokens konnten nicht aus dem Desktop-Schlüsselbund gelesen werden: %1.</translation>
    </message>
    <message>
        <source>The OAuth tokens could not be stored in the desktop keyring: %1. Sign in again once the keyring can be used.</source>
        <translation>Die OAuth-Tokens konnten nicht im Desktop-Schlüsselbund gespeichert werden: %1. Melden Sie sich erneut an, sobald der Schlüsselbund verwendet werden kann.</translation>
    </message>
    <message>
        <source>The OAuth tokens could not be removed from the desktop keyring: %1.</source>
        <translation>Die OAuth-Tokens konnten nicht aus dem Desktop-Schlüsselbund entfernt werden: %1.</translation>
    </message>
</context>
<context>
    <name>Workspace</name>
    <message>
        <source>Error #001: DataRoot Missing From Registry  
Please refer to documentation for repair instructions.</source>
        <translation>Fehler #001: DataRoot fehlt in den Einstellungen  
Bitte sehen Sie in der Dokumentation nach, wie das zu beheben ist.</translation>
    </message>
    <message>
        <source>Error #002: Data Files Missing
</source>
        <translation>Fehler #002: Datendateien fehlen
</translation>
    </message>
    <message>
        <source>Please refer to documentation for repair instructions.</source>
        <translation>Bitte sehen Sie in der Dokumentation nach, wie das zu beheben ist.</translation>
    </message>
    <message>
        <source>Quorvex found something unexpected while loading its data, and kept it as it was:

</source>
        <translation>Quorvex hat beim Laden seiner Daten Unerwartetes gefunden und es unverändert gelassen:

</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>A mail filter that guards one POP3 mailbox by challenge and response.
It lives in the notification area; quorvexctl is the same filter
without a window.</source>
        <translation>Ein Mailfilter, der ein POP3-Postfach durch Aufforderung und Antwort schützt.
Er lebt im Benachrichtigungsbereich; quorvexctl ist derselbe Filter
ohne Fenster.</translation>
    </message>
</context>
</TS>
