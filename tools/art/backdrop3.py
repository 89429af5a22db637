import sys, math, random
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *
random.seed(3)

px = Pixels(Ramp([0, 8]), 0.0)                 # night sky
MOON = px.add_ramp(Ramp([0, 4, 12, 15]))
BLD = px.add_ramp(Ramp([0, 8, 7, 15]))
WIN = px.add_ramp(Ramp([4, 12, 15]))

px.paint(0, lambda x, y: clamp((y - 14) / 60.0), ss=1)

MX, MY, MR = 40, 13, 12
def moon(x, y):
    d = d_circle(x, y, MX, MY, MR)
    if d > 0:
        return None
    nx, ny = (x - MX) / MR, (y - MY) / MR
    z = math.sqrt(max(0, 1 - nx * nx - ny * ny))
    v = 0.2 + 0.6 * clamp(-0.5 * nx - 0.4 * ny + 0.7 * z)
    for cx, cy, r in ((35, 9, 3), (44, 16, 2.5), (38, 18, 2), (46, 8, 1.5)):
        if d_circle(x, y, cx, cy, r) < 0:
            v -= 0.2
    return clamp(v, 0.05, 0.9)
px.paint(MOON, moon)

# buildings: (x0, x1, top, kind)
blds = [(0, 9, 6, 'l'), (9, 15, 16, 'd'), (15, 24, 10, 'l'), (24, 29, 26, 'd'), (29, 35, 30, 'd'),
        (35, 44, 27, 'd'), (44, 50, 31, 'd'), (50, 56, 24, 'd'), (56, 65, 11, 'l'), (65, 71, 18, 'd'), (71, 80, 4, 'l')]
cells = {}
for x0, x1, top, kind in blds:
    for y in range(top, PH):
        for x in range(x0, x1):
            edge = x == x0
            if kind == 'l':
                v = 0.55 + 0.25 * (x - x0) / (x1 - x0) if not edge else 0.3
            else:
                v = 0.3 if not edge else 0.15
            if y == top:
                v = 0.95 if kind == 'l' else 0.5
            px.set(x, y, BLD, v)
    # windows
    for y in range(top + 2, PH - 1, 3):
        for x in range(x0 + 2, x1 - 1, 2):
            if random.random() < 0.45:
                px.set(x, y, WIN, random.choice((0.5, 1.0, 1.0)))
            elif kind == 'l':
                px.set(x, y, BLD, 0.2)
# antennas
for x, top in ((4, 6), (75, 4), (20, 10)):
    for y in range(top - 5, top):
        px.set(x, y, BLD, 0.6)
    px.set(x, top - 6, WIN, 0.5)

s = Screen()
s.from_pixels(px)
s.coded(56, 24, [(" qRYo", 15), ("/", 8), ("yOX ", 12)], bg=0)
s.save(sys.argv[1], "Night Towers", "19940227")
