#!/usr/bin/env python3
"""yoxapp on a pseudo-terminal: bytes, latency, start-up, idle cost, memory,
and the decoder benchmark, printed as one table.

  bench/terminal_bench.py BUILDDIR [--keys N] [--runs N] [--idle S]

Every figure is a count, or a ratio of two figures taken in this same run.
The program runs on a pseudo-terminal of 80x25 with TERM=xterm-256color; keys
are written to it and its output is read back and fed to a small terminal
emulator (vt.py), so the screen before and after each key is known and the
least output needed for that change can be estimated.

A key's answer is complete when the program is back waiting for input: its
current system call (/proc/PID/syscall) is a poll, select or read of the
terminal and nothing more is there to read.
"""
import argparse
import fcntl
import json
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vt  # noqa: E402

TERM = "xterm-256color"
ENTER, ESC, DOWN, F2, BACKSPACE = b"\r", b"\x1b", b"\x1b[B", b"\x1bOQ", b"\x7f"

# System calls in which a program waits for its terminal, by machine.
WAITING_CALLS = {"x86_64": {0, 7, 23, 232, 270, 271, 281},
                 "aarch64": {63, 72, 73, 22}}[os.uname().machine]
READ_CALLS = {0, 63}
POLL_CALLS = {7} if os.uname().machine == "x86_64" else set()
PPOLL_CALLS = {271, 73}


class Program:
    """A program on its own pseudo-terminal of 80x25."""

    def __init__(self, argv, cwd, emulate=True, environment=None):
        self.started = time.perf_counter()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", vt.ROWS, vt.COLUMNS, 0, 0))
                os.environ["TERM"] = TERM
                os.environ["LANG"] = "C.UTF-8"
                for name in ("TMUX", "LINES", "COLUMNS", "LC_ALL", "COLORTERM"):
                    os.environ.pop(name, None)
                os.environ.update(environment or {})
                os.chdir(cwd)
                os.execv(argv[0], argv)
            finally:
                os._exit(127)
        self.screen = vt.Terminal()
        self.emulate = emulate  # off where only timing counts: emulating is slow
        self.total = 0
        self.ended = False
        self.peak = 0

    # ---- reading ----

    def _read(self, timeout):
        """Reads what is there within timeout; returns (bytes, time of arrival)."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return 0, None
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.ended = True
            return 0, None
        arrived = time.perf_counter()
        if self.emulate:
            self.screen.feed(data)
        self.total += len(data)
        return len(data), arrived

    def waiting(self):
        """Whether the program sits in a wait for terminal input."""
        try:
            with open("/proc/%d/syscall" % self.pid) as f:
                fields = f.read().split()
        except OSError:
            return True
        if not fields or not fields[0].isdigit():
            return False
        call = int(fields[0])
        if call in READ_CALLS:
            return int(fields[1], 16) == 0
        if call in POLL_CALLS:  # a timed poll is a delay, not a wait for keys
            return int(fields[3], 16) in (0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF)
        if call in PPOLL_CALLS:
            return int(fields[3], 16) == 0
        return call in WAITING_CALLS

    def answer(self, expect_output=True, limit=10.0, quiet=0.3):
        """Reads the answer to the last key: returns (bytes, time of its first
        byte, time of its last byte). Without expected output, the answer is
        over after `quiet` seconds of waiting with nothing written."""
        count, first, last = 0, None, None
        deadline = time.perf_counter() + limit
        quiet_since = None
        while not self.ended and time.perf_counter() < deadline:
            n, arrived = self._read(0.0005)
            if n:
                count += n
                first = first or arrived
                last = arrived
                quiet_since = None
                continue
            if not self.waiting():
                quiet_since = None
                continue
            n, arrived = self._read(0)  # what it wrote before it began to wait
            if n:
                count += n
                first = first or arrived
                last = arrived
                continue
            if count or not expect_output:
                if count:
                    return count, first, last
                quiet_since = quiet_since or time.perf_counter()
                if time.perf_counter() - quiet_since >= quiet:
                    return 0, None, None
        return count, first, last

    def key(self, data, expect_output=True):
        """Writes one key and returns (bytes, estimate, seconds to its last byte)."""
        before = self.screen.snapshot()
        sent = time.perf_counter()
        os.write(self.fd, data)
        count, _, last = self.answer(expect_output)
        self.note_peak()
        after = self.screen.snapshot()
        return count, vt.estimate(before, after), (last - sent) if last else None

    def resize(self, columns, rows):
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def repaint_after_resize(self):
        """Bytes of the whole screen sent again: the terminal is made one
        column wider and back, and the second repaint is counted."""
        self.resize(vt.COLUMNS + 1, vt.ROWS)
        self.answer()
        before = vt.Terminal().snapshot()
        self.resize(vt.COLUMNS, vt.ROWS)
        count, _, _ = self.answer()
        return count, vt.estimate(before, self.screen.snapshot())

    def note_peak(self):
        """Keeps the highest VmHWM seen. (The rusage of a pty.fork child
        would count the forked interpreter before the exec too.)"""
        try:
            self.peak = max(self.peak, self.status("VmHWM"))
        except OSError:
            pass

    def status(self, field):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def finish(self, limit=20.0):
        """Reads to the end and reaps the program; one that has not ended
        within `limit` seconds is shown on stderr and killed."""
        deadline = time.perf_counter() + limit
        while not self.ended:
            if time.perf_counter() > deadline:
                print("the program did not end; its screen:", file=sys.stderr)
                print("\n".join(self.screen.text()), file=sys.stderr)
                os.kill(self.pid, signal.SIGKILL)
                deadline = float("inf")
            if not self._read(0.5)[0] and not self.ended:
                if os.waitpid(self.pid, os.WNOHANG)[0]:
                    self.ended = True
                    break
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.finish(limit=float("inf"))


# ---- the table ----

ROWS_OUT = []


def row(group, name, value, reference="", ratio="", target="", met=None):
    ROWS_OUT.append((group, name, value, reference, ratio, target,
                     "" if met is None else ("yes" if met else "NO")))


def print_table():
    header = ("", "figure", "value", "beside", "ratio", "target", "met")
    widths = [max(len(str(r[i])) for r in ROWS_OUT + [header]) for i in range(len(header))]
    line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, header))
    print(line)
    print("-" * len(line))
    group = None
    for r in ROWS_OUT:
        shown = ("" if r[0] == group else r[0],) + tuple(str(x) for x in r[1:])
        group = r[0]
        print("  ".join("%-*s" % (w, x) for w, x in zip(widths, shown)).rstrip())


def ms(seconds):
    return "%.3f ms" % (seconds * 1000)


# ---- the screens the program shows ----

def stored_screens(build):
    """Name -> list of 25 text rows of every stored screen."""
    out = subprocess.run([os.path.join(build, "bench", "screen_text")], check=True,
                         capture_output=True).stdout.decode("utf-8")
    screens, name = {}, None
    for line in out.split("\n"):
        if line.startswith("== "):
            name = line[3:]
            screens[name] = []
        elif name is not None and len(screens[name]) < vt.ROWS:
            screens[name].append(line)
    return screens


MENU_BOX = (range(6, 19), range(23, 54))  # 0-based rows and columns the box covers


def backdrop_on_screen(screen, stored):
    """The backdrop behind the menu: the one whose cells outside the box match."""
    text = screen.text()
    best, best_score = None, -1
    for name, rows in stored.items():
        if not name.startswith("Backdrop"):
            continue
        score = sum(1 for r in range(vt.ROWS) for c in range(vt.COLUMNS)
                    if not (r in MENU_BOX[0] and c in MENU_BOX[1]) and text[r][c] == rows[r][c])
        if score > best_score:
            best, best_score = name, score
    return best if best_score > 0.95 * (vt.ROWS * vt.COLUMNS - 13 * 31) else None


def at_menu(screen):
    return any("yOX Applications" in line for line in screen.text())


def ratio_of(value, estimate):
    return "%.2f" % (value / estimate) if estimate else "-"


# ---- the measurements ----

def measure_screens(program_path, build, workdir, keys, idle):
    stored = stored_screens(build)
    app = Program([program_path], workdir)
    count, _, last = app.answer()
    start_estimate = vt.estimate(vt.Terminal().snapshot(), app.screen.snapshot())
    row("bytes", "start screen", count, start_estimate, ratio_of(count, start_estimate))

    # The menu over each backdrop: Enter shows the first, F2 switches at random.
    seen = {}
    count, estimate, _ = app.key(ENTER)
    seen[backdrop_on_screen(app.screen, stored)] = (count, estimate)
    for _ in range(300):
        if len([name for name in seen if name]) == 6:
            break
        count, estimate, _ = app.key(F2)
        seen.setdefault(backdrop_on_screen(app.screen, stored), (count, estimate))
    for name in sorted(n for n in seen if n):
        count, estimate = seen[name]
        row("bytes", "menu over %s" % name, count, estimate, ratio_of(count, estimate))

    count, estimate, _ = app.key(DOWN)
    row("bytes", "one menu move (Down)", count, estimate, ratio_of(count, estimate))

    count, estimate = app.repaint_after_resize()
    row("bytes", "whole screen repainted after a resize", count, estimate, ratio_of(count, estimate))

    menu_latency = [app.key(DOWN)[2] for _ in range(keys)]
    idle_at_menu = measure_idle(app, idle)

    frames = {}
    for kind in range(1, 7):
        app.key(str(kind).encode(), expect_output=False)
        frames[kind] = app.key(ENTER)
        if kind == 1:
            echo = app.key(b"x")
            app.key(BACKSPACE)
            field_latency = [app.key(b"x" if i % 2 == 0 else BACKSPACE)[2] for i in range(keys)]
            idle_in_field = measure_idle(app, idle)
        for _ in range(200):
            if at_menu(app.screen):
                break
            app.key(ENTER)
    names = ["FormAnsiScreen", "FormVgaRipScreen", "FormCoderScreen", "FormMusicianScreen",
             "FormWriterScreen", "FormCourierScreen"]
    for kind, name in enumerate(names, 1):
        count, estimate, _ = frames[kind]
        row("bytes", "form frame %s" % name, count, estimate, ratio_of(count, estimate),
            "<= 1.2x", count <= 1.2 * estimate)
    count, estimate, _ = echo
    row("bytes", "echo of one typed character", count, estimate, ratio_of(count, estimate),
        "<= 16 B", count <= 16)
    app.key(ESC)
    time.sleep(0.05)
    app.key(ENTER)
    app.finish()

    for where, latencies in (("menu (Down)", menu_latency), ("field (x, Backspace)", field_latency)):
        valid = [x for x in latencies if x is not None]
        median = statistics.median(valid)
        row("latency", "key to answer, %s, median of %d" % (where, len(valid)), ms(median), "", "",
            "< 1 ms", median < 0.001)
        row("latency", "key to answer, %s, worst" % where, ms(max(valid)))
    for where, figures in (("menu", idle_at_menu), ("field", idle_in_field)):
        cpu, syscalls, switches, traced = figures
        row("idle", "%ds at the %s: CPU time" % (idle, where), "%d ms" % cpu, "", "", "0", cpu == 0)
        row("idle", "%ds at the %s: read/write calls, wake-ups" % (idle, where),
            "%d, %d" % (syscalls, switches), "", "", "0, 0", syscalls == 0 and switches == 0)
        if traced is not None:
            row("idle", "%ds at the %s: system calls (strace -c)" % (idle, where), traced, "", "",
                "<= 1")


# Colour depths: (label, environment). The 16-colour type is made for the
# run with tic (no such entry is installed here), from xterm-256color.
DEPTHS = [
    ("8 colours, xterm", {"TERM": "xterm"}),
    ("16 colours, an xterm of 16", {"TERM": "yox-16color"}),
    ("256 colours, xterm-256color", {"TERM": "xterm-256color"}),
    ("24-bit, xterm-256color + COLORTERM", {"TERM": "xterm-256color", "COLORTERM": "truecolor"}),
]
SIXTEEN_COLOUR_ENTRY = "yox-16color|xterm with 16 colours,\n\tcolors#16, pairs#256, use=xterm-256color,\n"


def sixteen_colour_terminfo(workdir):
    """A directory holding the 16-colour entry, or None without tic."""
    directory = os.path.join(workdir, "terminfo")
    source = os.path.join(workdir, "yox-16color.src")
    with open(source, "w") as f:
        f.write(SIXTEEN_COLOUR_ENTRY)
    done = subprocess.run(["tic", "-x", "-o", directory, source], capture_output=True)
    return directory if done.returncode == 0 else None


def measure_depths(program_path, workdir):
    """First frame and one menu move at each colour depth with the VGA
    palette (the default), beside --palette=terminal, the colours as before."""
    terminfo = sixteen_colour_terminfo(workdir)
    for label, environment in DEPTHS:
        if environment["TERM"] == "yox-16color":
            if not terminfo:
                row("colours", "%s: no tic to make the entry" % label, "-")
                continue
            environment = dict(environment, TERMINFO=terminfo)
        figures = {}
        for palette in ("vga", "terminal"):
            app = Program([program_path, "--palette=" + palette], workdir, environment=environment)
            first, _, _ = app.answer()
            app.key(ENTER)
            move, _, _ = app.key(DOWN)
            app.kill()
            figures[palette] = (first, move)
        for index, what in enumerate(("first frame", "one menu move (Down)")):
            vga, before = figures["vga"][index], figures["terminal"][index]
            row("colours", "%s, %s" % (what, label), vga, "--palette=terminal %d" % before,
                ratio_of(vga, before))


def measure_idle(app, seconds):
    """CPU milliseconds, read/write calls and wake-ups (context switches)
    while the program waits for a key, and the system calls strace counts
    in the same time (None without strace)."""
    def sample():
        with open("/proc/%d/stat" % app.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])
        with open("/proc/%d/io" % app.pid) as f:
            io = dict(line.split(": ") for line in f.read().splitlines())
        switches = app.status("voluntary_ctxt_switches") + app.status("nonvoluntary_ctxt_switches")
        return ticks, int(io["syscr"]) + int(io["syscw"]), switches

    tracer, log = None, None
    if shutil.which("strace"):
        log = tempfile.NamedTemporaryFile(suffix=".strace", delete=False).name
        tracer = subprocess.Popen(["strace", "-c", "-f", "-o", log, "-p", str(app.pid)],
                                  stderr=subprocess.DEVNULL)
        time.sleep(0.3)  # attached
    before = sample()
    time.sleep(seconds)
    after = sample()
    traced = None
    if tracer:
        tracer.send_signal(signal.SIGINT)
        tracer.wait()
        with open(log) as f:
            match = re.search(r"^-+.*\n\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)", f.read(), re.M)
            traced = int(match.group(1)) if match else 0
        os.unlink(log)
    tick_ms = 1000 / os.sysconf("SC_CLK_TCK")
    # Attaching strace itself interrupts the wait once; that is not counted.
    return ((after[0] - before[0]) * tick_ms, after[1] - before[1],
            max(0, after[2] - before[2] - (2 if tracer else 0)), traced)


def measure_session(program_path, workdir):
    """The whole ANSI form from start to exit: bytes beside the summed
    estimate of every step, and the peak memory just before the exit."""
    app = Program([program_path], workdir)
    count, _, _ = app.answer()
    estimate = vt.estimate(vt.Terminal().snapshot(), app.screen.snapshot())
    steps = [ENTER, b"1", ENTER]
    for field in range(28):
        steps += [b"a", b"b", ENTER]
    steps += [ENTER, ESC]
    for step in steps:
        if step == ESC:
            time.sleep(0.05)
        n, e, _ = app.key(step, expect_output=step != b"1")
        count += n
        estimate += e
    time.sleep(0.05)  # Esc stands alone
    n, e, _ = app.key(ENTER)  # the exit screen, then one second of waiting
    count += n
    estimate += e
    before = app.screen.snapshot()
    start = app.total
    app.finish()
    peak = app.peak
    count += app.total - start
    estimate += vt.estimate(before, app.screen.snapshot())
    if not at_menu(app.screen) and app.screen.unknown:
        print("note: sequences the emulator does not know: %s" % app.screen.unknown, file=sys.stderr)
    lines = open(os.path.join(workdir, "yox-ansi.app"), "rb").read().count(b"\r\n")
    return count, estimate, peak, lines


def dialog_argv():
    path = shutil.which("dialog")
    if not path:
        return None
    return [path, "--form", "yOX", "10", "50", "2",
            "Name:", "1", "1", "", "1", "10", "30", "0",
            "Handle:", "2", "1", "", "2", "10", "30", "0"]


def first_frame(argv, workdir):
    program = Program(argv, workdir, emulate=False)
    _, _, last = program.answer()
    seconds = last - program.started
    program.kill()
    return seconds


def measure_startup(program_path, workdir, runs):
    dialog = dialog_argv()
    ours, theirs = [], []
    for _ in range(runs):  # taken in turns, so both see the same machine
        ours.append(first_frame([program_path], workdir))
        if dialog:
            theirs.append(first_frame(dialog, workdir))
    median = statistics.median(ours)
    if dialog:
        other = statistics.median(theirs)
        row("start-up", "exec to first full frame, median of %d" % runs, ms(median),
            "dialog --form %s" % ms(other), "%.2f" % (median / other), "<= 1", median <= other)
    else:
        row("start-up", "exec to first full frame, median of %d" % runs, ms(median),
            "dialog not installed", "", "<= 1")


def dialog_peak(workdir):
    dialog = dialog_argv()
    if not dialog:
        return None
    program = Program(dialog, workdir)
    program.answer()
    for key in (b"a", b"b", DOWN, b"c", b"d"):
        program.key(key)
    os.write(program.fd, ENTER)
    program.finish()
    return program.peak


def measure_decoder(build):
    out = subprocess.run([os.path.join(build, "bench", "decode_bench"),
                          "--benchmark_min_time=0.2", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    with open(os.path.join(build, "bench", "decode_bench.log"), "w") as log:
        log.write(out)
    match = re.search(r"decode: ([\d.]+) ns per screen.*copy: ([\d.]+) ns; ratio ([\d.]+) \(target <= ([\d.]+)\)", out)
    if not match:
        row("decoder", "DecodeScreen", "no result")
        return
    per_screen, copy, ratio, target = (float(x) for x in match.groups())
    row("decoder", "DecodeScreen, ns per screen (mean of 14)", "%.1f ns" % per_screen,
        "memcpy 4000 B %.1f ns" % copy, "%.1f" % ratio, "<= %g" % target, ratio <= target)


# A paste this long must not hold the program up noticeably.
PASTE_TARGET_MS = 20.0


def measure_paste(build):
    out = subprocess.run([os.path.join(build, "bench", "keys_bench"), "--benchmark_min_time=0.2",
                          "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    for bench in json.loads(out)["benchmarks"]:
        name = bench["name"].replace("BM_Paste", "")
        ms = bench["cpu_time"]  # reported in milliseconds
        row("keys", "100,000-byte paste through the key decoder, %s" % name, "%.2f ms" % ms,
            "", "", "<= %g ms" % PASTE_TARGET_MS, ms <= PASTE_TARGET_MS)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--keys", type=int, default=1000, help="keys per latency figure")
    parser.add_argument("--runs", type=int, default=30, help="start-up runs")
    parser.add_argument("--idle", type=int, default=10, help="seconds of each idle wait")
    parser.add_argument("--no-decoder", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "yoxapp")
    workdir = tempfile.mkdtemp(prefix="yoxbench.")
    try:
        measure_screens(program, build, workdir, args.keys, args.idle)
        measure_depths(program, workdir)
        count, estimate, peak, lines = measure_session(program, workdir)
        row("bytes", "whole ANSI form session, start to exit (%d file lines)" % lines, count,
            estimate, ratio_of(count, estimate))
        measure_startup(program, workdir, args.runs)
        other = dialog_peak(workdir)
        if other:
            row("memory", "peak resident (VmHWM), whole session", "%d KiB" % peak,
                "dialog --form %d KiB" % other, "%.2f" % (peak / other), "<= 1", peak <= other)
        else:
            row("memory", "peak resident (VmHWM), whole session", "%d KiB" % peak,
                "dialog not installed", "", "<= 1")
        if not args.no_decoder:
            measure_decoder(build)
            measure_paste(build)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print_table()


if __name__ == "__main__":
    main()
