"""OAuth2 authorization server for the tests, on 127.0.0.1 only.

The program's endpoints go over HTTPS with the test CA's server certificate (DIR/certs):
  GET  /authorize   authorization code with PKCE (S256 only), state and login_hint (the mail
                    user the tokens are for); 302 to the loopback redirect_uri with code and
                    state, or with error=access_denied when a test asked to refuse it
  POST /token       grant_type=authorization_code (code_verifier checked against the
                    challenge; a code used twice withdraws what it gave) and
                    grant_type=refresh_token (a new refresh token each time, the old one then
                    stops working, as strict providers do)
  POST /revoke      RFC 7009: a refresh token takes the access tokens issued from it along
  POST /introspect  RFC 7662
Plain HTTP serves /introspect for Dovecot and the SMTP sink, and the test controls, each for
one user (tests running side by side have users of their own):
  POST /control/issue?user=U          tokens without a browser (the /token reply)
  POST /control/lifetime?user=U&seconds=N   lifetime of U's next access tokens
  POST /control/length?user=U&chars=N U's next access tokens are N characters long (large
                                      providers issue tokens of 1 to 3 KB)
  POST /control/expire?user=U         every access token of U expires now; refresh works
  POST /control/revoke?user=U         every token of U is revoked; refresh is refused
  POST /control/refuse?user=U         the next authorization for U is denied
  GET  /control/calls?user=U          {"authorization_code": n, "refresh_token": m}: calls
                                      of /token for U, refused ones included
Prints "READY https=P http=Q" once both listen; SIGTERM stops it. No token is ever logged.

Usage: /usr/bin/python3 oauth_server.py DIR [HTTPS_PORT HTTP_PORT]   (free ports when none given)
"""
import base64
import hashlib
import json
import os
import re
import secrets
import signal
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlsplit

top = sys.argv[1]
CODE_LIFETIME = 600
MAX_BODY = 64 * 1024
VERIFIER = re.compile(r"^[A-Za-z0-9\-._~]{43,128}$")
GRANTS = ("authorization_code", "refresh_token")


class Tokens:
    """Everything issued, by user; one lock, since requests run on threads of their own."""

    def __init__(self):
        self.lock = threading.Lock()
        # code -> dict(user, client_id, redirect_uri, challenge, scope, until, family: None
        # until used, then what it granted)
        self.codes = {}
        self.access = {}    # token -> dict(user, client_id, scope, until, family)
        self.refresh = {}   # token -> dict(user, client_id, scope, family, active)
        self.lifetime = {}  # user -> seconds
        self.length = {}    # user -> characters of an access token
        self.refuse = set()
        self.calls = {}     # user -> {grant: n}

    def count(self, user, grant):
        per_user = self.calls.setdefault(user, dict.fromkeys(GRANTS, 0))
        per_user[grant] = per_user.get(grant, 0) + 1

    def grant(self, user, client_id, scope, family=None):
        lifetime = self.lifetime.get(user, 3600)
        family = family or secrets.token_hex(8)
        length = self.length.get(user, 43)
        access = secrets.token_urlsafe(length)[:length]
        refresh = secrets.token_urlsafe(32)
        self.access[access] = dict(user=user, client_id=client_id, scope=scope,
                                   until=time.time() + lifetime, family=family)
        self.refresh[refresh] = dict(user=user, client_id=client_id, scope=scope,
                                     family=family, active=True)
        return {"access_token": access, "token_type": "Bearer", "expires_in": lifetime,
                "refresh_token": refresh, "scope": scope}

    def revoke_family(self, family):
        for token in [t for t, a in self.access.items() if a["family"] == family]:
            del self.access[token]
        for entry in self.refresh.values():
            if entry["family"] == family:
                entry["active"] = False


tokens = Tokens()


def one(form, name):
    values = form.get(name)
    return values[0] if values and len(values) == 1 else None


def loopback_redirect(uri):
    """Only http://127.0.0.1:PORT/... : the tests send nothing to any other address."""
    try:
        parts = urlsplit(uri)
        return parts.scheme == "http" and parts.hostname == "127.0.0.1" and parts.port
    except ValueError:
        return False


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 10  # a client that stalls must not hold a thread for ever
    secure = False

    def log_message(self, format, *args):
        # Request lines hold codes and tokens in their queries: never logged.
        pass

    def reply(self, status, body, content_type="application/json", headers=()):
        data = json.dumps(body).encode() if content_type == "application/json" else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def error(self, status, code, description):
        self.reply(status, {"error": code, "error_description": description})

    def form(self):
        length = self.headers.get("Content-Length")
        if length is None or not length.isdigit() or int(length) > MAX_BODY:
            return None
        body = self.rfile.read(int(length))
        try:
            return parse_qs(body.decode("ascii"), keep_blank_values=True, strict_parsing=False)
        except UnicodeDecodeError:
            return None

    def route(self, method):
        parts = urlsplit(self.path)
        query = parse_qs(parts.query, keep_blank_values=True)
        program = {("GET", "/authorize"): self.authorize, ("POST", "/token"): self.token,
                   ("POST", "/revoke"): self.revoke}
        shared = {("POST", "/introspect"): self.introspect}
        controls = {("POST", "/control/issue"): self.control_issue,
                    ("POST", "/control/lifetime"): self.control_lifetime,
                    ("POST", "/control/length"): self.control_length,
                    ("POST", "/control/expire"): self.control_expire,
                    ("POST", "/control/revoke"): self.control_revoke,
                    ("POST", "/control/refuse"): self.control_refuse,
                    ("GET", "/control/calls"): self.control_calls}
        endpoints = dict(shared)
        endpoints.update(program if self.secure else controls)
        action = endpoints.get((method, parts.path))
        if action is None:
            return self.error(404, "not_found", "no such endpoint here")
        action(query)

    def do_GET(self):
        self.route("GET")

    def do_POST(self):
        self.route("POST")

    # -- the program's endpoints --------------------------------------------------------

    def authorize(self, query):
        redirect_uri = one(query, "redirect_uri")
        if not redirect_uri or not loopback_redirect(redirect_uri):
            # Never redirect to an address that is not a loopback listener.
            return self.reply(400, b"redirect_uri must be http://127.0.0.1:PORT/",
                              "text/plain")

        def back(params):
            state = one(query, "state")
            if state is not None:
                params["state"] = state
            separator = "&" if urlsplit(redirect_uri).query else "?"
            self.reply(302, b"", "text/plain",
                       [("Location", redirect_uri + separator + urlencode(params))])

        user = one(query, "login_hint")
        if (one(query, "response_type") != "code" or not one(query, "client_id") or not user
                or not one(query, "code_challenge")):
            return back({"error": "invalid_request",
                         "error_description": "response_type=code, client_id, login_hint and "
                                              "code_challenge are required"})
        if one(query, "code_challenge_method") != "S256":
            return back({"error": "invalid_request",
                         "error_description": "code_challenge_method must be S256"})
        with tokens.lock:
            if user in tokens.refuse:
                tokens.refuse.discard(user)
                refused = True
            else:
                refused = False
                code = secrets.token_urlsafe(24)
                tokens.codes[code] = dict(user=user, client_id=one(query, "client_id"),
                                          redirect_uri=redirect_uri,
                                          challenge=one(query, "code_challenge"),
                                          scope=one(query, "scope") or "",
                                          until=time.time() + CODE_LIFETIME, family=None)
        if refused:
            return back({"error": "access_denied",
                         "error_description": "The user declined the request."})
        back({"code": code})

    def token(self, _query):
        form = self.form()
        if form is None:
            return self.error(400, "invalid_request", "a bounded form body is required")
        grant = one(form, "grant_type")
        client_id = one(form, "client_id")
        if grant == "authorization_code":
            with tokens.lock:
                code = tokens.codes.get(one(form, "code") or "")
                tokens.count(code["user"] if code else "", grant)
                if code is not None and code["family"]:
                    # A code presented again was stolen or replayed: what it gave is withdrawn.
                    tokens.revoke_family(code["family"])
                    return self.error(400, "invalid_grant", "the code was used before")
                if code is not None:
                    code["family"] = "spent"  # used once, whatever the outcome
                verifier = one(form, "code_verifier") or ""
                if (code is None or code["until"] < time.time()
                        or code["client_id"] != client_id
                        or code["redirect_uri"] != one(form, "redirect_uri")):
                    return self.error(400, "invalid_grant", "unknown or expired code")
                challenge = base64.urlsafe_b64encode(
                    hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
                if not VERIFIER.match(verifier) or challenge != code["challenge"]:
                    return self.error(400, "invalid_grant", "code_verifier does not match")
                body = tokens.grant(code["user"], client_id, code["scope"])
                code["family"] = tokens.access[body["access_token"]]["family"]
            return self.reply(200, body)
        if grant == "refresh_token":
            with tokens.lock:
                entry = tokens.refresh.get(one(form, "refresh_token") or "")
                tokens.count(entry["user"] if entry else "", grant)
                if entry is None or not entry["active"] or entry["client_id"] != client_id:
                    return self.error(400, "invalid_grant",
                                      "the refresh token is revoked or unknown")
                # Rotation: the old refresh token is spent, its access tokens stay valid.
                entry["active"] = False
                body = tokens.grant(entry["user"], client_id, entry["scope"], entry["family"])
            return self.reply(200, body)
        self.error(400, "unsupported_grant_type", "authorization_code or refresh_token")

    def revoke(self, _query):
        form = self.form()
        if form is None:
            return self.error(400, "invalid_request", "a bounded form body is required")
        token = one(form, "token") or ""
        with tokens.lock:
            entry = tokens.refresh.get(token) or tokens.access.get(token)
            if entry is not None:
                tokens.revoke_family(entry["family"])
        self.reply(200, {})

    def introspect(self, _query):
        form = self.form()
        if form is None:
            return self.error(400, "invalid_request", "a bounded form body is required")
        with tokens.lock:
            entry = tokens.access.get(one(form, "token") or "")
            active = entry is not None and entry["until"] > time.time()
            body = {"active": False}
            if active:
                body = {"active": True, "username": entry["user"], "scope": entry["scope"],
                        "client_id": entry["client_id"], "token_type": "Bearer",
                        "exp": int(entry["until"])}
        self.reply(200, body)

    # -- test controls ------------------------------------------------------------------

    def user_of(self, query):
        user = one(query, "user")
        if not user:
            self.error(400, "invalid_request", "user= names the user")
        return user

    def control_issue(self, query):
        user = self.user_of(query)
        if user:
            with tokens.lock:
                body = tokens.grant(user, "quorvex-test", "mail")
            self.reply(200, body)

    def control_lifetime(self, query):
        user = self.user_of(query)
        seconds = one(query, "seconds")
        if user and (seconds is None or not re.match(r"^-?[0-9]{1,9}$", seconds)):
            return self.error(400, "invalid_request", "seconds= is a whole number")
        if user:
            with tokens.lock:
                tokens.lifetime[user] = int(seconds)
            self.reply(200, {})

    def control_length(self, query):
        user = self.user_of(query)
        chars = one(query, "chars")
        if user and (chars is None or not re.match(r"^[0-9]{2,5}$", chars)):
            return self.error(400, "invalid_request", "chars= is 10 to 99999")
        if user:
            with tokens.lock:
                tokens.length[user] = int(chars)
            self.reply(200, {})

    def control_expire(self, query):
        user = self.user_of(query)
        if user:
            with tokens.lock:
                for entry in tokens.access.values():
                    if entry["user"] == user:
                        entry["until"] = 0
            self.reply(200, {})

    def control_revoke(self, query):
        user = self.user_of(query)
        if user:
            with tokens.lock:
                families = {e["family"] for e in tokens.refresh.values() if e["user"] == user}
                families |= {e["family"] for e in tokens.access.values() if e["user"] == user}
                for family in families:
                    tokens.revoke_family(family)
            self.reply(200, {})

    def control_refuse(self, query):
        user = self.user_of(query)
        if user:
            with tokens.lock:
                tokens.refuse.add(user)
            self.reply(200, {})

    def control_calls(self, query):
        user = self.user_of(query)
        if user:
            with tokens.lock:
                body = dict(tokens.calls.get(user, dict.fromkeys(GRANTS, 0)))
            self.reply(200, body)


class SecureHandler(Handler):
    secure = True

    def setup(self):
        super().setup()  # the handler's timeout is set on the socket here
        self.connection.do_handshake()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # A client that left or spoke no TLS: nothing to tell (and no request to print).
        pass


class TlsServer(Server):
    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def get_request(self):
        sock, address = super().get_request()
        # The handshake happens on the request's own thread (do_handshake_on_connect is off),
        # bounded by the handler's timeout, so a client that never speaks TLS blocks nothing.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), address


def main():
    certs = os.path.join(top, "certs")
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(certs, "server.crt"), os.path.join(certs, "server.key"))
    ports = [int(p) for p in sys.argv[2:4]] if len(sys.argv) >= 4 else [0, 0]
    secure = TlsServer(("127.0.0.1", ports[0]), SecureHandler, context)
    plain = Server(("127.0.0.1", ports[1]), Handler)
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    stopped = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopped.set())
    signal.signal(signal.SIGINT, lambda *_: stopped.set())
    print("READY https=%d http=%d" % (secure.server_address[1], plain.server_address[1]),
          flush=True)
    while not stopped.wait(3600):
        pass
    for server in (secure, plain):
        server.shutdown()
        server.server_close()


main()
