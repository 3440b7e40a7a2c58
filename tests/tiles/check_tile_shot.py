#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks a screenshot of the viewer's canvas over tiles of tile_server.py:
for a grid of canvas pixels, works out (independently of the viewer) which
ground point the turned and tilted view shows there and which tile holds it,
and compares the pixel with that tile's colour.

The view is the viewer's orthographic one: the track's bounds give the
centre and the scale (a margin of 28 px, longitude shortened by the cosine
of the centre latitude), then the tilt about X and the turn about the
viewing axis. The tiles' zoom level is read from the blue of the canvas
centre (tile_server.colour).

Usage: check_tile_shot.py SHOT.png GPX ORIGIN_X ORIGIN_Y CANVAS_X CANVAS_Y W H ANGLE_X ANGLE_Z
Prints "matched M of N at zoom Z" and exits 1 when under 85 % match.
"""

import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tile_server import colour  # noqa: E402


def pixels(shot):
    """The screenshot as rows of (r, g, b), by ImageMagick's PPM output."""
    data = subprocess.run(["convert", shot, "-depth", "8", "ppm:-"], check=True,
                          capture_output=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(header.group(1)), int(header.group(2))
    body = data[header.end():]
    return w, h, body


def main():
    shot, gpx = sys.argv[1], sys.argv[2]
    ox, oy, cx, cy, cw, ch = (int(v) for v in sys.argv[3:9])
    ax, az = math.radians(float(sys.argv[9])), math.radians(float(sys.argv[10]))
    text = open(gpx, encoding="utf-8").read()
    # The first track's points: the one the viewer shows first.
    text = text[text.find("<trk>"):]
    text = text[: text.find("</trk>")]
    points = [(float(a), float(b)) for a, b in re.findall(r'<trkpt lat="([-0-9.]+)" lon="([-0-9.]+)"', text)]
    lats = [p[0] for p in points]
    lons = [p[1] for p in points]
    min_lat, max_lat, min_lon, max_lon = min(lats), max(lats), min(lons), max(lons)
    c_lat, c_lon = (min_lat + max_lat) / 2, (min_lon + max_lon) / 2
    east = max(0.01, math.cos(math.radians(c_lat)))
    lat_ext, lon_ext = max_lat - min_lat, (max_lon - min_lon) * east
    if max(lat_ext, lon_ext) * 111320 < 100:
        lat_ext, lon_ext = max(lat_ext, 400 / 111320), max(lon_ext, 400 / 111320)
    # The fitted view keeps 28 px left and right, 66 px above and below.
    scale = min((ch - 132) / lat_ext, (cw - 56) / lon_ext)

    w, h, body = pixels(shot)

    def at(x, y):
        i = 3 * ((oy + cy + y) * w + ox + cx + x)
        return body[i], body[i + 1], body[i + 2]

    def ground(x, y):
        dx, dy = x - cw / 2, y - ch / 2
        x1 = math.cos(az) * dx + math.sin(az) * dy
        y1 = -math.sin(az) * dx + math.cos(az) * dy
        py = y1 / math.cos(ax)
        return c_lat - py / scale, c_lon + x1 / (scale * east)

    centre = at(cw // 2 + 37, ch // 2 + 41)  # off the track's middle
    zoom = [z for z in range(23) if abs(colour(z, 0, 0)[2] - centre[2]) <= 3]
    if not zoom:
        print("no tile colour at the canvas centre: %s" % (centre,))
        return 1
    z = zoom[0]
    n = 2 ** z
    matched = total = 0
    for y in range(8, ch - 8, 23):
        for x in range(8, cw - 8, 23):
            lat, lon = ground(x, y)
            tx = (lon + 180) / 360 * n
            ty = (1 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2 * n
            # Not next to a tile's edge, where a pixel may fall either way.
            if min(tx % 1, 1 - tx % 1, ty % 1, 1 - ty % 1) * 256 < 3:
                continue
            expected = colour(z, int(tx), int(ty))
            got = at(x, y)
            total += 1
            if all(abs(a - b) <= 4 for a, b in zip(got, expected)):
                matched += 1
    print("matched %d of %d at zoom %d" % (matched, total, z))
    return 0 if total >= 50 and matched >= 0.85 * total else 1


if __name__ == "__main__":
    sys.exit(main())
