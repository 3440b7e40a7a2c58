// SPDX-License-Identifier: GPL-3.0-or-later
// Tiles judged before they are decoded: good images of each kind pass,
// hostile ones are refused with a reason.
#include <gtest/gtest.h>

#include "TileTestSupport.h"
#include "tiles/TileCheck.h"

namespace {

// A baseline JPEG's markers: SOI, an APP0, a SOF0 of width x height, EOI.
std::string jpegOf(int width, int height, bool end = true) {
  std::string b = "\xFF\xD8";
  // The length is given because the bytes contain zeros, at which a plain C string would end. The
  // segment length 0x0010 counts itself and the data but not the two marker bytes: 18 - 2 = 16.
  b += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  b += std::string("\xFF\xC0\x00\x11\x08", 5);
  // Height comes before width, high byte first: 20000 is 0x4E20 and gives 0x4E, 0x20.
  b += char(height >> 8);
  b += char(height & 255);
  b += char(width >> 8);
  b += char(width & 255);
  b += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  // Filler where the scan would be: the result has headers to judge but no picture to decode.
  b += std::string(32, '\x55');
  if (end) b += "\xFF\xD9";
  return b;
}

// A lossless WebP header of width x height (the 14-bit fields minus one).
std::string webpOf(int width, int height) {
  std::string payload = "VP8L";
  // The chunk's data: 1 signature byte, 4 bytes of packed size and 5 zero bytes.
  const uint32_t chunk = 10;
  for (int i = 0; i < 4; ++i) payload += char((chunk >> (8 * i)) & 255);
  payload += '\x2f';
  // Width 256 is stored as 255 in the low 14 bits, height in the next 14. The largest side that
  // fits is 16384, so 16000 can be stated here and 20000 could not.
  const uint32_t bits = uint32_t(width - 1) | (uint32_t(height - 1) << 14);
  for (int i = 0; i < 4; ++i) payload += char((bits >> (8 * i)) & 255);
  payload += std::string(5, '\0');
  std::string b = "RIFF";
  // Counts "WEBP" and the payload but not the first 8 bytes: 4 + 18 = 22 for a file of 30 bytes.
  // Cut to 24 bytes, it ends one byte short of the packed size.
  const uint32_t size = uint32_t(4 + payload.size());
  for (int i = 0; i < 4; ++i) b += char((size >> (8 * i)) & 255);
  return b + "WEBP" + payload;
}

TEST(TileCheck, GoodTilesOfEachFormat) {
  struct Case {
    const char* what;
    std::string bytes;
    TileFormat format;
    int width, height;
  } cases[] = {
      {"png", tiletest::pngOf(256, 256), TileFormat::Png, 256, 256},
      {"png 2x", tiletest::pngOf(512, 512), TileFormat::Png, 512, 512},
      {"jpeg", jpegOf(256, 256), TileFormat::Jpeg, 256, 256},
      {"webp", webpOf(256, 256), TileFormat::WebP, 256, 256},
  };
  for (const Case& c : cases) {
    const TileCheck check = checkTile(c.bytes);
    EXPECT_TRUE(check.ok()) << c.what << ": " << check.problem;
    EXPECT_EQ(check.format, c.format) << c.what;
    EXPECT_EQ(check.width, c.width) << c.what;
    EXPECT_EQ(check.height, c.height) << c.what;
  }
}

TEST(TileCheck, HostileTilesAreRefused) {
  const std::string png = tiletest::pngOf(256, 256);
  std::string giant = png;
  // Bytes 16 to 19 of a PNG hold the width, high byte first, after the 8-byte signature and the
  // chunk's length and type. The height stays 256, so one excessive side must be enough for a
  // refusal.
  giant[16] = 0;
  giant[17] = 0;
  giant[18] = char(20000 >> 8);
  giant[19] = char(20000 & 255);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"html error page", "<html><body><h1>503 Service Unavailable</h1></body></html>"},
      {"json", "{\"error\":\"rate limited\"}"},
      {"truncated png", png.substr(0, png.size() / 2)},
      {"png signature only", png.substr(0, 8)},
      {"png 20000 px wide", giant},
      {"png of no pixels", [&] {
         std::string z = png;
         z[16] = z[17] = z[18] = z[19] = 0;
         return z;
       }()},
      {"truncated jpeg", jpegOf(256, 256, false)},
      {"jpeg 20000 px wide", jpegOf(20000, 256)},
      {"jpeg without frame", std::string("\xFF\xD8\xFF\xD9", 4)},
      {"truncated webp", webpOf(256, 256).substr(0, 24)},
      {"webp 16000 px", webpOf(16000, 256)},
  };
  for (const Case& c : cases) {
    const TileCheck check = checkTile(c.bytes);
    EXPECT_FALSE(check.ok()) << c.what;
    // A refusal must also carry its reason.
    EXPECT_FALSE(check.problem.empty()) << c.what;
  }
}

}  // namespace
