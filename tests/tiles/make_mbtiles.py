#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the MBTiles files of the tile tests into a folder:
  good.mbtiles      zoom 1 and 2 tiles of tile_server.colour(), rows in TMS
                    order (from the south), metadata with name, format,
                    attribution and zoom range
  view.mbtiles      the same tiles behind a view over a deduplicating
                    schema (images table joined to map), as many tools write
  hostile.mbtiles   z 1: an HTML page, truncated PNG, a 20000 px PNG, an empty blob
  notmbtiles.mbtiles an SQLite database of other tables
  garbage.mbtiles   not a database at all
  vector.mbtiles    metadata format "pbf" (vector tiles, which are refused)
  jpeg.mbtiles      good.mbtiles's tiles as JPEG (made with ImageMagick's
                    convert; left out when it is missing)
Usage: make_mbtiles.py FOLDER
"""

import os
import sqlite3
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tile_server import HTML, colour, png  # noqa: E402


def metadata(db, fmt="png"):
    db.execute("CREATE TABLE metadata (name TEXT, value TEXT)")
    db.executemany("INSERT INTO metadata VALUES (?, ?)", [
        ("name", "Test relief"), ("format", fmt), ("minzoom", "1"), ("maxzoom", "2"),
        ("attribution", "Test tiles CC0")])


def tiles(zooms=(1, 2)):
    for z in zooms:
        n = 2 ** z
        for x in range(n):
            for y in range(n):
                # Stored by TMS row: counted from the south.
                yield z, x, n - 1 - y, png(256, 256, colour(z, x, y))


def main():
    folder = sys.argv[1]
    for name in os.listdir(folder):
        if name.endswith(".mbtiles"):
            os.remove(os.path.join(folder, name))

    db = sqlite3.connect(os.path.join(folder, "good.mbtiles"))
    metadata(db)
    db.execute("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)")
    db.executemany("INSERT INTO tiles VALUES (?, ?, ?, ?)", tiles())
    db.commit()
    db.close()

    db = sqlite3.connect(os.path.join(folder, "view.mbtiles"))
    metadata(db)
    db.execute("CREATE TABLE images (tile_id TEXT, tile_data BLOB)")
    db.execute("CREATE TABLE map (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_id TEXT)")
    for z, x, row, data in tiles():
        key = "%d/%d/%d" % (z, x, row)
        db.execute("INSERT INTO images VALUES (?, ?)", (key, data))
        db.execute("INSERT INTO map VALUES (?, ?, ?, ?)", (z, x, row, key))
    db.execute("CREATE VIEW tiles AS SELECT map.zoom_level AS zoom_level, map.tile_column AS tile_column, "
               "map.tile_row AS tile_row, images.tile_data AS tile_data FROM map JOIN images "
               "ON images.tile_id = map.tile_id")
    db.commit()
    db.close()

    db = sqlite3.connect(os.path.join(folder, "hostile.mbtiles"))
    metadata(db)
    db.execute("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)")
    good = png(256, 256, (1, 2, 3))
    giant = good[:16] + struct.pack(">II", 20000, 256) + good[24:]
    # z 1, rows from the south: (0,1) is the north-west tile.
    db.executemany("INSERT INTO tiles VALUES (?, ?, ?, ?)", [
        (1, 0, 1, HTML), (1, 1, 1, good[: len(good) // 2]), (1, 0, 0, giant), (1, 1, 0, b""),
        (2, 0, 3, good)])
    db.commit()
    db.close()

    db = sqlite3.connect(os.path.join(folder, "notmbtiles.mbtiles"))
    db.execute("CREATE TABLE waypoints (name TEXT, lat REAL, lon REAL)")
    db.commit()
    db.close()

    with open(os.path.join(folder, "garbage.mbtiles"), "wb") as out:
        out.write(b"This is not an SQLite file at all, only text pretending.\n" * 20)

    db = sqlite3.connect(os.path.join(folder, "vector.mbtiles"))
    metadata(db, "pbf")
    db.execute("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)")
    db.commit()
    db.close()

    if shutil.which("convert"):
        db = sqlite3.connect(os.path.join(folder, "jpeg.mbtiles"))
        metadata(db, "jpg")
        db.execute("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)")
        for z in (1, 2):
            n = 2 ** z
            for x in range(n):
                for y in range(n):
                    jpeg = subprocess.run(["convert", "-size", "256x256", "xc:rgb(%d,%d,%d)" % colour(z, x, y),
                                           "-quality", "95", "jpg:-"], check=True, capture_output=True).stdout
                    db.execute("INSERT INTO tiles VALUES (?, ?, ?, ?)", (z, x, n - 1 - y, jpeg))
        db.commit()
        db.close()


if __name__ == "__main__":
    main()
