import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

def bar(xt, yt, xb, yb, w):
    return [(xt, yt), (xt + w, yt), (xb + w, yb), (xb, yb)]

OX = 10
X_ARMS = [bar(OX + 48, 3, OX + 58, 21, 7), bar(OX + 58, 3, OX + 48, 21, 7)]

def d_logo(x, y):
    # a squared-off lower case y
    u = max(d_box(x, y, OX + 0, 7, OX + 20, 19, 5), -d_box(x, y, OX + 7, 1, OX + 13, 15, 1.5))
    stem = d_box(x, y, OX + 13, 7, OX + 20, 27, 1)
    hook = d_box(x, y, OX + 1, 22, OX + 20, 27, 2)
    y_ = min(u, stem, hook)
    o = max(d_box(x, y, OX + 23, 3, OX + 45, 21, 6), -d_box(x, y, OX + 30, 9, OX + 38, 15, 2))
    xx = min(d_poly(x, y, p) for p in X_ARMS)
    return min(y_, o, xx)

px = Pixels(Ramp([0, 8]), 0.0)
BAN = px.add_ramp(Ramp([0, 2, 10]))
FACE = px.add_ramp(Ramp([6, 14, 15]))
EXT = px.add_ramp(Ramp([0, 2, 10]))

# a green banner across the logo, fading out to both sides
def banner(x, y):
    if not (8 <= y < 18):
        return None
    t = 1 - abs(x - 40) / 40.0
    return clamp(t * 1.25 - (0.12 if y in (8, 17) else 0))
px.paint(BAN, banner, ss=1)
# dark grey shadow behind a green extrusion
px.paint(0, lambda x, y: 1.0 if min(d_logo(x - k, y - k) for k in range(3, 5)) < 0 else None)
px.paint(EXT, lambda x, y: 0.5 if min(d_logo(x - k, y - k) for k in range(1, 3)) < 0 else None)
px.paint(EXT, lambda x, y: 0.0 if d_logo(x, y) < 0.9 else None)

def face(x, y):
    d = d_logo(x, y)
    if d >= 0:
        return None
    v = 0.9 - 0.8 * (y - 3) / 24.0
    if d > -1.2:
        gx, gy = grad(d_logo, x, y)
        if gy < -0.5 or gx < -0.5:
            v = 0.85
    return clamp(v, 0, 0.99)
px.paint(FACE, face)

s = Screen()
s.from_pixels(px, rows=range(14))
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
s.save(sys.argv[1])
