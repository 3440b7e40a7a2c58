// SPDX-License-Identifier: GPL-3.0-or-later
// Generated HGT tiles of known surfaces for the elevation tests: the samples
// from a function of row and column, written big-endian as the format wants,
// plain or inside a zip archive (stored or deflated) built here with zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace hgtfixtures {

using Surface = std::function<int(int row, int column)>;

// Calls the surface once per sample, row by row from the north-west corner, two bytes each: a side
// of 1201 gives 2,884,802 bytes.
inline std::vector<unsigned char> tileBytes(int side, const Surface& surface) {
  std::vector<unsigned char> bytes(size_t(side) * size_t(side) * 2);
  size_t at = 0;
  for (int row = 0; row < side; ++row)
    for (int column = 0; column < side; ++column) {
      // Going through int16_t keeps negative heights in two's complement: -1 is written as FF FF,
      // 300 as 01 2C.
      const uint16_t value = uint16_t(int16_t(surface(row, column)));
      bytes[at++] = uint8_t(value >> 8);
      bytes[at++] = uint8_t(value & 0xff);
    }
  return bytes;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  // The temporary stream closes at the end of the statement, so the file can be read as soon as
  // this returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Zip fields are little-endian, unlike the tile samples: 0x1234 is written as 34 12. Bits above
// the low 16 are dropped, which put32 relies on for its halves.
inline void put16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<unsigned char>& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// A zip archive of one entry `entry` holding `content`, deflated or stored.
inline std::vector<unsigned char> zipArchive(const std::string& entry,
                                             const std::vector<unsigned char>& content,
                                             bool deflated) {
  std::vector<unsigned char> packed;
  if (deflated) {
    z_stream s{};
    // Negative window bits give a raw deflate stream without the zlib header and trailer, as zip
    // entries need.
    deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound leaves enough room for the single Z_FINISH call to complete the stream; the
    // buffer is cut to the real length afterwards.
    packed.resize(deflateBound(&s, uLong(content.size())));
    s.next_in = const_cast<unsigned char*>(content.data());
    s.avail_in = uInt(content.size());
    s.next_out = packed.data();
    s.avail_out = uInt(packed.size());
    deflate(&s, Z_FINISH);
    packed.resize(s.total_out);
    deflateEnd(&s);
  } else {
    packed = content;
  }
  // The checksum covers the unpacked content, even when the entry is deflated.
  const uint32_t crc = uint32_t(crc32(0L, content.data(), uInt(content.size())));
  const uint32_t method = deflated ? 8 : 0;
  std::vector<unsigned char> out;
  put32(out, 0x04034b50);
  put16(out, 20), put16(out, 0), put16(out, method), put16(out, 0), put16(out, 0);
  put32(out, crc), put32(out, uint32_t(packed.size())), put32(out, uint32_t(content.size()));
  put16(out, uint32_t(entry.size())), put16(out, 0);
  out.insert(out.end(), entry.begin(), entry.end());
  out.insert(out.end(), packed.begin(), packed.end());
  // The directory's offset must be taken here, after the packed data and before its first record,
  // because the end record refers to it.
  const uint32_t directory = uint32_t(out.size());
  put32(out, 0x02014b50);
  put16(out, 20), put16(out, 20), put16(out, 0), put16(out, method), put16(out, 0), put16(out, 0);
  put32(out, crc), put32(out, uint32_t(packed.size())), put32(out, uint32_t(content.size()));
  put16(out, uint32_t(entry.size())), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
  // The second zero is the offset of the local header, as the only entry starts the archive.
  put32(out, 0), put32(out, 0);
  out.insert(out.end(), entry.begin(), entry.end());
  const uint32_t directorySize = uint32_t(out.size()) - directory;
  // HgtTileTest.cpp finds the directory by counting back 22 bytes for this record, 46 for the
  // directory entry and 11 for the name, so an added comment or extra field would break it.
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0), put16(out, 1), put16(out, 1);
  put32(out, directorySize), put32(out, directory), put16(out, 0);
  return out;
}

}  // namespace hgtfixtures
