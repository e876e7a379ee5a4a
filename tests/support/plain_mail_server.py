"""A POP3 and SMTP server without any encryption, for the tests that check no password goes
out in plain text: it offers no STLS / STARTTLS (as a server would whose offer a man in the
middle stripped), accepts any login, and appends every line it receives to LOG, so a test can
read exactly what a client sent. Prints "READY" once both ports listen; SIGTERM stops it.

Usage: /usr/bin/python3 plain_mail_server.py ADDRESS POP_PORT SMTP_PORT LOG MODE
MODE: "capa" (CAPA without STLS), "nocapa" (CAPA unknown, STLS refused), "apop" (like capa,
with an APOP challenge in the greeting).
"""
import signal
import socketserver
import sys
import threading

address, pop_port, smtp_port, log_path, mode = sys.argv[1:6]
lock = threading.Lock()


def record(kind, line):
    with lock, open(log_path, "ab") as log:
        log.write(kind + b" " + line + b"\n")


class Pop(socketserver.StreamRequestHandler):
    def handle(self):
        greeting = b"+OK plain test server ready"
        if mode == "apop":
            greeting += b" <1896.697170952@plain.test>"
        self.wfile.write(greeting + b"\r\n")
        for raw in self.rfile:
            line = raw.rstrip(b"\r\n")
            record(b"POP3", line)
            word = line.split(b" ")[0].upper()
            if word == b"CAPA":
                if mode == "nocapa":
                    self.wfile.write(b"-ERR unknown command\r\n")
                else:
                    self.wfile.write(b"+OK\r\nUSER\r\nSASL PLAIN\r\nUIDL\r\n.\r\n")
            elif word == b"STLS":
                self.wfile.write(b"-ERR unknown command\r\n")
            elif word == b"STAT":
                self.wfile.write(b"+OK 0 0\r\n")
            elif word == b"QUIT":
                self.wfile.write(b"+OK bye\r\n")
                return
            else:
                self.wfile.write(b"+OK\r\n")


class Smtp(socketserver.StreamRequestHandler):
    def handle(self):
        self.wfile.write(b"220 plain.test ESMTP\r\n")
        for raw in self.rfile:
            line = raw.rstrip(b"\r\n")
            record(b"SMTP", line)
            word = line.split(b" ")[0].upper()
            if word == b"EHLO":
                self.wfile.write(b"250-plain.test\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n")
            elif word == b"AUTH":
                self.wfile.write(b"235 2.7.0 Authentication successful\r\n")
            elif word == b"QUIT":
                self.wfile.write(b"221 bye\r\n")
                return
            else:
                self.wfile.write(b"250 ok\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


servers = [Server((address, int(pop_port)), Pop), Server((address, int(smtp_port)), Smtp)]
for server in servers:
    threading.Thread(target=server.serve_forever, daemon=True).start()
stopped = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stopped.set())
print("READY", flush=True)
stopped.wait()
