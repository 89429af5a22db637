import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

STONE = Ramp([0, 8, 7, 15])
px = Pixels(Ramp([0, 6, 7]), 0.0)            # 0: the hall beyond, brown glow
ST = px.add_ramp(STONE)
WOOD = px.add_ramp(Ramp([0, 6, 7]))

# the hall: a warm glow in the middle, dark to the sides
def hall(x, y):
    return clamp(0.55 - math.hypot((x - 40) / 30.0, (y - 30) / 26.0) * 0.6)
px.paint(0, hall, ss=1)

# floor: brown flagstones in perspective
HOR = 36
def floor(x, y):
    if y < HOR:
        return None
    z = 40.0 / (y - HOR + 3)
    u = (x - 40) / (y - HOR + 3) * 3
    seam = abs(u - round(u)) < 0.09 * (y - HOR + 3) / 6 or abs(z * 1.2 - round(z * 1.2)) < 0.12
    base = 0.3 + 0.4 * (y - HOR) / (PH - HOR)
    return clamp(base - (0.3 if seam else 0))
px.paint(WOOD, floor, ss=2)

def column(cx, r):
    def f(x, y):
        if abs(x - cx) > r + (3 if y < 6 or y > 43 else 0):
            return None
        if y < 3:      # capital slab
            return clamp(0.85 - abs(x - cx) / (r + 3) * 0.4 - y * 0.05)
        if y < 6:      # capital roll
            return clamp(0.75 - 0.08 * (y - 3) - abs(x - cx) / (r + 3) * 0.3)
        if y > 45:     # base
            return clamp(0.7 - abs(x - cx) / (r + 3) * 0.4 - (y - 45) * 0.06)
        if y > 43:
            return clamp(0.8 - abs(x - cx) / (r + 3) * 0.3)
        n = (x - cx) / r
        if abs(n) >= 1:
            return None
        z = math.sqrt(1 - n * n)
        lam = clamp(-0.55 * n + 0.8 * z)
        flute = 0.5 + 0.5 * math.cos((math.asin(n) / (math.pi / 2)) * math.pi * 3.5)
        v = 0.1 + 0.85 * lam - 0.18 * flute
        # weathering: cracks
        if (int(x * 3.1 + y * 1.7) % 23 == 0) and y % 7 < 3:
            v -= 0.25
        return clamp(v)
    return f
for cx in (10, 70):
    px.paint(ST, column(cx, 7.5))

# lintel: big stone blocks across the top, with an arch underneath
def lintel(x, y):
    arch = 8 + 14 * math.sqrt(max(0, 1 - ((x - 40) / 23.0) ** 2)) if abs(x - 40) < 23 else 8
    if abs(x - 40) >= 23:
        return None
    if y > arch:
        return None
    # voussoirs: radial joints
    ang = math.atan2(y - 0, x - 40)
    joint = abs(math.sin(ang * 7)) < 0.1
    ring = abs(math.hypot((x - 40) / 23.0, (y - 8) / 14.0) - 1) * 14 < 1.2
    v = 0.62 - 0.3 * (y / 22.0) + (0.2 if ring and y > 8 else 0)
    if joint and y > 6:
        v = 0.15
    return clamp(v)
px.paint(ST, lintel)

def topwall(x, y):
    if y >= 8 or abs(x - 40) >= 23:
        return None
    row = y // 3
    off = 4 if row % 2 else 0
    if y % 3 == 2 or (x + off) % 8 < 1:
        return 0.3
    return clamp(0.72 - 0.05 * ((x + off) % 8) + 0.08 * math.sin(x * 1.9 + y))
px.paint(ST, topwall)

s = Screen()
s.from_pixels(px)
s.coded(71, 0, [("qRYo", 15)], bg=7)
s.coded(71, 1, [("yOX", 8), ("!", 6)], bg=7)
s.save(sys.argv[1])
