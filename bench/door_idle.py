#!/usr/bin/env python3
"""Wake-ups of yoxapp while a door session waits for its caller.

  bench/door_idle.py BUILDDIR [--seconds S]

The door runs on each kind of connection a board hands over (a pseudo-
terminal, a pipe pair, a telnet socket), sits at the start screen, and its
context switches (/proc/PID/status, voluntary and involuntary) are counted
over S seconds once its first screen is out. A door that sleeps in one
blocking wait shows 0. The idle count of its last minute is measured too:
there the door wakes once a second by design, to redraw the count.
"""
import argparse
import os
import pty
import select
import socket
import subprocess
import sys
import tempfile
import time

DOOR32 = "{comm}\r\n{handle}\r\n38400\r\nBench Board\r\n1\r\nBench Caller\r\nBench{n}\r\n10\r\n{minutes}\r\n1\r\n{n}\r\n"
SOCKET_HANDLE = 5


def switches(pid):
    total = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def read_until_quiet(fd, quiet=0.5, limit=10.0):
    """Reads what the door sends until it has been silent for `quiet` s."""
    got = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return got


class Door:
    """yoxapp --door on one kind of connection; `fd` is the caller's end."""

    def __init__(self, program, workdir, line, n, extra):
        self.workdir = workdir
        comm, handle = (2, SOCKET_HANDLE) if line == "socket" else (0, -1)
        drop = os.path.join(workdir, "door32-%d.sys" % n)
        with open(drop, "w", newline="") as f:
            f.write(DOOR32.format(comm=comm, handle=handle, n=n, minutes=60))
        argv = [program, "--door", drop, "--out", workdir] + extra
        self.keep = []
        if line == "pty":
            self.pid, self.fd = pty.fork()
            if self.pid == 0:
                os.execv(program, argv)
            return
        if line == "pipe":
            to_door, from_caller = os.pipe()
            from_door, to_caller = os.pipe()
            stdin, stdout, fds = to_door, to_caller, {}
            self.fd, self.write_fd = from_door, from_caller
        else:
            caller, door = socket.socketpair()
            null = os.open(os.devnull, os.O_RDWR)
            stdin, stdout, fds = null, null, {SOCKET_HANDLE: door.fileno()}
            self.keep = [caller, door]
            self.fd = caller.fileno()
        self.pid = os.fork()
        if self.pid == 0:
            os.dup2(os.open(os.devnull, os.O_WRONLY), 2)  # the sysop's log
            os.dup2(stdin, 0)
            os.dup2(stdout, 1)
            for target, source in fds.items():
                os.dup2(source, target)
            os.execv(program, argv)

    def end(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)


def measure(program, workdir, line, n, extra, settle, seconds):
    door = Door(program, workdir, line, n, extra)
    try:
        read_until_quiet(door.fd)
        time.sleep(settle)
        before = switches(door.pid)
        time.sleep(seconds)
        after = switches(door.pid)
        return after - before
    finally:
        door.end()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=int, default=10, help="seconds of each idle wait")
    args = parser.parse_args()
    program = os.path.join(args.build, "yoxapp")
    if not os.access(program, os.X_OK):
        sys.exit("no yoxapp in " + args.build)

    rows = []
    with tempfile.TemporaryDirectory() as workdir:
        n = 0
        for line in ("pty", "pipe", "socket"):
            for label, extra in (("default --idle 300", []), ("--idle 0", ["--idle", "0"])):
                n += 1
                woke = measure(program, workdir, line, n, extra, 0.0, args.seconds)
                rows.append(("%ds at the start screen, %s, %s" % (args.seconds, line, label), woke, "0"))
        # --idle 20: the bar comes at 10 s and counts down once a second.
        n += 1
        count_seconds = 5
        woke = measure(program, workdir, "socket", n, ["--idle", "20"], 11.0, count_seconds)
        rows.append(("%ds of the idle count (socket, --idle 20)" % count_seconds, woke,
                     "about %d (one a second)" % count_seconds))

    print("%-62s %8s  %s" % ("door waiting", "wake-ups", "target"))
    print("-" * 96)
    for name, woke, target in rows:
        print("%-62s %8d  %s" % (name, woke, target))


if __name__ == "__main__":
    main()
