// SPDX-License-Identifier: GPL-3.0-or-later
// The report page of a track: one A4 page with its name and date, the picture
// of the track over its map, its profiles and its figures (and the A-B
// section's), drawn in one place for tarnvik-info and the window's export.
#pragma once

#include <cairo.h>

#include <vector>

#include "map/OsmMap.h"
#include "map/TrackPicture.h"
#include "view/TrackAnalysis.h"

class Gpx;
class Track;

// The page, A4 portrait, in points; landscape swaps the sides.
constexpr double kReportPageWidth = 595.28;
constexpr double kReportPageHeight = 841.89;

struct ReportOptions {
  TrackPictureOptions picture;  // the map picture's view, flags, places, legend
  // The texts' language, the numbers' decimal separator and the units of the
  // figures and profiles (the window's: windowDisplayStyle).
  DisplayStyle style;
  // Markers A and B (point indices, negative for unset): with both set the
  // page adds the section's figures.
  long markA = -1;
  long markB = -1;
  bool landscape = false;
};

// The page's width and height in points.
double reportPageWidth(bool landscape);
double reportPageHeight(bool landscape);

// The graph modes of the page's profiles for `track`, in order: the height,
// then the speed when the track has a timed step, then the heart rate when
// it has one.
std::vector<int> reportProfiles(const Track& track);

// Draws the report page of `track` of `gpx` over `ways` onto `cr` (in points):
// the title, the start time when the track has one, the picture as
// renderTrackPicture draws it with `options.picture`, the profiles, and the
// information tree's figures of the track (and of the A-B section), as
// `options` says.
void drawTrackReport(cairo_t* cr, const Gpx& gpx, const Track& track,
                     const std::vector<OsmWay>& ways, const ReportOptions& options);
