#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Round trips of GPX files through the writer, checked by readers of their own.

round_trip_check.py TOOL FILE...: each file is read and saved unchanged
(gpx_save_tool), and saved again with the last point of its first track
with points deleted. A file the writer copied from its own bytes must come
back byte for byte, and with the point deleted as the same element tree
(ElementTree, names by namespace URI) less that one trkpt; a file in another
encoding comes back as the same document in UTF-8; a file written from the model must give python3-gpxpy the same tracks, routes and
waypoints: names, positions, heights and times.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import gpxpy



def decoded(data):
    """The text of a file in the encoding its byte order mark or declaration names,
    without the declaration (gpxpy takes text)."""
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        text = data.decode("utf-16")
    else:
        declared = re.match(rb'<\?xml[^>]*encoding=["\']([A-Za-z0-9._-]+)', data.lstrip(b"\xef\xbb\xbf"))
        text = data.decode(declared.group(1).decode() if declared else "utf-8")
    return re.sub(r"^\ufeff?<\?xml[^>]*\?>", "", text.lstrip("\ufeff"))


def tree_key(element):
    """An element as a comparable value: tag by URI, attributes, text, children."""
    text = (element.text or "").strip()
    return (element.tag, sorted(element.attrib.items()), text,
            [tree_key(child) for child in element])


def points_of(data):
    """Tracks, routes and waypoints as gpxpy reads them."""
    gpx = gpxpy.parse(decoded(data))
    def point(p):
        return (round(p.latitude, 9), round(p.longitude, 9),
                None if p.elevation is None else round(p.elevation, 6),
                None if p.time is None else p.time.timestamp())
    def name(text):  # the readers join white space their own ways
        return " ".join((text or "").split())
    tracks = [(name(t.name), [[point(p) for p in s.points] for s in t.segments if s.points])
              for t in gpx.tracks]
    routes = [(name(r.name), [point(p) for p in r.points]) for r in gpx.routes]
    waypoints = [(name(w.name), point(w)) for w in gpx.waypoints]
    return tracks, routes, waypoints


def namespace(root):
    return root.tag[: root.tag.index("}") + 1] if root.tag.startswith("{") else ""


DECIMAL = re.compile(r"^[ \t\n\r]*[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)[ \t\n\r]*$")


def readable(point):
    """A position the reader takes: xsd:decimal numbers within the globe."""
    lat, lon = point.get("lat"), point.get("lon")
    if lat is None or lon is None or not DECIMAL.match(lat) or not DECIMAL.match(lon):
        return False
    return abs(float(lat)) <= 90 and abs(float(lon)) <= 180


def delete_last_point(root):
    """Deletes the last readable point of the first track (then route, then
    waypoint) that has one, as the viewer orders them; a segment left empty
    goes too. What lies between it and the point before it (points the reader
    left out, other elements) goes with it, and so does the rest of its
    segment when it is the segment's last."""
    ns = namespace(root)
    for kind, point_tag in (("trk", "trkpt"), ("rte", "rtept")):
        for owner in root.iter(ns + kind):
            parents = list(owner.iter(ns + "trkseg")) if kind == "trk" else [owner]
            found = [(parent, p) for parent in parents for p in parent.findall(ns + point_tag)
                     if readable(p)]
            if not found:
                continue
            parent, last = found[-1]
            children = list(parent)
            at = children.index(last)
            def kept(child):
                return child.tag == ns + point_tag and readable(child)
            # What lies between it and the point before goes with it (in a
            # route, only other points: its head comes before them) ...
            while at > 0 and not kept(children[at - 1]) and (
                    kind == "trk" or children[at - 1].tag == ns + point_tag):
                at -= 1
            end = children.index(last) + 1
            # ... and after the last point of a segment, the rest of it.
            if kind == "trk" and last is [p for q, p in found if q is parent][-1]:
                end = len(children)
            for child in children[at:end]:
                parent.remove(child)
            if kind == "trk" and not parent.findall(ns + point_tag):
                owner.remove(parent)
            return
    for wpt in root.findall(ns + "wpt"):
        if readable(wpt):
            root.remove(wpt)
            return


def run(tool, source, out, *extra):
    done = subprocess.run([tool, source, out, *extra], capture_output=True, text=True)
    if done.returncode == 3:  # no track with points to delete one of
        return None
    if done.returncode != 0:
        raise AssertionError(f"{tool} {source}: status {done.returncode}: {done.stderr[-500:]}")
    return done.stdout.strip()


def check(tool, path, work):
    problems = []
    with open(path, "rb") as f:
        original = f.read()
    name = os.path.basename(path)
    out = os.path.join(work, name)
    mode = run(tool, path, out)
    with open(out, "rb") as f:
        written = f.read()
    try:
        gpxpy_in = points_of(original)
    except Exception:  # a file only the repairing reader takes, or values gpxpy refuses
        gpxpy_in = None
    if mode == "source":
        if written != original:
            problems.append("not written back byte for byte")
    elif mode == "decoded":
        # Its text in UTF-8: the same document.
        if tree_key(ET.fromstring(written)) != tree_key(ET.fromstring(decoded(original))):
            problems.append("not written back as the same document")
        if not re.match(rb"<\?xml[^>]*encoding=[\"']UTF-8[\"']", written):
            problems.append("the declaration does not name UTF-8")
    else:
        # The model's text is always one gpxpy reads.
        gpxpy_out = points_of(written)
        if gpxpy_in is not None and gpxpy_in != gpxpy_out:
            problems.append("gpxpy reads other points from the model's text")
    # With the last point of the first track deleted.
    edited = os.path.join(work, "edited-" + name)
    mode = run(tool, path, edited, "delete-last")
    if mode is None:
        return "source/-", problems
    with open(edited, "rb") as f:
        after = f.read()
    if mode in ("source", "decoded"):
        expected = ET.fromstring(original if mode == "source" else decoded(original))
        delete_last_point(expected)
        if tree_key(ET.fromstring(after)) != tree_key(expected):
            problems.append("deleting the last point changed more than that point")
    elif gpxpy_in is not None:
        tracks, routes, waypoints = gpxpy_in
        for t, (_, segments) in enumerate(tracks):
            if segments:
                segments[-1].pop()
                if not segments[-1]:
                    segments.pop()
                break
        if points_of(after) != (tracks, routes, waypoints):
            problems.append("gpxpy reads other points after deleting the last one")
    return mode, problems


def main():
    tool, files = sys.argv[1], sys.argv[2:]
    failed = 0
    with tempfile.TemporaryDirectory(prefix="tarnvik-round-trip-") as work:
        for path in files:
            try:
                mode, problems = check(tool, path, work)
            except Exception as error:  # noqa: BLE001 - reported per file
                mode, problems = "?", [str(error)]
            print(f"{'FAIL' if problems else 'ok  '} {mode:6} {os.path.basename(path)}"
                  + "".join(f"\n       {p}" for p in problems))
            failed += bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
