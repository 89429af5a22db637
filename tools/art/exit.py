import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

SHEAR = 0.15
MID = 14.0

def d_y(x, y):
    left = d_poly(x, y, [(9, 6), (15.5, 6), (22, 18), (17, 21)])
    right = d_poly(x, y, [(21.5, 6), (28, 6), (17, 26.5), (9.5, 26.5)])
    return max(min(left, right), 6 - y)

def d_o(x, y):
    return max(d_box(x, y, 31, 2, 52, 23, 7.5), -d_box(x, y, 37.5, 8, 45.5, 17, 2.5))

def bar(xt, yt, xb, yb, w):
    return [(xt, yt), (xt + w, yt), (xb + w, yb), (xb, yb)]

X_ARMS = [bar(55, 2, 68, 23, 6.5), bar(68, 2, 55, 23, 6.5)]
def d_x(x, y):
    return max(min(d_poly(x, y, p) for p in X_ARMS), y - 23, 2 - y)

LETTERS = [(d_y, 6), (d_o, 2), (d_x, 2)]
SHAPES = [((lambda f: lambda x, y: f(x + (y - MID) * SHEAR, y))(f), top) for f, top in LETTERS]

def d_logo(x, y):
    return min(f(x, y) for f, _ in SHAPES)

px = Pixels(Ramp([0, 8]), 0.0)
BAN = px.add_ramp(Ramp([0, 2, 10]))
FACE = px.add_ramp(Ramp([6, 14]))
EXT = px.add_ramp(Ramp([0, 2, 10], steps=()))

# a green band behind the logo, solid in the middle, breaking up into shades at the sides
def banner(x, y):
    if not (8 <= y < 20):
        return None
    t = 1 - abs(x - 42) / 44.0
    if int(y) in (8, 19):
        return 1.0 if t > 0.3 else clamp(t * 2.5) * 0.45
    return clamp(t * 3.0) * 0.5
px.paint(BAN, banner, ss=1)

def in_body(x, y, k0, k1, pad=0.0):
    return min(d_logo(x - k * 0.8, y - k) for k in range(k0, k1 + 1)) < pad
# dark grey drop shadow, then a black outline and a green extrusion
px.paint(0, lambda x, y: 1.0 if in_body(x, y, 3, 4) else None)
px.paint(EXT, lambda x, y: 0.0 if in_body(x, y, 0, 2, 1.0) else None)
px.paint(EXT, lambda x, y: (1.0 if in_body(x, y, 1, 1) else 0.5) if in_body(x, y, 1, 2) else None)

def face(x, y):
    for f, top in SHAPES:
        d = f(x, y)
        if d < 0:
            break
    else:
        return None
    t = (y - top) / (24.5 - top)
    v = 1.0 - 1.0 * clamp((t - 0.45) / 0.55) ** 0.9
    return clamp(v)
px.paint(FACE, face, ss=4)

s = Screen()
s.from_pixels(px, edge=2, rows=range(14))
s.coded(70, 13, [("qRYo", 14), ("/", 8), ("yOX", 10)])
s.coded(35, 13, [("art", 6), (" . ", 8), ("code", 6), (" . ", 8), ("music", 6), (" . ", 8), ("words", 6)])

# headquarters, left
s.coded(1, 16, [("yOX ", 14), ("headquarters", 10), (" ......", 8)])
boards = [("World HQ", "The Brackenfold"), ("US HQ", "Cinder Vault"),
          ("Eastern HQ", "Hollow Signal"), ("Western HQ", "Saltmarsh Relay"),
          ("Canadian HQ", "Northern Lantern"), ("European HQ", "Kestrel Point")]
for i, (region, name) in enumerate(boards):
    r = 17 + i
    s.text(15 - len(region), r, region, 10)
    s.put(16, r, '-', 8)
    s.text(18, r, name, 14)

# staff, right
s.coded(49, 16, [("yOX ", 14), ("staff", 10), (" .............", 8)])
staff = [("Mordant", "founder"), ("Velkro", "senior ansi"), ("Tinsel", "vga / rip"),
         ("Harrow", "music"), ("Obsidia", "lit / couriers")]
for i, (name, job) in enumerate(staff):
    r = 17 + i
    s.text(49, r, name, 10)
    s.text(58, r, "..", 8)
    s.text(61, r, job, 2)
s.coded(49, 22, [("program ", 8), ("Fennick", 14), ("/", 8), ("yOX", 10)])
s.save(sys.argv[1], "yOX headquarters and staff", "19940312")
