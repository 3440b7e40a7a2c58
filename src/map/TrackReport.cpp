// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/TrackReport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "view/GraphAxis.h"
#include "view/TrackAnalysis.h"
#include "view/TrackGraph.h"
#include "view/TrackPainter.h"

namespace {

// The report page: A4 in points.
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

}  // namespace

void drawTrackReport(cairo_t* cr, const Gpx& gpx, const Track& track,
                     const std::vector<OsmWay>& ways, const TrackPictureOptions& options) {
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
  const int pictureWidth = static_cast<int>(kReportPageWidth - 2 * kMargin);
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
  const double columnWidth = (kReportPageWidth - 2 * kMargin) / 2;
  // The rows close up when the sensors' figures would run off the page.
  const double room = kReportPageHeight - kMargin - y;
  const double rowHeight = perColumn > 0 ? std::min(16.0, room / static_cast<double>(perColumn)) : 16;
  for (size_t i = 0; i < figures.size(); ++i) {
    const double x = kMargin + (i < perColumn ? 0 : columnWidth);
    const double rowY = y + rowHeight * static_cast<double>(i < perColumn ? i : i - perColumn);
    drawText(cr, x, rowY, 10, false, figures[i]->parameter);
    drawText(cr, x + 100, rowY, 10, true, figures[i]->value);
  }
}

