// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/InfoRender.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "info/InfoCommands.h"
#include "map/MapDownload.h"
#include "map/MapStore.h"
#include "map/OsmReader.h"
#include "map/PbfReader.h"
#include "map/TrackPicture.h"
#include "view/GraphAxis.h"
#include "view/TrackAnalysis.h"
#include "view/TrackGraph.h"
#include "view/TrackPainter.h"

extern const unsigned char info_flag_start_png[];
extern const size_t info_flag_start_png_size;
extern const unsigned char info_flag_finish_png[];
extern const size_t info_flag_finish_png_size;

namespace fs = std::filesystem;

namespace {

bool parseSide(const std::string& text, int& side) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  side = std::stoi(text);
  return side >= 1 && side <= kRenderMaxSide;
}

// Reads an embedded PNG into an image surface (null when it cannot be read).
struct PngBytes {
  const unsigned char* data;
  size_t size;
  size_t at = 0;
};
cairo_status_t readPngBytes(void* closure, unsigned char* data, unsigned int length) {
  PngBytes& bytes = *static_cast<PngBytes*>(closure);
  if (bytes.size - bytes.at < length) return CAIRO_STATUS_READ_ERROR;
  std::copy(bytes.data + bytes.at, bytes.data + bytes.at + length, data);
  bytes.at += length;
  return CAIRO_STATUS_SUCCESS;
}
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
Surface embeddedPng(const unsigned char* data, size_t size) {
  PngBytes bytes{data, size};
  Surface surface(cairo_image_surface_create_from_png_stream(readPngBytes, &bytes));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The map to draw under `track` of `trackPath`: `mapPath`, else the one
// beside the track or in the cache folder; empty when there is none.
std::string findMap(const std::string& trackPath, const Track& track, const std::string& mapPath) {
  if (!mapPath.empty()) return mapPath;
  if (trackPath == kStandardInput) return {};
  const fs::path gpx = fs::u8path(trackPath);
  const MapPlaces places = mapPlaces(gpx, mapDownloadBox(track), mapCacheFolder());
  std::error_code error;
  if (fs::is_regular_file(places.beside, error)) return places.beside.u8string();
  fs::path pbf = places.beside;
  pbf += ".pbf";
  if (fs::is_regular_file(pbf, error)) return pbf.u8string();
  return places.existing().u8string();
}

// Why `path` cannot be written, or empty: its folder must exist and be
// writable, and an existing file must be a writable regular file.
std::string unwritableReason(const std::string& path) {
  const fs::path file = fs::u8path(path);
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "no such folder";
  if (fs::exists(file, error)) {
    if (!fs::is_regular_file(file, error)) return "not a regular file";
    if (access(path.c_str(), W_OK) != 0) return "permission denied";
  } else if (access(folder.c_str(), W_OK) != 0) {
    return "permission denied";
  }
  return {};
}

// Writes `bytes` to `path` through a file beside it that replaces it once
// complete, so that a failed write leaves what was there.
bool writeWhole(const std::string& path, const std::string& bytes, std::string& reason) {
  const fs::path file = fs::u8path(path);
  fs::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(part, ignored);
      reason = "cannot write";
      return false;
    }
  }
  std::error_code error;
  fs::rename(part, file, error);
  if (error) {
    fs::remove(part, error);
    reason = "cannot write";
    return false;
  }
  return true;
}

// The report page: A4 in points.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 40;

void drawText(cairo_t* cr, double x, double y, double size, bool bold, const std::string& text) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// The row `id` among `rows`, null when there is none.
const InfoRow* rowOf(const std::vector<InfoRow>& rows, int id) {
  for (const InfoRow& row : rows)
    if (row.id == id) return &row;
  return nullptr;
}

void drawReport(cairo_t* cr, const Gpx& gpx, const Track& track, const std::vector<OsmWay>& ways,
                const TrackPictureOptions& options) {
  double y = kMargin + 18;
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  drawText(cr, kMargin, y, 18, true, trackTitle(&gpx, track));
  const std::vector<InfoRow> rows = infoTreeRows(&gpx, &track, -1, -1);
  // The start time, when the track has one.
  const InfoRow* start = rowOf(rows, 20);
  if (start && !start->value.empty() && start->value != "-") {
    y += 18;
    drawText(cr, kMargin, y, 11, false, start->parameter + " " + start->value);
  }
  y += 14;

  // The picture of the track over its map, 4:3 across the page.
  const int pictureWidth = static_cast<int>(kPageWidth - 2 * kMargin);
  const int pictureHeight = pictureWidth * 3 / 4;
  cairo_save(cr);
  cairo_translate(cr, kMargin, y);
  cairo_rectangle(cr, 0, 0, pictureWidth, pictureHeight);
  cairo_clip(cr);
  renderTrackPicture(cr, pictureWidth, pictureHeight, track, ways, options);
  cairo_restore(cr);
  y += pictureHeight + 10;

  // The height profile along the distance.
  const int graphHeight = 150;
  TrackPainter painter;
  GraphScene graph;
  graph.track = &track;
  graph.points = track.getWayPointCount();
  graph.mode = TrackGraph::kHeight;
  graph.axis = GraphAxis::kDistance;
  cairo_save(cr);
  cairo_translate(cr, kMargin, y);
  cairo_rectangle(cr, 0, 0, pictureWidth, graphHeight);
  cairo_clip(cr);
  painter.drawGraph(cr, pictureWidth, graphHeight, graph);
  cairo_restore(cr);
  y += graphHeight + 24;

  // The figures of the information tree's analyses, in two columns: the
  // main ones first (distance, duration, moving time, ascent, descent,
  // averages), then the rest; the sensor rows after them.
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  std::vector<const InfoRow*> figures;
  for (int id : {27, 26, 39, 37, 38, 28, 40, 22, 23, 24, 25, 21, 29})
    if (const InfoRow* row = rowOf(rows, id)) figures.push_back(row);
  for (const InfoRow& row : rows)
    if (row.parent == 2 && row.id > 40) figures.push_back(&row);
  const size_t perColumn = (figures.size() + 1) / 2;
  const double columnWidth = (kPageWidth - 2 * kMargin) / 2;
  // The rows close up when the sensors' figures would run off the page.
  const double room = kPageHeight - kMargin - y;
  const double rowHeight = perColumn > 0 ? std::min(16.0, room / static_cast<double>(perColumn)) : 16;
  for (size_t i = 0; i < figures.size(); ++i) {
    const double x = kMargin + (i < perColumn ? 0 : columnWidth);
    const double rowY = y + rowHeight * static_cast<double>(i < perColumn ? i : i - perColumn);
    drawText(cr, x, rowY, 10, false, figures[i]->parameter);
    drawText(cr, x + 100, rowY, 10, true, figures[i]->value);
  }
}

}  // namespace

bool parseRenderSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

RenderFormat renderFormatOf(const std::string& path) {
  const std::string name = fs::u8path(path).filename().u8string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return RenderFormat::Unknown;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return RenderFormat::Png;
  if (extension == "svg") return RenderFormat::Svg;
  if (extension == "pdf") return RenderFormat::Pdf;
  return RenderFormat::Unknown;
}

int infoRender(const std::string& output, int width, int height, const std::string& trackPath,
               const std::string& mapPath, std::ostream& err) {
  const RenderFormat format = renderFormatOf(output);
  if (format == RenderFormat::Unknown) {
    err << "tarnvik-info: " << output << ": unknown picture type (use .png, .svg or .pdf)\n";
    return 1;
  }
  const std::string reason = unwritableReason(output);
  if (!reason.empty()) {
    err << "tarnvik-info: cannot write " << output << ": " << reason << "\n";
    return 1;
  }
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(trackPath, err);
  if (!gpx) return 1;
  const Track* track = gpx->getTrack(0);
  if (!track || track->getWayPointCount() == 0) {
    err << "tarnvik-info: " << trackPath << ": the track has no points\n";
    return 1;
  }

  std::vector<OsmWay> ways;
  const std::string mapFile = findMap(trackPath, *track, mapPath);
  if (!mapFile.empty()) {
    OsmReadResult map = readOsmMapFile(mapFile, untranslated, track);
    if (!map.ok()) {
      err << "tarnvik-info: " << mapFile << ": " << osmReadErrorText(map) << "\n";
      return 1;
    }
    ways = std::move(map.ways);
  }

  const Surface flagStart = embeddedPng(info_flag_start_png, info_flag_start_png_size);
  const Surface flagFinish = embeddedPng(info_flag_finish_png, info_flag_finish_png_size);
  TrackPictureOptions options;
  options.flagStart = flagStart.get();
  options.flagFinish = flagFinish.get();
  options.places = gpx.get();

  std::string bytes;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (format == RenderFormat::Png) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(surface.get());
    renderTrackPicture(cr, width, height, *track, ways, options);
    status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS)
      status = cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes);
  } else {
    Surface surface(format == RenderFormat::Svg
                        ? cairo_svg_surface_create_for_stream(appendBytes, &bytes, width, height)
                        : cairo_pdf_surface_create_for_stream(appendBytes, &bytes, kPageWidth,
                                                              kPageHeight));
    cairo_t* cr = cairo_create(surface.get());
    if (format == RenderFormat::Svg)
      renderTrackPicture(cr, width, height, *track, ways, options);
    else
      drawReport(cr, *gpx, *track, ways, options);
    cairo_show_page(cr);
    status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    err << "tarnvik-info: " << output << ": " << cairo_status_to_string(status) << "\n";
    return 1;
  }
  std::string why;
  if (!writeWhole(output, bytes, why)) {
    err << "tarnvik-info: cannot write " << output << ": " << why << "\n";
    return 1;
  }
  return 0;
}
