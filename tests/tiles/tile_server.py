#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An HTTP tile server on loopback for the tile tests: generated tiles of
known colours, or the faults of real servers.

Paths are /<mode>/<z>/<x>/<y>.png. Modes:
  good       a 256 px PNG of the tile's colour (colour() below), no cache headers
  maxage     the same with "Cache-Control: max-age=3600"
  nocache    the same with "Cache-Control: no-cache" and an ETag; 304 on If-None-Match
  lastmod    the same with "Cache-Control: max-age=0" and Last-Modified; 304 on If-Modified-Since
  expires    the same with an Expires header a day ahead
  error      500 with an HTML page
  html       200 with an HTML page (an error page that says it is fine)
  truncated  the first half of the PNG
  giant      a PNG whose header says 20000 x 256 pixels
  slow       the good tile after 3 s
Every request adds a line to LOG_DIR/requests: mode, path, the User-Agent, the
If-None-Match and If-Modified-Since headers, and how many requests were being
answered at once (this one included), tab-separated. The chosen port is
printed as "PORT <number>". The server ends by itself after --lifetime
seconds (default 300), so a test that dies leaves nothing running for long.
"""

import argparse
import http.server
import os
import struct
import sys
import threading
import time
import zlib

LAST_MODIFIED = "Mon, 01 Jan 2024 00:00:00 GMT"
ETAG = '"tile-v1"'


def colour(z, x, y):
    """The tile's colour: red from the column, green from the row, blue from the zoom."""
    return ((x * 40 + 30) % 256, (y * 40 + 30) % 256, (z * 20 + 50) % 256)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rgb):
    row = b"\x00" + bytes(rgb) * width
    raw = row * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


HTML = b"<html><body><h1>503 Service Unavailable</h1></body></html>\n"

lock = threading.Lock()
active = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=(), content_type="image/png"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        global active
        with lock:
            active += 1
            now_active = active
        try:
            self.answer(now_active)
        finally:
            with lock:
                active -= 1

    def answer(self, now_active):
        parts = self.path.strip("/").split("/")
        mode = parts[0] if parts else ""
        with lock, open(os.path.join(self.server.log_dir, "requests"), "a") as log:
            log.write("\t".join([mode, self.path, self.headers.get("User-Agent", ""),
                                 self.headers.get("If-None-Match", ""),
                                 self.headers.get("If-Modified-Since", ""), str(now_active)]) + "\n")
        try:
            z, x, y = int(parts[1]), int(parts[2]), int(parts[3].split(".")[0])
        except (IndexError, ValueError):
            self.send(404, HTML, content_type="text/html")
            return
        tile = png(256, 256, colour(z, x, y))
        if mode == "good":
            self.send(200, tile)
        elif mode == "maxage":
            self.send(200, tile, [("Cache-Control", "max-age=3600")])
        elif mode == "nocache":
            if self.headers.get("If-None-Match") == ETAG:
                self.send(304, b"", [("ETag", ETAG), ("Cache-Control", "no-cache")])
            else:
                self.send(200, tile, [("ETag", ETAG), ("Cache-Control", "no-cache")])
        elif mode == "lastmod":
            if self.headers.get("If-Modified-Since") == LAST_MODIFIED:
                self.send(304, b"", [("Cache-Control", "max-age=0")])
            else:
                self.send(200, tile, [("Last-Modified", LAST_MODIFIED), ("Cache-Control", "max-age=0")])
        elif mode == "expires":
            ahead = time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(time.time() + 86400))
            self.send(200, tile, [("Expires", ahead)])
        elif mode == "error":
            self.send(500, HTML, content_type="text/html")
        elif mode == "html":
            self.send(200, HTML, content_type="text/html")
        elif mode == "truncated":
            self.send(200, tile[: len(tile) // 2])
        elif mode == "giant":
            head = png(1, 1, (0, 0, 0))
            self.send(200, head[:16] + struct.pack(">II", 20000, 256) + head[24:])
        elif mode == "slow":
            time.sleep(3)
            self.send(200, tile)
        else:
            self.send(404, HTML, content_type="text/html")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log-dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.log_dir = args.log_dir
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
