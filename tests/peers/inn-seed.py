#!/usr/bin/env python3
"""inn-seed.py HOST PORT: posts the test articles to the INN peer through a plain POST session.

local.general gets 300 ordinary articles (every tenth with a long References header, whose overview line
passes 4 KiB), local.test a few with body lines "." and ".." and 8-bit bodies, and local.binaries one
article of 5 MiB. Their bodies are deterministic, so the tests rebuild them to compare.
"""
import socket
import sys


def reply(f):
    line = f.readline()
    if not line:
        raise SystemExit("inn-seed: connection closed")
    return line.decode("latin-1").rstrip("\r\n")


def post(sock, f, headers, body_lines):
    sock.sendall(b"POST\r\n")
    r = reply(f)
    if not r.startswith("340"):
        raise SystemExit("inn-seed: POST refused: " + r)
    out = bytearray()
    for h in headers:
        out += h.encode("latin-1") + b"\r\n"
    out += b"\r\n"
    for line in body_lines:
        if line.startswith(b"."):
            line = b"." + line
        out += line + b"\r\n"
    out += b".\r\n"
    sock.sendall(bytes(out))
    r = reply(f)
    if not r.startswith("240"):
        raise SystemExit("inn-seed: post failed: " + r)


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    sock = socket.create_connection((host, port), timeout=60)
    f = sock.makefile("rb")
    greeting = reply(f)
    if not greeting.startswith("200"):
        raise SystemExit("inn-seed: greeting " + greeting)
    # A server that greets 127.0.0.1 as a feed peer (transit mode) takes a post only after MODE READER;
    # a reader answers it with 200 as well.
    sock.sendall(b"MODE READER\r\n")
    r = reply(f)
    if not r.startswith("20"):
        raise SystemExit("inn-seed: MODE READER refused: " + r)
    for n in range(1, 301):
        headers = [
            "From: Seeder <seed@test.invalid>",
            "Newsgroups: local.general",
            "Subject: general article %d" % n,
            "Message-ID: <general-%d@test.invalid>" % n,
        ]
        if n % 10 == 0:
            refs = " ".join("<ref-%d-%d@test.invalid>" % (n, k) for k in range(200))
            # Folded at blanks so no header line passes 998 octets; the overview unfolds it.
            words, lines, current = refs.split(" "), [], "References:"
            for w in words:
                if len(current) + len(w) + 1 > 900:
                    lines.append(current)
                    current = "\t" + w
                else:
                    current += " " + w
            lines.append(current)
            headers.append("\r\n".join(lines))
        body = [b"Body of general article %d." % n, b"Line two of %d." % n]
        post(sock, f, headers, body)
    post(sock, f, ["From: Seeder <seed@test.invalid>", "Newsgroups: local.test", "Subject: dot lines",
                   "Message-ID: <dots@test.invalid>"],
         [b"before", b".", b"..", b".hidden", b"after"])
    post(sock, f, ["From: Seeder <seed@test.invalid>", "Newsgroups: local.test", "Subject: eight bit",
                   "Message-ID: <eightbit@test.invalid>", "Content-Type: text/plain; charset=iso-8859-1",
                   "Content-Transfer-Encoding: 8bit"],
         [bytes(range(0xA0, 0x100)), "Grüße aus Köln".encode("utf-8")])
    big = [(b"%07d " % i) + b"x" * 120 for i in range(5 * 1024 * 1024 // 129)]
    post(sock, f, ["From: Seeder <seed@test.invalid>", "Newsgroups: local.binaries", "Subject: five mebibytes",
                   "Message-ID: <big@test.invalid>"], big)
    sock.sendall(b"QUIT\r\n")
    sock.close()


if __name__ == "__main__":
    main()
