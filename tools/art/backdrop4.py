import sys, math
sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ansilib import *

G = Ramp([0, 8, 7, 15])
px = Pixels(G, 0.0)
SPH = px.add_ramp(G)
HOR = 22.0

def sky_level(up):            # up: 0 at the horizon .. 1 straight up
    return clamp(0.62 - 0.62 * up ** 0.55)

def checker(u, w):
    return (math.floor(u) + math.floor(w)) % 2

DARKT = px.add_ramp(G)
def floor_tile(want):
    def f(x, y):
        if y < HOR:
            return None
        d = y - HOR + 0.8
        u = (x - 40) / d * 2.2
        w = 36 / d
        near = clamp((d - 8.0) / 2.0)          # 0 in the haze at the horizon, 1 close by
        if d < 8.0:
            # a bright seam at the horizon, then even dark-grey haze
            return 0.58 if y < HOR + 1 else (0.333 + 0.12 * clamp(1 - (y - HOR - 1) / 3.0)) if want else None
        if checker(u, w) != want:
            return None
        lit = 0.62 + 0.05 * clamp((y - HOR - 12) / 16.0)
        dark = 0.08
        target = lit if want else dark
        return 0.333 + (target - 0.333) * near
    return f
px.paint(0, floor_tile(1), ss=4)
px.paint(DARKT, floor_tile(0), ss=4)

def sphere(cx, cy, r):
    L = (-0.55, -0.6, 0.58)
    def f(x, y):
        nx, ny = (x - cx) / r, (y - cy) / r
        q = nx * nx + ny * ny
        if q >= 1:
            return None
        nz = math.sqrt(1 - q)
        dif = max(0.0, nx * L[0] + ny * L[1] + nz * L[2])
        hx, hy, hz = L[0], L[1], L[2] + 1
        hn = math.sqrt(hx * hx + hy * hy + hz * hz)
        shine = max(0.0, (nx * hx + ny * hy + nz * hz) / hn) ** 40
        bounce = 0.12 * clamp(ny) * (1 - nz)      # floor light from below
        return clamp(0.04 + 0.78 * dif ** 1.1 + 0.5 * shine + bounce)
    return f

balls = ((12, 35, 11.5, True), (68, 33, 12.5, True), (40, 7, 5.5, False), (24, 7, 3, False), (57, 10, 3.5, False))
for cx, cy, r, grounded in balls:
    if grounded:
        px.paint(0, lambda x, y, cx=cx, cy=cy, r=r: 0.0 if d_ellipse(x, y, cx + 5, cy + r - 0.5, r * 1.1, 2.6) < 0 else None)
for cx, cy, r, grounded in balls:
    px.paint(DARKT, lambda x, y, cx=cx, cy=cy, r=r: 0.0 if d_circle(x, y, cx, cy, r + 0.9) < 0 else None)
    px.paint(SPH, sphere(cx, cy, r), ss=4)

s = Screen()
s.from_pixels(px)
for x, y, ch, c in ((6, 4, '.', 8), (15, 9, '+', 7), (31, 2, '.', 8), (47, 1, '.', 7), (64, 3, '+', 8),
                    (72, 8, '.', 7), (77, 2, '*', 15), (20, 3, '.', 7), (52, 6, '.', 8), (35, 9, '.', 8)):
    if s.cells[y][x] == (32, 7, 0):
        s.put(x, y, ch, c)
s.coded(0, 0, [("qRYo", 15), ("+", 8), ("Velkro", 7)])
s.coded(0, 1, [("yOX", 15), (" 94", 8)])
s.save(sys.argv[1], "Cold Orbit", "19940305", author="qRYo+Velkro")
