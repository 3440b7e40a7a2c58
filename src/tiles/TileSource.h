// SPDX-License-Identifier: GPL-3.0-or-later
// The tile sources: the ones shipped with the program, the user's own from the
// settings file, one from TARNVIK_TILE_URL for the run, and MBTiles files.
// A source names where its tiles come from and what must be shown with them.
#pragma once

#include <string>
#include <vector>

#include "tiles/TileMath.h"

struct TileSource {
  std::string name;         // shown in the Background choice; also the cache folder's name
  std::string url;          // template: {z} {x} {y}, optional {s} (a server) and {r} ("@2x")
  std::string subdomains;   // the letters {s} takes in turn ("abc"); empty: "abc"
  std::string attribution;  // shown in the credit corner
  std::string licence;
  int minZoom = 0;
  int maxZoom = 19;
  std::string mbtiles;      // an MBTiles file instead of a URL

  bool operator==(const TileSource& o) const;
};

// The sources shipped with the program: the OpenStreetMap standard tiles and
// OpenTopoMap.
std::vector<TileSource> builtInTileSources();

// The URL of `tile` from the source's template; `hiDpi` fills {r} with "@2x"
// (else it is dropped). {s} takes one of the subdomains chosen by the tile,
// so one tile always comes from the same server.
std::string tileUrl(const TileSource& source, const TileId& tile, bool hiDpi);

// True when `url` is a usable template: http or https (file for tests is not
// allowed), with {z}, {x} and {y}.
bool tileUrlTemplateValid(const std::string& url);

// The user's own sources in the settings file's text: each section
// "[tile source]" with the keys name, url, attribution, licence, subdomains,
// min zoom, max zoom. Sections that cannot be used (no name, a bad
// template, a zoom range outside 0..22) are left out with a line in
// `problems`.
std::vector<TileSource> tileSourcesFromSettings(const std::string& text,
                                                std::vector<std::string>* problems);

// The source of TARNVIK_TILE_URL's value (null or empty: none, name empty):
// named "TARNVIK_TILE_URL", zoom 0..19.
TileSource tileSourceFromEnvironment(const char* url);

// Every source of a run: the built-in ones, the user's, then the one of the
// environment (which replaces any of the same name); a user's source of a
// built-in name replaces that one.
std::vector<TileSource> allTileSources(const std::vector<TileSource>& user,
                                       const TileSource& environment);

// The folder name of a source in the tile cache: its name with everything but
// ASCII letters, digits, '-' and '_' turned into '_'; never empty.
std::string tileSourceFolderName(const std::string& name);
