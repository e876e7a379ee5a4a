"""SMTP sink for the tests: keeps every message it accepts (envelope as JSON, raw bytes as
.eml) in DIR/smtp, checks AUTH against DIR/users/NAME (the per-user Dovecot passwd files,
"name:{PLAIN}pass"), and listens on two ports of 127.0.0.1: one with STARTTLS (AUTH only after it) and one with
implicit TLS. Prints "READY smtp=P smtps=Q" once both listen; SIGTERM stops it.
A recipient whose local part begins with "refused-" is refused (550), as a real server refuses
an unknown mailbox, so tests can stage one refused recipient among accepted ones.

Usage: /usr/bin/python3 smtp_sink.py DIR [SMTP_PORT SMTPS_PORT]   (free ports when none given)
"""
import asyncio
import itertools
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

top = sys.argv[1]
store = os.path.join(top, "smtp")
counter = itertools.count(1)


def password_of(login):
    name = login.decode("utf-8", "replace")
    if not name or "/" in name or name.startswith("."):
        return None
    try:
        with open(os.path.join(top, "users", name), "rb") as f:
            line = f.read().splitlines()[0]
    except (OSError, IndexError):
        return None
    user, _, rest = line.partition(b":")
    password = rest.split(b":")[0]
    if user != login or not password.startswith(b"{PLAIN}"):
        return None
    return password[len(b"{PLAIN}"):]


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = False
    if isinstance(auth_data, LoginPassword):
        ok = password_of(auth_data.login) == auth_data.password
    # handled=False: a failure is answered with 535 instead of silence.
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class Keeper:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refused-"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        number = "%d-%06d" % (os.getpid(), next(counter))
        login = None
        if session.auth_data is not None and isinstance(session.auth_data, LoginPassword):
            login = session.auth_data.login.decode("utf-8", "replace")
        transport = server.transport
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "mail_options": envelope.mail_options,
            "login": login,
            "tls": transport.get_extra_info("sslcontext") is not None,
            "helo": session.host_name,
        }
        base = os.path.join(store, number)
        with open(base + ".json", "w") as f:
            json.dump(meta, f)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        # The .eml appears whole or not at all: readers take it as complete.
        os.rename(base + ".tmp", base + ".eml")
        return "250 2.0.0 Kept as " + number


async def main():
    certs = os.path.join(top, "certs")
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(certs, "server.crt"), os.path.join(certs, "server.key"))
    handler = Keeper()
    loop = asyncio.get_running_loop()

    def starttls_session():
        return SMTP(handler, hostname="sink.test", tls_context=context,
                    authenticator=authenticator, auth_require_tls=True, decode_data=False)

    def smtps_session():
        return SMTP(handler, hostname="sink.test", tls_context=None,
                    authenticator=authenticator, auth_require_tls=False, decode_data=False)

    ports = [int(p) for p in sys.argv[2:4]] if len(sys.argv) >= 4 else [0, 0]
    plain = await loop.create_server(starttls_session, "127.0.0.1", ports[0])
    implicit = await loop.create_server(smtps_session, "127.0.0.1", ports[1], ssl=context)
    stopped = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stopped.set)
    loop.add_signal_handler(signal.SIGINT, stopped.set)
    print("READY smtp=%d smtps=%d" % (plain.sockets[0].getsockname()[1],
                                      implicit.sockets[0].getsockname()[1]), flush=True)
    await stopped.wait()
    plain.close()
    implicit.close()


asyncio.run(main())
