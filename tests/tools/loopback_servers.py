#!/usr/bin/env python3
"""Runs a command while test servers listen on loopback addresses.

    loopback_servers.py SERVERS FIXTURES -- COMMAND...

SERVERS is a file of lines "KIND ADDRESS" (KIND: http, ftp, smtp, pop3;
ADDRESS inside 127.0.0.0/8). Each server listens on its protocol's port
(80, 21, 25, 110) at its address and keeps its files in a fresh folder,
NET_SERVER_DIR, which the command sees in its environment:

  www/        files served by HTTP; POST /echo answers with the body it got
              and keeps it in post.body; /slow trickles 40 chunks of 100
              bytes 50 ms apart; /redirect answers 302 to /hello.txt;
              /cut promises 1000 bytes and sends 10
  ftp/        the FTP home of user "user", password "pass"; every command
              line the server gets is appended to ftp.log; NLST takes a
              pattern
  smtp/       each mail received as N.eml with N.json (envelope sender,
              recipients, the login used); AUTH LOGIN takes user/pass
  pop3/       the mailbox: *.eml in name order; user "user", password
              "pass" (APOP too); commands appended to pop3.log; deleted
              mails are removed at QUIT

FIXTURES, when it is a folder, is copied into NET_SERVER_DIR first. Exits
with the command's status; the command is killed after 50 s.
"""
import asyncio
import fnmatch
import hashlib
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

ROOT = None


def append(path, line):
    with open(path, "a", encoding="utf-8", errors="replace") as f:
        f.write(line + "\n")


# ---- HTTP ----

class HttpHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=os.path.join(ROOT, "www"), **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(40 * 100))
            self.end_headers()
            for i in range(40):
                self.wfile.write(bytes([65 + i % 26]) * 100)
                self.wfile.flush()
                time.sleep(0.05)
            return
        if self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/hello.txt")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            return
        append(os.path.join(ROOT, "http.log"), "GET " + self.path)
        super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path != "/echo":
            self.send_error(404)
            return
        with open(os.path.join(ROOT, "post.body"), "wb") as f:
            f.write(body)
        append(os.path.join(ROOT, "http.log"),
               "POST " + self.path + " " + self.headers.get("Content-Type", ""))
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class ThreadingServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def start_http(address):
    os.makedirs(os.path.join(ROOT, "www"), exist_ok=True)
    server = ThreadingServer((address, 80), HttpHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.shutdown


# ---- FTP ----

def start_ftp(address):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer
    import logging
    logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)

    home = os.path.join(ROOT, "ftp")
    os.makedirs(home, exist_ok=True)
    log = os.path.join(ROOT, "ftp.log")
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "pass", home, perm="elradfmwMT")

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            append(log, line if cmd != "PASS" else "PASS ****")
            return super().pre_process_command(line, cmd, arg)

        # Name lists take a pattern, as most servers' do.
        def ftp_NLST(self, path):
            pattern = os.path.basename(path)
            if not any(c in pattern for c in "*?["):
                return super().ftp_NLST(path)
            folder = os.path.dirname(path)
            names = sorted(n for n in os.listdir(folder) if fnmatch.fnmatch(n, pattern))
            data = "".join(n + "\r\n" for n in names).encode("utf-8")
            self.push_dtp_data(data, isproducer=False, cmd="NLST")
            return path

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.1
    Handler.passive_ports = range(30000 + int(address.split(".")[3]) * 10,
                                  30000 + int(address.split(".")[3]) * 10 + 10)
    server = ThreadedFTPServer((address, 21), Handler)
    thread = threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2}, daemon=True)
    thread.start()
    return server.close_all


# ---- SMTP ----

def start_smtp(address):
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult

    box = os.path.join(ROOT, "smtp")
    os.makedirs(box, exist_ok=True)
    logins = []

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == b"user" and auth_data.password == b"pass"
        if ok:
            logins.append(mechanism)
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            n = len([f for f in os.listdir(box) if f.endswith(".eml")]) + 1
            with open(os.path.join(box, "%d.eml" % n), "wb") as f:
                f.write(envelope.original_content or envelope.content)
            with open(os.path.join(box, "%d.json" % n), "w") as f:
                json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                           "auth": logins[-1] if logins else None}, f)
            return "250 OK"

    controller = Controller(Handler(), hostname=address, port=25,
                            authenticator=authenticator, auth_require_tls=False,
                            decode_data=False)
    controller.start()
    return controller.stop


# ---- POP3 ----

class Pop3Handler(socketserver.StreamRequestHandler):
    def reply(self, text):
        self.wfile.write(text.encode("latin-1") + b"\r\n")

    def handle(self):
        box = os.path.join(ROOT, "pop3")
        log = os.path.join(ROOT, "pop3.log")
        names = sorted(f for f in os.listdir(box) if f.endswith(".eml"))
        mails = []
        for name in names:
            with open(os.path.join(box, name), "rb") as f:
                mails.append(f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
        deleted = set()
        stamp = "<%d.%d@mirosoka-test>" % (os.getpid(), int(time.time()))
        self.reply("+OK POP3 ready " + stamp)
        user = None
        authed = False
        while True:
            line = self.rfile.readline()
            if not line:
                return
            line = line.decode("latin-1").rstrip("\r\n")
            parts = line.split(" ")
            cmd = parts[0].upper()
            append(log, "PASS ****" if cmd == "PASS" else line)
            arg = parts[1:]
            if cmd == "QUIT":
                for i in sorted(deleted):
                    os.remove(os.path.join(box, names[i]))
                self.reply("+OK bye")
                return
            if cmd == "CAPA":
                self.reply("+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.")
            elif cmd == "USER":
                user = arg[0] if arg else None
                self.reply("+OK")
            elif cmd == "PASS":
                authed = user == "user" and arg == ["pass"]
                self.reply("+OK" if authed else "-ERR login failed")
            elif cmd == "APOP":
                want = hashlib.md5((stamp + "pass").encode()).hexdigest()
                authed = len(arg) == 2 and arg[0] == "user" and arg[1] == want
                self.reply("+OK" if authed else "-ERR login failed")
            elif not authed:
                self.reply("-ERR not logged in")
            elif cmd == "STAT":
                live = [i for i in range(len(mails)) if i not in deleted]
                self.reply("+OK %d %d" % (len(live), sum(len(mails[i]) for i in live)))
            elif cmd == "LIST" or cmd == "UIDL":
                if arg:
                    i = int(arg[0]) - 1
                    value = len(mails[i]) if cmd == "LIST" else names[i]
                    self.reply("+OK %d %s" % (i + 1, value))
                else:
                    self.reply("+OK")
                    for i in range(len(mails)):
                        if i not in deleted:
                            self.reply("%d %s" % (i + 1, len(mails[i]) if cmd == "LIST" else names[i]))
                    self.reply(".")
            elif cmd == "RETR" or cmd == "TOP":
                i = int(arg[0]) - 1
                if i < 0 or i >= len(mails) or i in deleted:
                    self.reply("-ERR no such message")
                    continue
                self.reply("+OK")
                data = mails[i]
                if cmd == "TOP":
                    data = data.split(b"\r\n\r\n", 1)[0] + b"\r\n"
                for l in data.split(b"\r\n")[:-1] if data.endswith(b"\r\n") else data.split(b"\r\n"):
                    self.wfile.write((b"." + l if l.startswith(b".") else l) + b"\r\n")
                self.reply(".")
            elif cmd == "DELE":
                deleted.add(int(arg[0]) - 1)
                self.reply("+OK")
            elif cmd == "NOOP":
                self.reply("+OK")
            elif cmd == "RSET":
                deleted.clear()
                self.reply("+OK")
            else:
                self.reply("-ERR unknown")


def start_pop3(address):
    os.makedirs(os.path.join(ROOT, "pop3"), exist_ok=True)
    server = socketserver.ThreadingTCPServer((address, 110), Pop3Handler, bind_and_activate=False)
    server.allow_reuse_address = True
    server.daemon_threads = True
    server.server_bind()
    server.server_activate()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.shutdown


STARTERS = {"http": start_http, "ftp": start_ftp, "smtp": start_smtp, "pop3": start_pop3}


def main():
    global ROOT
    servers, fixtures, sep, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    assert sep == "--" and command
    ROOT = tempfile.mkdtemp(prefix="mrk-net.")
    try:
        if os.path.isdir(fixtures):
            shutil.copytree(fixtures, ROOT, dirs_exist_ok=True)
        stops = []
        with open(servers) as f:
            for line in f:
                words = line.split()
                if not words or words[0].startswith("#"):
                    continue
                kind, address = words
                assert address.startswith("127.") and address != "127.0.0.1", address
                stops.append(STARTERS[kind](address))
        env = dict(os.environ, NET_SERVER_DIR=ROOT)
        try:
            status = subprocess.run(command, env=env, timeout=50).returncode
        except subprocess.TimeoutExpired:
            print("loopback_servers: the command ran longer than 50 s", file=sys.stderr)
            status = 1
        for stop in stops:
            stop()
        return status
    finally:
        shutil.rmtree(ROOT, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
