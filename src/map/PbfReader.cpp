// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/PbfReader.h"

#include <osmium/handler.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/io/detail/pbf_decoder.hpp>
#include <osmium/io/detail/protobuf_tags.hpp>
#include <osmium/io/detail/read_write.hpp>
#include <osmium/io/pbf_input.hpp>
#include <protozero/pbf_message.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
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

// ---------------------------------------------------------------------------
// Checked blocks
// ---------------------------------------------------------------------------
//
// libosmium copies a tag's key and value from the block's string table into
// NUL-terminated strings, and walks its tag lists by their NULs: a NUL byte
// inside a string shifts every later key and value of the object, and the
// walk runs past the end of the object's memory. The reader below checks
// each decoded data block before libosmium builds objects from it, and
// refuses the file at the first string, index or key/value list that does
// not hold, naming it.

namespace OSMFormat = osmium::io::detail::OSMFormat;
namespace FileFormat = osmium::io::detail::FileFormat;

[[noreturn]] void refuseBlock(size_t block, const std::string& what) {
  throw osmium::pbf_error{"data block " + std::to_string(block) + ": " + what};
}

// The string table of one data block, each string checked once, when a tag
// first names it.
class CheckedStrings {
 public:
  CheckedStrings(size_t block, std::vector<protozero::data_view> strings)
      : mBlock(block), mStrings(std::move(strings)), mChecked(mStrings.size(), 0) {}

  void check(uint64_t index, const char* what) {
    if (index >= mStrings.size()) {
      refuseBlock(mBlock, std::string(what) + " names string " + std::to_string(index) +
                              " of a table of " + std::to_string(mStrings.size()));
    }
    if (mChecked[index]) return;
    const protozero::data_view& text = mStrings[index];
    if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
      refuseBlock(mBlock, std::string(what) + " holds a NUL byte (string " +
                              std::to_string(index) + " of the table)");
    }
    mChecked[index] = 1;
  }

 private:
  size_t mBlock;
  std::vector<protozero::data_view> mStrings;
  std::vector<char> mChecked;
};

// The keys and values of a node or way: as many keys as values, each a
// string of the table.
template <typename Tag>
void checkKeysAndValues(protozero::data_view data, Tag keysTag, Tag valuesTag,
                        CheckedStrings& strings, size_t block, const char* object) {
  protozero::pbf_message<Tag> message{data};
  size_t keys = 0, values = 0;
  while (message.next()) {
    const bool isKeys = message.tag() == keysTag;
    const bool isValues = message.tag() == valuesTag;
    if ((isKeys || isValues) && message.wire_type() == protozero::pbf_wire_type::length_delimited) {
      for (const uint32_t index : message.get_packed_uint32()) {
        strings.check(index, isKeys ? "a tag key" : "a tag value");
        ++(isKeys ? keys : values);
      }
    } else {
      message.skip();
    }
  }
  if (keys != values) {
    refuseBlock(block, std::string("a ") + object + " has " + std::to_string(keys) +
                           " tag keys but " + std::to_string(values) + " values");
  }
}

// The dense nodes' keys and values: for each node, key and value pairs
// ended by a 0.
void checkDenseTags(protozero::data_view data, CheckedStrings& strings, size_t block) {
  protozero::pbf_message<OSMFormat::DenseNodes> message{data};
  while (message.next()) {
    if (message.tag_and_type() !=
        protozero::tag_and_type(OSMFormat::DenseNodes::packed_int32_keys_vals,
                                protozero::pbf_wire_type::length_delimited)) {
      message.skip();
      continue;
    }
    bool key = true;
    for (const int32_t index : message.get_packed_int32()) {
      if (key && index == 0) continue;  // the end of a node's tags
      if (index < 0) refuseBlock(block, "a node's tag names string " + std::to_string(index));
      strings.check(static_cast<uint64_t>(index), key ? "a tag key" : "a tag value");
      key = !key;
    }
    if (!key) refuseBlock(block, "a node's last tag key has no value");
  }
}

// How a block turns the positions it stores into coordinates: nanodegrees =
// value * granularity + offset, then hundreds of them in a 32-bit location.
// A position whose arithmetic would overflow (a crafted file; libosmium does
// not check) or whose coordinate a location cannot hold is refused.
struct PositionScale {
  int64_t granularity = 100;
  int64_t latOffset = 0;
  int64_t lonOffset = 0;

  void check(int64_t value, bool latitude, size_t block, const char* object) const {
    int64_t scaled = 0;
    int64_t shifted = 0;
    if (__builtin_mul_overflow(value, granularity, &scaled) ||
        __builtin_add_overflow(scaled, latitude ? latOffset : lonOffset, &shifted) ||
        shifted / 100 > std::numeric_limits<int32_t>::max() ||
        shifted / 100 < std::numeric_limits<int32_t>::min()) {
      refuseBlock(block, std::string("a ") + object + "'s " +
                             (latitude ? "latitude" : "longitude") + " lies beyond any coordinate");
    }
  }
};

// A delta-coded run of values (ids, positions): their running sum, refused
// where it would overflow.
class DeltaSum {
 public:
  int64_t add(int64_t delta, size_t block, const char* what) {
    if (__builtin_add_overflow(mValue, delta, &mValue))
      refuseBlock(block, std::string(what) + " overflows");
    return mValue;
  }

 private:
  int64_t mValue = 0;
};

// The position of a node of its own.
void checkNodePosition(protozero::data_view data, const PositionScale& scale, size_t block) {
  protozero::pbf_message<OSMFormat::Node> message{data};
  while (message.next()) {
    const bool lat = message.tag() == OSMFormat::Node::required_sint64_lat;
    if ((lat || message.tag() == OSMFormat::Node::required_sint64_lon) &&
        message.wire_type() == protozero::pbf_wire_type::varint) {
      scale.check(message.get_sint64(), lat, block, "node");
    } else {
      message.skip();
    }
  }
}

// The delta-coded ids and positions of dense nodes, or of a way's nodes and
// their positions: every running sum and every position they reach.
template <typename Tag>
void checkDeltaPositions(protozero::data_view data, Tag idsTag, Tag latTag, Tag lonTag,
                         const PositionScale& scale, size_t block, const char* object) {
  protozero::pbf_message<Tag> message{data};
  while (message.next()) {
    const Tag tag = message.tag();
    if (message.wire_type() != protozero::pbf_wire_type::length_delimited ||
        (tag != idsTag && tag != latTag && tag != lonTag)) {
      message.skip();
      continue;
    }
    DeltaSum sum;
    for (const int64_t delta : message.get_packed_sint64()) {
      const int64_t value = sum.add(delta, block, tag == idsTag ? "a node id" : "a position");
      if (tag != idsTag) scale.check(value, tag == latTag, block, object);
    }
  }
}

// Checks the decoded data block `data`, the `block`th of its file.
void checkDataBlock(protozero::data_view data, size_t block) {
  std::vector<protozero::data_view> table;
  PositionScale scale;
  protozero::pbf_message<OSMFormat::PrimitiveBlock> message{data};
  while (message.next()) {
    using Block = OSMFormat::PrimitiveBlock;
    const auto wire = message.wire_type();
    if (message.tag() == Block::required_StringTable_stringtable &&
        wire == protozero::pbf_wire_type::length_delimited) {
      protozero::pbf_message<OSMFormat::StringTable> strings{message.get_view()};
      while (strings.next(OSMFormat::StringTable::repeated_bytes_s,
                          protozero::pbf_wire_type::length_delimited)) {
        table.push_back(strings.get_view());
      }
    } else if (message.tag() == Block::optional_int32_granularity &&
               wire == protozero::pbf_wire_type::varint) {
      scale.granularity = message.get_int32();
    } else if (message.tag() == Block::optional_int64_lat_offset &&
               wire == protozero::pbf_wire_type::varint) {
      scale.latOffset = message.get_int64();
    } else if (message.tag() == Block::optional_int64_lon_offset &&
               wire == protozero::pbf_wire_type::varint) {
      scale.lonOffset = message.get_int64();
    } else {
      message.skip();
    }
  }
  CheckedStrings strings(block, std::move(table));
  protozero::pbf_message<OSMFormat::PrimitiveBlock> groups{data};
  while (groups.next(OSMFormat::PrimitiveBlock::repeated_PrimitiveGroup_primitivegroup,
                     protozero::pbf_wire_type::length_delimited)) {
    protozero::pbf_message<OSMFormat::PrimitiveGroup> group{groups.get_message()};
    while (group.next()) {
      if (group.wire_type() != protozero::pbf_wire_type::length_delimited) {
        group.skip();
        continue;
      }
      switch (group.tag()) {
        case OSMFormat::PrimitiveGroup::repeated_Node_nodes: {
          const protozero::data_view node = group.get_view();
          checkKeysAndValues(node, OSMFormat::Node::packed_uint32_keys,
                             OSMFormat::Node::packed_uint32_vals, strings, block, "node");
          checkNodePosition(node, scale, block);
          break;
        }
        case OSMFormat::PrimitiveGroup::optional_DenseNodes_dense: {
          const protozero::data_view dense = group.get_view();
          checkDenseTags(dense, strings, block);
          checkDeltaPositions(dense, OSMFormat::DenseNodes::packed_sint64_id,
                              OSMFormat::DenseNodes::packed_sint64_lat,
                              OSMFormat::DenseNodes::packed_sint64_lon, scale, block, "node");
          break;
        }
        case OSMFormat::PrimitiveGroup::repeated_Way_ways: {
          const protozero::data_view way = group.get_view();
          checkKeysAndValues(way, OSMFormat::Way::packed_uint32_keys,
                             OSMFormat::Way::packed_uint32_vals, strings, block, "way");
          checkDeltaPositions(way, OSMFormat::Way::packed_sint64_refs,
                              OSMFormat::Way::packed_sint64_lat, OSMFormat::Way::packed_sint64_lon,
                              scale, block, "way node");
          break;
        }
        default:  // relations and changesets are not read
          group.skip();
      }
    }
  }
}

// Decodes one data blob on a pool thread: unpacked, checked, then built
// into objects by libosmium.
class CheckedBlockDecoder {
 public:
  CheckedBlockDecoder(std::string&& blob, size_t block, osmium::osm_entity_bits::type types,
                      osmium::io::read_meta meta)
      : mBlob(std::make_shared<std::string>(std::move(blob))), mBlock(block), mTypes(types),
        mMeta(meta) {}

  osmium::memory::Buffer operator()() const {
    std::string unpacked;
    const protozero::data_view data = osmium::io::detail::decode_blob(*mBlob, unpacked);
    checkDataBlock(data, mBlock);
    osmium::io::detail::PBFPrimitiveBlockDecoder decoder{data, mTypes, mMeta};
    return decoder();
  }

 private:
  std::shared_ptr<std::string> mBlob;  // shared: the pool copies its tasks
  size_t mBlock;
  osmium::osm_entity_bits::type mTypes;
  osmium::io::read_meta mMeta;
};

// libosmium's PBF parser with every data block checked (CheckedBlockDecoder):
// reads the blobs from the file itself when libosmium hands it the file, else
// from libosmium's input queue.
class CheckedPbfParser final : public osmium::io::detail::Parser {
 public:
  explicit CheckedPbfParser(osmium::io::detail::parser_arguments& args)
      : Parser(args), mFd(args.fd), mOffset(args.offset_ptr) {}
  CheckedPbfParser(const CheckedPbfParser&) = delete;
  CheckedPbfParser& operator=(const CheckedPbfParser&) = delete;
  ~CheckedPbfParser() noexcept override { osmium::io::detail::reliable_close(mFd); }

  void run() override {
    std::string header;
    if (!readBlob("OSMHeader", header)) throw osmium::pbf_error{"the file holds no header block"};
    std::string unpacked;
    set_header_value(
        osmium::io::detail::decode_header_block(osmium::io::detail::decode_blob(header, unpacked)));
    if (read_types() == osmium::osm_entity_bits::nothing) return;
    const bool pool = osmium::config::use_pool_threads_for_pbf_parsing();
    std::string blob;
    for (size_t block = 1; readBlob("OSMData", blob); ++block) {
      CheckedBlockDecoder decoder{std::move(blob), block, read_types(), read_metadata()};
      blob = std::string();
      if (pool) {
        send_to_output_queue(get_pool().submit(std::move(decoder)));
      } else {
        send_to_output_queue(decoder());
      }
    }
  }

 private:
  // Reads `size` bytes into `out`; false at the end of the file before the
  // first of them. A file that ends within them is refused.
  bool readExactly(size_t size, std::string& out) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
      if (mFd >= 0) {
        const auto got = osmium::io::detail::reliable_read(
            mFd, &out[done], static_cast<unsigned int>(std::min<size_t>(size - done, 1u << 30)));
        if (got == 0) break;
        done += static_cast<size_t>(got);
        *mOffset += static_cast<size_t>(got);
      } else {
        if (mQueued.size() == mQueuedAt) {
          if (mQueueDone) break;
          mQueued = get_input();
          mQueuedAt = 0;
          if (input_done()) mQueueDone = true;
          continue;
        }
        const size_t take = std::min(size - done, mQueued.size() - mQueuedAt);
        out.replace(done, take, mQueued, mQueuedAt, take);
        mQueuedAt += take;
        done += take;
      }
    }
    if (done == size) return true;
    if (done == 0) return false;
    throw osmium::pbf_error{"truncated data (end of file inside a block)"};
  }

  // Reads the next blob header and its blob of type `type` into `blob`;
  // false at the end of the file.
  bool readBlob(const char* type, std::string& blob) {
    std::string bytes;
    if (!readExactly(4, bytes)) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t headerSize = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
                                (uint32_t{b[2]} << 8) | uint32_t{b[3]};
    if (headerSize == 0 || headerSize > static_cast<uint32_t>(osmium::io::detail::max_blob_header_size)) {
      throw osmium::pbf_error{"invalid block header size " + std::to_string(headerSize)};
    }
    if (!readExactly(headerSize, bytes)) throw osmium::pbf_error{"truncated data (no block header)"};
    protozero::pbf_message<FileFormat::BlobHeader> header{bytes};
    std::string headerType;
    int64_t size = 0;
    while (header.next()) {
      if (header.tag_and_type() ==
          protozero::tag_and_type(FileFormat::BlobHeader::required_string_type,
                                  protozero::pbf_wire_type::length_delimited)) {
        headerType = header.get_string();
      } else if (header.tag_and_type() ==
                 protozero::tag_and_type(FileFormat::BlobHeader::required_int32_datasize,
                                         protozero::pbf_wire_type::varint)) {
        size = header.get_int32();
      } else {
        header.skip();
      }
    }
    if (headerType != type) {
      throw osmium::pbf_error{"a block of type '" + headerType + "' where " + type +
                              " was expected"};
    }
    if (size <= 0 || static_cast<uint64_t>(size) > osmium::io::detail::max_uncompressed_blob_size) {
      throw osmium::pbf_error{"invalid block size " + std::to_string(size)};
    }
    if (!readExactly(static_cast<size_t>(size), blob)) throw osmium::pbf_error{"truncated data"};
    return true;
  }

  int mFd;
  std::atomic<std::size_t>* mOffset;
  std::string mQueued;
  size_t mQueuedAt = 0;
  bool mQueueDone = false;
};

// Makes every PBF reader of the program use CheckedPbfParser. Runs once,
// after libosmium's own registration at start-up, which it replaces.
void useCheckedPbfParser() {
  static const bool registered = osmium::io::detail::ParserFactory::instance().register_parser(
      osmium::io::file_format::pbf, [](osmium::io::detail::parser_arguments& args) {
        return std::unique_ptr<osmium::io::detail::Parser>(new CheckedPbfParser{args});
      });
  (void)registered;
}

// The first pass: the ways worth drawing, classified and described, with the
// ids of the nodes they refer to (in one chunked run, in way order) but no
// positions yet.
class WayCollector : public osmium::handler::Handler {
 public:
  void way(const osmium::Way& source) {
    if (!hasClassifiedKey(source.tags())) return;
    mTags.clear();
    for (const osmium::Tag& tag : source.tags()) mTags[tag.key()] = tag.value();
    const OsmFeature feature = classifyOsmWay(mTags);
    if (feature == OsmFeature::None) return;
    const osmium::WayNodeList& refs = source.nodes();
    if (refs.size() < 2) return;
    OsmWay way;
    way.feature = feature;
    way.area = refs.size() >= 3 && refs.front().ref() == refs.back().ref();
    describeOsmWay(way, mTags);
    for (const osmium::NodeRef& ref : refs) mRefs.push_back(ref.ref());
    mRefCounts.push_back(static_cast<uint32_t>(refs.size()));
    mWays.push_back(std::move(way));
  }

  std::deque<OsmWay>& ways() { return mWays; }
  std::deque<osmium::object_id_type>& refs() { return mRefs; }
  std::deque<uint32_t>& refCounts() { return mRefCounts; }

 private:
  OsmTags mTags;
  std::deque<OsmWay> mWays;  // chunked: no copy of all ways while they grow
  std::deque<osmium::object_id_type> mRefs;
  std::deque<uint32_t> mRefCounts;  // references of each way in mWays
};

// Distinct ids in ascending order, about a byte each where they lie close
// together: the differences to the one before as base-128 varints, with every
// 64th id written whole (and where its varints start) for the binary search.
// Lookups walk from the last one found, since both the references of a way
// and the nodes of a file mostly come in ascending order.
class PackedIds {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  explicit PackedIds(const std::vector<osmium::object_id_type>& sorted) : mSize(sorted.size()) {
    for (size_t i = 0; i < sorted.size(); ++i) {
      if (i % kBlock == 0) {
        mBlocks.push_back({sorted[i], mBytes.size()});
        continue;
      }
      uint64_t delta = static_cast<uint64_t>(sorted[i]) - static_cast<uint64_t>(sorted[i - 1]);
      while (delta >= 0x80) {
        mBytes.push_back(static_cast<uint8_t>(delta | 0x80));
        delta >>= 7;
      }
      mBytes.push_back(static_cast<uint8_t>(delta));
    }
    mBytes.shrink_to_fit();
    if (mSize > 0) start(0);
  }

  size_t size() const { return mSize; }

  // The slot of `id`, kNone when it is not one of the ids.
  size_t find(osmium::object_id_type id) {
    if (mSize == 0) return kNone;
    for (int step = 0; step < 4 && mSlot < mSize; ++step) {
      if (mId == id) return mSlot;
      if (mId > id) {
        if (mSlot == 0 || (mPrevKnown && mPrev < id)) return kNone;
        break;
      }
      advance();
    }
    // The block of the last whole id not above `id`, then along its varints.
    auto block = std::upper_bound(mBlocks.begin(), mBlocks.end(), id,
                                  [](osmium::object_id_type v, const Block& b) { return v < b.first; });
    const size_t b = block == mBlocks.begin() ? 0 : static_cast<size_t>(block - mBlocks.begin()) - 1;
    start(b);
    while (mSlot < mSize && mId < id && mSlot + 1 < (b + 1) * kBlock) advance();
    if (mSlot < mSize && mId == id) return mSlot;
    if (mSlot < mSize && mId < id) advance();  // past the block's last id
    return kNone;
  }

 private:
  static constexpr size_t kBlock = 64;
  struct Block {
    osmium::object_id_type first;
    size_t byte;  // where the varints after `first` start
  };

  void start(size_t block) {
    mSlot = block * kBlock;
    mId = mBlocks[block].first;
    mByte = mBlocks[block].byte;
    mPrevKnown = false;
  }

  void advance() {
    mPrev = mId;
    mPrevKnown = true;
    if (++mSlot >= mSize) return;
    if (mSlot % kBlock == 0) {
      mId = mBlocks[mSlot / kBlock].first;
      mByte = mBlocks[mSlot / kBlock].byte;
      return;
    }
    uint64_t delta = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t byte = mBytes[mByte++];
      delta |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) break;
    }
    mId = static_cast<osmium::object_id_type>(static_cast<uint64_t>(mId) + delta);
  }

  size_t mSize;
  std::vector<uint8_t> mBytes;
  std::vector<Block> mBlocks;
  // The walk: the slot it stands at, its id and the next varint.
  size_t mSlot = 0;
  osmium::object_id_type mId = 0, mPrev = 0;
  bool mPrevKnown = false;
  size_t mByte = 0;
};

// The second pass: the positions of the nodes the kept ways refer to, one
// slot per distinct id, the rest of the file's nodes passed over.
class NeededNodes : public osmium::handler::Handler {
 public:
  explicit NeededNodes(PackedIds& ids) : mIds(ids), mLocations(ids.size()) {}

  void node(const osmium::Node& node) {
    const size_t slot = mIds.find(node.id());
    // A repeated id keeps its last position.
    if (slot != PackedIds::kNone) mLocations[slot] = node.location();
  }

  const osmium::Location& location(size_t slot) const { return mLocations[slot]; }

 private:
  PackedIds& mIds;
  std::vector<osmium::Location> mLocations;  // undefined where the file has no such node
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

bool MapNearArea::touches(const OsmWay& way) const {
  if (mCells.empty()) return false;
  const OsmWayPoint* previous = nullptr;
  for (const OsmWayPoint& p : way.points) {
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
    const bool refused = refuseOsmMapFile(fd, path, failed);
    if (fd >= 0) ::close(fd);
    if (refused) return failed;
  }
  useCheckedPbfParser();
  try {
    // Without metadata: no user name, version or time of an object is used.
    osmium::io::Reader reader{osmium::io::File{path, "pbf"}, osmium::osm_entity_bits::way,
                              osmium::io::read_meta::no};
    // Two passes, so that only the positions the kept ways need are held:
    // the ways first, then the nodes they name.
    WayCollector collector;
    osmium::apply(reader, collector);
    reader.close();
    // The ways with their points; the node positions and slots go before
    // the ways are moved into the result.
    std::deque<OsmWay> kept;
    {
      std::deque<osmium::object_id_type>& refs = collector.refs();
      PackedIds ids = [&refs] {
        std::vector<osmium::object_id_type> sorted(refs.begin(), refs.end());
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        return PackedIds{sorted};
      }();
      // Each reference becomes its slot; the ids go chunk by chunk as they are replaced.
      std::deque<uint32_t> slots;
      while (!refs.empty()) {
        slots.push_back(static_cast<uint32_t>(ids.find(refs.front())));
        refs.pop_front();
      }
      NeededNodes nodes{ids};
      osmium::io::Reader nodeReader{osmium::io::File{path, "pbf"}, osmium::osm_entity_bits::node,
                                    osmium::io::read_meta::no};
      osmium::apply(nodeReader, nodes);
      nodeReader.close();
      // A node the extract lacks leaves its point out; a way left with fewer
      // than 2 points is dropped.
      std::deque<OsmWay>& ways = collector.ways();
      std::deque<uint32_t>& counts = collector.refCounts();
      while (!ways.empty()) {
        OsmWay way = std::move(ways.front());
        ways.pop_front();
        const uint32_t count = counts.front();
        counts.pop_front();
        way.points.reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
          const osmium::Location& location = nodes.location(slots.front());
          slots.pop_front();
          if (location.valid()) way.points.push_back({location.lat(), location.lon()});
        }
        if (way.points.size() < 2) continue;
        if (way.points.size() < count) way.points.shrink_to_fit();
        if (near && !near->touches(way)) continue;
        kept.push_back(std::move(way));
      }
    }
    result.ways.reserve(kept.size());
    while (!kept.empty()) {
      result.ways.push_back(std::move(kept.front()));
      kept.pop_front();
    }
  } catch (const std::bad_alloc&) {
    failed.reason = N_("not enough memory to read the file");
    return failed;
  } catch (const std::exception& error) {
    result = OsmReadResult{};
    result.status = OsmReadStatus::Invalid;
    result.detail = error.what();
  }
  return result;
}

bool osmPbfHeaderBox(const std::string& path, double& south, double& west, double& north,
                     double& east) {
  useCheckedPbfParser();
  try {
    osmium::io::Reader reader{osmium::io::File{path, "pbf"}, osmium::osm_entity_bits::nothing};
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
