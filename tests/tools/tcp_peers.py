#!/usr/bin/env python3
"""Runs a command while small TCP peers work on 127.0.0.1.

    tcp_peers.py PEERS -- COMMAND...

PEERS holds one peer per line (blank lines and "#" lines are skipped):

  echo PORT                      a server that sends back every piece it
                                 gets; after a piece holding "bye" it closes
  greeter PORT TEXT              a server that sends TEXT to each client
                                 and closes the connection
  closed PORT                    a port bound but not listening: connecting
                                 to it is refused
  silent PORT                    a server whose queue is full: connecting
                                 to it gets no answer
  mute PORT                      a server that takes every connection and
                                 never sends anything
  client NAME PORT DELAY TEXT    after DELAY seconds, connects to the
                                 command's server (retrying for 20 s), sends
                                 TEXT and reads until the server closes
  expect NAME TEXT               what client NAME must have read, checked
                                 after the command ended ("-" for nothing)

TEXT is UTF-8 in the peer file and travels as CP932. Exits with the command's
status, or 1 when an expectation failed; everything is stopped after 60 s.
"""
import socket
import subprocess
import sys
import threading
import time

STOP = threading.Event()
LISTENING = []


def server(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(8)
    s.settimeout(0.2)
    LISTENING.append(s)
    return s


def serve(s, talk):
    while not STOP.is_set():
        try:
            conn, _ = s.accept()
        except (socket.timeout, OSError):
            continue
        threading.Thread(target=talk, args=(conn,), daemon=True).start()


def echo(conn):
    with conn:
        while True:
            try:
                data = conn.recv(65536)
            except OSError:
                return
            if not data:
                return
            conn.sendall(data)
            if b"bye" in data:
                return


def mute(conn):
    conn.settimeout(None)
    with conn:
        try:
            while conn.recv(65536):
                pass
        except OSError:
            pass


def greeter(text):
    def talk(conn):
        with conn:
            conn.sendall(text)
    return talk


def client(port, delay, text, got):
    time.sleep(delay)
    end = time.time() + 20
    while not STOP.is_set():
        try:
            conn = socket.create_connection(("127.0.0.1", port), timeout=1)
            break
        except OSError:
            if time.time() > end:
                return
            time.sleep(0.05)
    else:
        return
    with conn:
        conn.settimeout(30)
        conn.sendall(text)
        try:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                got.extend(data)
        except OSError:
            pass


def main():
    argv = sys.argv[1:]
    if "--" not in argv:
        sys.exit("usage: tcp_peers.py PEERS -- COMMAND...")
    cut = argv.index("--")
    peers, command = argv[0], argv[cut + 1:]
    clients, expected, threads, held = {}, {}, [], []
    with open(peers, encoding="utf-8") as f:
        lines = [l.split(None, 4) for l in f.read().splitlines()
                 if l.strip() and not l.startswith("#")]
    for words in lines:
        kind = words[0]
        if kind == "echo":
            threads.append(threading.Thread(target=serve, args=(server(int(words[1])), echo)))
        elif kind == "greeter":
            text = " ".join(words[2:]).encode("cp932")
            threads.append(threading.Thread(target=serve,
                                            args=(server(int(words[1])), greeter(text))))
        elif kind == "mute":
            threads.append(threading.Thread(target=serve, args=(server(int(words[1])), mute)))
        elif kind == "closed":
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.1", int(words[1])))
            held.append(s)
        elif kind == "silent":
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.1", int(words[1])))
            s.listen(0)
            filler = socket.create_connection(("127.0.0.1", int(words[1])), timeout=2)
            held += [s, filler]
        elif kind == "client":
            name, port, delay = words[1], int(words[2]), float(words[3])
            text = words[4].encode("cp932") if len(words) > 4 else b""
            clients[name] = bytearray()
            threads.append(threading.Thread(target=client,
                                            args=(port, delay, text, clients[name])))
        elif kind == "expect":
            line = " ".join(words[2:]) if len(words) > 2 else ""
            expected[words[1]] = b"" if line == "-" else line.encode("cp932")
        else:
            sys.exit("tcp_peers.py: unknown peer kind " + kind)
    for t in threads:
        t.daemon = True
        t.start()
    try:
        status = subprocess.run(command, timeout=60).returncode
    except subprocess.TimeoutExpired:
        status = 124
    time.sleep(0.2)
    STOP.set()
    for name, want in expected.items():
        got = bytes(clients.get(name, b""))
        if got != want:
            print("tcp_peers: client %s read %r, expected %r" % (name, got, want))
            status = status or 1
    sys.exit(status)


if __name__ == "__main__":
    main()
