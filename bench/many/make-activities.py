#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a folder of GPS activities as a device's export holds them: by
default 1,000 GPX files of 3,000 points each (3 M points), rides, runs and
hikes around twenty towns, on dates from 2019 to 2024, recorded every 1 to 5
seconds, with elevation and time. The same arguments always give the same
files (a seeded generator, nothing from the clock).

Usage: make-activities.py FOLDER [COUNT [POINTS]]
"""
import datetime
import math
import os
import random
import sys

TOWNS = [
    ("Bergen", 60.392, 5.324), ("Uppsala", 59.858, 17.639), ("Aarhus", 56.157, 10.211),
    ("Leipzig", 51.340, 12.375), ("Utrecht", 52.091, 5.122), ("Ghent", 51.054, 3.717),
    ("Lyon", 45.764, 4.836), ("Graz", 47.071, 15.439), ("Bern", 46.948, 7.447),
    ("Bologna", 44.494, 11.343), ("Porto", 41.158, -8.629), ("Granada", 37.177, -3.599),
    ("Krakow", 50.065, 19.945), ("Brno", 49.195, 16.608), ("Tartu", 58.378, 26.729),
    ("Galway", 53.271, -9.057), ("York", 53.960, -1.087), ("Innsbruck", 47.269, 11.404),
    ("Boulder", 40.015, -105.271), ("Dunedin", -45.879, 170.503),
]
# Kind: speed in m/s (mean, spread), seconds between points, base height change.
KINDS = [("Ride", 7.0, 2.0, (1, 2, 3)), ("Run", 3.0, 0.5, (1, 2)), ("Hike", 1.2, 0.3, (3, 5))]


def activity(rng, number, points):
    town, lat0, lon0 = TOWNS[rng.randrange(len(TOWNS))]
    kind, speed, spread, steps = KINDS[rng.randrange(len(KINDS))]
    start = datetime.datetime(2019, 1, 1, 6) + datetime.timedelta(
        days=rng.randrange(6 * 365), seconds=rng.randrange(12 * 3600))
    step = rng.choice(steps)
    lat = lat0 + rng.uniform(-0.05, 0.05)
    lon = lon0 + rng.uniform(-0.08, 0.08)
    heading = rng.uniform(0, 2 * math.pi)
    base = rng.uniform(20, 900)
    hills = [(rng.uniform(5, 60), rng.uniform(0.001, 0.01), rng.uniform(0, 6.3)) for _ in range(3)]
    moment = start
    lines = []
    append = lines.append
    append('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<gpx version="1.1" creator="make-activities" xmlns="http://www.topografix.com/GPX/1/1">\n'
           ' <metadata><time>%sZ</time></metadata>\n'
           ' <trk>\n  <name>%s %s %d</name>\n  <type>%s</type>\n  <trkseg>\n'
           % (start.isoformat(), town, kind, number, kind.lower()))
    cos_lat = math.cos(math.radians(lat0))
    for i in range(points):
        height = base + sum(a * math.sin(f * i + p) for a, f, p in hills) + rng.gauss(0, 0.8)
        append('   <trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>%sZ</time></trkpt>\n'
               % (lat, lon, height, moment.isoformat()))
        # A pause now and then: the same place for a while.
        metres = 0.0 if i % 600 > 590 else max(0.0, rng.gauss(speed, spread)) * step
        heading += rng.gauss(0, 0.15)
        lat += metres * math.cos(heading) / 111195.0
        lon += metres * math.sin(heading) / (111195.0 * cos_lat)
        moment += datetime.timedelta(seconds=step)
    append('  </trkseg>\n </trk>\n</gpx>\n')
    return start, "".join(lines)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    points = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(29)
    for number in range(1, count + 1):
        start, text = activity(rng, number, points)
        name = "%s-%04d.gpx" % (start.strftime("%Y-%m-%d"), number)
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    print("%d activities of %d points in %s" % (count, points, folder))


main()
