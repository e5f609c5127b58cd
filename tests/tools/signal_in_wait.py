#!/usr/bin/env python3
"""Runs the runtime until it waits, sends it a signal, and reports how it ended.

    signal_in_wait.py [--pty] SIGNAL MARK BINARY ARGS...

The runtime's standard input is a pipe that stays open and empty (or, with
--pty, a terminal that nobody types on), so a question blocks for ever.
Once MARK (UTF-8) has appeared in its output, and a moment later, SIGNAL
(TERM, INT, ...) is sent. The output so far is printed, then
"status N" (N as a shell reports it: 128 + signal number when a signal
killed it). Exits 1 when the runtime was still running 10 s after the
signal (it is then killed) or MARK never appeared within 20 s.
"""
import os
import pty
import select
import signal
import subprocess
import sys
import time


def read_until(fd, mark, seconds, out):
    deadline = time.monotonic() + seconds
    while mark not in out:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # the terminal closed
                chunk = b""
            if not chunk:
                return mark in out
            out.extend(chunk)
    return True


def drain(fd, out):
    while select.select([fd], [], [], 0.2)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        out.extend(chunk)


def wait_ended(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.05)
    return None


def main():
    args = sys.argv[1:]
    use_pty = args[:1] == ["--pty"]
    if use_pty:
        args = args[1:]
    signame, mark, command = args[0], args[1].encode(), args[2:]
    signum = getattr(signal, "SIG" + signame)
    if use_pty:
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(command[0], command)
    else:
        stdin_read, stdin_write = os.pipe()  # the write end stays open, unused
        proc = subprocess.Popen(command, stdin=stdin_read, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        os.close(stdin_read)
        pid, fd = proc.pid, proc.stdout.fileno()
    out = bytearray()
    if not read_until(fd, mark, 20, out):
        os.kill(pid, signal.SIGKILL)
        sys.stdout.write(out.decode(errors="replace"))
        print(f"\nthe output never showed {args[1]!r}")
        return 1
    time.sleep(0.3)  # let it reach the wait
    os.kill(pid, signum)
    code = wait_ended(pid, 10)
    drain(fd, out)
    sys.stdout.write(out.decode(errors="replace").replace("\r\n", "\n"))
    if code is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        print(f"still running 10 s after SIG{signame}")
        return 1
    print(f"status {code if code >= 0 else 128 - code}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
