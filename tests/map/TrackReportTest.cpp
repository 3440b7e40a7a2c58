// SPDX-License-Identifier: GPL-3.0-or-later
// The report page as its reader sees it: the text pdftotext takes from the
// PDF, in the style the caller gives (language, decimal separator), with or
// without the A-B section, portrait and landscape.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "map/TrackReport.h"

namespace {

std::string asset(const char* name) { return std::string(TARNVIK_SOURCE_DIR) + "/data/" + name; }

// A few of the page's texts in German, standing for a catalog.
const char* german(const char* id) {
  static const char* const kTexts[][2] = {
      {"Track analyses", "Analyse"}, {"A-B analyses", "A-B-Analyse"}, {"Point A", "Punkt A"},
      {"Distance", "Distanz"},       {"Height", "Höhe"},              {"Speed", "Geschwindigkeit"},
  };
  for (const auto& text : kTexts)
    if (std::strcmp(text[0], id) == 0) return text[1];
  return id;
}

// The length in km of points `begin` to `end` of `track` (one segment), by
// the haversine formula on a sphere of 6371 km.
double haversineKm(const Track& track, long begin, long end) {
  double km = 0;
  for (long i = begin; i < end; ++i) {
    const WayPoint& a = *track.getWayPoint(i);
    const WayPoint& b = *track.getWayPoint(i + 1);
    const double rad = M_PI / 180;
    const double p1 = a.getLatitude() * rad, p2 = b.getLatitude() * rad;
    const double h = std::pow(std::sin((p2 - p1) / 2), 2) +
                     std::cos(p1) * std::cos(p2) *
                         std::pow(std::sin((b.getLongitude() - a.getLongitude()) * rad / 2), 2);
    km += 2 * 6371 * std::asin(std::sqrt(h));
  }
  return km;
}

// "0.22 km" with `point` as the decimal separator.
std::string kmText(double km, const std::string& point) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f km", km);
  std::string out = text;
  out.replace(out.find('.'), 1, point);
  return out;
}

// The page drawn into a PDF and read back by pdftotext -layout, its runs of
// spaces closed up.
std::string reportText(const Gpx& gpx, const Track& track, const ReportOptions& options) {
  char path[] = "/tmp/tarnvik-report-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  cairo_surface_t* surface = cairo_pdf_surface_create(path, reportPageWidth(options.landscape),
                                                      reportPageHeight(options.landscape));
  cairo_t* cr = cairo_create(surface);
  drawTrackReport(cr, gpx, track, {}, options);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  std::string text;
  const std::string command = std::string("pdftotext -layout ") + path + " -";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
  }
  std::remove(path);
  std::string closed;
  for (char c : text)
    if (!(c == ' ' && !closed.empty() && closed.back() == ' ')) closed += c;
  return closed;
}

}  // namespace

TEST(TrackReport, TextsNumbersAndSectionAsAsked) {
  std::unique_ptr<Gpx> gpx(analyzeXmlFile(asset("test-track.gpx").c_str()));
  ASSERT_TRUE(gpx);
  const Track& track = *gpx->getTrack(0);
  ASSERT_GT(track.getWayPointCount(), 40u);
  const double whole = haversineKm(track, 0, static_cast<long>(track.getWayPointCount()) - 1);
  const double section = haversineKm(track, 5, 40);

  struct Case {
    const char* name;
    bool landscape;
    long a, b;
    const char* point;
    bool translated;
  };
  const Case cases[] = {
      {"portrait, English, no section", false, -1, -1, ".", false},
      {"portrait, German, comma, section", false, 5, 40, ",", true},
      {"landscape, English, section", true, 40, 5, ".", false},
      {"landscape, one marker only", true, 5, -1, ",", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportOptions options;
    options.landscape = c.landscape;
    options.markA = c.a;
    options.markB = c.b;
    options.style.decimalPoint = c.point;
    if (c.translated) options.style.tr = german;
    const std::string text = reportText(*gpx, track, options);
    const bool both = c.a >= 0 && c.b >= 0;
    EXPECT_NE(text.find("Morgenrunde (Haydnstraße)"), std::string::npos) << text;
    EXPECT_NE(text.find(kmText(whole, c.point)), std::string::npos) << text;
    EXPECT_EQ(text.find(kmText(whole, c.point == std::string(".") ? "," : ".")), std::string::npos)
        << text;
    const char* distance = c.translated ? "Distanz" : "Distance";
    EXPECT_NE(text.find(distance), std::string::npos) << text;
    EXPECT_NE(text.find(c.translated ? "Höhe" : "Height"), std::string::npos) << text;
    EXPECT_NE(text.find(c.translated ? "Geschwindigkeit" : "Speed"), std::string::npos) << text;
    const char* heading = c.translated ? "A-B-Analyse" : "A-B analyses";
    EXPECT_EQ(text.find(heading) != std::string::npos, both) << text;
    EXPECT_EQ(text.find(kmText(section, c.point)) != std::string::npos, both) << text;
    // Marker A as the user counts points, from 1.
    if (both) {
      const std::string pointA =
          std::string(c.translated ? "Punkt A" : "Point A") + " " + std::to_string(c.a + 1);
      EXPECT_NE(text.find(pointA), std::string::npos) << text;
    }
  }
}
