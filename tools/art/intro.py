import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

# --- letter shapes, upright, in pixel units (80 x 50) ----------------------
SHEAR = 0.16          # italic lean
MID = 24.5            # chrome horizon, lies under the rule on row 13

def d_y(x, y):
    bowl = max(d_box(x, y, 4, 13, 23, 31, 7), -d_box(x, y, 11, 4, 16.5, 25, 2))
    stem = d_box(x, y, 16.5, 13, 23, 38, 1)
    hook = max(d_box(x, y, 5, 28, 23, 43.5, 6), -d_box(x, y, -5, 18, 16.5, 37, 2))
    return min(bowl, stem, hook)

def d_o(x, y):
    return max(d_box(x, y, 27, 7, 50, 39, 9.5), -d_box(x, y, 34, 14, 43, 32, 3.5))

def bar(xt, yt, xb, yb, w):
    return [(xt, yt), (xt + w, yt), (xb + w, yb), (xb, yb)]

X_ARMS = [bar(53, 7, 66, 39, 7.5), bar(66, 7, 53, 39, 7.5)]
def d_x(x, y):
    d = min(d_poly(x, y, p) for p in X_ARMS)
    return max(d, y - 39, 7 - y)

LETTERS = [(d_y, 13), (d_o, 7), (d_x, 7)]      # shape, top edge

def sheared(f):
    return lambda x, y: f(x + (y - MID) * SHEAR, y)

SHAPES = [(sheared(f), top) for f, top in LETTERS]

def d_logo(x, y):
    return min(f(x, y) for f, _ in SHAPES)

# --- materials -------------------------------------------------------------
px = Pixels(Ramp([0, 1]), 0.0)
FACE = px.add_ramp(Ramp([1, 9, 7, 15], steps=(1, 3)))        # blue .. light blue .. grey .. white
EXT = px.add_ramp(Ramp([0, 1, 9], steps=()))

# a low blue glow along the horizon, behind everything

# extrusion: dark blue body going down and to the right, black outline round it
DEPTH = 2
def in_body(x, y, k0, k1, pad=0.0):
    return min(d_logo(x - k * 0.7, y - k) for k in range(k0, k1 + 1)) < pad
px.paint(EXT, lambda x, y: 0.0 if in_body(x, y, 0, DEPTH, 1.1) else None)
px.paint(EXT, lambda x, y: (1.0 if in_body(x, y, 1, 1) else 0.5) if in_body(x, y, 1, DEPTH) else None)

def face(x, y):
    for f, top in SHAPES:
        d = f(x, y)
        if d < 0:
            break
    else:
        return None
    if y < MID:                    # sky half: white fading to light blue
        t = (y - top) / (MID - top)
        v = 1.0 - 0.72 * t ** 1.15
    else:                          # ground half: deep blue brightening to grey
        t = (y - MID) / (44 - MID)
        v = 0.2 + 0.55 * t ** 0.9
    # a bright rim on the upper left edges
    if d > -1.1:
        gx, gy = grad(f, x, y)
        if gx + gy < -0.6:
            v = max(v, 0.82 if y < MID else 0.66)
    return clamp(v, 0.0, 1.0)
px.paint(FACE, face, ss=4)

s = Screen()
s.from_pixels(px, edge=2)
for r in (0, 1, 22, 23, 24):
    s.blank_row(r)

# --- the rule on row 13 ----------------------------------------------------
row = 12
x0, x1 = 1, 78
for x in range(x0, x1 + 1):
    c = 218 if x == x0 else 217 if x == x1 else 196
    mt, mb = px.m[24][x], px.m[25][x]
    if FACE in (mt, mb):
        fg, bgc = 15, 7                      # a glint running over the chrome
    elif EXT in (mt, mb):
        fg, bgc = 9, 0
    else:
        edge = min(x - x0, x1 - x)
        fg, bgc = (1 if edge < 3 else 9 if edge < 10 else 15), 0
        if s.cells[row][x][2] == 1 or s.cells[row][x][1] == 1:
            bgc = 0
    s.put(x, row, c, fg, bgc)
# short drops off the two corners
s.put(x0, row + 1, 179, 1)
s.put(x1, row - 1, 179, 1)

# sparkles
def spark(x, y, big=True):
    s.put(x, y, '*' if big else '+', 15)
    if big:
        for dx, c in ((-1, 9), (1, 9), (-2, 1), (2, 1)):
            if s.cells[y][x + dx] == (32, 7, 0):
                s.put(x + dx, y, 196, c)
spark(31, 3)
spark(71, 3, big=False)
for x, y, ch, c in ((9, 6, '.', 9), (4, 20, '.', 1), (46, 21, '.', 9), (60, 2, '.', 1), (22, 4, '.', 1)):
    if s.cells[y][x] == (32, 7, 0):
        s.put(x, y, ch, c)

s.coded(70, 21, [("qRYo", 15), ("/", 9), ("yOX", 9)])
s.text(6, 22, "yOX membership applications  --  fill in, pack up, send it home.", 15)
s.save(sys.argv[1], "yOX membership applications", "19940312")
