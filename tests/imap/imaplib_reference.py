#!/usr/bin/env python3
"""The reference client of the mail tests: Python's imaplib against the same Dovecot.

imaplib_reference.py PORT USER PASSWORD COMMAND ARGS...
  fetch MAILBOX N ITEM      the raw data of ITEM (BODY.PEEK[...], RFC822.SIZE, FLAGS, INTERNALDATE)
  dump MAILBOX DIR ITEM...  the same for every message and item, into DIR/N.K (K the item's index), and
                            the structure line into DIR/N.structure
  structure MAILBOX N       the top-level part count and content types by Python's email parser
  append MAILBOX FILE...    appends each file (as it is, octet for octet)
  expunge MAILBOX N         marks message N \\Deleted and expunges it
  create MAILBOX / delete MAILBOX   (names in modified UTF-7, as on the wire)
  flags MAILBOX N           the message's flags
"""
import email
import email.policy
import imaplib
import re
import sys


def quoted(name):
    return '"' + name.replace('\\', '\\\\').replace('"', '\\"') + '"'


def fetch_item(m, n, item):
    typ, data = m.fetch(n, '(' + item + ')')
    if typ != 'OK' or not data or data[0] is None:
        sys.exit('no such message')
    for part in data:
        if isinstance(part, tuple):
            return part[1]
    # Items without a literal: the value after the item name.
    line = data[0].decode('latin-1')
    name = item.split('[')[0].replace('.PEEK', '')
    match = re.search(re.escape(name) + r' (\([^)]*\)|"[^"]*"|\d+)', line)
    return match.group(1).strip('"').encode('latin-1') if match else b''


def structure(m, n):
    msg = email.message_from_bytes(fetch_item(m, n, 'BODY.PEEK[]'), policy=email.policy.compat32)
    parts = msg.get_payload() if msg.is_multipart() else [msg]
    return ('%d %s' % (len(parts), ' '.join(p.get_content_type() for p in parts))).encode()


def main():
    port, user, password, command, *args = sys.argv[1:]
    m = imaplib.IMAP4('127.0.0.1', int(port))
    m.login(user, password)
    out = sys.stdout.buffer
    if command == 'append':
        for path in args[1:]:
            with open(path, 'rb') as f:
                typ, _ = m.append(quoted(args[0]), None, None, f.read())
            if typ != 'OK':
                sys.exit('append failed')
    elif command in ('create', 'delete'):
        getattr(m, command)(quoted(args[0]))
    else:
        m.select(quoted(args[0]))
        n = args[1]
        if command == 'dump':
            typ, data = m.search(None, 'ALL')
            for number in data[0].split():
                number = number.decode()
                for k, item in enumerate(args[2:]):
                    with open('%s/%s.%d' % (n, number, k), 'wb') as f:
                        f.write(fetch_item(m, number, item))
                with open('%s/%s.structure' % (n, number), 'wb') as f:
                    f.write(structure(m, number))
        elif command == 'fetch':
            out.write(fetch_item(m, n, args[2]))
        elif command == 'flags':
            out.write(fetch_item(m, n, 'FLAGS'))
        elif command == 'structure':
            out.write(structure(m, n))
        elif command == 'expunge':
            m.store(n, '+FLAGS', '\\Deleted')
            m.expunge()
    m.logout()


main()
