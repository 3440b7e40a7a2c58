// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/PictureFile.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "translation.h"

namespace fs = std::filesystem;

namespace {

// Turns a drawing callback into PNG, SVG or PDF bytes and puts them on disk as a whole. Cairo
// streams its output through appendBytes into a string in memory, so the disk is touched only
// after drawing and encoding have succeeded; writeWhole then goes through a neighbouring file and
// a rename. The parsers of names and sizes keep no state.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws on `surface` and ends it; cairo's status.
cairo_status_t drawOn(cairo_surface_t* surface, const PictureDrawing& draw, bool page) {
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  if (page) cairo_show_page(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing makes a vector surface send the rest of its output to the stream, so an error from
  // that step shows only in the surface status read afterwards. An error of the context takes
  // precedence.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  return status;
}

bool writeWhole(const fs::path& file, const std::string& bytes) {
  fs::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the stream's state before the test; a
    // failed open is caught there too.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(part, file, error);
  if (error) {
    fs::remove(part, error);
    return false;
  }
  return true;
}

bool parseSide(const std::string& text, int& side) {
  // The length limit keeps std::stoi from overflowing: "99999" converts and then fails the range
  // test, "100000" is refused here.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  side = std::stoi(text);
  return side >= 1 && side <= kPictureMaxSide;
}

}  // namespace

bool parsePictureSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  // "800x600" splits into 800 and 600; in "800x600x2" the second part is "600x2" and fails the
  // digit test. `width` may have changed even when the result is false.
  return parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

PictureFormat pictureFormatOf(const std::string& path) {
  const std::string name = fs::u8path(path).filename().u8string();
  const size_t dot = name.rfind('.');
  // A name that only starts with a dot has no extension: ".png" is Unknown.
  if (dot == std::string::npos || dot == 0) return PictureFormat::Unknown;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return PictureFormat::Png;
  if (extension == "svg") return PictureFormat::Svg;
  if (extension == "pdf") return PictureFormat::Pdf;
  return PictureFormat::Unknown;
}

std::string writePictureFile(const std::string& path, PictureFormat format, double width,
                             double height, const PictureDrawing& draw) {
  if (format == PictureFormat::Unknown) return N_("unknown picture type");
  // The negated form refuses NaN as well.
  if (!(width >= 1 && height >= 1 && width <= kPictureMaxSide && height <= kPictureMaxSide))
    return N_("size out of range");
  // Must outlive the surface, which holds its address as the stream's closure.
  std::string bytes;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (format == PictureFormat::Png) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                               static_cast<int>(height)));
    status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = cairo_create(surface.get());
      draw(cr);
      status = cairo_status(cr);
      cairo_destroy(cr);
    }
    if (status == CAIRO_STATUS_SUCCESS)
      status = cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes);
  } else {
    Surface surface(format == PictureFormat::Svg
                        ? cairo_svg_surface_create_for_stream(appendBytes, &bytes, width, height)
                        : cairo_pdf_surface_create_for_stream(appendBytes, &bytes, width, height));
    status = drawOn(surface.get(), draw, true);
  }
  if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
  if (!writeWhole(fs::u8path(path), bytes)) return N_("cannot write");
  return {};
}
