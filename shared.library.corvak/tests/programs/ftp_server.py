#!/usr/bin/python3
# ftp_server.py — the FTP server of the upload client tests: pyftpdlib on a loopback address
# (127.0.0.1 or ::1) with one user whose home is ROOT, active-mode data connections only to the
# client's own address. Announces "PORT <port>" and serves until its standard input closes.
import argparse
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
import logging

logging.basicConfig(level=logging.WARNING)

parser = argparse.ArgumentParser()
parser.add_argument("--host", default="127.0.0.1")
parser.add_argument("--root", required=True)
parser.add_argument("--user", default="uploader")
parser.add_argument("--password", default="secret")
args = parser.parse_args()

authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.permit_foreign_addresses = False
server = FTPServer((args.host, 0), handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), server.close_all()), daemon=True).start()
try:
    server.serve_forever(timeout=0.2, blocking=True, handle_exit=True)
except Exception:
    pass
