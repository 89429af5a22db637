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
HOOD = [(40, 4), (47, 8), (51, 16), (52, 24), (57, 34), (62, 50), (18, 50), (23, 34), (28, 24), (29, 16), (33, 8)]
def figure(x, y):
    d = d_poly(x, y, HOOD)
    # scythe: long staff and a curved blade
    staff = d_segment(x, y, 62, 49, 70, 3, 0.8)
    bl_out = d_ellipse(x, y, 56, 10, 16, 7)
    bl_in = d_ellipse(x, y, 55, 13, 15, 7)
    blade = max(bl_out, -bl_in, (y - 10), (x - 70), -(x - 42))
    hand = d_circle(x, y, 60, 32, 2.3)
    sleeve = d_poly(x, y, [(51, 26), (60, 30), (61, 34), (50, 32)])
    d = min(d, staff, blade, hand, sleeve)
    if d > 0:
        return None
    return 0.0
px.paint(FIG, figure)

# inside of the hood stays black; two white eyes
for ex in (37, 43):
    px.set(ex, 15, FIG, 1.0)
# blade edge glint
for x, y in ((44, 7), (46, 6), (49, 5)):
    px.set(x, y, FIG, 1.0)

s = Screen()
s.from_pixels(px)
s.coded(0, 24, [("qRYo", 15), ("/", 0), ("yOX", 15)], bg=4)
s.save(sys.argv[1])
