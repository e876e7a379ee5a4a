#!/usr/bin/python3
# The servers the account detection talks to inside a test's network namespace: HTTPS on 443
# serving DIR/www/<host>/<path> (certificate from the test CA), a POP3 greeting on 110 and an
# SMTP greeting on 587. A host whose folder holds a file named "stall" accepts the connection
# and never answers, so that a test can stop a detection that waits. Prints READY when all
# listen; SIGTERM ends it.
import asyncio
import os
import signal
import ssl
import sys

root = sys.argv[1]
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(os.path.join(root, "web.crt"), os.path.join(root, "web.key"))


async def https(reader, writer):
    try:
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
    except Exception:
        writer.close()
        return
    lines = head.decode("latin-1").split("\r\n")
    path = lines[0].split(" ")[1].split("?")[0]
    host = ""
    for line in lines[1:]:
        if line.lower().startswith("host:"):
            host = line[5:].strip().split(":")[0].lower()
    folder = os.path.join(root, "www", host)
    if os.path.exists(os.path.join(folder, "stall")):
        await asyncio.sleep(3600)
        return
    file = os.path.normpath(os.path.join(folder, path.lstrip("/")))
    if file.startswith(folder + os.sep) and os.path.isfile(file):
        with open(file, "rb") as f:
            body = f.read()
        writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n"
                     b"Connection: close\r\n\r\n" % len(body) + body)
    else:
        writer.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    await writer.drain()
    writer.close()


def greeter(greeting):
    async def serve(reader, writer):
        writer.write(greeting)
        await writer.drain()
        try:
            await asyncio.wait_for(reader.readline(), 10)
        except Exception:
            pass
        writer.close()
    return serve


async def main():
    servers = [
        await asyncio.start_server(https, "127.0.0.1", 443, ssl=context),
        await asyncio.start_server(greeter(b"+OK POP3 ready\r\n"), "127.0.0.1", 110),
        await asyncio.start_server(greeter(b"220 smtp ESMTP ready\r\n"), "127.0.0.1", 587),
    ]
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    print("READY", flush=True)
    await stop.wait()
    for server in servers:
        server.close()


asyncio.run(main())
