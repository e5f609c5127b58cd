#!/usr/bin/env python3
"""Runs a command with a PulseAudio null sink as the only audio output.

    null_sink.py MIN_PEAK -- COMMAND...

Starts a private PulseAudio server (its own runtime folder, anonymous
clients) with a null sink, records the sink's monitor with parec while the
command runs, and hands the command PULSE_SERVER. Exits with the command's
status, or 1 when the loudest sample stayed below MIN_PEAK (0 checks
nothing). Without pulseaudio or parec the test is skipped (status 77).
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time


def main():
    argv = sys.argv[1:]
    if len(argv) < 3 or argv[1] != "--":
        sys.exit("usage: null_sink.py MIN_PEAK -- COMMAND...")
    min_peak, command = int(argv[0]), argv[2:]
    if not shutil.which("pulseaudio") or not shutil.which("parec"):
        print("null_sink: pulseaudio or parec is missing; skipped")
        sys.exit(77)
    root = tempfile.mkdtemp(prefix="nullsink.")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)
    socket = os.path.join(root, "native")
    env = dict(os.environ, HOME=root, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=root)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
         "-L", "module-null-sink sink_name=nul"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env["PULSE_SERVER"] = "unix:" + socket
    recorder = None
    try:
        for _ in range(100):
            if os.path.exists(socket):
                break
            time.sleep(0.05)
        else:
            print("null_sink: the PulseAudio server did not start; skipped")
            sys.exit(77)
        record = open(os.path.join(root, "rec.raw"), "wb")
        recorder = subprocess.Popen(
            # The server hands a recording over in fragments, by default of
            # 2 s: a short command would end before the first arrived.
            ["parec", "-d", "nul.monitor", "--format=s16le", "--rate=22050", "--channels=1",
             "--latency-msec=20"],
            env=env, stdout=record, stderr=subprocess.DEVNULL)
        time.sleep(0.2)
        try:
            status = subprocess.run(command, env=dict(os.environ, PULSE_SERVER=env["PULSE_SERVER"]),
                                    timeout=60).returncode
        except subprocess.TimeoutExpired:
            status = 124
        # The last fragments still arrive after the command ends.
        time.sleep(0.3)
        recorder.terminate()
        recorder.wait(5)
        record.close()
        data = open(os.path.join(root, "rec.raw"), "rb").read()
        samples = array.array("h", data[:len(data) // 2 * 2])
        peak = max((abs(s) for s in samples), default=0)
        if peak < min_peak:
            print("null_sink: the loudest sample was %d, expected at least %d" % (peak, min_peak))
            status = status or 1
        sys.exit(status)
    finally:
        if recorder and recorder.poll() is None:
            recorder.kill()
        server.terminate()
        try:
            server.wait(5)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
