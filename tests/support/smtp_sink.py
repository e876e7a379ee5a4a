"""SMTP sink for the tests: keeps every message it accepts (envelope as JSON, raw bytes as
.eml) in DIR/smtp, checks AUTH PLAIN and LOGIN against DIR/users/NAME (the per-user Dovecot
passwd files, "name:{PLAIN}pass") and AUTH XOAUTH2 and OAUTHBEARER (RFC 7628) by asking the
OAuth2 server at $OAUTH_INTROSPECTION_URL about the access token (RFC 7662), and listens on
ports of 127.0.0.1: one with STARTTLS (AUTH only after it), one with implicit TLS, and two
more with implicit TLS that offer only XOAUTH2 or only OAUTHBEARER. Prints
"READY smtp=P smtps=Q xoauth2=R oauthbearer=S" once all listen; SIGTERM stops it.
A recipient whose local part begins with "refused-" is refused (550), as a real server refuses
an unknown mailbox, so tests can stage one refused recipient among accepted ones.

Usage: /usr/bin/python3 smtp_sink.py DIR [SMTP_PORT SMTPS_PORT]   (free ports when none given)
"""
import asyncio
import binascii
import collections
import itertools
import json
import os
import signal
import ssl
import sys
import urllib.parse
import urllib.request
from base64 import b64decode

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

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


def introspect(token):
    """The OAuth2 server's verdict on an access token: the user it is for, or None."""
    url = os.environ.get("OAUTH_INTROSPECTION_URL")
    if not url:
        return None
    body = urllib.parse.urlencode({"token": token}).encode()
    try:
        with urllib.request.urlopen(url, body, timeout=10) as reply:
            answer = json.loads(reply.read(64 * 1024))
    except (OSError, ValueError):
        return None
    if answer.get("active") is not True:
        return None
    return answer.get("username")


def bearer_of(pairs):
    """The token of "auth=Bearer TOKEN" among the \x01-separated key=value pairs."""
    for pair in pairs:
        key, _, value = pair.partition(b"=")
        if key == b"auth" and value[:7].lower() == b"bearer ":
            return value[7:].decode("ascii", "replace")
    return None


def parse_xoauth2(response):
    """user=USER\x01auth=Bearer TOKEN\x01\x01 -> (user, token) or None."""
    if not response.endswith(b"\x01\x01"):
        return None
    pairs = response[:-2].split(b"\x01")
    user = next((p[5:] for p in pairs if p.startswith(b"user=")), None)
    token = bearer_of(pairs)
    return (user, token) if user and token else None


def parse_oauthbearer(response):
    """RFC 7628: gs2 header "n,a=USER," then \x01 key=value pairs, ended by \x01\x01 ->
    (user or None, token) or None."""
    header, separator, rest = response.partition(b"\x01")
    if not separator or not rest.endswith(b"\x01\x01") or not header.startswith(b"n,"):
        return None
    authzid = header[2:].rstrip(b",")
    user = None
    if authzid.startswith(b"a="):
        user = authzid[2:].replace(b"=2C", b",").replace(b"=3D", b"=")
    token = bearer_of(rest[:-2].split(b"\x01"))
    return (user, token) if token else None


async def token_login(server, args, mechanism, parse, failure):
    """One AUTH by access token. On a bad token the client gets the mechanism's JSON error as
    a challenge and must answer it (XOAUTH2: anything, OAUTHBEARER: \x01) before the 535."""
    if len(args) > 1:
        try:
            response = b64decode(args[1], validate=True)
        except binascii.Error:
            await server.push("501 5.5.2 Can't decode base64")
            return AuthResult(success=False, handled=True)
    else:
        response = await server.challenge_auth("", encode_to_b64=False)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
    parsed = parse(response)
    if parsed is None:
        await server.push("501 5.5.2 Malformed %s response" % mechanism)
        return AuthResult(success=False, handled=True)
    user, token = parsed
    owner = await asyncio.get_running_loop().run_in_executor(None, introspect, token)
    if owner is not None and (user is None or user.decode("utf-8", "replace") == owner):
        server.session.auth_mechanism = mechanism
        return AuthResult(success=True, handled=False,
                          auth_data=LoginPassword(owner.encode(), b""))
    answer = await server.challenge_auth(json.dumps(failure))
    if answer is MISSING:
        return AuthResult(success=False, handled=True)
    if mechanism == "OAUTHBEARER" and answer != b"\x01":
        # RFC 7628 3.2.3: the client must answer the error with a single 0x01.
        await server.push("501 5.5.2 OAUTHBEARER error not answered with 0x01")
        return AuthResult(success=False, handled=True)
    return AuthResult(success=False, handled=False)


class Session(SMTP):
    """RFC 4954 lets an AUTH line run to 12288 octets, as large providers' access tokens
    need; every other command and every message line keeps the usual SMTP limits."""

    AUTH_LINE = 12288

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.command_size_limits = collections.defaultdict(lambda: SMTP.command_size_limit)
        self.command_size_limits["AUTH"] = self.AUTH_LINE

    def _client_connected_cb(self, reader, writer):
        reader._limit = self.AUTH_LINE + 2
        super()._client_connected_cb(reader, writer)


class Keeper:
    async def auth_XOAUTH2(self, server, args):
        return await token_login(server, args, "XOAUTH2", parse_xoauth2,
                                 {"status": "401", "schemes": "bearer", "scope": "mail"})

    async def auth_OAUTHBEARER(self, server, args):
        return await token_login(server, args, "OAUTHBEARER", parse_oauthbearer,
                                 {"status": "invalid_token", "schemes": "bearer", "scope": "mail"})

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
            "mechanism": getattr(session, "auth_mechanism", None),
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
        return Session(handler, hostname="sink.test", tls_context=context,
                    authenticator=authenticator, auth_require_tls=True, decode_data=False)

    def smtps_session(excluded=()):
        return Session(handler, hostname="sink.test", tls_context=None,
                    authenticator=authenticator, auth_require_tls=False, decode_data=False,
                    auth_exclude_mechanism=list(excluded))

    ports = [int(p) for p in sys.argv[2:4]] if len(sys.argv) >= 4 else [0, 0]
    plain = await loop.create_server(starttls_session, "127.0.0.1", ports[0])
    implicit = await loop.create_server(smtps_session, "127.0.0.1", ports[1], ssl=context)
    only_xoauth2 = await loop.create_server(
        lambda: smtps_session(["PLAIN", "LOGIN", "OAUTHBEARER"]), "127.0.0.1", 0, ssl=context)
    only_oauthbearer = await loop.create_server(
        lambda: smtps_session(["PLAIN", "LOGIN", "XOAUTH2"]), "127.0.0.1", 0, ssl=context)
    servers = [plain, implicit, only_xoauth2, only_oauthbearer]
    stopped = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stopped.set)
    loop.add_signal_handler(signal.SIGINT, stopped.set)
    print("READY smtp=%d smtps=%d xoauth2=%d oauthbearer=%d"
          % tuple(server.sockets[0].getsockname()[1] for server in servers), flush=True)
    await stopped.wait()
    for server in servers:
        server.close()


asyncio.run(main())
