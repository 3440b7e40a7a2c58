#!/usr/bin/python3
"""Checks the figures of `tarnvik-info --stats` against an independent
calculation: the file is decoded by Python's own codecs (as its XML
declaration or byte order mark says), parsed by gpxpy, and the figures are
worked out here, in the same way the viewer defines them:

- distance: haversine with an Earth radius of 6371 km, summed only within
  each trkseg (the gap between two segments is no way travelled);
- duration: from the first to the last point that has a valid time stamp;
- min./max. speed: over consecutive points of one segment that both have a
  time stamp more than 0 s apart;
- average: the way from the first to the last timed point over the duration;
- start and stop: the first and last valid time in Central European time
  (the zone the test runs the program in), as YYYY-MM-DD HH:MM:SS;
- without any valid time stamp, durations and speeds read "-".

Usage: figures_check.py TARNVIK_INFO FILE.gpx...
"""
import datetime
import math
import os
import re
import subprocess
import sys

import gpxpy

ZONE = "CET-1CEST,M3.5.0,M10.5.0/3"


def haversine(a, b):
    lat1, lon1 = math.radians(a.latitude), math.radians(a.longitude)
    lat2, lon2 = math.radians(b.latitude), math.radians(b.longitude)
    h = math.sin((lat2 - lat1) / 2) ** 2 + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2
    return 2 * 6371000 * math.asin(math.sqrt(min(1.0, max(0.0, h))))


def last_sunday(year, month):
    day = datetime.date(year, month + 1, 1) - datetime.timedelta(days=1) if month < 12 else datetime.date(year, 12, 31)
    return day - datetime.timedelta(days=(day.weekday() + 1) % 7)


def central_european(moment):
    """UTC datetime -> local text by the EU rule: summer time (UTC+2) from the
    last Sunday of March 01:00 UTC to the last Sunday of October 01:00 UTC."""
    utc = moment.astimezone(datetime.timezone.utc).replace(tzinfo=None)
    begin = datetime.datetime.combine(last_sunday(utc.year, 3), datetime.time(1))
    end = datetime.datetime.combine(last_sunday(utc.year, 10), datetime.time(1))
    offset = 2 if begin <= utc < end else 1
    return (utc + datetime.timedelta(hours=offset)).strftime("%Y-%m-%d %H:%M:%S")


def decode(data):
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return data.decode("utf-16")
    match = re.match(rb"\s*<\?xml[^>]*encoding\s*=\s*[\"']([^\"']+)[\"']", data)
    return data.decode(match.group(1).decode("ascii") if match else "utf-8")


def whole_seconds(segments):
    """The program counts time in whole seconds: fractions are dropped."""
    for segment in segments:
        for p in segment:
            if p.time:
                p.time = p.time.replace(microsecond=0)
    return segments


def figures(name, segments):
    """The stat rows 10 and 20 to 29 of one track given as lists of points."""
    segments = whole_seconds(segments)
    points = [p for segment in segments for p in segment]
    rows = {10: name if name else "Unnamed", 29: str(len(points))}
    elevations = [p.elevation or 0.0 for p in points]
    rows[22] = "%.0f m" % min(elevations)
    rows[23] = "%.0f m" % max(elevations)
    metres = 0.0
    speeds = []
    # way up to every point, within the segments
    way = []
    for segment in segments:
        for i, p in enumerate(segment):
            if i > 0:
                step = haversine(segment[i - 1], p)
                metres += step
                q = segment[i - 1]
                if p.time and q.time:
                    dt = (p.time - q.time).total_seconds()
                    if dt > 0:
                        speeds.append(step * 3.6 / dt)
            way.append(metres)
    rows[27] = "%.2f km" % (metres / 1000)
    timed = [i for i, p in enumerate(points) if p.time]
    if not timed:
        rows.update({20: "", 21: "", 24: "-", 25: "-", 26: "-", 28: "-"})
        return rows
    first, last = points[timed[0]].time, points[timed[-1]].time
    seconds = abs(int((last - first).total_seconds()))
    rows[20] = central_european(first)
    rows[21] = central_european(last)
    rows[24] = "%.1f km/h" % (min(speeds) if speeds else 0.0)
    rows[25] = "%.1f km/h" % (max(speeds) if speeds else 0.0)
    rows[26] = "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)
    timed_way = way[timed[-1]] - way[timed[0]]
    rows[28] = "%.1f km/h" % (timed_way * 3.6 / seconds if seconds > 0 else 0.0)
    return rows


def expected(path):
    with open(path, "rb") as f:
        gpx = gpxpy.parse(decode(f.read()))
    tracks = [figures(t.name, [s.points for s in t.segments]) for t in gpx.tracks]
    tracks += [figures(r.name, [r.points]) for r in gpx.routes]
    tracks += [figures("WP: " + (w.name or ""), [[w]]) for w in gpx.waypoints]
    for rows in tracks:
        rows[10] = rows[10].strip() if rows[10] != "WP: " else "WP:"
    return tracks


def main():
    info = sys.argv[1]
    failures = 0
    for path in sys.argv[2:]:
        env = dict(os.environ, TZ=ZONE)
        out = subprocess.run([info, "--stats", path], env=env, capture_output=True, text=True, check=True).stdout
        got = {}
        for line in out.splitlines():
            _, track, row, value = line.split("\t", 3)
            got.setdefault(int(track), {})[int(row)] = value
        for index, rows in enumerate(expected(path)):
            for row, value in sorted(rows.items()):
                shown = got.get(index, {}).get(row)
                if shown != value:
                    failures += 1
                    print("%s: track %d row %d: tarnvik-info %r, expected %r" % (os.path.basename(path), index, row, shown, value))
        print("%s: %d track(s) checked" % (os.path.basename(path), len(got)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
