"""Small toolkit for composing 80x25 .BIN pictures (char, attribute per cell).

Pictures are drawn on an 80x50 grid of square "pixels" (two per cell,
top and bottom).  Each pixel holds a material (a colour ramp) and a level
on that ramp.  `Screen.from_pixels` turns the pixels into cells, using the
shade characters for in-between levels and half blocks for edges.  Text and
single cells are put on top afterwards.
"""

import math
import struct

W, H = 80, 25
PW, PH = 80, 50

BLANK, LIGHT, MEDIUM, DARK, FULL = 32, 176, 177, 178, 219
UPPER, LOWER, LEFT, RIGHT, SQUARE = 223, 220, 221, 222, 254

DARKER = {8: 0, 9: 1, 10: 2, 11: 3, 12: 4, 13: 5, 14: 6, 15: 7}


def solid(c):
    """Cell look of one plain colour."""
    if c < 8:
        return (BLANK, 7, c, c)
    return (FULL, c, 0, c)


def mix(a, b, t):
    """Cell look that is a mix of colour a with share t (1..3 quarters) of b."""
    chars = {1: LIGHT, 2: MEDIUM, 3: DARK}
    dom = a if t < 2 else b
    if a < 8:
        return (chars[t], b, a, dom)
    if b < 8:
        return (chars[4 - t], a, b, dom)
    return solid(dom)


class Ramp:
    """Ordered list of cell looks, from level 0 up."""

    def __init__(self, colours, steps=(1, 2, 3)):
        self.looks = []
        for i, c in enumerate(colours):
            if isinstance(c, tuple):          # an explicit look
                self.looks.append(c)
                continue
            self.looks.append(solid(c))
            if i + 1 < len(colours) and not isinstance(colours[i + 1], tuple):
                n = colours[i + 1]
                if c < 8 or n < 8:
                    for t in steps:
                        self.looks.append(mix(c, n, t))
        self.top = len(self.looks) - 1

    def look(self, v):
        i = int(round(v * self.top))
        return self.looks[max(0, min(self.top, i))]

    def index(self, v):
        return max(0, min(self.top, int(round(v * self.top))))


class Pixels:
    def __init__(self, ramp, level=0.0):
        self.ramps = [ramp]
        self.m = [[0] * PW for _ in range(PH)]
        self.v = [[level] * PW for _ in range(PH)]

    def add_ramp(self, ramp):
        self.ramps.append(ramp)
        return len(self.ramps) - 1

    def set(self, x, y, m, v):
        if 0 <= x < PW and 0 <= y < PH:
            self.m[y][x] = m
            self.v[y][x] = v

    def paint(self, m, fn, ss=3):
        """fn(x, y) -> level or None, with x, y in pixel units (centre at +.5).
        Supersamples coverage; a pixel takes the material when most of it is
        covered, at the mean level of the covered samples."""
        for py in range(PH):
            for px in range(PW):
                tot, n = 0.0, 0
                for sy in range(ss):
                    for sx in range(ss):
                        r = fn(px + (sx + .5) / ss, py + (sy + .5) / ss)
                        if r is not None:
                            tot += r
                            n += 1
                if n * 2 > ss * ss:
                    self.m[py][px] = m
                    self.v[py][px] = tot / n


class Screen:
    def __init__(self):
        self.cells = [[(BLANK, 7, 0) for _ in range(W)] for _ in range(H)]

    def put(self, x, y, ch, fg, bg=0):
        """x, y zero-based."""
        if 0 <= x < W and 0 <= y < H:
            if isinstance(ch, str):
                ch = ord(ch)
            self.cells[y][x] = (ch, fg, bg)

    def text(self, x, y, s, fg, bg=0):
        for i, ch in enumerate(s):
            self.put(x + i, y, ch, fg, bg)

    def coded(self, x, y, parts, bg=0):
        """parts: list of (text, fg)."""
        for s, fg in parts:
            self.text(x, y, s, fg, bg)
            x += len(s)

    def blank_row(self, y):
        for x in range(W):
            self.cells[y][x] = (BLANK, 7, 0)

    def from_pixels(self, px, edge=3, rows=range(H)):
        for cy in rows:
            for cx in range(W):
                self.cells[cy][cx] = cell_of(px, cx, cy, edge)

    def save(self, path, title, date, author="qRYo", group="yOX"):
        """Writes the picture as a .BIN with its SAUCE record."""
        out = bytearray()
        for row in self.cells:
            for ch, fg, bg in row:
                if ch == BLANK and bg == 0:
                    fg = 7
                assert 32 <= ch <= 255, (ch,)
                assert 0 <= fg <= 15 and 0 <= bg <= 7
                out += bytes([ch, fg | (bg << 4)])
        assert len(out) == 4000
        with open(path, "wb") as f:
            f.write(out + sauce(len(out), title, date, author, group))


# --- SAUCE ------------------------------------------------------------------
# The 128-byte record after an end-of-file byte that viewers read: title,
# author, group, date (CCYYMMDD), size of the picture, data type 5 (binary
# text) whose file type is the width in pairs of columns, and flags.
SAUCE_BINARY_TEXT = 5
# Flags: bit 0 clear (attribute bit 7 blinks; the pictures never set it),
# letter spacing 9 pixels (bits 1-2 = 2) and the legacy aspect ratio (bits
# 3-4 = 1) of the VGA text screen the art was drawn for.
SAUCE_FLAGS = 2 << 1 | 1 << 3
SAUCE_FONT = b"IBM VGA"


def sauce(size, title, date, author, group):
    def field(text, width):
        data = text.encode("cp437")
        assert len(data) <= width, (text, width)
        return data.ljust(width, b" ")

    assert len(date) == 8 and date.isdigit(), date
    record = (b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + date.encode() +
              struct.pack("<IBBHHHHBB", size, SAUCE_BINARY_TEXT, W // 2, 0, 0, 0, 0, 0, SAUCE_FLAGS) +
              SAUCE_FONT.ljust(22, b"\0"))
    assert len(record) == 128
    return b"\x1a" + record


def halfblock(t, b):
    if t == b:
        return solid(t)[:3]
    if b < 8:
        return (UPPER, t, b)
    if t < 8:
        return (LOWER, b, t)
    return (UPPER, t, DARKER[b])


def cell_of(px, cx, cy, edge):
    mt, mb = px.m[2 * cy][cx], px.m[2 * cy + 1][cx]
    vt, vb = px.v[2 * cy][cx], px.v[2 * cy + 1][cx]
    if mt == mb:
        r = px.ramps[mt]
        it, ib = r.index(vt), r.index(vb)
        if abs(it - ib) < edge:
            return r.look((vt + vb) / 2)[:3]
        return halfblock(r.looks[it][3], r.looks[ib][3])
    lt = px.ramps[mt].look(vt)
    lb = px.ramps[mb].look(vb)
    return halfblock(lt[3], lb[3])


# --- signed distance helpers (pixel units) ---------------------------------

def d_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def d_ellipse(x, y, cx, cy, rx, ry):
    return (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * min(rx, ry)


def d_box(x, y, x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def d_segment(x, y, ax, ay, bx, by, r):
    pax, pay = x - ax, y - ay
    bax, bay = bx - ax, by - ay
    h = max(0, min(1, (pax * bax + pay * bay) / (bax * bax + bay * bay)))
    return math.hypot(pax - bax * h, pay - bay * h) - r


def d_poly(x, y, pts):
    """Signed distance to a simple polygon."""
    d = float("inf")
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        wx, wy = x - ax, y - ay
        h = max(0, min(1, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        d = min(d, math.hypot(wx - ex * h, wy - ey * h))
        if (ay > y) != (by > y):
            if x < ax + (y - ay) * ex / ey:
                inside = not inside
    return -d if inside else d


def clamp(v, a=0.0, b=1.0):
    return max(a, min(b, v))


def grad(f, x, y, e=0.25):
    gx = f(x + e, y) - f(x - e, y)
    gy = f(x, y + e) - f(x, y - e)
    n = math.hypot(gx, gy) or 1.0
    return gx / n, gy / n
