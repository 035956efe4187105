#!/usr/bin/python3
# mail_server.py — the mail server of the SMTP client tests: aiosmtpd on 127.0.0.1 with AUTH
# (PLAIN and LOGIN) for one user, a plain listener and, given a certificate and key, a TLS
# listener. Each message lands in OUT/msg<N>.eml (its bytes as received) with OUT/msg<N>.env
# (sender and recipients, one a line); every AUTH attempt adds a line to OUT/auth.log. Announces
# "PORT <plain>" and "TLSPORT <tls>" and runs until its standard input closes.
import argparse
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--out", required=True)
parser.add_argument("--user", default="mailer")
parser.add_argument("--password", default="secret")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--refuse", default="", help="recipients refused with 550, comma separated")
args = parser.parse_args()
refused = set(filter(None, args.refuse.split(",")))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Handler:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in refused:
            return "550 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        base = os.path.join(args.out, "msg%d" % Handler.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user and \
        auth_data.password.decode() == args.password
    with open(os.path.join(args.out, "auth.log"), "a") as f:
        f.write("%s %s\n" % (mechanism, "ok" if ok else "refused"))
    return AuthResult(success=ok, handled=False)


common = dict(authenticator=authenticator, auth_require_tls=False)
controllers = []
plain = Controller(Handler(), hostname="127.0.0.1", port=free_port(), **common)
plain.start()
controllers.append(plain)
print("PORT %d" % plain.port, flush=True)
if args.cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    secure = Controller(Handler(), hostname="127.0.0.1", port=free_port(), ssl_context=context, **common)
    secure.start()
    controllers.append(secure)
    print("TLSPORT %d" % secure.port, flush=True)
try:
    sys.stdin.read()
finally:
    for c in controllers:
        c.stop()
