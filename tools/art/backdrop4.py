import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

G = Ramp([0, 8, 7, 15])
px = Pixels(G, 0.0)
SPH = px.add_ramp(G)
HOR = 22

def floor(x, y):
    if y < HOR:
        return clamp(0.25 * (1 - (HOR - y) / HOR) ** 3)
    d = y - HOR + 1.5
    u = (x - 40) / d * 4
    w = 60 / d
    chk = (math.floor(u) + math.floor(w)) % 2
    fade = clamp((y - HOR) / 22.0)
    return clamp((0.7 if chk else 0.18) * (0.35 + 0.65 * fade))
px.paint(0, floor, ss=3)

def sphere(cx, cy, r):
    def f(x, y):
        nx, ny = (x - cx) / r, (y - cy) / r
        q = nx * nx + ny * ny
        if q >= 1:
            return None
        z = math.sqrt(1 - q)
        # chrome: reflected ray's vertical component picks sky or floor
        ry = 2 * z * ny * -1 + 0   # simplified
        ref = ny * z * 2
        if ref < -0.05 - 0.15 * nx:
            v = 0.95 - 0.6 * (1 + ref)            # sky: bright above
        else:
            v = 0.15 + 0.35 * ((math.floor(nx * 4 / (ref + 0.4)) % 2))
        spec = math.hypot(nx + 0.35, ny + 0.45)
        if spec < 0.18:
            v = 1.0
        if q > 0.85:
            v *= 0.6
        return clamp(v)
    return f
for cx, cy, r in ((13, 33, 11), (67, 31, 12), (40, 9, 6), (26, 14, 3.5), (56, 12, 4)):
    px.paint(0, lambda x, y, cx=cx, cy=cy, r=r: 0.0 if d_ellipse(x, y, cx + 2, cy + r + 1, r * 1.1, r * 0.3) < 0 and cy + r < PH else None)
    px.paint(SPH, sphere(cx, cy, r))

s = Screen()
s.from_pixels(px)
s.coded(0, 0, [("qRYo", 15), (" & ", 8), ("Velkro", 7)])
s.coded(0, 1, [("yOX", 15), (" '94", 8)])
s.save(sys.argv[1])
