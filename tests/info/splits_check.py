#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks `tarnvik-info --splits` against an independent calculation. The
file is read here with xml.etree and the splits are worked out as the program
defines them:

- the way is the haversine distance with an Earth radius of 6371 km, summed
  within each trkseg (the gap between segments is no way);
- a split ends where the way reaches a multiple of the split length; time
  and height there are interpolated along that step by its way (a time only
  when both points of the step have one, a height from the one point that
  has it when only one has);
- a split's time runs from its start to its end (pauses and the gap between
  segments included), its speed is its length over that time;
- ascent and descent: the 5 m hysteresis over the heights in the split (its
  ends' interpolated heights included), each segment's part on its own;
- the average heart rate over the split's points; a point on a split's end
  belongs to the next split, the last point to the last split;
- the rows in imperial units and as a pace are the SI figures converted by
  hand: 1 mi = 1609.344 m, 1 ft = 0.3048 m, 1 nmi = 1852 m;
- laps, as gpsbabel hands over those of a FIT or TCX file: a waypoint named
  LAP and digits with a time starts a lap at the first point whose time is
  not before it; a lap runs to the next lap's start (the last to the end),
  with the way, time, hysteresis climb of its points and the average heart
  rate of its points before the next lap's first.

Usage: splits_check.py TARNVIK_INFO FILE.gpx...
"""
import json
import math
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from datetime import datetime, timezone

MILE = 1609.344
FOOT = 0.3048
NMI = 1852.0


def local(tag):
    return tag.rsplit('}', 1)[-1]


def parse_time(text):
    text = text.strip().rstrip('Z')
    whole, _, fraction = text.partition('.')
    stamp = datetime.strptime(whole, '%Y-%m-%dT%H:%M:%S')
    # to the millisecond, the digits after it dropped
    return stamp.replace(tzinfo=timezone.utc).timestamp() + int((fraction + '000')[:3]) / 1000


def read_laps(path):
    """The times of the lap waypoints."""
    laps = []
    for wpt in ET.parse(path).getroot():
        if local(wpt.tag) != 'wpt':
            continue
        name = time = None
        for child in wpt:
            if local(child.tag) == 'name':
                name = (child.text or '').strip()
            elif local(child.tag) == 'time':
                time = parse_time(child.text)
        if name and re.fullmatch(r'LAP[0-9]+', name) and time is not None:
            laps.append(time)
    return laps


def laps_of(points, lap_times):
    starts = set()
    for lap in lap_times:
        for i, p in enumerate(points):
            if p[2] is not None and p[2] >= lap - 1e-6:
                starts.add(i)
                break
    starts = sorted(starts)
    result = []
    way = 0.0
    for n, begin in enumerate(starts):
        end = starts[n + 1] if n + 1 < len(starts) else len(points) - 1
        metres = sum(haversine(points[i - 1], points[i]) for i in range(begin + 1, end + 1)
                     if not points[i][5])
        runs, run = [], []
        for i in range(begin, end + 1):
            if points[i][5] and i > begin:
                runs.append(run)
                run = []
            if points[i][3] is not None:
                run.append(points[i][3])
        runs.append(run)
        last = end - 1 if n + 1 < len(starts) else end
        hrs = [points[i][4] for i in range(begin, last + 1) if points[i][4] is not None]
        t0, t1 = points[begin][2], points[end][2]
        seconds = t1 - t0 if t0 is not None and t1 is not None else None
        result.append({
            'start_m': way, 'distance_m': metres, 'duration_s': seconds,
            'speed_mps': metres / seconds if seconds else None,
            'ascent_m': sum(climb(r)[0] for r in runs) if any(runs) else None,
            'descent_m': sum(climb(r)[1] for r in runs) if any(runs) else None,
            'hr_avg_bpm': sum(hrs) / len(hrs) if hrs else None,
        })
        way += metres
    return result


def read_tracks(path):
    tracks = []
    for trk in ET.parse(path).getroot().iter():
        if local(trk.tag) != 'trk':
            continue
        points = []  # (lat, lon, time or None, ele or None, hr or None, new segment)
        for seg in trk:
            if local(seg.tag) != 'trkseg':
                continue
            first = True
            for pt in seg:
                if local(pt.tag) != 'trkpt':
                    continue
                time = ele = hr = None
                for child in pt.iter():
                    name = local(child.tag)
                    if name == 'time':
                        time = parse_time(child.text)
                    elif name == 'ele':
                        ele = float(child.text)
                    elif name == 'hr' and hr is None:
                        try:
                            value = float(child.text)
                        except (TypeError, ValueError):
                            continue
                        if 0 < value <= 300:
                            hr = value
                points.append((float(pt.get('lat')), float(pt.get('lon')), time, ele, hr, first))
                first = False
        tracks.append(points)
    return tracks


def haversine(a, b):
    p1, p2 = math.radians(a[0]), math.radians(b[0])
    dl = math.radians(b[1] - a[1])
    h = math.sin((p2 - p1) / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 12742000 * math.asin(math.sqrt(min(1.0, max(0.0, h))))


def climb(heights):
    """Ascent and descent with a 5 m hysteresis over one run of heights."""
    up = down = 0.0
    if not heights:
        return up, down
    anchor = extreme = heights[0]
    trend = 0
    for h in heights[1:]:
        if trend == 0:
            if h - anchor >= 5:
                trend, extreme = 1, h
            elif anchor - h >= 5:
                trend, extreme = -1, h
        elif trend == 1:
            if h > extreme:
                extreme = h
            elif extreme - h >= 5:
                up += extreme - anchor
                anchor, extreme, trend = extreme, h, -1
        else:
            if h < extreme:
                extreme = h
            elif h - extreme >= 5:
                down += anchor - extreme
                anchor, extreme, trend = extreme, h, 1
    if trend == 1:
        up += extreme - anchor
    elif trend == -1:
        down += anchor - extreme
    return up, down


def splits_of(points, length):
    # Way of every point along the track.
    way = [0.0]
    for i in range(1, len(points)):
        step = 0.0 if points[i][5] else haversine(points[i - 1], points[i])
        way.append(way[-1] + step)
    total = way[-1]
    if total <= length * 1e-9:
        return []
    ends = []
    k = 1
    while k * length <= total + length * 1e-9:
        ends.append(k * length)
        k += 1
    if not ends or total - ends[-1] > length * 1e-9:
        ends.append(total)
    else:
        ends[-1] = total

    def at(distance):
        """Time and height at a way on the track (the first step reaching it)."""
        for i in range(1, len(points)):
            if points[i][5] or way[i] <= way[i - 1]:
                continue
            if way[i] >= distance - length * 1e-9:
                f = min(1.0, (distance - way[i - 1]) / (way[i] - way[i - 1]))
                a, b = points[i - 1], points[i]
                t = a[2] + (b[2] - a[2]) * f if a[2] is not None and b[2] is not None else None
                if a[3] is not None and b[3] is not None:
                    e = a[3] + (b[3] - a[3]) * f
                else:
                    e = a[3] if a[3] is not None else b[3]
                return t, e, i, f
        return points[-1][2], points[-1][3], len(points) - 1, 1.0

    # The split each point belongs to: the one whose way it lies in, a point on
    # a split's end to the next one, the last point to the last split.
    owner = []
    for i in range(len(points)):
        k = 0
        while k < len(ends) - 1 and way[i] >= ends[k] - length * 1e-9:
            k += 1
        owner.append(k)
    result = []
    start = 0.0
    start_t, start_e = points[0][2], points[0][3]
    for n, end in enumerate(ends):
        last = n == len(ends) - 1
        if last:
            end_t, end_e = points[-1][2], points[-1][3]
        else:
            end_t, end_e, _, _ = at(end)
        inside = [i for i in range(len(points)) if owner[i] == n]
        runs, run = [], []
        if start_e is not None:
            run.append(start_e)
        for i in inside:
            if points[i][5] and i > 0:  # a new segment: its heights climb on their own
                runs.append(run)
                run = []
            if points[i][3] is not None:
                run.append(points[i][3])
        if end_e is not None:
            run.append(end_e)
        runs.append(run)
        up = sum(climb(r)[0] for r in runs)
        down = sum(climb(r)[1] for r in runs)
        hrs = [points[i][4] for i in inside if points[i][4] is not None]
        seconds = end_t - start_t if start_t is not None and end_t is not None else None
        result.append({
            'start_m': start, 'distance_m': end - start, 'duration_s': seconds,
            'speed_mps': (end - start) / seconds if seconds else None,
            'ascent_m': up, 'descent_m': down,
            'hr_avg_bpm': sum(hrs) / len(hrs) if hrs else None,
        })
        start, start_t, start_e = end, end_t, end_e
    return result


def close(a, b, tolerance):
    if a is None or b is None:
        return a is None and b is None
    return abs(a - b) <= tolerance


def pace_text(mps, unit):
    seconds = round(unit / mps)
    if seconds >= 3600:
        return '%d:%02d:%02d' % (seconds // 3600, seconds // 60 % 60, seconds % 60)
    return '%d:%02d' % (seconds // 60, seconds % 60)


def main():
    program, files = sys.argv[1], sys.argv[2:]
    failures = 0

    def fail(message):
        nonlocal failures
        failures += 1
        print('FAIL', message)

    for path in files:
        tracks = read_tracks(path)
        lap_times = read_laps(path)
        for length_km, units, unit_m, height_m in ((1.0, 'metric', 1000.0, 1.0),
                                                   (0.5, 'imperial', MILE, FOOT),
                                                   (0.75, 'nautical', NMI, 1.0)):
            length = length_km * unit_m
            report = json.loads(subprocess.run(
                [program, '--splits', str(length_km), '--units', units, '--json', path],
                check=True, capture_output=True, text=True).stdout)[0]
            rows = subprocess.run(
                [program, '--splits', str(length_km), '--units', units, '--pace', path],
                check=True, capture_output=True, text=True).stdout.splitlines()
            laps_rows = [r.split('\t') for r in rows if r.startswith('lap\t')]
            if len(laps_rows) != sum(len(laps_of(p, lap_times)) for p in tracks):
                fail('%s %s: %d lap rows' % (path, units, len(laps_rows)))
            rows = [r.split('\t') for r in rows if r.startswith('split\t')]
            row_index = 0
            for t, points in enumerate(tracks):
                want_laps = laps_of(points, lap_times)
                got_laps = report['tracks'][t]['laps']
                if len(got_laps) != len(want_laps):
                    fail('%s track %d: %d laps, want %d' % (path, t, len(got_laps),
                                                           len(want_laps)))
                for n, (g, w) in enumerate(zip(got_laps, want_laps)):
                    for key, tolerance in (('start_m', 0.06), ('distance_m', 0.06),
                                           ('duration_s', 0.002), ('speed_mps', 0.001),
                                           ('ascent_m', 0.06), ('descent_m', 0.06),
                                           ('hr_avg_bpm', 0.06)):
                        if not close(g[key], w[key], tolerance):
                            fail('%s track %d lap %d: %s %s, want %s' %
                                 (path, t, n + 1, key, g[key], w[key]))
                want = splits_of(points, length)
                got = report['tracks'][t]['splits']
                if not close(report['tracks'][t]['split_m'], length, 1e-3):
                    fail('%s %s: split_m %s' % (path, units, report['tracks'][t]['split_m']))
                if len(got) != len(want):
                    fail('%s %s track %d: %d splits, want %d' % (path, units, t, len(got),
                                                              len(want)))
                    continue
                for n, (g, w) in enumerate(zip(got, want)):
                    for key, tolerance in (('start_m', 0.06), ('distance_m', 0.06),
                                           ('duration_s', 0.002), ('speed_mps', 0.001),
                                           ('ascent_m', 0.06), ('descent_m', 0.06),
                                           ('hr_avg_bpm', 0.06)):
                        if not close(g[key], w[key], tolerance):
                            fail('%s %s track %d split %d: %s %s, want %s' %
                                 (path, units, t, n + 1, key, g[key], w[key]))
                    # The tab row: the way at the end, time, pace, heights, in the units.
                    row = rows[row_index]
                    row_index += 1
                    end = (w['start_m'] + w['distance_m']) / unit_m
                    unit_text = {'metric': 'km', 'imperial': 'mi', 'nautical': 'nmi'}[units]
                    height_text = 'ft' if units == 'imperial' else 'm'
                    expect = ['split', str(t), str(n + 1), '%.2f %s' % (end, unit_text)]
                    if row[:4] != expect:
                        fail('%s %s row %s, want %s' % (path, units, row[:4], expect))
                    if w['speed_mps']:
                        pace = pace_text(w['speed_mps'], unit_m) + ' min/' + unit_text
                        if row[5] != pace:
                            fail('%s %s split %d pace %s, want %s' % (path, units, n + 1, row[5],
                                                                      pace))
                    for column, key in ((6, 'ascent_m'), (7, 'descent_m')):
                        value = w[key] / height_m
                        shown = float(row[column].split()[0])
                        # Rounding of a value near .5 may go either way.
                        if abs(shown - value) > 0.5 + 0.2 / height_m or \
                                not row[column].endswith(' ' + height_text):
                            fail('%s %s split %d %s %s, want %.2f %s' %
                                 (path, units, n + 1, key, row[column], value, height_text))
    print('%d failure(s)' % failures)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
