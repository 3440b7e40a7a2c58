#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An HTTP server on loopback that answers like an Overpass interpreter, or
fails like one, for the map download tests.

The first path segment chooses the answer (see ANSWERS below). Every request
is recorded in LOG_DIR/<answer>.request: the method, the headers as
"name: value" lines with lower-case names, an empty line, and the body.
The chosen port is printed as "PORT <number>" on standard output.

Usage: overpass_server.py --log-dir DIR [--port N]
"""

import argparse
import gzip
import http.server
import os
import sys
import time
import zlib

OSM = (
    b'<?xml version="1.0" encoding="UTF-8"?>\n'
    b'<osm version="0.6" generator="Overpass API 0.7.62">\n'
    b'<meta osm_base="2024-06-01T12:00:00Z"/>\n'
    b'  <node id="1" lat="48.0001000" lon="11.0001000"/>\n'
    b'  <node id="2" lat="48.0009000" lon="11.0009000"/>\n'
    b'  <way id="10">\n'
    b'    <nd ref="1"/>\n'
    b'    <nd ref="2"/>\n'
    b'    <tag k="highway" v="primary"/>\n'
    b'    <tag k="name" v="Hauptstra\xc3\x9fe"/>\n'
    b'  </way>\n'
    b'</osm>\n'
)

# About 1.2 MB: larger than any stream buffer, so a write error shows while
# the answer still arrives.
BIG = OSM.replace(
    b'  <way id="10">',
    b''.join(b'  <node id="%d" lat="48.0005000" lon="11.0005000"/>\n' % (100 + i)
             for i in range(20000)) + b'  <way id="10">')

REMARK = (
    b'<?xml version="1.0" encoding="UTF-8"?>\n'
    b'<osm version="0.6" generator="Overpass API 0.7.62">\n'
    b'<meta osm_base="2024-06-01T12:00:00Z"/>\n'
    b'<remark> runtime error: Query timed out in "query" at line 1 after 61 seconds. </remark>\n'
    b'</osm>\n'
)

# An error reported at the end, after part of the data was written.
REMARK_AT_END = OSM.replace(
    b'</osm>\n',
    b'<remark> runtime error: Query ran out of memory in "recurse" at line 1. </remark>\n'
    b'</osm>\n')


# A small world for the "query" answer, which evaluates the query like an
# interpreter would (way filters on a key, or a key and a "^(a|b)$" list of
# values, in a bounding box that may cross the antimeridian) and answers with
# the ways found and their nodes. Each way: id, tags, node positions.
WORLD = [
    (1, {"highway": "residential", "name": "Ringstrasse"}, [(48.0002, 11.0002), (48.0008, 11.0008)]),
    (2, {"building": "yes"}, [(48.0003, 11.0003), (48.0003, 11.0004), (48.0004, 11.0004), (48.0003, 11.0003)]),
    (3, {"amenity": "parking"}, [(48.0005, 11.0001), (48.0005, 11.0002), (48.0006, 11.0002), (48.0005, 11.0001)]),
    (4, {"natural": "grassland"}, [(48.0001, 11.0006), (48.0001, 11.0007), (48.0002, 11.0007), (48.0001, 11.0006)]),
    (5, {"boundary": "administrative"}, [(47.9990, 11.0005), (48.0005, 11.0005), (48.0020, 11.0005)]),
    (6, {"landuse": "meadow"}, [(48.0007, 11.0001), (48.0007, 11.0002), (48.0008, 11.0002), (48.0007, 11.0001)]),
    (7, {"shop": "bakery"}, [(48.0004, 11.0005), (48.0004, 11.0006)]),             # no class
    (8, {"highway": "primary"}, [(49.0, 12.0), (49.001, 12.001)]),                 # far away
    (9, {"highway": "track", "name": "Dateline"}, [(-16.8, 179.9995), (-16.8, -179.9995)]),
    (10, {"building": "hut"}, [(-16.8002, -179.9990), (-16.8001, -179.9990), (-16.8001, -179.9989), (-16.8002, -179.9990)]),
    # Along a ride from 48.2 N 11.0 E to 48.2 N 12.0 E: a village street 330 m
    # off the ride half way, a wood 200 m off near its end, a main road 5.5 km
    # away (outside any corridor, inside the ride's box).
    (11, {"highway": "residential", "name": "Dorfstrasse"}, [(48.2030, 11.4990), (48.2030, 11.5010)]),
    (12, {"landuse": "forest"}, [(48.1982, 11.9500), (48.1982, 11.9510), (48.1970, 11.9510), (48.1982, 11.9500)]),
    (13, {"highway": "primary", "name": "Fernstrasse"}, [(48.2500, 11.4000), (48.2500, 11.6000)]),
]

M_PER_DEG = 111320.0


def metres_to_line(lat, lon, line):
    """Metres from a point to a polyline, flat earth at the point's latitude."""
    import math
    c = math.cos(math.radians(lat))
    pts = [((b - lon) * c * M_PER_DEG, (a - lat) * M_PER_DEG) for a, b in line]
    if len(pts) == 1:
        return math.hypot(*pts[0])
    best = float("inf")
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        dx, dy = bx - ax, by - ay
        l2 = dx * dx + dy * dy
        t = 0 if l2 == 0 else max(0, min(1, -(ax * dx + ay * dy) / l2))
        best = min(best, math.hypot(ax + t * dx, ay + t * dy))
    return best


def around(query):
    """The radius and line of a 'way(around:R,lat,lon,...)->.near;' statement, or None."""
    import re
    m = re.search(r'way\(around:([0-9.]+)((?:,[-0-9.]+)+)\)->\.near;', query)
    if not m:
        return None
    values = [float(v) for v in m.group(2).split(",")[1:]]
    return float(m.group(1)), list(zip(values[0::2], values[1::2]))


def in_box(lat, lon, box):
    south, west, north, east = box
    if not south <= lat <= north:
        return False
    return west <= lon <= east if west <= east else lon >= west or lon <= east


def evaluate(query):
    """The ways of WORLD that the query's way filters select."""
    import re
    found = []
    for key, values, box in re.findall(
            r'way\[([a-z_]+)(?:~"\^\(([a-z_|]+)\)\$")?\]\(([-0-9.,]+)\);', query):
        box = [float(v) for v in box.split(",")]
        wanted = values.split("|") if values else None
        for way in WORLD:
            value = way[1].get(key)
            if value is None or (wanted is not None and value not in wanted):
                continue
            if any(in_box(lat, lon, box) for lat, lon in way[2]) and way not in found:
                found.append(way)
    corridor = around(query)
    if corridor:
        radius, line = corridor
        near = [way for way in WORLD
                if any(metres_to_line(lat, lon, line) <= radius for lat, lon in way[2])]
        for key, values in re.findall(r'way\.near\[([a-z_]+)(?:~"\^\(([a-z_|]+)\)\$")?\];', query):
            wanted = values.split("|") if values else None
            for way in near:
                value = way[1].get(key)
                if value is None or (wanted is not None and value not in wanted):
                    continue
                if way not in found:
                    found.append(way)
    return osm_document(found)


def osm_document(found):
    """An Overpass answer holding the ways `found` (id, tags, positions)."""
    lines = [b'<?xml version="1.0" encoding="UTF-8"?>\n',
             b'<osm version="0.6" generator="Overpass API 0.7.62">\n']
    # Node ids: each way's block of ids starts after the previous way's.
    first, next_node = {}, 1
    for way in found:
        first[way[0]] = next_node
        next_node += len(way[2])
    for way in found:
        for i, (lat, lon) in enumerate(way[2]):
            lines.append(b'  <node id="%d" lat="%.7f" lon="%.7f"/>\n' % (first[way[0]] + i, lat, lon))
    for way in found:
        lines.append(b'  <way id="%d">\n' % way[0])
        for i, _ in enumerate(way[2]):
            # A closed outline ends on its first node.
            ref = first[way[0]] + (0 if i == len(way[2]) - 1 and way[2][0] == way[2][-1] else i)
            lines.append(b'    <nd ref="%d"/>\n' % ref)
        for k, v in sorted(way[1].items()):
            lines.append(b'    <tag k="%s" v="%s"/>\n' % (k.encode(), v.encode()))
        lines.append(b'  </way>\n')
    lines.append(b'</osm>\n')
    return b''.join(lines)


def landscape(query):
    """A made-up countryside along the corridor of a query, for looking at a
    long track's map: a main road beside the line, a brook, side streets every
    1.5 km, a village every 6 km and woods in between, all inside the radius."""
    import math
    corridor = around(query)
    if not corridor:
        return osm_document([])
    radius, line = corridor
    lat0 = sum(a for a, _ in line) / len(line)
    c = math.cos(math.radians(lat0))
    # Points every 100 m along the line, with the direction there.
    samples, along = [], 0.0
    for (a1, b1), (a2, b2) in zip(line, line[1:]):
        dx, dy = (b2 - b1) * c * M_PER_DEG, (a2 - a1) * M_PER_DEG
        length = math.hypot(dx, dy)
        if length == 0:
            continue
        steps = max(1, int(length // 100))
        for k in range(steps):
            t = k / steps
            samples.append((a1 + (a2 - a1) * t, b1 + (b2 - b1) * t, dx / length, dy / length,
                            along + length * t))
        along += length
    if not samples:
        return osm_document([])

    def offset(sample, right, ahead=0.0):
        lat, lon, ux, uy, _ = sample
        # `right` metres to the right of the direction, `ahead` metres along it.
        x = ux * ahead + uy * right
        y = uy * ahead - ux * right
        return (lat + y / M_PER_DEG, lon + x / (c * M_PER_DEG))

    ways, next_id = [], 1000
    def add(tags, points):
        nonlocal next_id
        ways.append((next_id, tags, points))
        next_id += 1
    add({"highway": "secondary", "name": "Landstrasse"}, [offset(p, 45) for p in samples])
    add({"waterway": "stream", "name": "Talbach"}, [offset(p, -0.45 * radius) for p in samples])
    last_street = last_village = -1e9
    for p in samples:
        distance = p[4]
        if distance - last_street >= 1500:
            last_street = distance
            k = int(distance // 1500)
            add({"highway": "residential", "name": "Weg %d" % k},
                [offset(p, -0.8 * radius), offset(p, 0.8 * radius)])
        if distance - last_village >= 6000:
            last_village = distance
            k = int(distance // 6000)
            ring = [offset(p, 120, -250), offset(p, 120, 250), offset(p, 0.7 * radius, 250),
                    offset(p, 0.7 * radius, -250)]
            add({"landuse": "residential", "name": "Dorf %d" % k}, ring + ring[:1])
            wood = [offset(p, -0.2 * radius, 1500), offset(p, -0.2 * radius, 2600),
                    offset(p, -0.7 * radius, 2600), offset(p, -0.7 * radius, 1500)]
            add({"landuse": "forest", "name": "Forst %d" % k}, wood + wood[:1])
    return osm_document(ways)


def gzip_bomb(megabytes):
    """A gzip stream of an OSM start followed by `megabytes` MB of blanks."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    parts = [packer.compress(b'<?xml version="1.0"?>\n<osm version="0.6">\n')]
    blank = b" " * (1 << 20)
    for _ in range(megabytes):
        parts.append(packer.compress(blank))
    parts.append(packer.flush())
    return b"".join(parts)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_dir = "."

    def log_message(self, *args):  # keep the test output clean
        pass

    def do_GET(self):
        self.answer("GET")

    def do_POST(self):
        self.answer("POST")

    def record(self, method, name, body):
        lines = [method]
        lines += ["%s: %s" % (k.lower(), v) for k, v in self.headers.items()]
        with open(os.path.join(self.log_dir, name + ".request"), "wb") as f:
            f.write(("\n".join(lines) + "\n\n").encode("utf-8") + body)

    def send(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer(self, method):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        name = self.path.strip("/").split("/")[0].split("?")[0] or "root"
        self.record(method, name, body)
        xml = [("Content-Type", "application/osm3s+xml")]

        if name == "good":
            self.send(200, OSM, xml)
        elif name in ("query", "corridor"):
            from urllib.parse import unquote_plus
            text = unquote_plus(body.decode("ascii")[5:]) if body.startswith(b"data=") else ""
            self.send(200, evaluate(text) if name == "query" else landscape(text), xml)
        elif name == "big":
            self.send(200, BIG, xml)
        elif name == "gzip":
            if "gzip" not in self.headers.get("Accept-Encoding", ""):
                self.send(400, b"gzip not offered")
            else:
                self.send(200, gzip.compress(OSM), xml + [("Content-Encoding", "gzip")])
        elif name == "bomb":
            # 12 MB of map from some 12 kB on the wire.
            self.send(200, gzip_bomb(12), xml + [("Content-Encoding", "gzip")])
        elif name == "huge":
            # Announces 1 GB; sends the start and waits to be hung up on.
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            self.wfile.write(OSM)
            self.wfile.flush()
            self.close_connection = True
        elif name == "redirect":
            self.send(301, b"", [("Location", "/moved/api/interpreter")])
        elif name == "moved":
            # Only the query itself, posted again after the redirect, is answered.
            if method == "POST" and body.startswith(b"data="):
                self.send(200, OSM, xml)
            else:
                self.send(400, b"no query")
        elif name == "redirect-ftp":
            port = self.server.server_address[1]
            self.send(302, b"", [("Location", "ftp://127.0.0.1:%d/good" % port)])
        elif name == "error500":
            self.send(500, b"<html><body>Internal Server Error</body></html>")
        elif name == "remark":
            self.send(200, REMARK, xml)
        elif name == "remark-end":
            self.send(200, REMARK_AT_END, xml)
        elif name == "empty":
            self.send(200, b"", xml)
        elif name == "not-osm":
            self.send(200, b"<html><body>Overpass is down for maintenance</body></html>",
                      [("Content-Type", "text/html")])
        elif name == "cut":
            # Announces the whole answer, sends half of it and hangs up.
            self.send_response(200)
            self.send_header("Content-Length", str(len(OSM)))
            self.end_headers()
            self.wfile.write(OSM[: len(OSM) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif name == "cut-close":
            # No length: the end of the connection ends the answer, so the
            # client cannot tell that it was cut off.
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(OSM[: len(OSM) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif name == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(len(OSM)))
            self.end_headers()
            self.wfile.write(OSM[:40])
            self.wfile.flush()
            time.sleep(30)
        elif name == "silent":
            time.sleep(30)
        else:
            self.send(404, b"unknown answer")


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A client that hangs up on a too large answer is expected.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log-dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    Handler.log_dir = args.log_dir
    server = Server(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
