// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a synthetic but realistic OpenStreetMap XML file of about the asked
// size, in the form that extract tools and query services write: one node per
// line with its metadata (id, version, timestamp, uid, user, changeset, lat,
// lon), a few nodes with tags, then the ways with nd and tag children, then
// relations. The content is deterministic for a given size.
//
// Usage: osm-bench-generate SIZE_MB OUT.osm
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// SplitMix64: the state moves on by a fixed odd step and the mixing below scrambles a copy of it,
// so one seed gives one sequence. Each draw shifts all the draws after it, so adding or removing
// one anywhere changes the rest of the file.
struct Random {
  uint64_t state;
  uint64_t next() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must be above 0, since it is the divisor.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // The top 53 bits, scaled by 2^-53, give a value from 0 up to but not including 1, so p = 0
  // never succeeds and p = 1 always does.
  bool chance(double p) { return (next() >> 11) * (1.0 / 9007199254740992.0) < p; }
  // Roughly geometric with the given mean, at least `low`.
  int count(int low, int mean, int high) {
    // Each further step has the chance 1 - 1 / (mean - low + 1), which adds mean - low on average
    // before the cap at `high`. For 2, 8, 40 that is 6/7 a step, hence about 6 more than 2. With
    // mean equal to low the chance is 0 and the result is `low`.
    int n = low;
    while (n < high && chance(1.0 - 1.0 / (mean - low + 1))) ++n;
    return n;
  }
};

// Names go into the XML as they stand, so special characters must already be written as entities
// here.
const char* const kUsers[] = {
    "KindredCoda", "woodpeck_fixbot", "Jörg Müller",    "StellanL", "mapper42",
    "Zoë",         "A&amp;B Survey",  "oba510",         "JessAk71", "vonvonvon",
    "Łukasz",      "bot-mode",        "Straßenkarte",   "geo_nerd", "MapFan",
    "Ørjan",       "tracer",          "import_account", "Émilie",   "ng_osm"};

// Also pre-escaped. The callers pick with below(15), so the length of this list and those calls
// must change together.
const char* const kStreetNames[] = {"Hauptstraße",
                                    "Goethestraße",
                                    "Bahnhofstraße",
                                    "Schillerstraße",
                                    "Am Mühlbach",
                                    "Lindenweg",
                                    "Kirchplatz",
                                    "Wood Street",
                                    "7th Street",
                                    "Rue de l&apos;Église",
                                    "Müller &amp; Söhne Weg",
                                    "Industriestraße",
                                    "Feldweg",
                                    "Birkenallee",
                                    "Brückenstraße"};

// `out` must hold 24 bytes; the text takes 20 and its terminator. Years run from 2008 to 2024, and
// days stop at 28 so that the date exists in every month.
void timestamp(Random& r, char* out) {
  std::snprintf(out, 24, "20%02d-%02d-%02dT%02d:%02d:%02dZ", 8 + r.below(17), 1 + r.below(12),
                1 + r.below(28), r.below(24), r.below(60), r.below(60));
}

// Degrees from 1e-7 units, written as extract tools do: trailing zeros dropped.
void coordinate(int64_t fixed, char* out) {
  // The sign is split off first because integer division would lose it: -5000000 / 10000000 is 0,
  // yet the text must be -0.5.
  const bool negative = fixed < 0;
  const int64_t a = negative ? -fixed : fixed;
  int n = std::snprintf(out, 32, "%s%" PRId64 ".%07" PRId64, negative ? "-" : "", a / 10000000,
                        a % 10000000);
  while (out[n - 1] == '0') out[--n] = '\0';
  // 481000000 becomes 48.1000000 and then 48.1; 500000000 becomes 50.0000000, then "50." and here
  // 50. The point halts the loop above, so zeros of the whole degrees stay.
  if (out[n - 1] == '.') out[--n] = '\0';
}

// Appends the attributes with a leading space, so it must be called right after the id's closing
// quote and before the tag is closed.
void meta(Random& r, std::string& line) {
  char ts[24];
  timestamp(r, ts);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                " version=\"%d\" timestamp=\"%s\" uid=\"%d\" user=\"%s\" changeset=\"%d\"",
                1 + r.count(0, 2, 40), ts, 1000 + r.below(9000000),
                kUsers[r.below(static_cast<int>(std::size(kUsers)))], 1000000 + r.below(90000000));
  line += buffer;
}

// Neither key nor value is escaped here; callers pass text that is already valid inside an
// attribute.
void tag(std::string& out, const char* k, const std::string& v) {
  out += "    <tag k=\"";
  out += k;
  out += "\" v=\"";
  out += v;
  out += "\"/>\n";
}

// `weight` is relative to the sum over the table, not a percentage. `low` must be at least 2,
// because the way loop relies on it for ways of two or more nodes.
struct WayKind {
  int weight;
  const char* key;
  const char* value;
  bool closed;
  int low, mean, high;  // new nodes per way
};

// The mix of an ordinary extract: mostly roads and buildings, some land use,
// and ways of classes the map does not draw (barriers, power lines).
const WayKind kWayKinds[] = {
    {30, "building", "yes", true, 4, 5, 12},
    {5, "building", "house", true, 4, 5, 10},
    {15, "highway", "residential", false, 2, 8, 40},
    {10, "highway", "service", false, 2, 5, 20},
    {8, "highway", "footway", false, 2, 6, 30},
    {6, "highway", "track", false, 2, 12, 60},
    {4, "highway", "unclassified", false, 2, 10, 50},
    {3, "highway", "tertiary", false, 2, 12, 60},
    {2, "highway", "secondary", false, 2, 14, 80},
    {1, "highway", "primary", false, 2, 16, 80},
    {1, "highway", "motorway", false, 2, 20, 100},
    {3, "landuse", "residential", true, 6, 20, 120},
    {2, "landuse", "forest", true, 6, 30, 200},
    {2, "landuse", "meadow", true, 5, 12, 60},
    {3, "landuse", "farmland", true, 5, 12, 60},
    {1, "natural", "water", true, 5, 16, 80},
    {2, "waterway", "stream", false, 2, 15, 80},
    {1, "railway", "rail", false, 2, 20, 100},
    {2, "amenity", "parking", true, 4, 5, 12},
    {5, "barrier", "fence", false, 2, 5, 20},
    {1, "power", "line", false, 2, 8, 40},
    {1, "boundary", "administrative", true, 10, 40, 200},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: osm-bench-generate SIZE_MB OUT.osm\n");
    return 2;
  }
  const double target = std::atof(argv[1]) * 1e6;
  FILE* out = std::fopen(argv[2], "wb");
  if (!out || target <= 0) {
    std::fprintf(stderr, "osm-bench-generate: cannot write %s\n", argv[2]);
    return 1;
  }
  // The size in bytes is the seed, so a larger file is not a longer copy of a smaller one.
  Random r{static_cast<uint64_t>(target)};
  size_t written = 0;
  std::string text;
  // `written` plus the pending text is the size so far, which the node loop measures itself by;
  // text must therefore leave the buffer only through here.
  auto flush = [&]() {
    std::fwrite(text.data(), 1, text.size(), out);
    written += text.size();
    text.clear();
  };

  text +=
      "<?xml version='1.0' encoding='UTF-8'?>\n"
      "<osm version=\"0.6\" generator=\"tarnvik bench generator\">\n"
      "  <bounds minlat=\"47\" minlon=\"6\" maxlat=\"55\" maxlon=\"15\"/>\n";

  // Nodes: about 72 % of an extract's bytes.
  std::vector<int64_t> ids;
  int64_t id = 20000000;
  int64_t lat = 480000000, lon = 100000000;
  char la[32], lo[32];
  // Only this loop looks at the target: for 10 MB it ends with the node that reaches 7.2 million
  // bytes. Ways and relations then follow from the number of nodes, so the final size is
  // approximate.
  while (written + text.size() < target * 0.72) {
    id += 1 + r.count(0, 3, 1000);
    if (r.chance(0.01)) {  // a jump to another place
      lat = 470000000 + r.below(80000000);
      lon = 60000000 + r.below(90000000);
    }
    // A step of at most 0.001 degrees each way keeps successive nodes, and so the ways built from
    // them, close together.
    lat += r.below(20001) - 10000;
    lon += r.below(20001) - 10000;
    coordinate(lat, la);
    coordinate(lon, lo);
    text += "  <node id=\"" + std::to_string(id) + "\"";
    meta(r, text);
    text += " lat=\"";
    text += la;
    text += "\" lon=\"";
    text += lo;
    if (r.chance(0.04)) {
      text += "\">\n";
      const char* const poi[][2] = {{"highway", "crossing"}, {"amenity", "bench"},
                                    {"natural", "tree"},     {"barrier", "gate"},
                                    {"highway", "bus_stop"}, {"shop", "bakery"}};
      const auto& p = poi[r.below(6)];
      tag(text, p[0], p[1]);
      if (r.chance(0.3)) tag(text, "name", kStreetNames[r.below(15)]);
      text += "  </node>\n";
    } else {
      text += "\"/>\n";
      ids.push_back(id);  // nodes with tags stay points of interest
    }
    // Checked between whole elements, which holds the buffer to about 1 MiB plus one element.
    if (text.size() > (1 << 20)) flush();
  }

  // Ways use the nodes in order, some sharing a node with an earlier way.
  int totalWeight = 0;
  for (const WayKind& k : kWayKinds) totalWeight += k.weight;
  int64_t wayId = 1000000;
  std::vector<int64_t> wayIds;
  size_t next = 0;
  std::vector<int64_t> refs;
  // Each round uses up at least two nodes, so the loop ends; a single last node may stay unused.
  // Adding 2 on the left avoids wrapping below zero when `ids` is empty.
  while (next + 2 <= ids.size()) {
    int pick = r.below(totalWeight);
    // Walks the table, taking off weights until the pick falls inside one: 40 - 30 - 5 leaves 5,
    // below 15, so the residential road is chosen. As the pick is below the total, the walk stays
    // in the table.
    const WayKind* kind = kWayKinds;
    while (pick >= kind->weight) pick -= (kind++)->weight;
    const int count = std::min<int>(r.count(kind->low, kind->mean, kind->high),
                                    static_cast<int>(ids.size() - next));
    refs.clear();
    // Starts an open way at one of the last 100 used nodes, which makes a junction. The condition
    // next > 100 keeps the index in range, and this node comes on top of `count`.
    if (!kind->closed && next > 100 && r.chance(0.5)) refs.push_back(ids[next - 1 - r.below(100)]);
    for (int i = 0; i < count; ++i) refs.push_back(ids[next++]);
    // A ring repeats its first node, so five nodes give six references. A way cut to two nodes at
    // the end of the list stays open.
    if (kind->closed && refs.size() >= 3) refs.push_back(refs.front());

    wayId += 1 + r.count(0, 2, 100);
    wayIds.push_back(wayId);
    text += "  <way id=\"" + std::to_string(wayId) + "\"";
    meta(r, text);
    text += ">\n";
    for (const int64_t ref : refs) text += "    <nd ref=\"" + std::to_string(ref) + "\"/>\n";
    const std::string key = kind->key;
    if (key == "building") {
      tag(text, "building", kind->value);
      if (r.chance(0.5)) {
        tag(text, "addr:street", kStreetNames[r.below(15)]);
        tag(text, "addr:housenumber", std::to_string(1 + r.below(200)));
        tag(text, "addr:postcode", std::to_string(10000 + r.below(89999)));
      }
      if (r.chance(0.2)) tag(text, "building:levels", std::to_string(1 + r.below(6)));
    } else if (key == "highway") {
      tag(text, "highway", kind->value);
      if (r.chance(0.6)) tag(text, "name", kStreetNames[r.below(15)]);
      if (r.chance(0.05)) tag(text, "name:de", kStreetNames[r.below(15)]);
      if (r.chance(0.4)) tag(text, "surface", r.chance(0.7) ? "asphalt" : "gravel");
      if (r.chance(0.3)) tag(text, "maxspeed", r.chance(0.5) ? "30" : "50");
      // The tunnel is drawn only if the bridge was not, so a way never has both or two layer tags.
      if (r.chance(0.03)) {
        tag(text, "bridge", "yes");
        tag(text, "layer", "1");
      } else if (r.chance(0.01)) {
        tag(text, "tunnel", "yes");
        tag(text, "layer", "-1");
      }
    } else {
      tag(text, kind->key, kind->value);
      if (r.chance(0.3)) tag(text, "name", kStreetNames[r.below(15)]);
      if (key == "boundary") tag(text, "admin_level", "8");
    }
    if (r.chance(0.2)) tag(text, "source", "survey");
    text += "  </way>\n";
    if (text.size() > (1 << 20)) flush();
  }

  // Relations: a few multipolygons and routes over the ways.
  int64_t relationId = 5000;
  // At most nine members are read from i on, so the margin of 10 keeps wayIds[i + m] in range.
  // With 130 ways, relations start at 0 and 60, but not at 120.
  for (size_t i = 0; i + 10 < wayIds.size(); i += 60) {
    text += "  <relation id=\"" + std::to_string(relationId++) + "\"";
    meta(r, text);
    text += ">\n";
    const int members = 2 + r.below(8);
    for (int m = 0; m < members; ++m)
      text += "    <member type=\"way\" ref=\"" + std::to_string(wayIds[i + m]) + "\" role=\"" +
              (m == 0 ? "outer" : "inner") + "\"/>\n";
    tag(text, "type", r.chance(0.5) ? "multipolygon" : "route");
    text += "  </relation>\n";
    if (text.size() > (1 << 20)) flush();
  }
  text += "</osm>\n";
  flush();
  // Closing writes out what stdio still buffers, so a full disk may show only here.
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "osm-bench-generate: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
