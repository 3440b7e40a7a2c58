/*
 * Loads OpenStreetMap ways from a PBF extract and cuts a much larger one down to the ground around
 * a track. The track's points become a grid of near cells, and the grid is handed to the reader
 * only when the extract covers far more ground than it does. While reading, libosmium puts the
 * node positions into an index, then passes the ways to a collector that classifies, resolves and
 * filters them one by one. The grid is filled once, in its constructor, and only queried
 * afterwards, so marking and lookup share one cell size.
 */
#include "map/PbfReader.h"

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <filesystem>
#include <utility>

#include "map/MapCorridor.h"
#include "translation.h"


namespace {

constexpr double kMetresPerDegree = 111320;

// The keys classifyOsmWay looks at; a way with none of them is skipped before
// its tags are copied, which most ways of an extract are not worth.
bool hasClassifiedKey(const osmium::TagList& tags) {
  // Must stay in step with classifyOsmWay: a way whose only classified key is missing here is
  // dropped before that function sees it.
  static const char* const kKeys[] = {"highway",  "railway", "waterway", "natural", "landuse",
                                      "building", "amenity", "leisure",  "boundary"};
  for (const osmium::Tag& tag : tags) {
    for (const char* key : kKeys) {
      if (std::strcmp(tag.key(), key) == 0 && tag.value()[0] != '\0') return true;
    }
  }
  return false;
}

// Handler that osmium::apply calls once per way. It needs the node locations already filled in, so
// the location handler has to come before it in that call.
class WayCollector : public osmium::handler::Handler {
 public:
  // `near` is borrowed and must outlive the collector; null keeps ways wherever they lie.
  explicit WayCollector(const MapNearArea* near) : mNear(near) {}

  void way(const osmium::Way& source) {
    if (!hasClassifiedKey(source.tags())) return;
    // The map is reused from way to way, so without this the previous way's tags would leak into
    // the classification.
    mTags.clear();
    for (const osmium::Tag& tag : source.tags()) mTags[tag.key()] = tag.value();
    const OsmFeature feature = classifyOsmWay(mTags);
    if (feature == OsmFeature::None) return;
    OsmWay way;
    const osmium::WayNodeList& refs = source.nodes();
    way.points.reserve(refs.size());
    for (const osmium::NodeRef& ref : refs) {
      const osmium::Location& location = ref.location();
      // lat() and lon() throw on an invalid location, so a node that was not found has to be
      // skipped first.
      if (!location.valid()) continue;
      way.points.push_back({location.lat(), location.lon()});
    }
    if (way.points.size() < 2) return;
    way.feature = feature;
    // Closedness is judged by node ids, not by the resolved points, so references 5, 6, 7, 5 make
    // an area even if node 6 was missing.
    way.area = refs.size() >= 3 && refs.front().ref() == refs.back().ref();
    describeOsmWay(way, mTags);
    // Tested late because it needs the resolved points, and it can cost many grid lookups on long
    // segments.
    if (mNear && !mNear->touches(way)) return;
    mWays.push_back(std::move(way));
  }

  std::deque<OsmWay>& ways() { return mWays; }

 private:
  const MapNearArea* mNear;
  OsmTags mTags;
  std::deque<OsmWay> mWays;  // chunked: no copy of all ways while they grow
};

}  // namespace

// ---------------------------------------------------------------------------
// Near area
// ---------------------------------------------------------------------------

MapNearArea::MapNearArea(const std::vector<OsmPoint>& points, double radiusMetres) {
  // A NaN, infinite or tiny radius becomes 1 metre, which keeps the cell size above zero for the
  // divisions below.
  const double radius = std::max(1.0, std::isfinite(radiusMetres) ? radiusMetres : 1.0);
  double maxAbsLat = 0;
  bool any = false;
  for (const OsmPoint& p : points) {
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) continue;
    maxAbsLat = std::max(maxAbsLat, std::abs(p.latitude));
    any = true;
  }
  // Without a finite point no cell is marked, and contains() and touches() answer false.
  if (!any) return;
  // One cell size for the whole area: that of the latitude farthest from the
  // equator, where a degree of longitude is shortest, so no cell is narrower
  // than the radius anywhere.
  mCellLat = radius / kMetresPerDegree;
  // Latitudes beyond 89 degrees count as 89, so the cosine never nears zero. With a 3000 m radius
  // at latitude 60, cells are about 0.027 degrees high and 0.054 wide.
  const double cosLat = std::max(0.01, std::cos(std::min(89.0, maxAbsLat) * M_PI / 180));
  mCellLon = std::min(360.0, mCellLat / cosLat);
  const OsmPoint* previous = nullptr;
  for (const OsmPoint& p : points) {
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) continue;
    if (previous) {
      // Stretches longer than a cell are marked every half cell.
      const double dLat = p.latitude - previous->latitude;
      const double dLon = p.longitude - previous->longitude;
      // A stretch of 3.7 cells gives ceil(7.4) = 8 steps, so seven places are marked between its
      // ends; half a cell or less gives none. The 1e6 bound limits the work on extreme stretches.
      const double steps =
          std::ceil(std::max(std::abs(dLat) / mCellLat, std::abs(dLon) / mCellLon) * 2);
      for (double k = 1; k < steps && k < 1e6; ++k) {
        mark(previous->latitude + dLat * k / steps, previous->longitude + dLon * k / steps);
      }
    }
    mark(p.latitude, p.longitude);
    // A skipped point does not break the line: the next finite point is joined to the last finite
    // one.
    previous = &p;
  }
}

int64_t MapNearArea::row(double latitude) const {
  // floor, unlike a plain cast, also rounds negative values down, so cells keep equal size on both
  // sides of zero.
  return static_cast<int64_t>(std::floor((latitude + 90) / mCellLat));
}

int64_t MapNearArea::column(double longitude) const {
  return static_cast<int64_t>(std::floor((longitude + 180) / mCellLon));
}

// Marks the position's cell and its eight neighbours, then widens the box to their outer edges.
void MapNearArea::mark(double latitude, double longitude) {
  const int64_t r = row(latitude), c = column(longitude);
  for (int64_t dr = -1; dr <= 1; ++dr) {
    for (int64_t dc = -1; dc <= 1; ++dc) mCells.insert(key(r + dr, c + dc));
  }
  const double south = (static_cast<double>(r - 1)) * mCellLat - 90;
  // The upper edge of row r + 1 is the lower edge of row r + 2. With 0.5 degree cells, latitude
  // 60.2 is row 300, and the box runs from 59.5 to 61.
  const double north = (static_cast<double>(r + 2)) * mCellLat - 90;
  const double west = (static_cast<double>(c - 1)) * mCellLon - 180;
  const double east = (static_cast<double>(c + 2)) * mCellLon - 180;
  // Nine cells mean that only one block is marked so far, so the box is set instead of being
  // merged with its initial zeros. A repeat of the same block sets the same values.
  if (mCells.size() == 9) {
    mSouth = south, mNorth = north, mWest = west, mEast = east;
  } else {
    mSouth = std::min(mSouth, south), mNorth = std::max(mNorth, north);
    mWest = std::min(mWest, west), mEast = std::max(mEast, east);
  }
}

bool MapNearArea::contains(double latitude, double longitude) const {
  // The box test spares most far positions the hash lookup. Its negated form also rejects NaN,
  // which must not reach the integer casts in row() and column().
  if (mCells.empty() || !(latitude >= mSouth && latitude <= mNorth && longitude >= mWest &&
                          longitude <= mEast)) {
    return false;
  }
  return mCells.count(key(row(latitude), column(longitude))) != 0;
}

// Tests each point and samples the segments at half-cell steps, as the constructor does, so a long
// segment can match though both its ends are far away.
bool MapNearArea::touches(const OsmWay& way) const {
  if (mCells.empty()) return false;
  const OsmPoint* previous = nullptr;
  for (const OsmPoint& p : way.points) {
    if (contains(p.latitude, p.longitude)) return true;
    if (previous) {
      const double dLat = p.latitude - previous->latitude;
      const double dLon = p.longitude - previous->longitude;
      // Only a segment that reaches into the box can cross a near cell.
      const bool boxed = std::max(p.latitude, previous->latitude) >= mSouth &&
                         std::min(p.latitude, previous->latitude) <= mNorth &&
                         std::max(p.longitude, previous->longitude) >= mWest &&
                         std::min(p.longitude, previous->longitude) <= mEast;
      const double steps =
          std::ceil(std::max(std::abs(dLat) / mCellLat, std::abs(dLon) / mCellLon) * 2);
      for (double k = 1; boxed && k < steps && k < 1e6; ++k) {
        if (contains(previous->latitude + dLat * k / steps, previous->longitude + dLon * k / steps))
          return true;
      }
    }
    previous = &p;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

bool isOsmPbfPath(const std::string& path) {
  // Keeps size() - 4 from wrapping around on short names.
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".pbf";
}

OsmReadResult readOsmPbf(const std::string& path, const MapNearArea* near) {
  OsmReadResult result;
  OsmReadResult failed;
  {
    // The XML reader's gate: a pipe is refused instead of waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The descriptor serves this check only; libosmium opens the path itself afterwards.
    const bool refused = refuseOsmMapFile(fd, path, failed);
    if (fd >= 0) ::close(fd);
    if (refused) return failed;
  }
  using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
  try {
    osmium::io::Reader reader{osmium::io::File{path, "pbf"},
                              osmium::osm_entity_bits::node | osmium::osm_entity_bits::way};
    // OSM ids may be negative, and libosmium keeps those in an index of their own.
    Index positive, negative;
    osmium::handler::NodeLocationsForWays<Index, Index> locations{positive, negative};
    locations.ignore_errors();  // a node the extract lacks leaves its point out
    WayCollector collector(near);
    osmium::apply(reader, locations, collector);
    // Closing explicitly lets a late read error throw into the handlers below; the reader's
    // destructor would swallow it.
    reader.close();
    result.ways.assign(std::make_move_iterator(collector.ways().begin()),
                       std::make_move_iterator(collector.ways().end()));
  } catch (const std::bad_alloc&) {
    failed.reason = N_("not enough memory to read the file");
    return failed;
  } catch (const std::exception& error) {
    // Starts afresh so that no ways accompany a failed status.
    result = OsmReadResult{};
    result.status = OsmReadStatus::Invalid;
    result.detail = error.what();
  }
  return result;
}

bool osmPbfHeaderBox(const std::string& path, double& south, double& west, double& north,
                     double& east) {
  try {
    // Asking for no entities limits the work to the header.
    osmium::io::Reader reader{osmium::io::File{path, "pbf"}, osmium::osm_entity_bits::nothing};
    // A header may declare several boxes; they are merged into one. The output arguments stay
    // untouched when the result is false.
    const osmium::Box box = reader.header().joined_boxes();
    reader.close();
    if (!box.valid()) return false;
    south = box.bottom_left().lat();
    west = box.bottom_left().lon();
    north = box.top_right().lat();
    east = box.top_right().lon();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

double extractNearRadiusMetres(double trackDiagonalMetres) {
  if (!std::isfinite(trackDiagonalMetres)) return 3000;
  // A track box of 8 km across gives 3000 m, one of 40 km gives 10000 m; the quarter takes over
  // above 12 km.
  return std::max(3000.0, trackDiagonalMetres / 4);
}

OsmReadResult readOsmMapFile(const std::string& path, Translator translate, const Track* track) {
  if (!isOsmPbfPath(path)) return readOsmMap(path, translate);
  const std::vector<OsmPoint> line = track ? trackLinePoints(*track) : std::vector<OsmPoint>{};
  // No track, or one without points, gives nothing to filter by, so the extract is read whole.
  if (line.empty()) return readOsmPbf(path);
  const double radius = extractNearRadiusMetres(boxDiagonalMetres(line));
  const MapNearArea near(line, radius);
  // The ground the near area spans, in square degrees, against the extract's.
  const double nearArea = (near.north() - near.south()) * (near.east() - near.west());
  double south, west, north, east;
  bool large;
  if (osmPbfHeaderBox(path, south, west, north, east)) {
    // Both areas are in square degrees, so no metric conversion is needed. A near area of 0.06
    // makes an extract large above 0.96.
    large = (north - south) * (east - west) > kExtractMuchLarger * nearArea;
  } else {
    // Without a declared box: about 1 MB of PBF per 10 square km of
    // countryside, so the file's size stands in for its area.
    std::error_code error;
    // On failure file_size sets `error` and returns a huge value, which is why `error` is checked
    // before the size is used.
    const double megabytes = static_cast<double>(std::filesystem::file_size(path, error)) / 1e6;
    const double cosLat = std::max(0.01, std::cos((near.south() + near.north()) / 2 * M_PI / 180));
    const double nearKm2 = nearArea * 111.32 * 111.32 * cosLat;
    // For 400 square km of near ground the limit is 6400 square km, which is reached at 640 MB.
    large = !error && megabytes * 10 > kExtractMuchLarger * nearKm2;
  }
  return readOsmPbf(path, large ? &near : nullptr);
}
