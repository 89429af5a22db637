import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

px = Pixels(Ramp([0, 5, 13]), 0.0)
PET = px.add_ramp(Ramp([5, 13, (DARK, 13, 7, 13), (MEDIUM, 15, 7, 7), (DARK, 15, 7, 15), 15]))
MID = px.add_ramp(Ramp([6, 14, 15]))
LEAF = px.add_ramp(Ramp([0, 2, 10]))
OUT = px.add_ramp(Ramp([0]))

def bgf(x, y):
    return clamp(0.5 + max(0.0, 0.2 * math.sin(x * 0.08 + y * 0.11) * math.cos(y * 0.09 - x * 0.03)) - 0.3 * clamp(math.hypot((x - 40) / 40.0, (y - 25) / 25.0) - 1.0))
px.paint(0, bgf, ss=1)

def stem(ax, ay, bx, by):
    px.paint(LEAF, lambda x, y: 0.55 if d_segment(x, y, ax, ay, bx, by, 0.9) < 0 else None, ss=2)

def leaf(cx, cy, ang, L, W):
    ca, sa = math.cos(ang), math.sin(ang)
    def f(x, y):
        u = (x - cx) * ca + (y - cy) * sa
        v = -(x - cx) * sa + (y - cy) * ca
        if u < 0 or u > L:
            return None
        w = W * math.sin(math.pi * u / L)
        if abs(v) > w:
            return None
        return clamp(0.5 + 0.5 * (v / (w + .01)) * -1 * 0.8 + (0.3 if abs(v) < 0.5 else 0))
    px.paint(LEAF, f, ss=2)

def flower(cx, cy, R, n, rot):
    def rim(x, y):
        dx, dy = x - cx, y - cy
        a = math.atan2(dy, dx) + rot
        petal = abs(math.cos(a * n / 2))
        return 0.0 if math.hypot(dx, dy) < R * (0.45 + 0.55 * petal ** 0.6) + 1.0 else None
    px.paint(OUT, rim, ss=2)
    def f(x, y):
        dx, dy = x - cx, y - cy
        r = math.hypot(dx, dy)
        a = math.atan2(dy, dx) + rot
        petal = abs(math.cos(a * n / 2))
        edge = R * (0.45 + 0.55 * petal ** 0.6)
        if r > edge:
            return None
        v = 0.05 + 0.6 * (r / edge) ** 0.8 * (0.6 + 0.4 * petal)
        v += 0.45 * clamp(-(dx + dy) / (R * 1.2)) ** 1.5 * (r / edge)
        return clamp(v)
    px.paint(PET, f)
    px.paint(MID, lambda x, y: clamp(0.9 - math.hypot(x - cx + 1, y - cy + 1) / (R * 0.3)) if math.hypot(x - cx, y - cy) < R * 0.28 else None)

stem(12, 50, 14, 18); stem(70, 50, 66, 22); stem(25, 50, 21, 38); stem(58, 50, 62, 36)
leaf(13, 40, -2.4, 11, 3.5); leaf(14, 33, -0.5, 10, 3); leaf(68, 42, -0.6, 11, 3.5); leaf(67, 34, -2.6, 9, 3)
flower(14, 16, 11, 5, 0.3)
flower(66, 20, 12, 6, 0.0)
flower(21, 38, 6, 5, 1.0)
flower(62, 37, 6, 5, 0.4)
flower(40, 4, 5, 5, 0.2)
flower(5, 44, 5, 6, 0.2)
flower(76, 5, 5, 5, 0.7)

s = Screen()
s.from_pixels(px)
s.coded(0, 23, [("qRYo", 15), ("/", 13)], bg=5)
s.coded(0, 24, [("yOX", 14), ("!", 10)], bg=5)
s.save(sys.argv[1], "Thicket", "19940114")
