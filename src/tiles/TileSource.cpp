// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiles/TileSource.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <tuple>

namespace {

// Builds the list of tile sources for the map background and turns a source plus a tile into a
// download URL. Settings text and the environment value both have to pass tileUrlTemplateValid
// before they become a source. allTileSources then lays them over the built-in list by name, so a
// later source displaces an earlier one of the same name. An empty name stands for "no source"
// between tileSourceFromEnvironment and allTileSources. The functions share no state.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, since an empty string is found at every position.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// '\r' counts as blank because getline leaves it at the end of lines that finish with CR LF.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Two digits at most, so atoi cannot overflow; signs, blanks and decimals are refused. `zoom` is
// already overwritten when a number such as 99 fails the last check, so callers must heed the
// result.
bool parseZoom(const std::string& value, int& zoom) {
  if (value.empty() || value.size() > 2) return false;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
  }
  zoom = std::atoi(value.c_str());
  return zoom <= kMaxTileZoom;
}

}  // namespace

bool TileSource::operator==(const TileSource& o) const {
  // A new field has to go into both lists, in the same place, or sources that differ only there
  // compare equal.
  return std::tie(name, url, subdomains, attribution, licence, minZoom, maxZoom, mbtiles) ==
         std::tie(o.name, o.url, o.subdomains, o.attribution, o.licence, o.minZoom, o.maxZoom,
                  o.mbtiles);
}

std::vector<TileSource> builtInTileSources() {
  std::vector<TileSource> sources(2);
  sources[0].name = "OpenStreetMap";
  sources[0].url = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
  sources[0].attribution = "\u00a9 OpenStreetMap contributors";
  sources[0].licence = "ODbL 1.0; tiles CC BY-SA 2.0";
  sources[0].maxZoom = 19;
  sources[1].name = "OpenTopoMap";
  sources[1].url = "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png";
  sources[1].subdomains = "abc";
  sources[1].attribution = "\u00a9 OpenStreetMap contributors, SRTM | \u00a9 OpenTopoMap (CC-BY-SA)";
  sources[1].licence = "CC BY-SA 3.0";
  sources[1].maxZoom = 17;
  return sources;
}

std::string tileUrl(const TileSource& source, const TileId& tile, bool hiDpi) {
  std::string url = source.url;
  const std::string letters = source.subdomains.empty() ? "abc" : source.subdomains;
  // Neighbouring tiles spread over the servers: with "abc", tile x 5, y 7 gives 12 % 3 = 0, "a",
  // and x 6, y 7 gives "b". The fallback above keeps the divisor from being zero.
  const size_t pick = static_cast<size_t>(tile.x + tile.y) % letters.size();
  replaceAll(url, "{s}", std::string(1, letters[pick]));
  replaceAll(url, "{r}", hiDpi ? "@2x" : "");
  replaceAll(url, "{z}", std::to_string(tile.z));
  replaceAll(url, "{x}", std::to_string(tile.x));
  replaceAll(url, "{y}", std::to_string(tile.y));
  return url;
}

bool tileUrlTemplateValid(const std::string& url) {
  // rfind with position 0 can only match at the start, so this is a prefix test; it is
  // case-sensitive.
  const bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  return scheme && url.find("{z}") != std::string::npos && url.find("{x}") != std::string::npos &&
         url.find("{y}") != std::string::npos;
}

std::vector<TileSource> tileSourcesFromSettings(const std::string& text,
                                                std::vector<std::string>* problems) {
  std::vector<TileSource> sources;
  std::istringstream in(text);
  bool inSection = false;
  bool valid = true;
  int sectionLine = 0;
  TileSource current;
  // Judges the section collected so far and reports only the first problem found, under the line
  // number of its header. A null `problems` drops the report, not the check.
  auto finish = [&]() {
    if (!inSection) return;
    std::string problem;
    if (current.name.empty())
      problem = "has no name";
    else if (!tileUrlTemplateValid(current.url))
      problem = "has no usable url (http or https with {z}, {x} and {y})";
    else if (!valid || current.minZoom > current.maxZoom)
      problem = "has a zoom range outside 0 to 22";
    if (problem.empty())
      sources.push_back(current);
    else if (problems)
      problems->push_back("tile source at line " + std::to_string(sectionLine) + " " + problem);
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t[0] == '[') {
      // Must run before the lines below reset the state it reads.
      finish();
      // Any other header ends the tile section, and its keys are then skipped.
      inSection = t == "[tile source]";
      current = TileSource();
      valid = true;
      sectionLine = number;
      continue;
    }
    if (!inSection) continue;
    // Only the first '=' splits the line, so a url may hold more of them in its query.
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(t.substr(0, eq));
    const std::string value = trim(t.substr(eq + 1));
    if (key == "name") current.name = value;
    else if (key == "url") current.url = value;
    else if (key == "attribution") current.attribution = value;
    else if (key == "licence") current.licence = value;
    else if (key == "subdomains") current.subdomains = value;
    else if (key == "min zoom") valid = parseZoom(value, current.minZoom) && valid;
    else if (key == "max zoom") valid = parseZoom(value, current.maxZoom) && valid;
  }
  // The last section has no header after it to close it.
  finish();
  return sources;
}

TileSource tileSourceFromEnvironment(const char* url) {
  TileSource source;
  if (!url || !*url || !tileUrlTemplateValid(url)) return source;
  source.name = "TARNVIK_TILE_URL";
  source.url = url;
  source.attribution = "TARNVIK_TILE_URL";
  return source;
}

std::vector<TileSource> allTileSources(const std::vector<TileSource>& user,
                                       const TileSource& environment) {
  std::vector<TileSource> all = builtInTileSources();
  // A replaced source keeps its place in the list and a new one goes to the end; of two user
  // sources with one name, the later stays.
  auto add = [&all](const TileSource& source) {
    auto same = std::find_if(all.begin(), all.end(),
                             [&](const TileSource& s) { return s.name == source.name; });
    if (same != all.end())
      *same = source;
    else
      all.push_back(source);
  };
  for (const TileSource& source : user) add(source);
  if (!environment.name.empty()) add(environment);
  return all;
}

std::string tileSourceFolderName(const std::string& name) {
  std::string folder;
  // Works byte by byte, so a letter of two bytes gives two underscores. Dots and slashes are
  // replaced too: "../x" becomes "___x", a single folder name.
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    folder += plain ? c : '_';
  }
  return folder.empty() ? "_" : folder;
}
