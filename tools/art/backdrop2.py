import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

STONE = Ramp([0, 8, 7, 15])
px = Pixels(Ramp([0, 6, 7]), 0.0)            # 0: the hall beyond, brown glow
ST = px.add_ramp(STONE)
FL1 = px.add_ramp(Ramp([0, 6, 7]))
FL2 = px.add_ramp(Ramp([0, 8]))
HOR = 33

HOR = 42
# the back wall: stone bricks, lit from the doorway, darker at the top and sides
def wall(x, y):
    if y >= HOR:
        return None
    row = int(y) // 3
    off = 4 if row % 2 else 0
    if int(y) % 3 == 2 or (int(x) + off) % 8 == 0:
        return 0.3                                        # mortar
    lit = clamp(1 - math.hypot((x - 40) / 34.0, (y - 30) / 30.0))
    chip = 0.06 * math.sin((int(x) + off) // 8 * 2.3 + row * 1.7)
    return clamp(0.42 + 0.4 * lit + chip)
px.paint(ST, wall, ss=1)

# the door: brown planks under a round arch, iron bands, a ring
def d_door(x, y):
    return min(d_box(x, y, 29, 22, 51, HOR), d_circle(x, y, 40, 22, 11))
def door(x, y):
    d = d_door(x, y)
    if d > 0:
        return None
    if d > -1.2:
        return 0.0                                        # dark rim
    if abs(y - 27) < 1 or abs(y - 37) < 1:
        return None                                       # iron bands, drawn below
    plank = (int(x) - 30) % 4
    if plank == 0:
        return 0.12
    v = 0.45 + 0.08 * plank - 0.15 * clamp((y - 12) / 30.0) + 0.05 * math.sin(y * 1.3 + x)
    return clamp(v)
# a ring of wedge-shaped arch stones round the top of the door
def arch(x, y):
    if y > 23.5:
        return None
    d = d_circle(x, y, 40, 22, 11)
    if not (0 <= d < 4.6):
        return None
    a = math.degrees(math.atan2(22 - y, x - 40))
    if abs((a + 7.5) % 22.5 - 11.25) > 10.0 or d > 3.9:
        return 0.3                                        # joints and the outer mortar line
    return clamp(0.9 - 0.2 * (d / 4.0) - 0.08 * ((a // 22.5) % 2))
px.paint(ST, arch, ss=3)
px.paint(FL1, door, ss=3)
def bands(x, y):
    if d_door(x, y) > -1.2:
        return None
    if abs(y - 27) < 1 or abs(y - 37) < 1:
        return 0.9 if x % 6 == 2 else 0.55
    if d_circle(x, y, 46, 32, 2) < 0 and d_circle(x, y, 46, 32, 1) > 0:
        return 0.8
    return None
px.paint(FL2, bands, ss=1)

# floor: flagstones
def floor(x, y):
    if y < HOR:
        return None
    k = int(y) - HOR
    w = 6 + 3 * k
    joint = k in (1, 4) or (int(x - 40 + 1000) % w == 0)
    lit = clamp(1 - abs(x - 40) / 46.0)
    return clamp((0.35 + 0.45 * lit) - (0.3 if joint else 0))
px.paint(FL1, floor, ss=1)

def column(cx, r):
    def f(x, y):
        ax = abs(x - cx)
        if 6 <= y <= 42 and ax < r:
            n = (x - cx) / r
            z = math.sqrt(1 - n * n)
            lam = clamp(-0.55 * n + 0.8 * z)
            flute = 0.5 + 0.5 * math.cos(math.asin(n) / (math.pi / 2) * math.pi * 3.5)
            return clamp(0.12 + 0.85 * lam - 0.16 * flute)
        if 3 <= y < 6 and ax < r + 2 - (y - 3) * 0.6:        # capital
            return clamp(0.8 - 0.4 * (x - cx + r + 2) / (2 * r + 4) - 0.06 * (y - 3))
        if 42 < y <= 44 and ax < r + 1.5:                      # torus
            return clamp(0.75 - 0.35 * (x - cx + r) / (2 * r) - 0.1 * (y - 43))
        if 44 < y and ax < r + 3:                              # plinth
            return clamp(0.6 - 0.3 * (x - cx + r) / (2 * r) - 0.08 * (y - 45))
        return None
    return f
for cx in (10, 70):
    px.paint(ST, column(cx, 7.5))

# entablature: a beam of blocks, then a row of dentils
def beam(x, y):
    if y < 4:
        joint = (x % 20) == 0
        if joint:
            return 0.3
        return clamp(0.82 - 0.08 * y - 0.12 * ((x % 20) / 20.0))
    if y < 6:
        if y == 5 and x % 4 in (2, 3):
            return None
        return clamp(0.6 - 0.1 * (y - 4) - 0.2 * ((x % 4) >= 2))
    return None
px.paint(ST, beam, ss=1)

s = Screen()
s.from_pixels(px)
s.coded(70, 0, [("qRYo", 15), ("/", 8), ("yOX", 6)], bg=7)
s.coded(72, 1, [("-94-", 8)], bg=7)
s.save(sys.argv[1], "The Arched Door", "19940219")
