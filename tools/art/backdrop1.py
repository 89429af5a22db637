import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

HOR = 31                                   # horizon, pixel row
SUN = (40, 20, 16)
px = Pixels(Ramp([0, 3, 11]), 0.0)         # sky: cyan
SUNR = px.add_ramp(Ramp([4, 12, 15]))
MNT = px.add_ramp(Ramp([0, 1, 9, 15]))
SEA = px.add_ramp(Ramp([0, 3, 11, 15]))
REF = px.add_ramp(Ramp([4, 12]))
HALO = px.add_ramp(Ramp([(LIGHT, 12, 3, 3), (MEDIUM, 12, 3, 12)]))

def sky(x, y):
    return clamp(0.25 + 0.4 * y / HOR) if y < HOR else None
px.paint(0, sky, ss=1)

def sun(x, y):
    cx, cy, r = SUN
    if y >= HOR or d_circle(x, y, cx, cy, r) > 0:
        return None
    # slices through the lower half, getting thicker downwards
    yy = int(y)
    for k, (a, b) in enumerate(((21, 22), (24, 25), (27, 28), (29, 31))):
        if a <= yy < b:
            return None
    return clamp(0.42 + 0.38 * (1 - (y - cy + r) / (2 * r)) ** 0.7)
def halo(x, y):
    cx, cy, r = SUN
    d = d_circle(x, y, cx, cy, r)
    if y >= HOR - 1 or not (-0.3 < d < 1.6) or y > SUN[1] + 3:
        return None
    return 0.0
px.paint(HALO, halo)
px.paint(SUNR, sun)

def ridge(x, base, seed):
    return base - (5 * math.sin(x * 0.21 + seed) + 3 * math.sin(x * 0.53 + 2 * seed) + 2 * math.sin(x * 1.3 + seed))

def mountains(x, y):
    if y >= HOR:
        return None
    side = abs(x - 40)
    lift = clamp((side - 8) / 30.0) * 12
    top = ridge(x, HOR - 2 - lift, 1.7)
    if y < top:
        return None
    # light blue body, white snow near the peaks, dark at the foot
    snow = y < top + 2.5 and top < HOR - 9
    if snow:
        return 1.0
    lit = 0.5 + 0.3 * math.sin(x * 0.9 + y * 0.4)
    return clamp(0.62 - 0.4 * (y - top) / max(1, HOR - top) + (0.1 if lit > 0.7 else 0))
px.paint(MNT, mountains)

def sea(x, y):
    if y < HOR:
        return None
    t = (y - HOR) / (PH - HOR)
    return clamp(0.32 + 0.45 * t)
px.paint(SEA, sea, ss=1)

# reflection of the sun: broken light red strokes on the water
for y in range(HOR, PH):
    k = y - HOR
    half = 14 - k * 0.35 + 3 * math.sin(k * 1.7)
    if k % 2 == 0:
        for x in range(int(40 - half), int(40 + half) + 1):
            if (x * 7 + k * 3) % 11 < 8:
                px.set(x, y, REF, 1.0 if abs(x - 40) < half * 0.6 else 0.0)
# glints
for x, y in ((8, 40), (15, 45), (64, 42), (71, 47), (24, 48), (57, 37)):
    px.set(x, y, SEA, 1.0)

s = Screen()
s.from_pixels(px)
s.coded(0, 24, [("qRYo", 15), ("/", 9), ("yOX", 12)])
s.save(sys.argv[1], "Sundown over the Water", "19940206")
