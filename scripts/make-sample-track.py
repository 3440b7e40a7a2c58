#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes GPX tracks that follow the streets of an OpenStreetMap extract.

    make-sample-track.py [MAP.osm [OUT.gpx]]          the built-in sample walk
    make-sample-track.py --test [MAP.osm [OUT.gpx]]   the self-test's track file

The first form writes one track of 730 points recorded once a second: a walk
along the map's streets with two waits at crossings and a longer pause, the
walker's speed changing a little and slowing at corners, and the small,
slowly wandering error of a GPS receiver. Without arguments it reads
data/data.osm and writes src/res/sample.gpx.

The second form writes three shorter walks recorded every two seconds, the
first one's street nodes again as a planned route, and two waypoints at
crossings, all named after their streets. Without arguments it reads
data/test-map.osm and writes data/test-track.gpx.

The script reads the highway ways of the map into a street graph (ways closed
to the public and ways for motor traffic only are left out), keeps what lies
inside the map's bounds, and chooses each walk among many seeded random walks
on that graph by a score: the right length, distinct start and finish, few
turns back, residential streets and footpaths before main roads. The output
is the same on every run for the same map and options. Python 3 standard
library only.
"""

import argparse
import math
import os
import random
import sys
import xml.etree.ElementTree as ET
from datetime import datetime, timedelta, timezone
from xml.sax.saxutils import escape

EARTH_RADIUS = 6371008.8  # metres, mean radius

# Highway values a person on foot may use, with the walker's preference (higher
# is more likely chosen). Everything else (motorways, trunk roads, proposed
# roads, ...) is not walked.
WALKABLE = {
    "footway": 1.3, "pedestrian": 1.3, "path": 1.2, "living_street": 1.2,
    "residential": 1.2, "track": 1.0, "cycleway": 0.9, "unclassified": 1.0,
    "service": 0.6, "tertiary": 0.8, "tertiary_link": 0.5, "secondary": 0.55,
    "secondary_link": 0.4, "primary": 0.4, "primary_link": 0.3, "steps": 0.6,
}
CLOSED_ACCESS = {"private", "no"}


# ---------------------------------------------------------------------------
# Map and street graph
# ---------------------------------------------------------------------------

class LocalFrame:
    """Equirectangular metres around a reference point: x east, y north."""

    def __init__(self, lat0, lon0):
        self.lat0 = lat0
        self.lon0 = lon0
        self.kx = EARTH_RADIUS * math.cos(math.radians(lat0)) * math.pi / 180.0
        self.ky = EARTH_RADIUS * math.pi / 180.0

    def to_xy(self, lat, lon):
        return ((lon - self.lon0) * self.kx, (lat - self.lat0) * self.ky)

    def to_latlon(self, x, y):
        return (self.lat0 + y / self.ky, self.lon0 + x / self.kx)


class StreetMap:
    """The walkable streets of an OSM file as a graph in local metres."""

    def __init__(self, path):
        root = ET.parse(path).getroot()
        coords = {}
        for node in root.iter("node"):
            coords[node.get("id")] = (float(node.get("lat")), float(node.get("lon")))
        bounds = root.find("bounds")
        if bounds is not None:
            self.bounds = tuple(float(bounds.get(k)) for k in ("minlat", "minlon", "maxlat", "maxlon"))
        else:
            lats = [c[0] for c in coords.values()]
            lons = [c[1] for c in coords.values()]
            self.bounds = (min(lats), min(lons), max(lats), max(lons))
        minlat, minlon, maxlat, maxlon = self.bounds
        self.frame = LocalFrame((minlat + maxlat) / 2, (minlon + maxlon) / 2)
        self.xy = {nid: self.frame.to_xy(*c) for nid, c in coords.items()}
        x0, y0 = self.frame.to_xy(minlat, minlon)
        x1, y1 = self.frame.to_xy(maxlat, maxlon)
        self.box = (x0, y0, x1, y1)

        # adjacency: node id -> list of (neighbour id, length, way index)
        self.adj = {}
        self.ways = []  # (name, highway)
        for way in root.iter("way"):
            tags = {t.get("k"): t.get("v") for t in way.iter("tag")}
            highway = tags.get("highway", "")
            if highway not in WALKABLE:
                continue
            if tags.get("access") in CLOSED_ACCESS or tags.get("foot") in CLOSED_ACCESS:
                continue
            refs = [nd.get("ref") for nd in way.iter("nd") if nd.get("ref") in self.xy]
            index = len(self.ways)
            self.ways.append((tags.get("name", ""), highway))
            for a, b in zip(refs, refs[1:]):
                if a == b or not (self.inside(a) and self.inside(b)):
                    continue
                length = dist(self.xy[a], self.xy[b])
                self.adj.setdefault(a, []).append((b, length, index))
                self.adj.setdefault(b, []).append((a, length, index))
        # Junctions: where a walk may turn or end (crossings and dead ends).
        self.junctions = {n for n, nb in self.adj.items() if len(nb) != 2}

    def inside(self, nid, margin=1.0):
        x, y = self.xy[nid]
        x0, y0, x1, y1 = self.box
        return x0 + margin <= x <= x1 - margin and y0 + margin <= y <= y1 - margin

    def arms(self, junction):
        """The street pieces leaving a junction, each as (node ids up to the next
        junction, the way index of every step)."""
        result = []
        for first, _, way in self.adj[junction]:
            chain = [junction, first]
            steps = [way]
            while chain[-1] not in self.junctions and chain[-1] != junction:
                prev, cur = chain[-2], chain[-1]
                nxt = [(n, w) for n, _, w in self.adj[cur] if n != prev]
                if not nxt:
                    break
                chain.append(nxt[0][0])
                steps.append(nxt[0][1])
            result.append((chain, steps))
        return result


def dist(a, b):
    return math.hypot(b[0] - a[0], b[1] - a[1])


def heading(a, b):
    return math.atan2(b[1] - a[1], b[0] - a[0])


def turn_angle(a, b, c):
    """Absolute change of direction at b, in radians (0 = straight on)."""
    d = heading(b, c) - heading(a, b)
    return abs((d + math.pi) % (2 * math.pi) - math.pi)


def polyline_length(points):
    return sum(dist(p, q) for p, q in zip(points, points[1:]))


# ---------------------------------------------------------------------------
# Choosing a walk
# ---------------------------------------------------------------------------

class Walk:
    def __init__(self, nodes, ways, points, piece_ways, turns):
        self.nodes = nodes            # junctions passed, in order (without the end if it was cut)
        self.ways = ways              # way indices in order of use, repeats merged
        self.points = points          # polyline in local metres
        self.piece_ways = piece_ways  # way index of every piece points[i] .. points[i + 1]
        self.turns = turns            # (index into points, angle in radians) at junctions
        self.length = polyline_length(points)


def random_walk(street, rng, start, target):
    """A walk from junction `start` that never visits a node twice, cut at `target`
    metres; shorter where it runs into a dead end first; None without any step."""
    visited = {start}
    points = [street.xy[start]]
    nodes = [start]
    ways = []
    piece_ways = []
    turns = []
    length = 0.0
    current = start
    while True:
        options = []
        for chain, steps in street.arms(current):
            if any(n in visited for n in chain[1:]):
                continue
            weight = WALKABLE[street.ways[steps[0]][1]]
            if len(points) >= 2:
                angle = turn_angle(points[-2], points[-1], street.xy[chain[1]])
                # People rather go on than turn, and hardly ever turn back sharply.
                weight *= 1.6 if angle < 0.5 else (1.0 if angle < 2.2 else 0.15)
            options.append((weight, chain, steps))
        if not options:
            return Walk(nodes, ways, points, piece_ways, turns) if len(points) > 1 else None
        pick = rng.random() * sum(o[0] for o in options)
        for weight, chain, steps in options:
            pick -= weight
            if pick <= 0:
                break
        if len(points) >= 2:
            turns.append((len(points) - 1, turn_angle(points[-2], points[-1], street.xy[chain[1]])))
        for a, b, way in zip(chain, chain[1:], steps):
            if not ways or ways[-1] != way:
                ways.append(way)
            pa, pb = street.xy[a], street.xy[b]
            step = dist(pa, pb)
            piece_ways.append(way)
            if length + step >= target:
                t = (target - length) / step
                points.append((pa[0] + t * (pb[0] - pa[0]), pa[1] + t * (pb[1] - pa[1])))
                return Walk(nodes, ways, points, piece_ways, turns)
            length += step
            points.append(pb)
            visited.add(b)
        current = chain[-1]
        nodes.append(current)


def shared_length(walk, others):
    """Metres of `walk` that run along a street piece of one of `others` (either direction)."""
    def pieces(w):
        return {(round(p[0], 1), round(p[1], 1), round(q[0], 1), round(q[1], 1))
                for p, q in zip(w.points, w.points[1:])}
    mine = pieces(walk)
    theirs = set()
    for other in others:
        for a, b, c, d in pieces(other):
            theirs.add((a, b, c, d))
            theirs.add((c, d, a, b))
    return sum(math.hypot(c - a, d - b) for a, b, c, d in mine if (a, b, c, d) in theirs)


def score(street, walk, target, avoid):
    s = 0.0
    s -= abs(walk.length - target) / target * 10.0
    ends = dist(walk.points[0], walk.points[-1])
    s += min(ends, 0.4 * target) / (0.4 * target) * 3.0          # flags apart
    sharp = sum(1 for _, a in walk.turns if a > 2.3)
    s -= sharp * 2.0                                               # no doubling back
    bends = sum(1 for _, a in walk.turns if a > 0.6)
    s -= abs(bends - max(2, walk.length / 180.0)) * 0.4           # some corners, not a zigzag
    names = {street.ways[w][0] for w in walk.ways if street.ways[w][0]}
    s += min(len(names), 4) * 0.6                                 # a few different streets
    main = sum(1 for w in walk.ways if street.ways[w][1].startswith(("secondary", "primary")))
    s -= main * 0.8
    if avoid:
        s -= shared_length(walk, avoid) / walk.length * 8.0       # differ from earlier walks
    return s


def choose_walk(street, rng, target, avoid=(), tries=6000):
    """The best-scoring of `tries` random walks of about `target` metres; on a
    map whose streets are too short for that, the best of the longest ones."""
    starts = sorted(street.junctions)
    if not starts:
        raise SystemExit("the map has no walkable streets inside its bounds")
    best, best_score = None, -math.inf
    for _ in range(tries):
        walk = random_walk(street, rng, rng.choice(starts), target)
        if walk is None:
            continue
        value = score(street, walk, target, avoid)
        if value > best_score:
            best, best_score = walk, value
    if best is None:
        raise SystemExit("no walk found on the map's streets")
    return best


def main_street(street, walk):
    """The name of the street the walk follows longest, or an empty string."""
    share = {}
    for (p, q), way in zip(zip(walk.points, walk.points[1:]), walk.piece_ways):
        name = street.ways[way][0]
        if name:
            share[name] = share.get(name, 0.0) + dist(p, q)
    return max(share, key=share.get) if share else ""


def street_names(street, walk):
    """Street names along the walk in order of use, each once."""
    seen = []
    for w in walk.ways:
        name = street.ways[w][0]
        if name and name not in seen:
            seen.append(name)
    return seen


# ---------------------------------------------------------------------------
# Recording the walk
# ---------------------------------------------------------------------------

def round_corners(points, radius=4.0):
    """Cuts every corner with a short curve, as a walker does."""
    if len(points) < 3:
        return list(points)
    out = [points[0]]
    for a, b, c in zip(points, points[1:], points[2:]):
        if turn_angle(a, b, c) < 0.15:
            out.append(b)
            continue
        d = min(radius, dist(a, b) / 2, dist(b, c) / 2)
        p1 = (b[0] + (a[0] - b[0]) * d / dist(a, b), b[1] + (a[1] - b[1]) * d / dist(a, b))
        p2 = (b[0] + (c[0] - b[0]) * d / dist(b, c), b[1] + (c[1] - b[1]) * d / dist(b, c))
        for k in range(5):
            t = k / 4
            out.append(((1 - t) ** 2 * p1[0] + 2 * t * (1 - t) * b[0] + t * t * p2[0],
                        (1 - t) ** 2 * p1[1] + 2 * t * (1 - t) * b[1] + t * t * p2[1]))
    out.append(points[-1])
    return out


class Path:
    """A polyline addressed by the distance along it."""

    def __init__(self, points):
        self.points = points
        self.cum = [0.0]
        for p, q in zip(points, points[1:]):
            self.cum.append(self.cum[-1] + dist(p, q))
        self.length = self.cum[-1]

    def at(self, s):
        s = max(0.0, min(self.length, s))
        lo, hi = 0, len(self.cum) - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if self.cum[mid] <= s:
                lo = mid
            else:
                hi = mid
        span = self.cum[hi] - self.cum[lo]
        t = 0.0 if span == 0 else (s - self.cum[lo]) / span
        p, q = self.points[lo], self.points[hi]
        return (p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]))


def wander(rng, count, sigma, tau, smooth=6.0):
    """`count` values of a slowly wandering error with spread `sigma` and a memory
    of about `tau` samples: white noise smoothed over `smooth` samples drives a
    first-order autoregressive process, so that the error drifts over metres
    within a minute but changes little from one second to the next, like the
    position error of a GPS receiver."""
    a_short = math.exp(-1.0 / smooth)
    a_long = math.exp(-1.0 / tau)
    drive = 0.0
    value = 0.0
    values = []
    for _ in range(count + int(5 * tau)):  # run in, so the series starts settled
        drive = a_short * drive + rng.gauss(0.0, 1.0)
        value = a_long * value + drive
        values.append(value)
    values = values[-count:]
    spread = math.sqrt(sum(v * v for v in values) / len(values)) or 1.0
    return [v * sigma / spread for v in values]


def speed_profile(path, corners, stops, rng, pace, step=0.5):
    """Walking speed in m/s every `step` metres: the pace varying slowly, slower
    around corners, zero at stops, and no faster change than a walker makes."""
    count = int(path.length / step) + 2
    phases = [rng.uniform(0, 2 * math.pi) for _ in range(3)]
    waves = [(0.07, 140.0), (0.05, 61.0), (0.03, 23.0)]
    limit = []
    for i in range(count):
        s = i * step
        v = pace * (1 + sum(amp * math.sin(2 * math.pi * s / wl + ph)
                            for (amp, wl), ph in zip(waves, phases)))
        limit.append(v)
    for s_corner, angle in corners:
        slow = pace * (1 - 0.35 * math.sin(angle / 2) ** 2)
        i = int(s_corner / step)
        for j in range(max(0, i - 4), min(count, i + 5)):
            limit[j] = min(limit[j], slow)
    for s_stop, _ in stops:
        limit[min(count - 1, int(s_stop / step))] = 0.0
    limit[0] = limit[-1] = 0.0  # from standing to standing
    accel = 0.5  # m/s^2, starting and stopping
    for i in range(1, count):
        limit[i] = min(limit[i], math.sqrt(limit[i - 1] ** 2 + 2 * accel * step))
    for i in range(count - 2, -1, -1):
        limit[i] = min(limit[i], math.sqrt(limit[i + 1] ** 2 + 2 * accel * step))
    return limit


def simulate(path, profile, stops, step=0.5, crawl=0.12):
    """Distance along the path once a second until the end. A stop holds the
    walker for its duration; `crawl` keeps the approach to a stop moving."""
    positions = [0.0]
    s = 0.0
    pending = sorted(stops)
    while s < path.length - 1e-6:
        if pending and s >= pending[0][0] - 0.05:
            positions.extend([s] * pending[0][1])
            pending.pop(0)
            continue
        t = 0.0
        while t < 1.0 - 1e-9:
            v = max(crawl, profile[min(len(profile) - 1, int(s / step))])
            s += v * 0.1
            t += 0.1
            if pending and s >= pending[0][0]:
                s = pending[0][0]
                break
        s = min(s, path.length)
        positions.append(s)
    return positions


def record(walk, rng, points_wanted, interval, stop_plan, pace, drop=()):
    """Samples the walk like a GPS logger, one point every `interval` seconds,
    `points_wanted` points after the samples at the indices in `drop` have been
    lost. `stop_plan` lists (fraction of the way, seconds) waits. Each point is
    (measured x, measured y, true x, true y, seconds from the start, height error)."""
    path = Path(round_corners(walk.points))
    # Where the corners lie on the rounded path (it is a little shorter than the streets).
    corners = []
    raw = Path(walk.points)
    for index, angle in walk.turns:
        corners.append((raw.cum[index] * path.length / raw.length, angle))
    stops = []
    for fraction, seconds in stop_plan:
        # wait at the corner nearest the planned place, if there is one close by
        s = fraction * path.length
        if corners:
            nearest = min(corners, key=lambda c: abs(c[0] - s))
            if abs(nearest[0] - s) < 0.15 * path.length:
                s = nearest[0]
        stops.append([s, seconds])
    profile_seed = rng.random()
    wanted = points_wanted + len(drop)

    def run(scale):
        # The same pace variation for every trial scale, so that only the scale differs.
        prof = speed_profile(path, corners, stops, random.Random(profile_seed), pace * scale)
        return simulate(path, prof, [(s, d) for s, d in stops])

    # Seconds recorded are the path's duration; with `interval` > 1 the logger keeps every n-th.
    lo, hi = 0.3, 3.0
    for _ in range(40):
        mid = (lo + hi) / 2
        n = (len(run(mid)) - 1) // interval + 1
        if n > wanted:
            lo = mid
        else:
            hi = mid
    positions = run(hi)
    count = (len(positions) - 1) // interval + 1
    # The longest stop absorbs the rest, so that the count is exact.
    longest = max(range(len(stops)), key=lambda k: stops[k][1]) if stops else None
    if longest is not None and count != wanted:
        stops[longest][1] = max(3, stops[longest][1] + (wanted - count) * interval)
        positions = run(hi)
        count = (len(positions) - 1) // interval + 1
    samples = positions[::interval][:wanted]
    if len(samples) != wanted:
        raise SystemExit("could not fit %d points to the walk (got %d)" % (wanted, len(samples)))

    noise_x = wander(rng, wanted, 1.3, 40.0 / interval, 6.0 / interval)
    noise_y = wander(rng, wanted, 1.3, 40.0 / interval, 6.0 / interval)
    noise_z = wander(rng, wanted, 0.4, 60.0 / interval, 10.0 / interval)
    out = []
    for k, s in enumerate(samples):
        x, y = path.at(s)
        nx = noise_x[k] + rng.gauss(0, 0.04)
        ny = noise_y[k] + rng.gauss(0, 0.04)
        out.append((x + nx, y + ny, x, y, k * interval, noise_z[k]))
    # Drop a few samples the way a receiver now and then misses one.
    lost = set(drop)
    return [p for k, p in enumerate(out) if k not in lost]


class Terrain:
    """A smooth ground height in metres over local coordinates."""

    def __init__(self, rng, base, slope_x, slope_y):
        self.base = base
        self.sx = slope_x
        self.sy = slope_y
        self.bumps = [(rng.uniform(0.3, 0.7), rng.uniform(150, 320), rng.uniform(0, 2 * math.pi),
                       rng.uniform(0, math.pi)) for _ in range(3)]

    def height(self, x, y):
        h = self.base + self.sx * x + self.sy * y
        for amp, wl, ph, direction in self.bumps:
            u = x * math.cos(direction) + y * math.sin(direction)
            h += amp * math.sin(2 * math.pi * u / wl + ph)
        return h


# ---------------------------------------------------------------------------
# GPX output
# ---------------------------------------------------------------------------

def fmt_time(t):
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


class GpxWriter:
    def __init__(self, frame):
        self.frame = frame
        self.body = []
        self.lat = []
        self.lon = []

    def latlon(self, x, y):
        lat, lon = self.frame.to_latlon(x, y)
        self.lat.append(lat)
        self.lon.append(lon)
        return 'lat="%.7f" lon="%.7f"' % (lat, lon)

    def waypoint(self, x, y, ele, time, name, cmt, desc, sym):
        self.body += [' <wpt %s>' % self.latlon(x, y),
                      '  <ele>%.1f</ele>' % ele,
                      '  <time>%s</time>' % fmt_time(time),
                      '  <name>%s</name>' % escape(name),
                      '  <cmt>%s</cmt>' % escape(cmt),
                      '  <desc>%s</desc>' % escape(desc),
                      '  <sym>%s</sym>' % escape(sym),
                      ' </wpt>']

    def route(self, name, number, points):
        self.body += [' <rte>', '  <name>%s</name>' % escape(name), '  <number>%d</number>' % number]
        for x, y, ele, pname in points:
            self.body += ['  <rtept %s>' % self.latlon(x, y), '   <ele>%.1f</ele>' % ele,
                          '   <name>%s</name>' % escape(pname), '  </rtept>']
        self.body.append(' </rte>')

    def track(self, name, number, points):
        self.body += [' <trk>', '  <name>%s</name>' % escape(name), '  <number>%d</number>' % number,
                      '  <trkseg>']
        for x, y, ele, time in points:
            self.body += ['   <trkpt %s>' % self.latlon(x, y), '    <ele>%.1f</ele>' % ele,
                          '    <time>%s</time>' % fmt_time(time), '   </trkpt>']
        self.body += ['  </trkseg>', ' </trk>']

    def text(self, created):
        head = ['<?xml version="1.0" encoding="UTF-8"?>',
                '<gpx version="1.0" creator="Tarnvik make-sample-track.py"'
                ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
                ' xmlns="http://www.topografix.com/GPX/1/0"'
                ' xsi:schemaLocation="http://www.topografix.com/GPX/1/0'
                ' http://www.topografix.com/GPX/1/0/gpx.xsd">',
                ' <time>%s</time>' % fmt_time(created),
                ' <bounds minlat="%.7f" minlon="%.7f" maxlat="%.7f" maxlon="%.7f"/>'
                % (min(self.lat), min(self.lon), max(self.lat), max(self.lon))]
        return "\n".join(head + self.body + ["</gpx>", ""])


def track_points(terrain, samples, start):
    return [(mx, my, terrain.height(tx, ty) + nz, start + timedelta(seconds=sec))
            for mx, my, tx, ty, sec, nz in samples]


# ---------------------------------------------------------------------------
# The two products
# ---------------------------------------------------------------------------

def parse_start(text):
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)


def make_sample(street, args):
    rng = random.Random(args.seed)
    pace = 1.38
    points = args.points
    stop_plan = [(0.32, 18), (0.58, 45), (0.81, 12)]
    moving = points - sum(d for _, d in stop_plan) - 10
    walk = choose_walk(street, rng, target=moving * pace)
    terrain = Terrain(rng, args.elevation, 0.0035, 0.0020)
    drop = sorted(rng.sample(range(60, points - 60), 2))
    samples = record(walk, rng, points, 1, stop_plan, pace, drop)
    start = parse_start(args.start)
    gpx = GpxWriter(street.frame)
    gpx.track(args.name, 1, track_points(terrain, samples, start))
    return gpx.text(start), walk, street_names(street, walk)


def make_test(street, args):
    rng = random.Random(args.seed)
    terrain = Terrain(rng, args.elevation, 0.0030, -0.0015)
    start = parse_start(args.start)
    plans = [  # name prefix, target metres, stops
        ("Morgenrunde", 320.0, [(0.5, 20)]),
        ("Nachmittagsrunde", 190.0, []),
        ("Abendspaziergang", 150.0, [(0.4, 10)]),
    ]
    walks = []
    gpx = GpxWriter(street.frame)
    tracks = []
    t = start
    for number, (prefix, target, stops) in enumerate(plans, start=1):
        walk = choose_walk(street, rng, target, avoid=walks, tries=3000)
        walks.append(walk)
        pace = 1.3
        moving_seconds = walk.length / pace + sum(d for _, d in stops)
        count = max(3, int(moving_seconds / 2) + 1)
        samples = record(walk, rng, count, 2, stops, pace)
        main = main_street(street, walk)
        title = prefix + (" (%s)" % main if main else "")
        tracks.append((title, number, track_points(terrain, samples, t)))
        t += timedelta(hours=3, minutes=rng.randint(0, 50), seconds=rng.randint(0, 59))

    # Two waypoints at the busiest crossings of the walks, named after their streets.
    crossings = []
    for walk in walks:
        for nid in walk.nodes:
            streets = sorted({street.ways[w][0] for _, _, w in street.adj[nid] if street.ways[w][0]})
            if len(streets) >= 2 and nid not in [c[0] for c in crossings]:
                crossings.append((nid, streets))
    crossings.sort(key=lambda c: (-len(c[1]), c[0]))
    for k, (nid, streets) in enumerate(crossings[:2]):
        x, y = street.xy[nid]
        gpx.waypoint(x, y, terrain.height(x, y), start - timedelta(days=1, minutes=10 * k),
                     "Ecke " + " / ".join(streets), "Treffpunkt %d" % (k + 1),
                     "Kreuzung von " + " und ".join(streets), "Flag")

    # The route: the first walk's street nodes, as planned before the walk, its
    # crossings named after their streets.
    first = walks[0]
    rpoints = []
    for k, (x, y) in enumerate(first.points):
        nid = next((n for n in first.nodes if street.xy[n] == (x, y)), None)
        streets = sorted({street.ways[w][0] for _, _, w in street.adj[nid] if street.ways[w][0]}) \
            if nid is not None else []
        if k == 0:
            name = "Start"
        elif k == len(first.points) - 1:
            name = "Ziel"
        else:
            name = " / ".join(streets) if len(streets) >= 2 else "Wegpunkt %d" % k
        rpoints.append((x, y, terrain.height(x, y), name))
    gpx.route("Geplante Morgenrunde", 1, rpoints)
    for title, number, pts in tracks:
        gpx.track(title, number, pts)
    return gpx.text(start), walks, [tr[0] for tr in tracks]


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="Defaults: data/data.osm and src/res/sample.gpx; with --test "
               "data/test-map.osm and data/test-track.gpx.")
    parser.add_argument("map", nargs="?", help="OpenStreetMap XML file to read")
    parser.add_argument("out", nargs="?", help="GPX file to write")
    parser.add_argument("--test", action="store_true", help="write the self-test's track file")
    parser.add_argument("--name", default="Morning walk", help="track name of the sample walk")
    parser.add_argument("--points", type=int, default=730, help="points of the sample walk")
    parser.add_argument("--start", help="UTC start time, %%Y-%%m-%%dT%%H:%%M:%%SZ")
    parser.add_argument("--elevation", type=float,
                        help="ground height in metres at the map's centre")
    parser.add_argument("--seed", type=int, default=20190922,
                        help="seed of the random choices; the same seed gives the same file")
    args = parser.parse_args()
    if args.map is None:
        args.map = os.path.join(top, "data", "test-map.osm" if args.test else "data.osm")
    if args.out is None:
        args.out = (os.path.join(top, "data", "test-track.gpx") if args.test
                    else os.path.join(top, "src", "res", "sample.gpx"))
    if args.start is None:
        args.start = "2020-06-14T07:31:12Z" if args.test else "2019-09-22T15:14:03Z"
    if args.elevation is None:
        args.elevation = 533.0 if args.test else 5.0
    try:
        parse_start(args.start)
    except ValueError:
        parser.error("--start: not a time of the form 2019-09-22T15:14:03Z: " + args.start)
    if args.points < 200:
        parser.error("--points: the sample walk needs at least 200 points")

    try:
        street = StreetMap(args.map)
    except (OSError, ET.ParseError) as e:
        raise SystemExit("make-sample-track: cannot read %s: %s" % (args.map, e))
    if args.test:
        text, walks, names = make_test(street, args)
        for walk, name in zip(walks, names):
            print("%s: %.0f m" % (name, walk.length), file=sys.stderr)
    else:
        text, walk, names = make_sample(street, args)
        print("%.0f m along %s" % (walk.length, ", ".join(names)), file=sys.stderr)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    part = args.out + ".part"
    with open(part, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(part, args.out)
    print("%s: %d bytes" % (args.out, len(text.encode("utf-8"))), file=sys.stderr)


if __name__ == "__main__":
    main()
