#!/usr/bin/env python3
"""What the terminal console costs a real terminal, measured on console_demo.

Runs tests/programs/console_demo in a pseudo-terminal of 80x25 and reports:
  - bytes of the first full frame, and the time from start to that frame
    (the frame ends with the cursor-style sequence; median of several runs);
  - bytes written to echo one typed character;
  - bytes written to repaint the whole screen (every cell changed);
  - peak memory (VmHWM, the high-water resident set) of the program.
Then the same first-frame figures for yoxapp itself (its start screen, which
ends with the cursor hidden), ended by SIGTERM.

Each step is closed by a bell the demo rings after presenting ('g'), so the
bytes between the key and the bell are exactly that step's output.

  bench/terminal_bytes.py BUILDDIR [--runs N] [--term TERM ...]
"""
import argparse
import os
import pty
import signal
import select
import statistics
import struct
import sys
import time
import fcntl
import termios

FRAME_END = {"xterm-256color": b"\x1b[1 q", "tmux-256color": b"\x1b[1 q",
             "linux": b"\x1b[?8c"}


class Demo:
    def __init__(self, program, term, arguments=("screen",)):
        self.started = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = term
            os.environ.pop("TMUX", None)
            try:
                os.chdir("/tmp")  # yoxapp may write its files here
                os.execv(program, [program, *arguments])
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.output = b""

    def read_until(self, marker, start=0, limit=10.0):
        deadline = time.monotonic() + limit
        while self.output.find(marker, start) < 0:
            if time.monotonic() > deadline:
                raise RuntimeError("no %r from the demo" % marker)
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    self.output += os.read(self.fd, 65536)
                except OSError:
                    break
        return self.output.find(marker, start)

    def step(self, key):
        """Bytes the demo writes in answer to one key, up to its bell."""
        start = len(self.output)
        os.write(self.fd, key + b"g")
        return self.read_until(b"\a", start) - start

    def peak_memory(self):
        """VmHWM of the running program in KiB: its own peak, not that of the
        Python process it was forked from (which rusage would count)."""
        with open("/proc/%d/status" % self.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def finish(self, end_by_signal=False):
        peak = self.peak_memory()
        if end_by_signal:
            os.kill(self.pid, signal.SIGTERM)
        else:
            os.write(self.fd, b"q")
        try:
            while True:
                ready, _, _ = select.select([self.fd], [], [], 0.05)
                if ready:
                    os.read(self.fd, 65536)
        except OSError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return peak


def measure(program, term, runs):
    frame_times, frame_bytes, echo, repaint, peak = [], [], [], [], []
    for _ in range(runs):
        demo = Demo(program, term)
        end = demo.read_until(FRAME_END[term])
        frame_times.append((time.monotonic() - demo.started) * 1000)
        frame_bytes.append(end + len(FRAME_END[term]))
        echo.append(demo.step(b"x"))
        repaint.append(demo.step(b"r"))
        peak.append(demo.finish())
    return {
        "first frame bytes": statistics.median(frame_bytes),
        "start to first frame, ms (median)": round(statistics.median(frame_times), 1),
        "echo one character, bytes": statistics.median(echo),
        "repaint whole screen, bytes": statistics.median(repaint),
        "peak memory, KiB (max)": max(peak),
    }


def measure_program(program, term, runs):
    frame_times, frame_bytes, peak = [], [], []
    for _ in range(runs):
        run = Demo(program, term, ())
        end = run.read_until(b"\x1b[?25l")  # the start screen hides the cursor last
        frame_times.append((time.monotonic() - run.started) * 1000)
        frame_bytes.append(end + 6)
        peak.append(run.finish(end_by_signal=True))
    return {
        "first frame bytes": statistics.median(frame_bytes),
        "start to first frame, ms (median)": round(statistics.median(frame_times), 1),
        "peak memory, KiB (max)": max(peak),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--term", action="append", choices=sorted(FRAME_END))
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, "tests", "programs", "console_demo"))
    if not os.access(program, os.X_OK):
        sys.exit("no console_demo in %s (build the tests first)" % args.build)
    for term in args.term or ["xterm-256color", "linux"]:
        print("console_demo, %s (%d runs)" % (term, args.runs))
        for name, value in measure(program, term, args.runs).items():
            print("  %-36s %s" % (name, value))
    yoxapp = os.path.abspath(os.path.join(args.build, "yoxapp"))
    if os.access(yoxapp, os.X_OK):
        print("yoxapp, xterm-256color (%d runs)" % args.runs)
        for name, value in measure_program(yoxapp, "xterm-256color", args.runs).items():
            print("  %-36s %s" % (name, value))


if __name__ == "__main__":
    main()
