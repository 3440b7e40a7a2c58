#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The figures the track list tests expect, worked out by gpxpy (not by the
# viewer): each track's 2-D length in metres and the sum over both files.
import sys, gpxpy
total = 0.0
for name in sys.argv[1:] or ["lake.gpx", "ridge.gpx"]:
    with open(name) as f:
        gpx = gpxpy.parse(f)
    for track in gpx.tracks:
        length = track.length_2d()
        total += length
        print(f"{name}\t{track.name}\t{length:.1f}")
print(f"all\t\t{total:.1f}")
