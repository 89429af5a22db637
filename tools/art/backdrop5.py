import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

RED = Ramp([0, 4, 12, 15])
px = Pixels(RED, 0.0)
FIG = px.add_ramp(Ramp([0, 15]))

# light red field with a darker red rim towards the corners
def field(x, y):
    r = math.hypot((x - 40) / 44.0, (y - 25) / 27.0)
    return clamp(0.66 - clamp(r - 0.85) * 1.6)
px.paint(0, field, ss=1)

# the hooded figure with a scythe
ROBE = [(40, 8), (44, 10), (46, 14), (46, 19), (45, 22), (51, 23), (55, 26), (57, 35), (61, 50),
        (19, 50), (22, 40), (23, 32), (25, 26), (29, 23), (35, 22), (34, 18), (35, 13), (37, 10)]
def figure(x, y):
    d = d_poly(x, y, ROBE)
    staff = d_segment(x, y, 60, 3, 59, 50, 0.8)
    blade = max(d_circle(x, y, 47, 17, 15), -d_circle(x, y, 45, 20, 15), y - 9, x - 60, 30 - x)
    sleeve = d_poly(x, y, [(48, 18), (56, 22), (61, 27), (59, 31), (53, 29), (47, 24)])
    hand = d_circle(x, y, 60, 28, 1.8)
    d = min(d, staff, blade, sleeve, hand)
    return 0.0 if d < 0 else None
px.paint(FIG, figure, ss=4)

# two white eyes in the hood, a glint along the blade
for ex in (38, 42):
    px.set(ex, 16, FIG, 1.0)
for x in range(34, 58):
    yy = 17 - math.sqrt(max(0, 15 ** 2 - (x - 47) ** 2))
    if x % 4 and int(yy) + 1 < 9:
        px.set(x, int(yy) + 1, FIG, 1.0)
# white ash drifting in the red
for x, y in ((8, 8), (14, 29), (70, 14), (74, 38), (5, 40), (66, 6), (30, 3), (11, 18), (72, 26)):
    px.set(x, y, 0, 1.0)

s = Screen()
s.from_pixels(px)
s.coded(0, 24, [("qRYo", 15), ("/", 12), ("yOX", 15)], bg=4)
s.save(sys.argv[1])
