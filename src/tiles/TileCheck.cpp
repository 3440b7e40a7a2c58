// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiles/TileCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Reads a big-endian number: bytes 00 00 01 00 give 256. The uint8_t casts keep a byte of 0x80 or
// more from being sign-extended where char is signed. None of these readers checks bounds, so
// callers test the size first.
uint32_t be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
uint32_t be16(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 8) | uint32_t(uint8_t(b[at + 1]));
}
uint32_t le16(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8);
}
uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// The read position that cairo's PNG reader carries through readPng(); it borrows the bytes, which
// must outlive the decoding.
struct PngReader {
  const std::string* bytes;
  size_t at = 0;
};

cairo_status_t readPng(void* user, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(user);
  // Cairo wants exactly `length` bytes, so a short rest is an error, not a partial read.
  if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

TileCheck refuse(const std::string& problem) {
  // Leaves the format at None, which makes ok() false.
  TileCheck check;
  check.problem = problem;
  return check;
}

TileCheck png(const std::string& b) {
  // Signature, then IHDR (length 13) with width and height.
  if (b.size() < 8 + 25 || b.compare(12, 4, "IHDR") != 0) return refuse("PNG without a header");
  TileCheck check;
  check.format = TileFormat::Png;
  // The cap keeps a huge unsigned size from turning negative as an int; it is still far above
  // kMaxTileSide, so checkTile() refuses it.
  check.width = static_cast<int>(std::min<uint32_t>(be32(b, 16), 1u << 30));
  check.height = static_cast<int>(std::min<uint32_t>(be32(b, 20), 1u << 30));
  // A whole PNG ends with its IEND chunk (length 0, type, CRC).
  if (b.size() < 12 || b.compare(b.size() - 8, 4, "IEND") != 0) return refuse("truncated PNG");
  return check;
}

TileCheck jpeg(const std::string& b) {
  // Walk the markers to the first start-of-frame.
  size_t at = 2;
  TileCheck check;
  // Each round needs a marker and its length, 4 bytes.
  while (at + 4 <= b.size()) {
    if (uint8_t(b[at]) != 0xFF) return refuse("damaged JPEG");
    const uint8_t marker = uint8_t(b[at + 1]);
    // Repeated 0xFF bytes may pad a marker; step over one at a time.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
    // followed by the next marker at 20.
    const size_t length = be16(b, at + 2);
    if (length < 2) return refuse("damaged JPEG");
    // C0 to CF are start-of-frame markers except C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic conditioning).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return refuse("truncated JPEG");
      check.format = TileFormat::Jpeg;
      // After marker, length and one precision byte comes the height, then the width.
      check.height = static_cast<int>(be16(b, at + 5));
      check.width = static_cast<int>(be16(b, at + 7));
      break;
    }
    at += 2 + length;
  }
  if (check.format == TileFormat::None) return refuse("JPEG without a frame");
  // A whole JPEG ends with its end-of-image marker.
  if (uint8_t(b[b.size() - 2]) != 0xFF || uint8_t(b[b.size() - 1]) != 0xD9)
    return refuse("truncated JPEG");
  return check;
}

TileCheck webp(const std::string& b) {
  if (b.size() < 30) return refuse("truncated WebP");
  // The RIFF size counts everything after its first eight bytes.
  if (le32(b, 4) + 8ull > b.size()) return refuse("truncated WebP");
  TileCheck check;
  check.format = TileFormat::WebP;
  if (b.compare(12, 4, "VP8 ") == 0) {
    // Each side has 14 bits; the top two hold a scaling hint and are masked off.
    check.width = static_cast<int>(le16(b, 26) & 0x3FFF);
    check.height = static_cast<int>(le16(b, 28) & 0x3FFF);
  } else if (b.compare(12, 4, "VP8L") == 0) {
    // One signature byte follows the chunk header, then 14 bits each of width and height, stored
    // minus one: 255 means 256.
    const uint32_t bits = le32(b, 21);
    check.width = static_cast<int>((bits & 0x3FFF) + 1);
    check.height = static_cast<int>(((bits >> 14) & 0x3FFF) + 1);
  } else if (b.compare(12, 4, "VP8X") == 0) {
    // The extended header stores the canvas sides as 24-bit numbers, also minus one.
    check.width = static_cast<int>((le32(b, 24) & 0xFFFFFF) + 1);
    check.height = static_cast<int>((le32(b, 27) & 0xFFFFFF) + 1);
  } else {
    return refuse("WebP of an unknown kind");
  }
  return check;
}

}  // namespace

TileCheck checkTile(const std::string& b) {
  TileCheck check;
  if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
    check = png(b);
  else if (b.size() >= 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8)
    check = jpeg(b);
  else if (b.size() >= 16 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0)
    check = webp(b);
  else
    return refuse(b.empty() ? "empty tile" : "not an image");
  if (!check.ok()) return check;
  // Applies to all three formats: 1024 pixels a side pass, 1025 do not. The refusal is a new
  // result, so its width and height are 0.
  if (check.width <= 0 || check.height <= 0 || check.width > kMaxTileSide ||
      check.height > kMaxTileSide) {
    return refuse("tile of " + std::to_string(check.width) + " x " +
                  std::to_string(check.height) + " pixels");
  }
  return check;
}

cairo_surface_t* decodePngTile(const std::string& bytes) {
  const TileCheck check = checkTile(bytes);
  // Covers refused bytes as well, whose format is None.
  if (check.format != TileFormat::Png) return nullptr;
  PngReader reader{&bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
  // On failure cairo returns a surface in an error state rather than null; it is released here so
  // that callers need only test for null.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}
