#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the figures of `tarnvik-info --stats` against an independent
calculation: the file is decoded by Python's own codecs (as its XML
declaration or byte order mark says), parsed by gpxpy, and the figures are
worked out here, in the same way the viewer defines them:

- distance: haversine with an Earth radius of 6371 km, summed only within
  each trkseg (the gap between two segments is no way travelled);
- duration: from the first to the last point that has a valid time stamp;
- time stamps to the millisecond (the digits after them dropped) for the
  steps and the stretches; start, stop and durations in whole seconds (the
  fraction dropped);
- min./max. speed: over stretches of at least 20 s: from each point to the
  first later one 20 s or more after it, along runs of points of one segment
  whose time stamps are all valid and never run backwards (a run shorter
  than that, but longer than 0 s, is one stretch); null in --json without
  any stretch;
- average: the way from the first to the last timed point over the duration;
- start and stop: the first and last valid time in Central European time
  (the zone the test runs the program in), as YYYY-MM-DD HH:MM:SS;
- without any valid time stamp, durations and speeds read "-";
- heights only from points that have an ele element ("-" without any) that
  is a finite decimal number from -1000 to 100000 m;
- a point whose lat or lon is missing or no decimal number (blanks around it
  and an exponent allowed), or lies beyond +-90 or +-180 degrees, is left out;
- ascent and descent: a hysteresis of 5 m over the heights of each
  segment (a rise or fall counts once the height has left the last turning
  point by 5 m, up to the extreme reached before it turns back by 5 m);
- moving time: the steps of one segment between timed points, forward in
  time, faster than 1 km/h; the moving average is their way over their time;
  the moving time is also compared with gpxpy's own (get_moving_data with
  1 km/h, raw), where no step lies near the threshold;
- heart rate, cadence, power and temperature: the point extensions as
  gpxpy hands them over (any namespace), by local element name, the first
  plausible value of each kind per point; minimum, mean and maximum;
- the A-B section rows (--ab) for a pair of points of each track;
- a file cut off inside its last track point: the figures of the points
  before it, and a warning with their count on standard error;
- fixtures with a known truth (a 100 m climb with noise, a flat noisy track)
  must also come within 4 m of it.

Usage: figures_check.py TARNVIK_INFO FILE.gpx...
"""
import datetime
import json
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


THRESHOLD = 5.0  # metres
PAUSE_KMH = 1.0

# local element name -> (row offset, lowest, lowest allowed, highest)
SENSORS = [
    ("heart rate", ("hr", "heartrate", "heartratebpm"), 0, False, 300, 0, " bpm"),
    ("cadence", ("cad", "cadence"), 0, True, 300, 0, " rpm"),
    ("power", ("power", "powerinwatts", "watts"), 0, True, 5000, 0, " W"),
    ("temperature", ("atemp", "temp", "temperature"), -90, True, 70, 1, " \u00b0C"),
]

JSON_SENSORS = ["hr_%s_bpm", "cadence_%s_rpm", "power_%s_w", "temperature_%s_c"]

# file name -> (ascent, descent) the generator of the fixture built in
KNOWN = {"climb-noise.gpx": (100.0, 0.0), "flat-noise.gpx": (0.0, 0.0)}


def hysteresis(heights):
    """Ascent and descent of one segment's heights."""
    ascent = descent = 0.0
    if not heights:
        return ascent, descent
    turn = top = heights[0]
    trend = 0
    for h in heights[1:]:
        if trend == 0:
            if h >= turn + THRESHOLD:
                trend, top = 1, h
            elif h <= turn - THRESHOLD:
                trend, top = -1, h
        elif trend > 0:
            if h > top:
                top = h
            elif top - h >= THRESHOLD:
                ascent += top - turn
                turn, top, trend = top, h, -1
        else:
            if h < top:
                top = h
            elif h - top >= THRESHOLD:
                descent += turn - top
                turn, top, trend = top, h, 1
    if trend > 0:
        ascent += top - turn
    elif trend < 0:
        descent += turn - top
    return ascent, descent


def sensor_values(point):
    """kind index -> value from the point's extensions."""
    found = {}
    for element in getattr(point, "extensions", None) or []:
        for node in element.iter():
            local = node.tag.rsplit("}", 1)[-1].rsplit(":", 1)[-1].lower()
            for kind, (_, names, low, low_ok, high, _, _) in enumerate(SENSORS):
                if local not in names or kind in found:
                    continue
                try:
                    value = float((node.text or "").strip())
                except ValueError:
                    continue
                if math.isfinite(value) and value <= high and (value > low or (low_ok and value == low)):
                    found[kind] = value
    return found


def duration(seconds):
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def effort(run, first_id, sensor_first, kinds):
    """Rows of ascent, descent, moving time and average and the sensor rows
    over `run`, a list of (point, continues the previous point's segment)."""
    rows = {}
    heights_seen = False
    ascent = descent = 0.0
    series = []
    moving_s = 0
    moving_m = 0.0
    for i, (p, continues) in enumerate(run):
        if not continues or i == 0:
            a, d = hysteresis(series)
            ascent, descent, series = ascent + a, descent + d, []
        elif p.time and run[i - 1][0].time:
            dt = (p.time - run[i - 1][0].time).total_seconds()
            step = haversine(run[i - 1][0], p)
            if dt > 0 and step * 3.6 / dt > PAUSE_KMH:
                moving_s += dt
                moving_m += step
        if p.elevation is not None:
            heights_seen = True
            series.append(p.elevation)
    a, d = hysteresis(series)
    ascent, descent = ascent + a, descent + d
    timed = any(p.time for p, _ in run)
    rows[first_id] = "%.0f m" % ascent if heights_seen else "-"
    rows[first_id + 1] = "%.0f m" % descent if heights_seen else "-"
    rows[first_id + 2] = duration(int(moving_s + 0.5)) if timed else "-"
    rows[first_id + 3] = ("%.1f km/h" % (moving_m * 3.6 / moving_s if moving_s else 0.0)) if timed else "-"
    raw = {"ascent_m": ascent if heights_seen else None, "descent_m": descent if heights_seen else None,
           "moving_time_s": moving_s if timed else None,
           "moving_distance_m": moving_m if timed else None,
           "moving_speed_mps": moving_m / moving_s if moving_s else None}
    for kind in kinds:
        _, _, _, _, _, precision, unit = SENSORS[kind]
        values = [v[kind] for v in (sensor_values(p) for p, _ in run) if kind in v]
        row = sensor_first + 3 * kind
        key = JSON_SENSORS[kind]
        if values:
            figures = (min(values), sum(values) / len(values), max(values))
            for offset, value in enumerate(figures):
                rows[row + offset] = "%.*f%s" % (precision, value, unit)
            raw.update({key % "min": figures[0], key % "avg": figures[1], key % "max": figures[2]})
        else:
            rows.update({row: "-", row + 1: "-", row + 2: "-"})
    rows["raw"] = raw
    return rows, (ascent, descent, moving_s)


def milliseconds(segments):
    """The program keeps time stamps to the millisecond: the digits after
    them are dropped."""
    for segment in segments:
        for p in segment:
            if p.time:
                p.time = p.time.replace(microsecond=p.time.microsecond // 1000 * 1000)
    return segments


def whole_second(moment):
    """Start, stop and durations count in whole seconds: the fraction dropped."""
    return moment.replace(microsecond=0)


def figures(name, segments):
    """The stat rows 10 and 20 to 29 of one track given as lists of points."""
    segments = milliseconds(segments)
    points = [p for segment in segments for p in segment]
    rows = {10: name if name else "Unnamed", 29: str(len(points))}
    elevations = [p.elevation for p in points if p.elevation is not None]
    rows[22] = "%.0f m" % min(elevations) if elevations else "-"
    rows[23] = "%.0f m" % max(elevations) if elevations else "-"
    run = [(p, i > 0) for segment in segments for i, p in enumerate(segment)]
    kinds = sorted({k for p in points for k in sensor_values(p)})
    extra, truth = effort(run, 37, 41, kinds)
    rows.update(extra)
    rows["raw"] = dict(extra["raw"], points=len(points))
    rows["truth"] = truth
    rows["run"] = run
    rows["kinds"] = kinds
    metres = 0.0
    # way up to every point, within the segments
    way = []
    for segment in segments:
        for i, p in enumerate(segment):
            if i > 0:
                metres += haversine(segment[i - 1], p)
            way.append(metres)
    speeds = stretch_speeds(segments)
    rows["raw"]["min_speed_mps"] = min(speeds) / 3.6 if speeds else None
    rows["raw"]["max_speed_mps"] = max(speeds) / 3.6 if speeds else None
    rows[27] = "%.2f km" % (metres / 1000)
    rows["raw"]["distance_m"] = metres
    timed = [i for i, p in enumerate(points) if p.time]
    if not timed:
        rows.update({20: "", 21: "", 24: "-", 25: "-", 26: "-", 28: "-"})
        rows["raw"]["duration_s"] = None
        return rows
    rows["gpxpy_moving"] = sum(
        int(round(s.get_moving_data(stopped_speed_threshold=PAUSE_KMH, raw=True).moving_time))
        for s in gpxpy_segments(segments))
    first, last = whole_second(points[timed[0]].time), whole_second(points[timed[-1]].time)
    seconds = abs(int((last - first).total_seconds()))
    rows[20] = central_european(first)
    rows[21] = central_european(last)
    rows[24] = "%.1f km/h" % (min(speeds) if speeds else 0.0)
    rows[25] = "%.1f km/h" % (max(speeds) if speeds else 0.0)
    rows[26] = duration(seconds)
    rows["raw"]["duration_s"] = seconds
    timed_way = way[timed[-1]] - way[timed[0]]
    rows[28] = "%.1f km/h" % (timed_way * 3.6 / seconds if seconds > 0 else 0.0)
    rows["raw"]["average_speed_mps"] = timed_way / seconds if seconds > 0 else None
    return rows


STRETCH_S = 20


def stretch_speeds(segments):
    """km/h of every stretch of at least STRETCH_S seconds (see above),
    worked out the plain way: each start searched forward for its end."""
    runs = []
    for segment in segments:
        run = []
        for p in segment:
            if not p.time or (run and p.time < run[-1].time):
                runs.append(run)
                run = []
            if p.time:
                run.append(p)
        runs.append(run)
    speeds = []
    for run in runs:
        way = [0.0]
        for q, p in zip(run, run[1:]):
            way.append(way[-1] + haversine(q, p))
        whole = False
        for i in range(len(run)):
            for j in range(i + 1, len(run)):
                dt = (run[j].time - run[i].time).total_seconds()
                if dt >= STRETCH_S:
                    speeds.append((way[j] - way[i]) * 3.6 / dt)
                    whole = True
                    break
        if not whole and len(run) > 1 and run[-1].time > run[0].time:
            speeds.append(way[-1] * 3.6 / (run[-1].time - run[0].time).total_seconds())
    return speeds


def gpxpy_segments(segments):
    for points in segments:
        segment = gpxpy.gpx.GPXTrackSegment()
        segment.points = list(points)
        yield segment


def section(rows, a, b):
    """The A-B rows 30 to 36 and 53 on between points a and b."""
    run = rows["run"]
    begin, end = min(a, b), max(a, b)
    part = [(p, c and i > begin) for i, (p, c) in enumerate(run) if begin <= i <= end]
    got = {30: str(a + 1), 31: str(b + 1), 35: str(end - begin + 1)}
    way = sum(haversine(run[i - 1][0], run[i][0]) for i in range(begin + 1, end + 1) if run[i][1])
    got[33] = "%.2f km" % (way / 1000)
    got[36] = "%.2f km" % (haversine(run[begin][0], run[end][0]) / 1000)
    timed = [i for i in range(begin, end + 1) if run[i][0].time]
    if timed:
        seconds = abs(int((whole_second(run[timed[-1]][0].time) - whole_second(run[timed[0]][0].time)).total_seconds()))
        timed_way = sum(haversine(run[i - 1][0], run[i][0])
                        for i in range(timed[0] + 1, timed[-1] + 1) if run[i][1])
        got[32] = duration(seconds)
        got[34] = "%.1f km/h" % (timed_way * 3.6 / seconds if seconds > 0 else 0.0)
    else:
        got[32] = got[34] = "-"
    got.update(effort(part, 53, 57, rows["kinds"])[0])
    return got


DECIMAL = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


def number(text):
    """The value of a decimal text, or None."""
    text = text.strip(" \t\n\r")
    if not DECIMAL.fullmatch(text):
        return None
    value = float(text)
    return value if math.isfinite(value) else None


def readable(text):
    """The text without the points and heights that are none, so that gpxpy
    (which refuses such numbers) reads what the figures are made of."""
    def point(match):
        lat = re.search(r'\slat\s*=\s*"([^"]*)"', match.group(2))
        lon = re.search(r'\slon\s*=\s*"([^"]*)"', match.group(2))
        a = number(lat.group(1)) if lat else None
        b = number(lon.group(1)) if lon else None
        if a is None or b is None or abs(a) > 90 or abs(b) > 180:
            return ""
        return "<%s lat=\"%r\" lon=\"%r\"%s" % (match.group(1), a, b, match.group(3))

    def height(match):
        value = number(match.group(1))
        return "" if value is None or not -1000 <= value <= 100000 else match.group(0)

    text = re.sub(r"<(trkpt|rtept|wpt)(\s[^>]*?)(/>|>.*?</\1>)", point, text, flags=re.S)
    return re.sub(r"<ele>([^<]*)</ele>", height, text)


def whole(text):
    """A text cut off inside its last track point: the points before it, with
    the elements they are in closed."""
    if re.search(r"</gpx\s*>", text):
        return text
    return text[:text.rindex("</trkpt>") + len("</trkpt>")] + "</trkseg></trk></gpx>"


def expected(path):
    with open(path, "rb") as f:
        gpx = gpxpy.parse(readable(whole(decode(f.read()))))
    tracks = [figures(t.name, [s.points for s in t.segments]) for t in gpx.tracks]
    tracks += [figures(r.name, [r.points]) for r in gpx.routes]
    tracks += [figures("WP: " + (w.name or ""), [[w]]) for w in gpx.waypoints]
    for rows in tracks:
        rows[10] = rows[10].strip() if rows[10] != "WP: " else "WP:"
    return tracks


def compare_json(name, tracks, document):
    """--json numbers against the own figures: within the rounding of the
    printed decimals, null where the own figure is unknown."""
    failures = 0
    for index, rows in enumerate(tracks):
        shown = document["tracks"][index]
        for key, value in rows["raw"].items():
            got = shown.get(key, "missing")
            ok = (got is None) if value is None else (isinstance(got, (int, float)) and abs(got - value) <= 0.051)
            if not ok:
                failures += 1
                print("%s --json: track %d %s: %r, expected %r" % (name, index, key, got, value))
    return failures


def stats(info, path, *extra):
    env = dict(os.environ, TZ=ZONE)
    out = subprocess.run([info, "--stats", *extra, path], env=env, capture_output=True, text=True, check=True).stdout
    got = {}
    for line in out.splitlines():
        _, track, row, value = line.split("\t", 3)
        got.setdefault(int(track), {})[int(row)] = value
    return got


def main():
    info = sys.argv[1]
    failures = 0

    def compare(name, index, want, got):
        nonlocal failures
        for row, value in sorted((k, v) for k, v in want.items() if isinstance(k, int)):
            shown = got.get(index, {}).get(row)
            if shown != value:
                failures += 1
                print("%s: track %d row %d: tarnvik-info %r, expected %r" % (name, index, row, shown, value))

    for path in sys.argv[2:]:
        name = os.path.basename(path)
        tracks = expected(path)
        got = stats(info, path)
        with open(path, "rb") as f:
            text = decode(f.read())
        cut = whole(text) != text
        warning = subprocess.run([info, "--stats", path], env=dict(os.environ, TZ=ZONE),
                                 capture_output=True, text=True, check=True).stderr
        points = sum(len(rows["run"]) for rows in tracks)
        want = ("tarnvik-info: %s: the file ends early (cut off after %d points)\n" % (path, points)
                if cut else "")
        if warning != want:
            failures += 1
            print("%s: standard error %r, expected %r" % (name, warning, want))
        for index, rows in enumerate(tracks):
            compare(name, index, rows, got)
            ascent, descent, moving = rows["truth"]
            if "gpxpy_moving" in rows and rows["gpxpy_moving"] != int(moving + 0.5):
                failures += 1
                print("%s: track %d: moving time %.3f s here, %d s by gpxpy" % (name, index, moving, rows["gpxpy_moving"]))
            if name in KNOWN:
                want_up, want_down = KNOWN[name]
                if abs(ascent - want_up) > 4 or abs(descent - want_down) > 4:
                    failures += 1
                    print("%s: ascent %.1f, descent %.1f, built with %.0f and %.0f" % (name, ascent, descent, want_up, want_down))
        document = json.loads(subprocess.run([info, "--stats", "--json", path], env=dict(os.environ, TZ=ZONE),
                                             capture_output=True, text=True, check=True).stdout)
        failures += compare_json(name, tracks, document[0])
        # A section of each track: from the fourth point to the fifth from the end.
        count = max(len(rows["run"]) for rows in tracks)
        a, b = min(3, count - 1), max(0, count - 5)
        got = stats(info, path, "--ab", str(b), str(a))
        for index, rows in enumerate(tracks):
            if b < len(rows["run"]) and a < len(rows["run"]):
                compare(name + " --ab", index, section(rows, b, a), got)
        print("%s: %d track(s) checked" % (name, len(got)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
