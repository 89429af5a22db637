import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

def bar(xt, yt, xb, yb, w):
    return [(xt, yt), (xt + w, yt), (xb + w, yb), (xb, yb)]

DX = 0
Y_ARMS = [bar(4, 16, 12, 34, 8), bar(20, 16, 6, 43, 8)]
X_ARMS = [bar(58, 8, 70, 34, 7), bar(70, 8, 58, 34, 7)]

def d_logo(x, y):
    d = min(d_poly(x, y, p) for p in Y_ARMS)
    o = max(d_box(x, y, 33, 8, 55, 34, 9), -d_box(x, y, 40, 15, 48, 27, 3.5))
    d = min(d, o)
    d = min(d, min(d_poly(x, y, p) for p in X_ARMS))
    return d

bgramp = Ramp([0, 1, 9])
face = Ramp([1, 9, 7, 15])
px = Pixels(bgramp, 0.0)
FACE = px.add_ramp(face)
EXTR = px.add_ramp(Ramp([0, 1]))

# background: thin horizon lines, closer together towards the middle row
LINES = {25 - k: v for k, v in ((3, .5), (6, .5), (10, .45), (15, .42), (21, .4))}
LINES.update({26 + k: v for k, v in ((3, .5), (6, .5), (10, .45), (15, .42))})
def bg(x, y):
    yy = int(y)
    if yy in LINES:
        # the line fades out towards the screen edges
        fade = abs(x - 40) / 40.0
        if fade > 0.97 - 0.02 * abs(yy - 25):
            return 0.0
        return LINES[yy] if fade < 0.75 else 0.5
    return 0.0
px.paint(0, bg, ss=1)
# black outline, then the extruded body going down and right
px.paint(EXTR, lambda x, y: 0.0 if min(d_logo(x - k, y - k) for k in range(0, 4)) < 1.0 else None)
px.paint(EXTR, lambda x, y: 1.0 if min(d_logo(x - k, y - k) for k in range(1, 4)) < 0 else None)

def shade(x, y):
    d = d_logo(x, y)
    if d >= 0:
        return None
    top = 16 if x < 31 else 8
    if y < 24:                     # chrome: sky half, bright to mid
        v = 1.0 - 0.62 * (y - top) / (24.0 - top)
    else:                          # ground half, dark rising to light
        v = 0.1 + 0.8 * (y - 26) / 17.0
    return clamp(v, 0.0, 1.0)
px.paint(FACE, shade)

s = Screen()
s.from_pixels(px)
for r in (0, 1, 23, 24):
    s.blank_row(r)
for r in range(2, 22):
    for x in range(80):
        if r in (2, 21) and s.cells[r][x][2] == 0 and s.cells[r][x][0] in (32,):
            pass

# the rule on row 13 (index 12), running behind the letters
row = 12
x0, x1 = 2, 77
for x in range(x0, x1 + 1):
    ch, fg, bgc = s.cells[row][x]
    inside = px.m[24][x] == FACE or px.m[25][x] == FACE
    c = 196
    if x == x0: c = 218
    if x == x1: c = 217
    base = px.ramps[px.m[24][x]].look(px.v[24][x])[3]
    b = base if base < 8 else DARKER[base]
    if inside:
        b = 1
    s.put(x, row, c, 15, b)

for x, y, ch, c in ((36, 3, '*', 15), (35, 3, '-', 9), (37, 3, '-', 9), (60, 3, '.', 9), (9, 6, '+', 9), (74, 18, '.', 1), (4, 15, '.', 1), (27, 5, '.', 1)):
    if s.cells[y][x] == (32, 7, 0):
        s.put(x, y, ch, c)
s.coded(70, 21, [("qRYo", 15), ("/", 9), ("yOX", 9)])
s.text(6, 22, "yOX membership applications  --  fill in, pack up, send it home.", 15)
s.save(sys.argv[1])
