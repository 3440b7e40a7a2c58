#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tarnvik-info --render run without a display, judged by the files it writes.

Usage: render_check.py TARNVIK_INFO TRACK.gpx MAP.osm SENSORS.gpx

The picture is read back by a PNG decoder of this script's own (zlib and the
row filters), the SVG by xml.etree, the PDF's text by pdftotext. The track's
length in the report is checked against a haversine sum over the file's
points, taken with xml.etree; the colours looked for are the painter's track
blue, the start flag's green and the grey of the map's paths. The report page's
size comes from pdfinfo; its A-B section's length is a haversine sum over the
points between the markers; SENSORS.gpx is a track with heart rates, whose
average is taken from its <hr> elements.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

INFO, TRACK, MAP, SENSORS = sys.argv[1:5]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["XDG_CACHE_HOME"] = os.path.join(scratch, "cache")  # no map of the user's cache
    done = subprocess.run([INFO, *args], env=env, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def read_png(path):
    """(width, height, rows of (r, g, b, a) tuples) of an 8-bit RGB(A) PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "unexpected PNG format"
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, rows, channels


def count_near(png, colour, tolerance=24):
    width, height, rows, channels = png
    count = 0
    for line in rows:
        for x in range(width):
            px = line[x * channels:x * channels + 3]
            if all(abs(px[i] - colour[i]) <= tolerance for i in range(3)):
                count += 1
    return count


TRACK_BLUE = (20, 97, 179)   # 0.08, 0.38, 0.70
FLAG_GREEN = (47, 158, 68)
PATH_GREY = (174, 173, 166)
AB_RED = (209, 31, 26)


def first_track_points(gpx):
    """(segment number, lat, lon) of the points of the document's first track."""
    points = []
    first = next(e for e in ET.parse(gpx).iter() if e.tag.endswith("trk"))
    for number, segment in enumerate(e for e in first.iter() if e.tag.endswith("trkseg")):
        for element in segment.iter():
            if element.tag.endswith("trkpt"):
                points.append((number, float(element.get("lat")), float(element.get("lon"))))
    return points


def haversine_km(gpx, begin=0, end=None):
    """The length of the document's first track (the one pictured), or of its
    points begin to end (indices, both included), within its segments."""
    points = first_track_points(gpx)
    points = points[begin:(len(points) if end is None else end + 1)]
    total = 0.0
    for (s1, a, b), (s2, c, d) in zip(points, points[1:]):
        if s1 != s2:
            continue
        p1, p2 = math.radians(a), math.radians(c)
        h = math.sin((p2 - p1) / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(math.radians(d - b) / 2) ** 2
        total += 2 * 6371.0 * math.asin(math.sqrt(h))
    return total


def page_size(pdf):
    """(width, height) in points of the PDF's page, by pdfinfo, and its page count."""
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    size = next(line for line in info.splitlines() if line.startswith("Page size:")).split()
    pages = int(next(line for line in info.splitlines() if line.startswith("Pages:")).split()[1])
    return round(float(size[2])), round(float(size[4])), pages


def pdf_text(pdf):
    return subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout


def average_heart_rate(gpx):
    rates = [int(e.text) for e in ET.parse(gpx).iter() if e.tag.endswith("}hr") or e.tag == "hr"]
    return sum(rates) / len(rates)


def track_name(gpx):
    for element in ET.parse(gpx).iter():
        if element.tag.endswith("trk"):
            for child in element:
                if child.tag.endswith("name"):
                    return child.text.strip()
    return ""


scratch = tempfile.mkdtemp(prefix="tarnvik-render-")
try:
    # The picture with the map named, at the default size.
    png = os.path.join(scratch, "with-map.png")
    status, out, err = run("--render", png, TRACK, MAP)
    check(status == 0 and err == "" and out == "", f"PNG with map: status {status}, {err!r}")
    picture = read_png(png)
    check(picture[:2] == (1600, 1200), f"default size 1600x1200, got {picture[:2]}")
    check(count_near(picture, TRACK_BLUE) > 300, "the track's blue line is in the picture")
    check(count_near(picture, FLAG_GREEN, 10) > 40, "the start flag is in the picture")
    check(count_near(picture, PATH_GREY, 10) > 200, "the map's paths are in the picture")

    # The map beside the track is found by the track's name; none, none drawn.
    alone = os.path.join(scratch, "alone")
    os.mkdir(alone)
    shutil.copy(TRACK, os.path.join(alone, "walk.gpx"))
    status, _, err = run("--render", os.path.join(alone, "no-map.png"), "--size", "800x600",
                         os.path.join(alone, "walk.gpx"))
    check(status == 0, f"PNG without map: {status} {err!r}")
    bare = read_png(os.path.join(alone, "no-map.png"))
    check(bare[:2] == (800, 600), f"--size 800x600, got {bare[:2]}")
    check(count_near(bare, TRACK_BLUE) > 100, "the track without a map")
    check(count_near(bare, PATH_GREY, 6) * 10 < count_near(picture, PATH_GREY, 6),
          "no map paths without a map")
    shutil.copy(MAP, os.path.join(alone, "walk.osm"))
    status, _, err = run("--render", os.path.join(alone, "beside.png"), "--size=800x600",
                         os.path.join(alone, "walk.gpx"))
    check(status == 0, f"PNG with the map beside: {status} {err!r}")
    status, _, err = run("--render", os.path.join(alone, "named.png"), "--size", "800x600",
                         os.path.join(alone, "walk.gpx"), MAP)
    check(open(os.path.join(alone, "beside.png"), "rb").read()
          == open(os.path.join(alone, "named.png"), "rb").read(),
          "the map beside the track draws as the same map named")

    # A PBF extract beside the track (made by osmium, when it is installed).
    if shutil.which("osmium"):
        os.remove(os.path.join(alone, "walk.osm"))
        subprocess.run(["osmium", "cat", MAP, "-o", os.path.join(alone, "walk.osm.pbf"),
                        "--overwrite"], check=True, capture_output=True)
        status, _, err = run("--render", os.path.join(alone, "pbf.png"), "--size", "800x600",
                             os.path.join(alone, "walk.gpx"))
        check(status == 0, f"PNG with a PBF beside: {status} {err!r}")
        pbf = read_png(os.path.join(alone, "pbf.png"))
        check(count_near(pbf, PATH_GREY, 6) > 10 * count_near(bare, PATH_GREY, 6) + 50,
              "the PBF extract beside the track is drawn")

    # SVG: a document of the size asked for, with the map's and track's paths.
    svg = os.path.join(scratch, "picture.SVG")
    status, _, err = run("--render", svg, "--size", "640x480", TRACK, MAP)
    check(status == 0, f"SVG: {status} {err!r}")
    root = ET.parse(svg).getroot()
    check(root.tag.endswith("svg"), "the SVG's root element")
    check(root.get("width", "").startswith("640") and root.get("height", "").startswith("480"),
          f"SVG size {root.get('width')} x {root.get('height')}")
    paths = sum(1 for e in root.iter() if e.tag.endswith("path"))
    check(paths > 20, f"the SVG draws with paths ({paths})")
    check(not any(e.tag.endswith("image") and e.get("width") == "640" for e in root.iter()),
          "the SVG's map is no bitmap")

    # PDF report: the track's name and its distance as text.
    pdf = os.path.join(scratch, "report.pdf")
    status, _, err = run("--render", pdf, TRACK, MAP)
    check(status == 0, f"PDF: {status} {err!r}")
    check(open(pdf, "rb").read(5) == b"%PDF-", "a PDF document")
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    name = track_name(TRACK)
    check(name and name in text, f"the report names the track {name!r}")
    distance = f"{haversine_km(TRACK):.2f} km"
    check(distance in text, f"the report gives the distance {distance}")
    check("© OpenStreetMap contributors" in text, "the report's map credit")
    for label in ("Duration", "Moving time", "Ascent", "Descent", "Average"):
        check(label in text, f"the report's {label}")

    # The page: A4 portrait, the height and speed profiles (the track has
    # times, no heart rates), no section without --ab.
    check(page_size(pdf) == (595, 842, 1), f"portrait A4 page, got {page_size(pdf)}")
    layout = pdf_text(pdf)
    check("Height" in layout and "Speed" in layout, "the height and speed profiles' names")
    check("Heart rate" not in layout, "no heart-rate profile for a track without heart rates")
    check("A-B analyses" not in layout, "no section's figures without markers")

    # Landscape with the section between points 10 and 80: their numbers as
    # the user counts them, the section's length.
    wide = os.path.join(scratch, "wide.pdf")
    status, _, err = run("--render", wide, "--landscape", "--ab", "10", "80", TRACK, MAP)
    check(status == 0 and err == "", f"landscape PDF: {status} {err!r}")
    check(page_size(wide) == (842, 595, 1), f"landscape A4 page, got {page_size(wide)}")
    text = pdf_text(wide)
    check("A-B analyses" in text, "the section's heading")
    lines = [" ".join(line.split()) for line in text.splitlines()]
    check(any("Point A 11" in line for line in lines) and any("Point B 81" in line for line in lines),
          "the markers' point numbers 11 and 81")
    section = f"{haversine_km(TRACK, 10, 80):.2f} km"
    whole = f"{haversine_km(TRACK):.2f} km"
    check(section != whole and section in text and whole in text,
          f"the section's distance {section} beside the track's {whole}")

    # The section is marked on the report's map in the painter's A-B red.
    def page_picture(pdf):
        subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", pdf, pdf[:-4]], check=True)
        return read_png(pdf[:-4] + ".png")
    check(count_near(page_picture(wide), AB_RED, 10) > 50, "the A-B section red on the map")
    check(count_near(page_picture(pdf), AB_RED, 10) < 5, "no A-B red without markers")

    # The figures in the units asked for: miles and feet.
    miles = os.path.join(scratch, "miles.pdf")
    status, _, err = run("--render", miles, "--units", "imperial", TRACK, MAP)
    check(status == 0, f"imperial PDF: {status} {err!r}")
    text = pdf_text(miles)
    distance = f"{haversine_km(TRACK) / 1.609344:.2f} mi"
    check(distance in text and " ft" in text and " km" not in text.replace("km/h", ""),
          f"the imperial report gives the distance {distance} and heights in feet")

    # A track with heart rates: its profile and its average, also over a
    # section that is most of the page's figures.
    rides = os.path.join(scratch, "ride.pdf")
    status, _, err = run("--render", rides, "--ab", "5", "40", SENSORS)
    check(status == 0, f"sensor PDF: {status} {err!r}")
    text = pdf_text(rides)
    check("Heart rate" in text, "the heart-rate profile's name")
    check(f"{average_heart_rate(SENSORS):.0f} bpm" in text, "the track's average heart rate")
    check(page_size(rides)[2] == 1, "one page")

    # Errors: the message and the status, and what was there stays.
    kept = os.path.join(scratch, "kept.png")
    with open(kept, "wb") as f:
        f.write(b"old")
    missing = os.path.join(scratch, "missing.gpx")
    broken = os.path.join(scratch, "broken.osm")
    with open(broken, "w") as f:
        f.write("garbage\0\1")
    cases = [
        (["--render", os.path.join(scratch, "x.jpg"), TRACK], 1, "unknown picture type"),
        (["--render", os.path.join(scratch, "x"), TRACK], 1, "unknown picture type"),
        (["--render", os.path.join(scratch, "nowhere", "x.png"), TRACK], 1, "cannot write"),
        (["--render", scratch, TRACK], 1, "unknown picture type"),
        (["--render", kept, missing], 1, missing),
        (["--render", kept, TRACK, broken], 1, broken),
        (["--render", kept, "--size", "0x10", TRACK], 2, "--size needs WIDTHxHEIGHT"),
        (["--render", kept, "--size", "8193x10", TRACK], 2, "--size needs WIDTHxHEIGHT"),
        (["--render", kept, "--size", "100", TRACK], 2, "--size needs WIDTHxHEIGHT"),
        (["--render", kept, "--size", "-5x10", TRACK], 2, "--size needs WIDTHxHEIGHT"),
        (["--render", kept, "--size", "10x10x", TRACK], 2, "--size needs WIDTHxHEIGHT"),
        (["--size", "10x10", TRACK], 2, "--size needs --render"),
        (["--render", kept], 2, "no file given"),
        (["--render"], 2, "needs a value"),
        (["--render", kept, TRACK, MAP, MAP], 2, "one track and at most one map"),
        (["--render", kept, "--stats", TRACK], 2, "--render excludes --stats and --map"),
        (["--render", kept, "--landscape", TRACK], 2, "--landscape belongs to the PDF report"),
        (["--render", kept, "--ab", "1", "2", TRACK], 2, "--ab with --render belongs to the PDF"),
        (["--render", kept, "--units", "imperial", TRACK], 2, "belong to the PDF report page"),
        (["--landscape", TRACK], 2, "--landscape needs --render"),
        (["--render", os.path.join(scratch, "k.pdf"), "--ab", "0", "92", TRACK], 1,
         "has point indices 0 to 91"),
    ]
    for args, want, message in cases:
        status, out, err = run(*args)
        check(status == want and message in err and err.count("\n") <= 2,
              f"{args[-3:]}: status {status} (want {want}), {err!r} (want {message!r})")
    check(open(kept, "rb").read() == b"old", "a failed run leaves the file that was there")
    check(not any(n.endswith(".part") for n in os.listdir(scratch)), "no part files left")

    # The largest size is accepted.
    status, _, err = run("--render", os.path.join(scratch, "tall.png"), "--size", "8x8192", TRACK)
    check(status == 0 and read_png(os.path.join(scratch, "tall.png"))[:2] == (8, 8192),
          f"8x8192: {status} {err!r}")
finally:
    shutil.rmtree(scratch, ignore_errors=True)

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all render checks passed")
