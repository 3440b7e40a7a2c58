// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the track canvas and the statistics graph at the window's design
// size (canvas 520 x 522, graph 520 x 130), and the figures of a track
// selection. The peer is one plain cairo polyline of the same projected
// points on the same surface: the least any drawing of that track costs.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "RideTrack.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "view/LineLevels.h"
#include "view/StatusText.h"
#include "view/StrokeBands.h"
#include "view/TrackAnalysis.h"
#include "view/TrackPainter.h"
#include "view/TrackProjection.h"
#include "gpx/WayPoint.h"

namespace {

constexpr int kCanvasW = 520, kCanvasH = 522, kGraphW = 520, kGraphH = 130;

struct Surface {
  cairo_surface_t* surface;
  cairo_t* cr;
  Surface(int w, int h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

// Kind 0: the winding ride (rideTrack), which at 1,000,000 points puts 5000 km
// into the canvas and covers it nearly solid; kind 1: the tour (tourTrack),
// whose line at the fitted zoom is a few thousand pixels long.
std::unique_ptr<Track> benchTrack(size_t count, int kind) {
  return kind == 1 ? tourTrack(count) : rideTrack(count);
}

struct Fixture {
  std::unique_ptr<Track> track;
  ViewState view;
  ProjectionBounds bounds;
  explicit Fixture(size_t count, int kind = 0)
      : track(benchTrack(count, kind)), bounds(trackProjectionBounds(*track)) {
    view.angleX = 30;  // a tilted view, as the viewer is mostly used
    view.angleZ = 15;
  }
  TrackScene scene(const TrackProjection& projection, bool allOptions) const {
    const int n = static_cast<int>(track->getWayPointCount());
    TrackScene s;
    s.track = &projection.track();
    s.points = projection.track().getWayPointCount();
    s.bounds = projection.projector().bounds();
    s.view = projection.view();
    s.cursor = n / 2;
    s.markA = n / 3;
    s.markB = n / 3 + n / 10;
    s.showDirect = allOptions;
    s.showHeight = allOptions;
    s.showWaypoints = allOptions;
    return s;
  }
  // Zoomed in `zoom` times about the middle point.
  void zoomAboutMiddle(double zoom) {
    view.zoom = zoom;
    view.panX = view.panY = 0;
    const TrackProjection projection(*track, view, bounds, kCanvasW, kCanvasH, false);
    double x, y;
    projection.project(track->getWayPointCount() / 2, x, y, false);
    view.panX = kCanvasW / 2.0 - x;
    view.panY = kCanvasH / 2.0 - y;
  }
  // Draws the scene once and waits for the line's levels, which the viewer
  // makes on a worker when a track is shown: the frames measured after this
  // are those of a track that has been on screen for a moment.
  void settle(TrackPainter& painter, cairo_t* cr, bool allOptions) const {
    const TrackProjection projection(*track, view, bounds, kCanvasW, kCanvasH, allOptions);
    painter.drawCanvas(cr, kCanvasW, kCanvasH, scene(projection, allOptions));
    painter.finishLineLevels();
  }
};

// The peer's frames: the background and one polyline of every point of the
// fixture's view.
void strokeEveryPoint(benchmark::State& state, const Fixture& f) {
  Surface canvas(kCanvasW, kCanvasH);
  const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
  const size_t n = f.track->getWayPointCount();
  for (auto _ : state) {
    cairo_set_source_rgb(canvas.cr, 0.96, 0.97, 0.98);
    cairo_paint(canvas.cr);
    cairo_set_source_rgb(canvas.cr, 0.08, 0.38, 0.70);
    cairo_set_line_width(canvas.cr, 2.5);
    for (size_t i = 0; i < n; ++i) {
      double x, y;
      projection.project(i, x, y);
      cairo_line_to(canvas.cr, x, y);  // the first point only starts the line
    }
    cairo_stroke(canvas.cr);
    cairo_surface_flush(canvas.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void PlainPolyline(benchmark::State& state) {
  strokeEveryPoint(state, Fixture(static_cast<size_t>(state.range(0))));
}

// The graph's peer: one plain polyline through every height sample.
void PlainGraphPolyline(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Surface graph(kGraphW, kGraphH);
  const size_t n = f.track->getWayPointCount();
  std::vector<double> values(n);
  for (size_t i = 0; i < n; ++i) values[i] = f.track->getWayPoint(static_cast<long>(i))->getElevation();
  const TrackGraph::Range range = TrackGraph::rangeOf(values.data(), n);
  for (auto _ : state) {
    cairo_set_source_rgb(graph.cr, 0.98, 0.98, 0.98);
    cairo_paint(graph.cr);
    cairo_set_source_rgb(graph.cr, 0.12, 0.42, 0.68);
    cairo_set_line_width(graph.cr, 2);
    for (size_t i = 0; i < n; ++i)
      cairo_line_to(graph.cr, TrackGraph::sampleX(i, n, kGraphW),
                    TrackGraph::sampleY(values[i], range, kGraphH));
    cairo_stroke(graph.cr);
    cairo_surface_flush(graph.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Range 1: what changes in every frame: 0 only the cursor, and the picture
// under it is kept; 1 the pan by 4 whole pixels (dragging the view at 240
// pixels a second), so that the canvas is composed anew from the kept layer of
// the track, which is drawn again after every canvas width; 2 the turn (as
// turning, zooming or following the cursor do), so that the points are also
// projected, the line simplified and drawn anew.
// Range 2: what colours the track line (TrackColour::Kind, 0 its one colour).
void DrawCanvas(benchmark::State& state, bool allOptions) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Surface canvas(kCanvasW, kCanvasH);
  TrackPainter painter;
  f.settle(painter, canvas.cr, allOptions);
  int frame = 0;
  const int64_t change = state.range(1);
  for (auto _ : state) {
    ++frame;
    if (change == 1) f.view.panX += 4;
    if (change == 2) f.view.angleZ = (frame % 2) ? 16 : 15;
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, allOptions);
    TrackScene scene = f.scene(projection, allOptions);
    scene.cursor += frame % 7;
    scene.colourBy = static_cast<int>(state.range(2));
    scene.colourTitle = "Speed";
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, scene);
    cairo_surface_flush(canvas.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Zoomed in 8 times about the cursor: most of the track lies off the canvas.
void DrawCanvasZoomed(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Surface canvas(kCanvasW, kCanvasH);
  TrackPainter painter;
  f.zoomAboutMiddle(8);
  f.settle(painter, canvas.cr, false);
  int frame = 0;
  for (auto _ : state) {
    f.view.panY += (++frame % 2) ? 0.5 : -0.5;  // drawn afresh in every frame
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, f.scene(projection, false));
    cairo_surface_flush(canvas.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Ranges: points, TrackGraph::Mode, drawn afresh (1) or only the cursor
// moved (0), GraphAxis::Kind of the x-axis (3 the point number).
void DrawGraph(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Surface graph(kGraphW, kGraphH);
  TrackPainter painter;
  GraphScene scene;
  scene.track = f.track.get();
  scene.mode = static_cast<int>(state.range(1));
  scene.axis = static_cast<int>(state.range(3));
  scene.cursor = static_cast<int>(f.track->getWayPointCount() / 2);
  const bool fresh = state.range(2) != 0;
  for (auto _ : state) {
    if (fresh) ++scene.revision;  // as after selecting a track or changing the mode
    painter.drawGraph(graph.cr, kGraphW, kGraphH, scene);
    cairo_surface_flush(graph.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One frame of the viewer without the map: the canvas with the default
// options and the combined graph. Range 1 says what changes from frame to
// frame: 0 only the cursor, so the kept pictures serve; 1 the view turns (as
// zooming, turning, following the cursor do), so the canvas is drawn afresh;
// 2 also the graph's series (the worst case, as in the frame after a track is
// selected or the graph mode is changed).
void DrawFrame(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Surface canvas(kCanvasW, kCanvasH), graph(kGraphW, kGraphH);
  TrackPainter painter;
  GraphScene graphScene;
  graphScene.track = f.track.get();
  graphScene.mode = 2;
  graphScene.cursor = static_cast<int>(f.track->getWayPointCount() / 2);
  const int64_t changes = state.range(1);
  f.settle(painter, canvas.cr, false);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    if (changes >= 1) f.view.angleZ = (frame % 2) ? 16 : 15;
    if (changes >= 2) ++graphScene.revision;
    graphScene.cursor = static_cast<int>(f.track->getWayPointCount() / 2) + frame % 7;
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    TrackScene scene = f.scene(projection, false);
    scene.cursor = graphScene.cursor;
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, scene);
    painter.drawGraph(graph.cr, kGraphW, kGraphH, graphScene);
    cairo_surface_flush(canvas.surface);
    cairo_surface_flush(graph.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The plain polyline of every point (the peer) for the ride or the tour
// (range 1) at zoom 1 or zoomed in about the middle point (range 2).
void PlainPolylineView(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
  f.zoomAboutMiddle(static_cast<double>(state.range(2)));
  strokeEveryPoint(state, f);
}

// The canvas (default options, cursor and markers) while the view turns by a
// degree a frame (range 3 = 0, the angle buttons and keys, "Follow
// direction") or zooms by 3 % a frame in and out (range 3 = 1, the wheel), for
// the ride or the tour (range 1) at zoom 1 or 8 (range 2).
void TurnAndZoom(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
  const double zoom = static_cast<double>(state.range(2));
  f.zoomAboutMiddle(zoom);
  Surface canvas(kCanvasW, kCanvasH);
  TrackPainter painter;
  f.settle(painter, canvas.cr, false);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    if (state.range(3) == 0) {
      f.view.angleZ = (15 + frame) % 360;
    } else {
      f.view.zoom = zoom * (frame % 2 ? 1.03 : 1.0);
    }
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, f.scene(projection, false));
    cairo_surface_flush(canvas.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The canvas turning a degree a frame at the fitted zoom for the ride or the
// tour (state.range(1)), its line coloured by `colourBy`.
void turnAtTheFittedZoom(benchmark::State& state, int colourBy) {
  Fixture f(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
  Surface canvas(kCanvasW, kCanvasH);
  TrackPainter painter;
  f.settle(painter, canvas.cr, false);
  int frame = 0;
  for (auto _ : state) {
    f.view.angleZ = (15 + ++frame) % 360;
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    TrackScene scene = f.scene(projection, false);
    scene.colourBy = colourBy;
    scene.colourTitle = "Speed";
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, scene);
    cairo_surface_flush(canvas.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The plain line turning, its strokes on range 2 threads (1: every stroke
// whole on the drawing thread, the peer of the bands; 0: the default number).
void TurnOnThreads(benchmark::State& state) {
  setStrokeThreads(static_cast<unsigned>(state.range(2)));
  turnAtTheFittedZoom(state, TrackColour::kPlain);
  setStrokeThreads(0);
}

// The line coloured by range 2 (TrackColour::Kind, 0 the plain line: the
// peer in the same run).
void TurnColoured(benchmark::State& state) {
  turnAtTheFittedZoom(state, static_cast<int>(state.range(2)));
}

// The frame in which a drag leaves the kept layer of the track (drawn anew
// for the next three canvases each way): the frames before it are not timed.
void LeaveDragLayer(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
  f.zoomAboutMiddle(static_cast<double>(state.range(2)));
  Surface canvas(kCanvasW, kCanvasH);
  TrackPainter painter;
  f.settle(painter, canvas.cr, false);
  for (auto _ : state) {
    state.PauseTiming();
    f.view.panX += 2000;  // far away: drawn directly
    TrackProjection far(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, f.scene(far, false));
    f.view.panX -= 2000;
    TrackProjection back(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, f.scene(back, false));
    f.view.panX += 4;  // a whole-pixel step from there: the drag makes its layer
    state.ResumeTiming();
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, f.scene(projection, false));
    cairo_surface_flush(canvas.surface);
  }
}

// Making the line's levels of a track: the copy of its points into the
// track's own coordinates (on the drawing thread, range 2 = 0) and the
// simplifications (on the worker, range 2 = 1; range 2 = 2 on the
// LineLevels::buildThreads() threads the viewer's workers use).
void BuildLineLevels(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
  const TrackLocalPoints points = trackLocalPoints(*f.track, f.bounds, false);
  for (auto _ : state) {
    if (state.range(2) == 0) {
      TrackLocalPoints copy = trackLocalPoints(*f.track, f.bounds, false);
      benchmark::DoNotOptimize(copy.xyz.data());
    } else {
      LineLevels levels;
      levels.build(points, nullptr, state.range(2) == 2 ? LineLevels::buildThreads() : 1);
      benchmark::DoNotOptimize(levels.count());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Selecting a track: its figures, the rows of the information tree and the
// status line, with markers set.
void SelectTrack(benchmark::State& state) {
  Gpx gpx;
  gpx.addTrack(rideTrack(static_cast<size_t>(state.range(0))).release());
  const Track* track = gpx.getTrack(0);
  const long n = static_cast<long>(track->getWayPointCount());
  for (auto _ : state) {
    auto rows = infoTreeRows(&gpx, track, n / 3, 2 * n / 3);
    benchmark::DoNotOptimize(rows.data());
    auto status = trackSelectedStatusText("/data/ride.gpx", &gpx, *track);
    benchmark::DoNotOptimize(status.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The canvas drawn through every projected point, as the first frames of a
// long track are while its line's levels are being made: turning by a degree
// every frame with all options on (height lines, dots, direct line, the A-B
// section), the line in one colour or coloured by speed. Peer: PlainPolylineView.
void EveryPointCanvas(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Surface canvas(kCanvasW, kCanvasH);
  TrackPainter painter;
  painter.useLineLevels(false);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    f.view.angleZ = (frame % 2) ? 16 : 15;
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, true);
    TrackScene scene = f.scene(projection, true);
    scene.colourBy = static_cast<int>(state.range(1));
    scene.colourTitle = "Speed";
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, scene);
    cairo_surface_flush(canvas.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(PlainPolyline)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawCanvas, default_options, false)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {2, 1, 0}, {0}})
    ->ArgNames({"points", "change", "colour"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawCanvas, all_options, true)
    ->ArgsProduct({{1000, 10000, 100000}, {1}, {0}})
    ->ArgNames({"points", "change", "colour"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DrawCanvasZoomed)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainGraphPolyline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawGraph)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 2}, {1, 0}, {3}})
    ->ArgNames({"points", "mode", "fresh", "axis"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFrame)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1, 2}})
    ->ArgNames({"points", "changes"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SelectTrack)->Arg(100000)->Unit(benchmark::kMillisecond);
// Turning and zooming the ride and the tour, with their plain polylines.
BENCHMARK(PlainPolylineView)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {1, 8}})
    ->ArgNames({"points", "tour", "zoom"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TurnAndZoom)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {1, 8}, {0, 1}})
    ->ArgNames({"points", "tour", "zoom", "zooming"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TurnOnThreads)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {1, 0}})
    ->ArgNames({"points", "tour", "threads"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TurnColoured)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"points", "tour", "colour"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LeaveDragLayer)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {1, 8}})
    ->ArgNames({"points", "tour", "zoom"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EveryPointCanvas)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"points", "colour"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BuildLineLevels)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {0, 1, 2}})
    ->ArgNames({"points", "tour", "worker"})
    ->Unit(benchmark::kMillisecond);
// A selected track of 1,000,000 points: the plain drawings beside the
// coloured line and the graph on its other axes and in gradient mode.
BENCHMARK(PlainPolyline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawCanvas, default_options, false)
    ->ArgsProduct({{1000000}, {2}, {0, 1, 2, 3}})
    ->ArgNames({"points", "change", "colour"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DrawGraph)
    ->Args({1000000, 0, 1, 3})
    ->Args({1000000, 0, 1, 0})
    ->Args({1000000, 0, 1, 1})
    ->Args({1000000, 0, 1, 2})
    ->Args({1000000, 3, 1, 0})
    ->Args({1000000, 2, 1, 0})
    ->ArgNames({"points", "mode", "fresh", "axis"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
