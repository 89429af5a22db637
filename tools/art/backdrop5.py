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
ROBE = [(40, 6), (42.5, 7.5), (44.5, 10.5), (45.5, 14.5), (45.5, 19), (47, 21.5), (52, 23), (55.5, 26),
        (57, 31), (58, 38), (60, 44), (62, 50), (18, 50), (20, 44), (22, 37), (23.5, 31), (25.5, 26.5),
        (29, 23.5), (34, 22), (34.5, 18), (35, 13.5), (36.5, 9.5), (38, 7.5)]
STAFF_X = 57.5
def blade(x, y):
    # a crescent hung from the top of the staff, tapering to a point on the left
    return max(d_circle(x, y, 47, 19, 15.5), -d_circle(x, y, 44.5, 22.5, 15.5), x - STAFF_X, 29 - x)
def figure(x, y):
    d = d_poly(x, y, ROBE)
    sleeve = d_poly(x, y, [(47, 18.5), (53, 20.5), (57.5, 24), (58.5, 28), (55, 29.5), (50, 26.5), (46.5, 23)])
    hand = d_circle(x, y, STAFF_X, 26.5, 1.8)
    d = min(d, blade(x, y), sleeve, hand)
    return 0.0 if d < 0 else None
px.paint(FIG, figure, ss=4)

# the cutting edge of the blade catches the light
px.paint(FIG, lambda x, y: 1.0 if -1.0 < blade(x, y) < 0 and d_circle(x, y, 44.5, 22.5, 16.6) < 0 and x < 55 else None, ss=4)
# two white eyes in the hood
for ex in (38, 41):
    px.set(ex, 15, FIG, 1.0)
# white ash drifting in the red
for x, y in ((8, 8), (14, 29), (70, 14), (74, 38), (5, 40), (66, 6), (30, 3), (11, 18), (72, 26)):
    px.set(x, y, 0, 1.0)

s = Screen()
s.from_pixels(px)
# the staff: a thin shaft drawn with half-width blocks
for r in range(1, 25):
    ch, fg, bgc = s.cells[r][int(STAFF_X)]
    if fg == 12 and ch in (LIGHT, MEDIUM, DARK, FULL):
        s.put(int(STAFF_X), r, LEFT, 0, 4)
s.coded(0, 24, [("qRYo", 15), ("/", 12), ("yOX", 15)], bg=4)
s.save(sys.argv[1], "The Reaper in Red", "19940122")
