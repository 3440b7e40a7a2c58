#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks `tarnvik-info --stats --total` against totals worked out here from
gpxpy's reading of the files: tracks and routes counted (waypoints are
places), distance as haversine sums (Earth radius 6371 km) within each
segment, each track's duration from its first to its last time stamp, moving
time as the steps faster than 1 km/h, ascent and descent with a hysteresis of
5 m per segment. Also: the same totals for a folder holding the files beside
a broken file and other files (the broken one skipped with its reason,
status 1), a file named twice counted once, the "kind" of each JSON entry,
the "file" lines of a folder in natural order, and the usage errors.

Usage: totals_check.py TARNVIK_INFO A.gpx B.gpx
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import gpxpy


def haversine(a, b):
    lat1, lon1 = math.radians(a.latitude), math.radians(a.longitude)
    lat2, lon2 = math.radians(b.latitude), math.radians(b.longitude)
    h = (math.sin((lat2 - lat1) / 2) ** 2
         + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2)
    return 2 * 6371000 * math.asin(math.sqrt(min(1.0, max(0.0, h))))


def climb(heights, threshold=5.0):
    ascent = descent = 0.0
    if not heights:
        return ascent, descent
    base = extreme = heights[0]
    direction = 0
    for h in heights[1:]:
        if direction == 0:
            if h - base >= threshold:
                direction, extreme = 1, h
            elif base - h >= threshold:
                direction, extreme = -1, h
        elif direction == 1:
            if h > extreme:
                extreme = h
            elif extreme - h >= threshold:
                ascent += extreme - base
                base, direction, extreme = extreme, -1, h
        else:
            if h < extreme:
                extreme = h
            elif h - extreme >= threshold:
                descent += base - extreme
                base, direction, extreme = extreme, 1, h
    if direction == 1:
        ascent += extreme - base
    elif direction == -1:
        descent += base - extreme
    return ascent, descent


def totals(paths):
    t = {"tracks": 0, "points": 0, "metres": 0.0, "seconds": 0, "moving": 0.0,
         "ascent": 0.0, "descent": 0.0, "timed": 0}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            gpx = gpxpy.parse(f)
        lines = [[s.points for s in trk.segments] for trk in gpx.tracks]
        lines += [[rte.points] for rte in gpx.routes]
        for segments in lines:
            t["tracks"] += 1
            times = []
            for points in segments:
                t["points"] += len(points)
                for a, b in zip(points, points[1:]):
                    step = haversine(a, b)
                    t["metres"] += step
                    if a.time and b.time:
                        dt = (b.time - a.time).total_seconds()
                        if dt > 0 and step / dt * 3.6 > 1.0:
                            t["moving"] += dt
                up, down = climb([p.elevation for p in points if p.elevation is not None])
                t["ascent"] += up
                t["descent"] += down
                times += [p.time for p in points if p.time]
            if times:
                t["timed"] += 1
                t["seconds"] += int((times[-1] - times[0]).total_seconds())
    return t


def clock(seconds):
    seconds = int(round(seconds))
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def run(program, *args):
    done = subprocess.run([program, *args], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def check_rows(out, want, what):
    rows = {}
    for line in out.splitlines():
        fields = line.split("\t")
        check(len(fields) == 3 and fields[0] == "total", "%s: a total line: %r" % (what, line))
        if len(fields) == 3:
            rows[int(fields[1])] = fields[2]
    check(sorted(rows) == list(range(70, 76)), "%s: rows 70 to 75: %s" % (what, sorted(rows)))
    check(rows.get(70) == str(want["tracks"]), "%s: tracks %s" % (what, rows.get(70)))
    km = float(rows.get(71, "nan km").split()[0])
    check(abs(km - want["metres"] / 1000) <= 0.0051, "%s: distance %s vs %.4f km" %
          (what, rows.get(71), want["metres"] / 1000))
    check(rows.get(72) == clock(want["seconds"]), "%s: duration %s vs %s" %
          (what, rows.get(72), clock(want["seconds"])))
    check(rows.get(73) == clock(want["moving"]), "%s: moving %s vs %s" %
          (what, rows.get(73), clock(want["moving"])))
    for row, key in ((74, "ascent"), (75, "descent")):
        metres = float(rows.get(row, "nan m").split()[0])
        check(abs(metres - want[key]) <= 0.51, "%s: %s %s vs %.2f" % (what, key, rows.get(row), want[key]))


def main():
    program, first, second = sys.argv[1:4]
    want = totals([first, second])
    check(want["tracks"] >= 4 and want["timed"] >= 2, "the fixtures have timed tracks and routes")

    status, out, err = run(program, "--stats", "--total", first, second)
    check(status == 0 and err == "", "two files: status %d, %r" % (status, err))
    check_rows(out, want, "two files")

    status, out, err = run(program, "--stats", "--total", "--json", first, second)
    check(status == 0, "json: status %d" % status)
    total = json.loads(out)["total"]
    check(total["files"] == 2 and total["tracks"] == want["tracks"], "json counts %s" % total)
    check(total["points"] == want["points"], "json points %s vs %s" % (total["points"], want["points"]))
    check(abs(total["distance_m"] - want["metres"]) <= 0.06, "json distance %s vs %.2f" %
          (total["distance_m"], want["metres"]))
    check(total["duration_s"] == want["seconds"], "json duration %s" % total["duration_s"])
    check(abs(total["moving_time_s"] - want["moving"]) <= 0.001, "json moving %s vs %s" %
          (total["moving_time_s"], want["moving"]))
    check(abs(total["ascent_m"] - want["ascent"]) <= 0.06, "json ascent %s" % total["ascent_m"])
    check(abs(total["descent_m"] - want["descent"]) <= 0.06, "json descent %s" % total["descent_m"])

    # Each entry names its kind: the file's tracks, then routes, then waypoints.
    status, out, err = run(program, "--stats", "--json", first, second)
    for path, entry in zip((first, second), json.loads(out)):
        with open(path, encoding="utf-8") as f:
            gpx = gpxpy.parse(f)
        kinds = (["track"] * len(gpx.tracks) + ["route"] * len(gpx.routes)
                 + ["waypoint"] * len(gpx.waypoints))
        check([t["kind"] for t in entry["tracks"]] == kinds, "kinds of %s" % path)
        names = [t["name"] for t in entry["tracks"] if t["kind"] == "waypoint"]
        check(names == ["WP: " + w.name for w in gpx.waypoints], "waypoint names %s" % names)

    folder = tempfile.mkdtemp(prefix="tarnvik-totals-")
    try:
        shutil.copy(first, os.path.join(folder, "ride10.gpx"))
        shutil.copy(second, os.path.join(folder, "ride9.GPX"))
        with open(os.path.join(folder, "broken.gpx"), "w") as f:
            f.write("no XML here\n")
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not a track\n")
        os.mkdir(os.path.join(folder, "deeper"))
        shutil.copy(first, os.path.join(folder, "deeper", "again.gpx"))
        # The folder's files, one of them named once more: counted once.
        status, out, err = run(program, "--stats", "--total", folder,
                               os.path.join(folder, "ride10.gpx"))
        check(status == 1, "folder: status %d" % status)
        lines = err.splitlines()
        check(len(lines) == 1 and "broken.gpx" in lines[0] and "is not a GPX document" in lines[0],
              "folder: one message for the broken file: %r" % err)
        check_rows(out, want, "folder")
        # The reports of a folder: natural order, one level, a file line each.
        status, out, err = run(program, "--stats", folder)
        files = [line.split("\t", 1)[1] for line in out.splitlines() if line.startswith("file\t")]
        check([os.path.basename(f) for f in files] == ["broken.gpx", "ride9.GPX", "ride10.gpx"],
              "folder file lines %s" % files)
        # A folder without track files cannot be read; nor a file of no track format.
        empty = os.path.join(folder, "empty")
        os.mkdir(empty)
        status, out, err = run(program, "--stats", "--total", empty, os.path.join(folder, "notes.txt"))
        check(status == 1 and "holds no track files" in err and "notes.txt" in err,
              "empty folder and notes.txt: status %d, %r" % (status, err))
        check(out == "total\t70\t0\ntotal\t71\t0.00 km\ntotal\t72\t-\ntotal\t73\t-\n"
              "total\t74\t-\ntotal\t75\t-\n", "nothing read: %r" % out)
    finally:
        shutil.rmtree(folder)

    for args in (["--total", first], ["--stats", "--total", "--ab", "0", "1", first],
                 ["--map", "--total", first]):
        status, out, err = run(program, *args)
        check(status == 2 and out == "" and "--total" in err, "usage %s: %d %r" % (args, status, err))

    if failures:
        print("%d checks failed" % len(failures))
        sys.exit(1)
    print("totals agree: %s" % want)


main()
