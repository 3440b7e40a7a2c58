// SPDX-License-Identifier: GPL-3.0-or-later
// The report page of a track: one A4 page with its name and date, the picture
// of the track over its map, the height profile and the figures, drawn in one
// place for tarnvik-info and the window's export.
#pragma once

#include <cairo.h>

#include <vector>

#include "map/OsmMap.h"
#include "map/TrackPicture.h"

class Gpx;
class Track;

// The page, A4 portrait, in points.
constexpr double kReportPageWidth = 595.28;
constexpr double kReportPageHeight = 841.89;

// Draws the report page of `track` of `gpx` over `ways` onto `cr` (in points):
// the title, the start time when the track has one, the picture as
// renderTrackPicture draws it with `options`, the height profile along the
// distance, and the information tree's figures in two columns.
void drawTrackReport(cairo_t* cr, const Gpx& gpx, const Track& track,
                     const std::vector<OsmWay>& ways, const TrackPictureOptions& options);
