// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/InfoRender.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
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
#include "map/PictureFile.h"
#include "map/TrackPicture.h"
#include "map/TrackReport.h"
#include "view/TrackAnalysis.h"

// Draws the first track of a file, over a map when one is found, into a PNG, SVG or PDF file.
// Output type and writability are checked before anything is loaded, then come the track, the
// marks, the map and the flag images, and last the drawing through a cairo callback. PDF output
// gets the report page, the other types a plain picture. Each failure that ends the run leaves a
// message on the error stream and gives status 1.
extern const unsigned char info_flag_start_png[];
extern const size_t info_flag_start_png_size;
extern const unsigned char info_flag_finish_png[];
extern const size_t info_flag_finish_png_size;

namespace fs = std::filesystem;

namespace {


// Reads an embedded PNG into an image surface (null when it cannot be read).
struct PngBytes {
  const unsigned char* data;
  size_t size;
  // Position of the next unread byte; it never passes `size`, which keeps the subtraction in the
  // reader from wrapping.
  size_t at = 0;
};
// Cairo calls this repeatedly for the next `length` bytes, and `closure` carries the position from
// call to call.
cairo_status_t readPngBytes(void* closure, unsigned char* data, unsigned int length) {
  PngBytes& bytes = *static_cast<PngBytes*>(closure);
  // A short rest is an error, not a partial read: with size 100 and at 96, a request for 8 bytes
  // fails and copies nothing. Comparing the remainder also avoids a sum that could overflow.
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
  // The image is decoded before this call returns, so `bytes` may be a local.
  Surface surface(cairo_image_surface_create_from_png_stream(readPngBytes, &bytes));
  // Cairo reports failure through an error surface, not a null pointer, so the status must be
  // asked; the holder releases that surface on the early return.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

// The map to draw under `track` of `trackPath`: `mapPath`, else the one
// beside the track or in the cache folder; empty when there is none.
std::string findMap(const std::string& trackPath, const Track& track, const std::string& mapPath) {
  // A map named by the caller is not checked here, so a wrong name ends in a read error later
  // instead of a silent search for another map.
  if (!mapPath.empty()) return mapPath;
  // Standard input has no folder to look beside.
  if (trackPath == kStandardInput) return {};
  const fs::path gpx = fs::u8path(trackPath);
  const MapPlaces places = mapPlaces(gpx, mapDownloadBox(track), mapCacheFolder());
  // With an error code the file tests report failure as false instead of throwing.
  std::error_code error;
  if (fs::is_regular_file(places.beside, error)) return places.beside.u8string();
  fs::path pbf = places.beside;
  // Appends to the whole name and replaces no extension: a name ending in .osm would then end in
  // .osm.pbf.
  pbf += ".pbf";
  if (fs::is_regular_file(pbf, error)) return pbf.u8string();
  return places.existing().u8string();
}

// Why `path` cannot be written, or empty: its folder must exist and be
// writable, and an existing file must be a writable regular file.
std::string unwritableReason(const std::string& path) {
  const fs::path file = fs::u8path(path);
  fs::path folder = file.parent_path();
  // A bare name such as "track.png" has an empty parent path, which means the current folder.
  if (folder.empty()) folder = ".";
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "no such folder";
  if (fs::exists(file, error)) {
    if (!fs::is_regular_file(file, error)) return "not a regular file";
    if (access(path.c_str(), W_OK) != 0) return "permission denied";
  } else if (access(folder.c_str(), W_OK) != 0) {
    // Creating a new file needs write permission on the folder, while overwriting one above needs
    // it on the file.
    return "permission denied";
  }
  return {};
}

}  // namespace

bool parseRenderSize(const std::string& text, int& width, int& height) {
  return parsePictureSize(text, width, height);
}

RenderFormat renderFormatOf(const std::string& path) {
  switch (pictureFormatOf(path)) {
    case PictureFormat::Png: return RenderFormat::Png;
    case PictureFormat::Svg: return RenderFormat::Svg;
    case PictureFormat::Pdf: return RenderFormat::Pdf;
    case PictureFormat::Unknown: break;
  }
  return RenderFormat::Unknown;
}

int infoRender(const std::string& output, int width, int height, const std::string& trackPath,
               const std::string& mapPath, std::ostream& err, const RenderReport& page) {
  const RenderFormat format = renderFormatOf(output);
  if (format == RenderFormat::Unknown) {
    err << "tarnvik-info: " << output << ": unknown picture type (use .png, .svg or .pdf)\n";
    return 1;
  }
  // Found out before the track and map are read, so a bad output path costs no work. Writing can
  // still fail later, which the result of writePictureFile covers.
  const std::string reason = unwritableReason(output);
  if (!reason.empty()) {
    err << "tarnvik-info: cannot write " << output << ": " << reason << "\n";
    return 1;
  }
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(trackPath, err);
  if (!gpx) return 1;
  const Track* track = gpx->getTrack(0);
  // Only the first track is drawn. An empty one must stop here, as the message below subtracts one
  // from the point count.
  if (!track || track->getWayPointCount() == 0) {
    err << "tarnvik-info: " << trackPath << ": the track has no points\n";
    return 1;
  }

  const bool report = format == RenderFormat::Pdf;
  // Two negative marks mean no section. One mark set is enough to have both checked, so 5 with -1
  // goes through validMark too. Picture formats skip the check.
  if (report && (page.markA >= 0 || page.markB >= 0) &&
      (!validMark(*track, page.markA) || !validMark(*track, page.markB))) {
    err << "tarnvik-info: --ab " << page.markA << " " << page.markB << ": " << trackPath
        << " has point indices 0 to " << track->getWayPointCount() - 1 << "\n";
    return 1;
  }

  std::vector<OsmWay> ways;
  const std::string mapFile = findMap(trackPath, *track, mapPath);
  // Having no map is no error: `ways` stays empty and the track is drawn without one. A map that
  // was found but cannot be read ends the run.
  if (!mapFile.empty()) {
    OsmReadResult map = readOsmMapFile(mapFile, untranslated, track);
    if (!map.ok()) {
      err << "tarnvik-info: " << mapFile << ": " << osmReadErrorText(map) << "\n";
      return 1;
    }
    ways = std::move(map.ways);
  }

  // The options below take raw pointers to these surfaces and to the document, so the owners must
  // live until writePictureFile has returned.
  const Surface flagStart = embeddedPng(info_flag_start_png, info_flag_start_png_size);
  const Surface flagFinish = embeddedPng(info_flag_finish_png, info_flag_finish_png_size);
  ReportOptions options;
  options.picture.flagStart = flagStart.get();
  options.picture.flagFinish = flagFinish.get();
  options.picture.places = gpx.get();
  options.style.units = page.units;
  options.style.dashForMissing = true;
  options.markA = page.markA;
  options.markB = page.markB;
  options.landscape = page.landscape;

  const PictureFormat picture = format == RenderFormat::Png   ? PictureFormat::Png
                                : format == RenderFormat::Svg ? PictureFormat::Svg
                                                              : PictureFormat::Pdf;
  // The report has its own page size, so `width` and `height` count only for PNG and SVG.
  const std::string why = writePictureFile(
      output, picture, report ? reportPageWidth(page.landscape) : width,
      report ? reportPageHeight(page.landscape) : height,
      [&](cairo_t* cr) {
        if (report)
          drawTrackReport(cr, *gpx, *track, ways, options);
        else
          renderTrackPicture(cr, width, height, *track, ways, options.picture);
      });
  // Compared by its exact text, so rewording that result in writePictureFile would send it to the
  // general message below.
  if (why == "cannot write") {
    err << "tarnvik-info: cannot write " << output << ": " << why << "\n";
    return 1;
  }
  if (!why.empty()) {
    err << "tarnvik-info: " << output << ": " << why << "\n";
    return 1;
  }
  return 0;
}
