#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tarnvik-info --dem and --dem-heights on a track over generated tiles,
against heights and climbs worked out here from the tiles' samples.

The folder holds N47E011 with a cone of 3000 m at its centre, falling 10 m a
sample (rounded down, never below 0), N47E012 zipped and flat at 250 m, and
files that are no tiles. The track runs west to east along 47.5 N across the
cone and on into N47E012, then north over N48E012, whose file is cut off,
and N49E012, which the folder lacks.
The file's heights climb gently 500 m to 560 m and back; some points have
none. Checked:
- without --dem: ascent and descent from the file's heights;
- with --dem: the points without a height get bilinear heights from the
  samples (--points), counted in the "dem" line and the tree's row 19;
  the others keep the file's;
- with --dem-heights: every covered point the model's; ascent and descent
  from them, and the same hysteresis of 5 m worked out here;
- the refused file and the lacking tile named on standard error.
"""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

PROGRAM = sys.argv[1]
SIDE = 1201


def cone(r, c):
    return max(0, math.floor(3000 - 10 * math.hypot(r - 600, c - 600)))


def tile_bytes(surface):
    return b"".join(struct.pack(">%dh" % SIDE, *[surface(r, c) for c in range(SIDE)])
                    for r in range(SIDE))


def bilinear(surface, south, west, lat, lon):
    y = (south + 1 - lat) * (SIDE - 1)
    x = (lon - west) * (SIDE - 1)
    if abs(y - round(y)) < 1e-6: y = round(y)
    if abs(x - round(x)) < 1e-6: x = round(x)
    r = min(int(y), SIDE - 2)
    c = min(int(x), SIDE - 2)
    fy, fx = y - r, x - c
    return ((1 - fy) * (1 - fx) * surface(r, c) + (1 - fy) * fx * surface(r, c + 1)
            + fy * (1 - fx) * surface(r + 1, c) + fy * fx * surface(r + 1, c + 1))


def model_height(lat, lon):
    if 47 <= lat < 48 and 11 <= lon < 12:
        return bilinear(cone, 47, 11, lat, lon)
    if 47 <= lat <= 48 and lon == 12.0:
        return bilinear(cone, 47, 11, lat, lon)
    if 47 <= lat <= 48 and 12 <= lon <= 13:  # its north edge too
        return 250.0
    return None


def climb(heights, threshold=5.0):
    """Ascent and descent with a hysteresis: a change counts once the height
    has left the last turning point by the threshold."""
    ascent = descent = 0.0
    anchor = extreme = heights[0]
    trend = 0
    for h in heights[1:]:
        if trend >= 0 and h > extreme:
            extreme = h
        if trend <= 0 and h < extreme:
            extreme = h
        if trend == 0:
            if extreme - anchor >= threshold: trend = 1
            elif anchor - extreme >= threshold: trend = -1
            else: continue
        if trend == 1 and extreme - h >= threshold:
            ascent += extreme - anchor
            anchor, extreme, trend = extreme, h, -1
        elif trend == -1 and h - extreme >= threshold:
            descent += anchor - extreme
            anchor, extreme, trend = extreme, h, 1
    if trend == 1: ascent += extreme - anchor
    if trend == -1: descent += anchor - extreme
    return ascent, descent


def run(*args):
    done = subprocess.run([PROGRAM, *args], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what + (": " + detail if detail else ""))


with tempfile.TemporaryDirectory(prefix="tarnvik-dem-") as work:
    dem = os.path.join(work, "dem")
    os.mkdir(dem)
    with open(os.path.join(dem, "N47E011.hgt"), "wb") as f:
        f.write(tile_bytes(cone))
    with zipfile.ZipFile(os.path.join(dem, "N47E012.hgt.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("N47E012.hgt", struct.pack(">h", 250) * (SIDE * SIDE))
    with open(os.path.join(dem, "broken.hgt"), "wb") as f:
        f.write(b"not a tile's name")
    with open(os.path.join(dem, "N48E012.hgt"), "wb") as f:
        f.write(b"\0" * 1000)

    # West to east along 47.5 N from 11.3 E to 12.3 E in 0.02-degree steps
    # (24 samples), then north to 49.3 N over N48E012 (whose file is cut
    # off) and N49E012 (which the folder lacks).
    points = [(47.5, round(11.3 + 0.02 * i, 6)) for i in range(51)]
    points += [(round(47.5 + 0.1 * i, 6), 12.3) for i in range(1, 19)]
    n = len(points)
    file_heights = []
    for i in range(n):
        file_heights.append(None if i % 7 == 3 else 500 + 60 * math.sin(math.pi * i / (n - 1)))
    gpx = os.path.join(work, "over-the-cone.gpx")
    with open(gpx, "w") as f:
        f.write('<?xml version="1.0"?>\n<gpx version="1.1" creator="dem test" '
                'xmlns="http://www.topografix.com/GPX/1/1"><trk><name>cone</name><trkseg>\n')
        for (lat, lon), h in zip(points, file_heights):
            ele = "" if h is None else "<ele>%.3f</ele>" % h
            f.write('<trkpt lat="%.6f" lon="%.6f">%s</trkpt>\n' % (lat, lon, ele))
        f.write("</trkseg></trk></gpx>\n")

    status, out, err = run("--stats", "--json", gpx)
    check("plain run", status == 0, err)
    plain = json.loads(out)[0]["tracks"][0]
    a, d = climb([h for h in file_heights if h is not None])
    check("file ascent", abs(plain["ascent_m"] - a) < 0.06, "%s vs %.2f" % (plain["ascent_m"], a))
    check("file descent", abs(plain["descent_m"] - d) < 0.06, "%s vs %.2f" % (plain["descent_m"], d))
    check("no model key without --dem", "model_height_points" not in plain)

    # Heights only where the file has none.
    status, out, err = run("--points", "--dem", dem, gpx)
    check("--dem run", status == 0, err)
    missing = [i for i, h in enumerate(file_heights) if h is None]
    served = [i for i in missing if model_height(*points[i]) is not None]
    lines = [l.split("\t") for l in out.splitlines()]
    dem_lines = [l for l in lines if l[0] == "dem"]
    check("dem line", dem_lines == [["dem", "0", str(len(served))]], str(dem_lines))
    for l in lines:
        if l[0] != "point": continue
        i = int(l[2])
        want = file_heights[i] if file_heights[i] is not None else model_height(*points[i])
        if want is None: continue
        check("height of point %d" % i, abs(float(l[5]) - want) < 0.002, "%s vs %.3f" % (l[5], want))
    check("wrong name named", "broken.hgt: not an HGT tile's name" in err, err)

    status, out, err = run("--stats", "--dem", dem, gpx)
    row19 = [l for l in out.splitlines() if l.startswith("stat\t0\t19\t")]
    check("tree row 19", row19 == ["stat\t0\t19\t%d / %d" % (len(served), n)], str(row19))

    # Every point's height from the model where it has one.
    status, out, err = run("--stats", "--json", "--dem", dem, "--dem-heights", gpx)
    check("--dem-heights run", status == 0, err)
    check("refused file named", "N48E012.hgt: 1000 bytes, truncated" in err, err)
    check("lacking tile named", "tiles that would help: N49E012\n" in err, err)
    model = json.loads(out)[0]["tracks"][0]
    heights = []
    for (lat, lon), h in zip(points, file_heights):
        m = model_height(lat, lon)
        if m is not None: heights.append(m)
        elif h is not None: heights.append(h)
    a, d = climb(heights)
    check("model ascent", abs(model["ascent_m"] - a) < 0.06, "%s vs %.2f" % (model["ascent_m"], a))
    check("model descent", abs(model["descent_m"] - d) < 0.06, "%s vs %.2f" % (model["descent_m"], d))
    covered = sum(1 for p in points if model_height(*p) is not None)
    check("model points", model.get("model_height_points") == covered, str(model.get("model_height_points")))
    print("ascent from the file %.1f m, from the model %.1f m (worked out here: %.1f m)"
          % (plain["ascent_m"], model["ascent_m"], a))
    print("descent from the file %.1f m, from the model %.1f m (worked out here: %.1f m)"
          % (plain["descent_m"], model["descent_m"], d))

    status, out, err = run("--stats", "--dem-heights", gpx)
    check("--dem-heights alone is a usage error", status == 2 and "--dem" in err, err)
    status, out, err = run("--stats", "--dem", os.path.join(work, "absent"), gpx)
    check("absent folder is a usage error", status == 2 and "absent" in err, err)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
