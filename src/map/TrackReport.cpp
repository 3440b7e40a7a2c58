// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/TrackReport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "translation.h"
#include "view/GraphAxis.h"
#include "view/TrackAnalysis.h"
#include "view/TrackGraph.h"
#include "view/TrackPainter.h"

namespace {

constexpr double kMargin = 36;
constexpr double kGap = 12;
constexpr double kFigureSize = 9;    // points of the figures' text
constexpr double kFigureRow = 13;    // their row height, unless the page is short of room
constexpr double kProfileTitle = 12; // room of a profile's name above it

void drawText(cairo_t* cr, double x, double y, double size, bool bold, const std::string& text) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

double textWidth(cairo_t* cr, double size, bool bold, const std::string& text) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// The row `id` among `rows`, null when there is none.
const InfoRow* rowOf(const std::vector<InfoRow>& rows, int id) {
  for (const InfoRow& row : rows)
    if (row.id == id) return &row;
  return nullptr;
}

// One column of the figures: a heading (a section's name, or empty for a
// column that goes on with the one before) and its rows.
struct FigureColumn {
  std::string heading;
  std::vector<const InfoRow*> rows;
};
// A section's columns: its main figures and its sensors' figures.
using FigureBlock = std::vector<FigureColumn>;

// The rows of `ids` among `rows`, in that order.
std::vector<const InfoRow*> figureRows(const std::vector<InfoRow>& rows,
                                       std::initializer_list<int> ids) {
  std::vector<const InfoRow*> figures;
  for (int id : ids)
    if (const InfoRow* row = rowOf(rows, id)) figures.push_back(row);
  return figures;
}

// The sensor rows of section `parent` with ids first to first + 11.
std::vector<const InfoRow*> sensorRows(const std::vector<InfoRow>& rows, int parent, int first) {
  std::vector<const InfoRow*> figures;
  for (const InfoRow& row : rows)
    if (row.parent == parent && row.id >= first && row.id < first + 12) figures.push_back(&row);
  return figures;
}

FigureBlock figureBlock(const std::vector<InfoRow>& rows, int section,
                        std::vector<const InfoRow*> main, std::vector<const InfoRow*> sensors) {
  const InfoRow* heading = rowOf(rows, section);
  FigureBlock block{{heading ? heading->parameter : std::string(), std::move(main)}};
  if (!sensors.empty()) block.push_back({"", std::move(sensors)});
  return block;
}

// The figures' blocks: the track's, then the section's when both markers are
// set. The main figures come first (distance, duration, moving time, ascent,
// descent, averages), then the rest; the sensors' in a column of their own.
std::vector<FigureBlock> figureBlocks(const std::vector<InfoRow>& rows, bool section) {
  const int firstSensor = sensorRowId(Sensor::HeartRate);
  std::vector<FigureBlock> blocks{
      figureBlock(rows, 2, figureRows(rows, {27, 26, 39, 37, 38, 28, 40, 22, 23, 24, 25, 20, 21, 29}),
                  sensorRows(rows, 2, firstSensor))};
  if (section)
    blocks.push_back(figureBlock(rows, 3, figureRows(rows, {30, 31, 33, 32, 55, 53, 54, 34, 56, 36, 35}),
                                 sensorRows(rows, 3, firstSensor + kSectionSensorRowOffset)));
  return blocks;
}

// How the figures sit in their box: the blocks side by side or one above the
// other, the columns' label widths and widths at kFigureSize, and the font's
// scale that makes the widest line fit.
struct FigureLayout {
  bool stacked = false;
  std::vector<std::vector<double>> labels;  // per block and column
  std::vector<std::vector<double>> widths;
  double scale = 1;
  size_t rows = 0;  // rows of text down the box, headings included
};

constexpr double kColumnGap = 14;

FigureLayout layoutFigures(cairo_t* cr, const std::vector<FigureBlock>& blocks, double width) {
  FigureLayout layout;
  double across = 0;  // all blocks side by side
  double widest = 0;  // the widest block
  size_t tallest = 0;
  size_t stackedRows = 0;
  for (const FigureBlock& block : blocks) {
    std::vector<double> labels, widths;
    double blockWidth = 0;
    size_t blockRows = 0;
    for (const FigureColumn& column : block) {
      double label = 0, value = 0;
      for (const InfoRow* figure : column.rows) {
        label = std::max(label, textWidth(cr, kFigureSize, false, figure->parameter));
        value = std::max(value, textWidth(cr, kFigureSize, true, figure->value));
      }
      label += 8;
      const double heading = textWidth(cr, kFigureSize + 1, true, column.heading);
      labels.push_back(label);
      widths.push_back(std::max(label + value, heading) + kColumnGap);
      blockWidth += widths.back();
      blockRows = std::max(blockRows, column.rows.size() + 1);
    }
    layout.labels.push_back(labels);
    layout.widths.push_back(widths);
    across += blockWidth;
    widest = std::max(widest, blockWidth);
    tallest = std::max(tallest, blockRows);
    stackedRows += blockRows + (stackedRows > 0 ? 1 : 0);
  }
  layout.stacked = across > width && blocks.size() > 1;
  layout.rows = layout.stacked ? stackedRows : tallest;
  const double need = layout.stacked ? widest : across;
  layout.scale = need > width && need > 0 ? width / need : 1;
  return layout;
}

// Draws `blocks` as `layout` places them in the box at x, y of `height`.
void drawFigures(cairo_t* cr, double x, double y, double height,
                 const std::vector<FigureBlock>& blocks, const FigureLayout& layout) {
  const double s = layout.scale;
  // The rows close up when the figures would run off the page.
  const double row = layout.rows > 0
                         ? std::min(kFigureRow * s, height / static_cast<double>(layout.rows))
                         : kFigureRow;
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  double left = x, top = y;
  for (size_t b = 0; b < blocks.size(); ++b) {
    size_t blockRows = 0;
    double at = left;
    for (size_t c = 0; c < blocks[b].size(); ++c) {
      const FigureColumn& column = blocks[b][c];
      double line = top + row;
      if (!column.heading.empty())
        drawText(cr, at, line - 2, (kFigureSize + 1) * s, true, column.heading);
      for (const InfoRow* figure : column.rows) {
        line += row;
        drawText(cr, at, line - 2, kFigureSize * s, false, figure->parameter);
        drawText(cr, at + layout.labels[b][c] * s, line - 2, kFigureSize * s, true, figure->value);
      }
      at += layout.widths[b][c] * s;
      blockRows = std::max(blockRows, column.rows.size() + 1);
    }
    if (layout.stacked)
      top += row * static_cast<double>(blockRows + 1);
    else
      left = at;
  }
}

// The name of a profile's graph mode (message id).
const char* profileName(int mode) {
  switch (mode) {
    case TrackGraph::kSpeed: return N_("Speed");
    case TrackGraph::kHeartRate: return N_("Heart rate");
    default: return N_("Height");
  }
}

// Draws the profile of `mode` along the distance in the box at x, y, its
// name above it.
void drawProfile(cairo_t* cr, double x, double y, double width, double height, const Track& track,
                 int mode, const DisplayStyle& style) {
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  drawText(cr, x, y + kProfileTitle - 3, kFigureSize, true, style.tr(profileName(mode)));
  TrackPainter painter;
  GraphScene graph;
  graph.track = &track;
  graph.points = track.getWayPointCount();
  graph.mode = mode;
  graph.axis = GraphAxis::kDistance;
  graph.maxText = style.tr("Max: ");
  graph.decimalPoint = style.decimalPoint;
  graph.units = style.units;
  const char* note = TrackGraph::missingNote(mode);
  graph.noSpeedText = note ? style.tr(note) : "";
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height - kProfileTitle);
  cairo_save(cr);
  cairo_translate(cr, x, y + kProfileTitle);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  painter.drawGraph(cr, w, h, graph);
  cairo_restore(cr);
}

// Draws the picture of the track over its map in the box at x, y, as
// renderTrackPicture does, with the A-B section marked when `section`.
void drawPicture(cairo_t* cr, double x, double y, int width, int height, const Track& track,
                 const std::vector<OsmWay>& ways, const ReportOptions& options, bool section) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  TrackScene scene = trackPictureScene(track, ways, width, height, options.picture);
  if (section) {
    scene.markA = static_cast<int>(options.markA);
    scene.markB = static_cast<int>(options.markB);
  }
  const std::vector<DocumentWaypoint> places = options.picture.places
                                                   ? documentWaypoints(*options.picture.places)
                                                   : std::vector<DocumentWaypoint>{};
  renderTrackScene(cr, width, height, scene, options.picture.legend, ways, places,
                   options.picture.translate, options.picture.threads);
  cairo_restore(cr);
}

}  // namespace

double reportPageWidth(bool landscape) { return landscape ? kReportPageHeight : kReportPageWidth; }
double reportPageHeight(bool landscape) { return landscape ? kReportPageWidth : kReportPageHeight; }

std::vector<int> reportProfiles(const Track& track) {
  std::vector<int> modes{TrackGraph::kHeight};
  if (TrackGraph::hasValues(track, TrackGraph::kSpeed)) modes.push_back(TrackGraph::kSpeed);
  if (track.hasHeartRate()) modes.push_back(TrackGraph::kHeartRate);
  return modes;
}

void drawTrackReport(cairo_t* cr, const Gpx& gpx, const Track& track,
                     const std::vector<OsmWay>& ways, const ReportOptions& options) {
  const DisplayStyle& style = options.style;
  const double pageWidth = reportPageWidth(options.landscape);
  const double pageHeight = reportPageHeight(options.landscape);
  const double width = pageWidth - 2 * kMargin;

  // The title and the start time, when the track has one.
  double y = kMargin + 18;
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  drawText(cr, kMargin, y, 18, true, trackTitle(&gpx, track, style.tr));
  const std::vector<InfoRow> rows =
      infoTreeRows(&gpx, &track, options.markA, options.markB, style);
  const InfoRow* start = rowOf(rows, 20);
  if (start && !start->value.empty() && start->value != "-") {
    y += 16;
    drawText(cr, kMargin, y, 11, false, start->parameter + " " + start->value);
  }
  y += kGap;

  const bool section = validMark(track, options.markA) && validMark(track, options.markB);
  const std::vector<FigureBlock> blocks = figureBlocks(rows, section);
  const std::vector<int> profiles = reportProfiles(track);
  const double bottom = pageHeight - kMargin;

  if (!options.landscape) {
    // Portrait: the picture across the page, the profiles under it, the
    // figures at the foot. The picture gives up room down to a quarter of
    // the page, then the profiles down to 60 points, before the figures'
    // rows close up.
    const FigureLayout layout = layoutFigures(cr, blocks, width);
    const double figuresHeight = kFigureRow * layout.scale * static_cast<double>(layout.rows);
    const double n = static_cast<double>(profiles.size());
    const double room = bottom - y;
    const double minPicture = room / 4;
    double profileHeight = profiles.size() > 2 ? 90 : 110;
    const double spare = room - figuresHeight - n * (profileHeight + kGap) - kGap - minPicture;
    if (spare < 0) profileHeight = std::max(60.0, profileHeight + spare / n);
    const double picture = std::min(
        width * 3 / 4, std::max(minPicture, room - n * (profileHeight + kGap) - figuresHeight - kGap));
    drawPicture(cr, kMargin, y, static_cast<int>(width), static_cast<int>(picture), track, ways,
                options, section);
    y += picture + kGap;
    for (int mode : profiles) {
      drawProfile(cr, kMargin, y, width, profileHeight, track, mode, style);
      y += profileHeight + kGap;
    }
    drawFigures(cr, kMargin, y, bottom - y, blocks, layout);
    return;
  }
  // Landscape: the picture at the left and the figures at the right, the
  // profiles side by side across the foot.
  const double profileHeight = 140;
  const double top = bottom - y - profileHeight - kGap;
  const double pictureWidth = width * 0.52;
  drawPicture(cr, kMargin, y, static_cast<int>(pictureWidth), static_cast<int>(top), track, ways,
              options, section);
  const double figuresWidth = width - pictureWidth - kGap;
  const FigureLayout layout = layoutFigures(cr, blocks, figuresWidth);
  drawFigures(cr, kMargin + pictureWidth + kGap, y, top, blocks, layout);
  const double n = static_cast<double>(profiles.size());
  const double each = (width - kGap * (n - 1)) / n;
  for (size_t i = 0; i < profiles.size(); ++i)
    drawProfile(cr, kMargin + (each + kGap) * static_cast<double>(i), bottom - profileHeight, each,
                profileHeight, track, profiles[i], style);
}
