// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures written to files: the type by name, the size rule, and writing whole or not at all.
#include "map/PictureFile.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// the same; the tests look for text that must be there, and so both fail.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

// A red square on white, to find in the files.
void drawSquare(cairo_t* cr) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 2, 2, 4, 4);
  cairo_fill(cr);
  // The source is still red here, so the text is drawn in red too, and a glyph that crosses the
  // square leaves its pixels as they were.
  cairo_move_to(cr, 1, 9);
  cairo_show_text(cr, "Hallstatt");
}

}  // namespace

// The ending counts in either case, and only the last one: "a.tar.pdf" is a PDF. It must end a
// file name that has something before the dot, so ".png", "a.png/" and "dir.png/a" have no type.
TEST(PictureFile, TypeByName) {
  const struct {
    const char* path;
    PictureFormat format;
  } cases[] = {
      {"a.png", PictureFormat::Png},       {"/x/B.PNG", PictureFormat::Png},
      {"a.svg", PictureFormat::Svg},       {"a.Pdf", PictureFormat::Pdf},
      {"a.jpg", PictureFormat::Unknown},   {"png", PictureFormat::Unknown},
      {".png", PictureFormat::Unknown},    {"a.png/", PictureFormat::Unknown},
      {"dir.png/a", PictureFormat::Unknown}, {"a.tar.pdf", PictureFormat::Pdf},
  };
  for (const auto& c : cases) EXPECT_EQ(pictureFormatOf(c.path), c.format) << c.path;
}

// Both sides run from 1 to 8192 and the whole text must match, so a leading space or a third
// number is refused. 99999999999 does not fit a 32-bit int and must be refused, not wrapped.
TEST(PictureFile, SizeRule) {
  const struct {
    const char* text;
    bool ok;
    int width, height;
  } cases[] = {
      {"640x480", true, 640, 480}, {"1X1", true, 1, 1},   {"8192x8192", true, 8192, 8192},
      {"8193x10", false, 0, 0},    {"0x10", false, 0, 0}, {"10x", false, 0, 0},
      {"x10", false, 0, 0},        {"-5x10", false, 0, 0}, {"10x10x10", false, 0, 0},
      {" 10x10", false, 0, 0},     {"99999999999x1", false, 0, 0}, {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    int w = 0;
    int h = 0;
    EXPECT_EQ(parsePictureSize(c.text, w, h), c.ok) << c.text;
    // For a refused text the numbers are not compared; the zeros in those rows only fill the
    // table.
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.text;
      EXPECT_EQ(h, c.height) << c.text;
    }
  }
}

TEST(PictureFile, EachTypeIsWrittenWhole) {
  ScratchFolder scratch("tarnvik-picture");
  const fs::path png = scratch.dir / "a.png";
  // An empty string means success, any other is the reason for the failure.
  ASSERT_EQ(writePictureFile(png.u8string(), PictureFormat::Png, 10, 12, drawSquare), "");
  cairo_surface_t* read = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), 10);
  EXPECT_EQ(cairo_image_surface_get_height(read), 12);
  // cairo wants a flush before the pixel memory is read directly.
  cairo_surface_flush(read);
  // The stride counts bytes, so row 3 is found on the byte pointer before the cast; after it, the
  // index counts whole pixels.
  const uint32_t* pixel = reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(read) + 3 * cairo_image_surface_get_stride(read));
  // The square covers columns and rows 2 to 5, so (3, 3) lies in it and (8, 3) does not.
  EXPECT_EQ(pixel[3], 0xFFFF0000u);  // inside the square
  EXPECT_EQ(pixel[8], 0xFFFFFFFFu);  // beside it
  cairo_surface_destroy(read);

  const fs::path svg = scratch.dir / "a.svg";
  ASSERT_EQ(writePictureFile(svg.u8string(), PictureFormat::Svg, 10, 12, drawSquare), "");
  const std::string svgText = fileBytes(svg);
  EXPECT_NE(svgText.find("<svg"), std::string::npos);
  EXPECT_NE(svgText.find("width=\"10\""), std::string::npos);
  // The closing tag stands last, so finding it shows that the document was finished.
  EXPECT_NE(svgText.find("</svg>"), std::string::npos);

  const fs::path pdf = scratch.dir / "a.pdf";
  ASSERT_EQ(writePictureFile(pdf.u8string(), PictureFormat::Pdf, 595.28, 841.89, drawSquare), "");
  const std::string pdfBytes = fileBytes(pdf);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(pdfBytes.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdfBytes.find("%%EOF"), std::string::npos);
  for (const fs::path& written : {png, svg, pdf}) {
    fs::path part = written;
    // Appends to the name itself, giving "a.png.part" beside the picture; the / operator would
    // name an entry below it.
    part += ".part";
    EXPECT_FALSE(fs::exists(part)) << part;
  }
}

TEST(PictureFile, AFailedWriteLeavesWhatWasThere) {
  ScratchFolder scratch("tarnvik-picture");
  const fs::path kept = scratch.write("kept.png", "the old picture");
  const struct {
    fs::path path;
    PictureFormat format;
    double width, height;
    const char* reason;
  } cases[] = {
      {kept, PictureFormat::Unknown, 10, 10, "unknown picture type"},
      {kept, PictureFormat::Png, 0, 10, "size out of range"},
      {kept, PictureFormat::Png, 10, 8193, "size out of range"},
      {scratch.dir / "nowhere" / "a.png", PictureFormat::Png, 10, 10, "cannot write"},
  };
  // The first three cases aim at the same file, so the one look at its bytes after the loop covers
  // them all.
  for (const auto& c : cases) {
    EXPECT_EQ(writePictureFile(c.path.u8string(), c.format, c.width, c.height, drawSquare),
              c.reason)
        << c.path;
  }
  EXPECT_EQ(fileBytes(kept), "the old picture");
  // A folder where the picture should go: the rename fails, the .part goes again.
  const fs::path folder = scratch.dir / "folder.png";
  fs::create_directory(folder);
  // Gives the folder contents, so that the check below shows they survived the failed write.
  fs::create_directory(folder / "inside");
  EXPECT_EQ(writePictureFile(folder.u8string(), PictureFormat::Png, 10, 10, drawSquare),
            "cannot write");
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_FALSE(fs::exists(scratch.dir / "folder.png.part"));
  // An error of the drawing is cairo's, and nothing is written.
  const fs::path broken = scratch.dir / "broken.png";
  // A restore without its save puts the cairo context in an error state that stays; the drawing
  // function returns nothing, so the error shows only in the context's status.
  const std::string reason = writePictureFile(
      broken.u8string(), PictureFormat::Png, 10, 10, [](cairo_t* cr) { cairo_restore(cr); });
  EXPECT_EQ(reason, cairo_status_to_string(CAIRO_STATUS_INVALID_RESTORE));
  EXPECT_FALSE(fs::exists(broken));
}
