// SPDX-License-Identifier: GPL-3.0-or-later
#include "dem/detail/HgtZip.h"

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <fstream>

#include "dem/HgtTile.h"

namespace {

// Record signatures as le32 reads them: the bytes 50 4b 05 06 ("PK", 5, 6) give 0x06054b50.
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
// An archive of one tile is never much larger than the tile itself.
constexpr size_t kLargestArchive = HgtTile::kBytes1 + (size_t(16) << 20);

// Does not check the range: the caller makes sure that at + 1 (at + 3 for le32) lies inside `b`.
uint32_t le16(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

bool isHgtEntry(const std::string& entry) {
  if (entry.size() < 4) return false;
  std::string tail = entry.substr(entry.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".hgt";
}

}  // namespace

bool unpackHgtZip(const std::string& path, const std::string& name,
                  std::vector<unsigned char>& bytes, std::string& error) {
  // Opened at its end, so that tellg gives the size before anything is allocated; hence the seek
  // back to 0 below.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = name + ": cannot be read";
    return false;
  }
  const std::streamoff length = in.tellg();
  if (length < 0 || size_t(length) > kLargestArchive) {
    error = name + ": " + std::to_string(length) + " bytes, too large for a zipped HGT tile";
    return false;
  }
  std::vector<unsigned char> archive(static_cast<size_t>(length));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(archive.data()), length)) {
    error = name + ": cannot be read";
    return false;
  }
  // Returns false itself, so that a check can set the message and leave in one statement.
  const auto damaged = [&](const std::string& what) {
    error = name + ": not a zipped HGT tile (" + what + ")";
    return false;
  };
  // The end record is the last 22 bytes plus a comment of at most 65535.
  if (archive.size() < 22) return damaged("no zip archive");
  size_t end = archive.size() - 22;
  // The comparison keeps the unsigned subtraction from wrapping. For 70000 bytes the search runs
  // from 69978 down to 4443; for 100 bytes, from 78 down to 0.
  const size_t lowest = archive.size() > 22 + 65535 ? archive.size() - 22 - 65535 : 0;
  while (le32(archive, end) != kEndOfDirectory) {
    // Tested before the decrement, so `end` never wraps below 0.
    if (end == lowest) return damaged("no zip archive");
    --end;
  }
  const size_t entries = le16(archive, end + 10);
  size_t at = le32(archive, end + 16);
  for (size_t i = 0; i < entries; ++i) {
    // The fixed part of a directory entry is 46 bytes; once they are known to be there, the reads
    // up to offset 45 stay inside the archive.
    if (at + 46 > archive.size() || le32(archive, at) != kDirectoryEntry)
      return damaged("damaged directory");
    const uint32_t flags = le16(archive, at + 8);
    const uint32_t method = le16(archive, at + 10);
    const uint32_t crc = le32(archive, at + 16);
    const size_t packed = le32(archive, at + 20);
    const size_t size = le32(archive, at + 24);
    const size_t nameLength = le16(archive, at + 28);
    const size_t extraLength = le16(archive, at + 30);
    const size_t commentLength = le16(archive, at + 32);
    const size_t local = le32(archive, at + 42);
    if (at + 46 + nameLength > archive.size()) return damaged("damaged directory");
    const std::string entry(archive.begin() + long(at + 46),
                            archive.begin() + long(at + 46 + nameLength));
    // Moves on before the name is judged, so that `continue` finds the next entry. The extra and
    // comment lengths are not checked here; the next round's range check covers them.
    at += 46 + nameLength + extraLength + commentLength;
    if (!isHgtEntry(entry)) continue;

    // The size is only the archive's claim; allowing just two values bounds the allocation below.
    if (size != HgtTile::kBytes3 && size != HgtTile::kBytes1)
      return damaged(entry + " has " + std::to_string(size) + " bytes, no tile's size");
    if (flags & 1) return damaged(entry + " is encrypted");
    if (method != 0 && method != 8) return damaged(entry + " uses an unknown compression");
    if (local + 30 > archive.size() || le32(archive, local) != kLocalHeader)
      return damaged("damaged entry");
    // The local header has name and extra lengths of its own, which may differ from the
    // directory's. With local = 0, an 11-byte name and no extra field, the data begins at 41.
    const size_t data = local + 30 + le16(archive, local + 26) + le16(archive, local + 28);
    // Subtracting after `data` is known to fit avoids a sum that could wrap.
    if (data > archive.size() || packed > archive.size() - data)
      return damaged(entry + " is cut off");

    bytes.assign(size, 0);
    if (method == 0) {
      // The copy takes `size` bytes, but only `packed` bytes were checked against the archive, so
      // the two must agree.
      if (packed != size) return damaged(entry + " is cut off");
      std::copy(archive.begin() + long(data), archive.begin() + long(data + size), bytes.begin());
    } else {
      z_stream stream{};
      // Negative window bits select raw deflate data, as zip entries hold it, without a zlib
      // header.
      if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return damaged("zlib failed");
      stream.next_in = archive.data() + data;
      stream.avail_in = uInt(packed);
      stream.next_out = bytes.data();
      stream.avail_out = uInt(size);
      const int status = inflate(&stream, Z_FINISH);
      const size_t produced = size - stream.avail_out;
      inflateEnd(&stream);
      // A stream that would yield more than `size` bytes does not reach its end, and one that ends
      // sooner produces too few; both are refused.
      if (status != Z_STREAM_END || produced != size) return damaged(entry + " cannot be unpacked");
    }
    // `bytes` is already filled when this fails, so its content counts only when the function
    // returns true.
    if (uint32_t(crc32(0L, bytes.data(), uInt(bytes.size()))) != crc)
      return damaged(entry + " fails its CRC check");
    return true;
  }
  return damaged("no .hgt entry");
}
