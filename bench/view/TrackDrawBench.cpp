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

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "view/TrackPainter.h"
#include "view/TrackProjection.h"
#include "gpx/WayPoint.h"

namespace {

constexpr int kCanvasW = 520, kCanvasH = 522, kGraphW = 520, kGraphH = 130;

// A recorded ride: a smooth random walk of about 5 m per second with a
// changing heading, rolling elevation and one point per second.
std::unique_ptr<Track> rideTrack(size_t count) {
  auto track = std::make_unique<Track>();
  std::mt19937 random(42);
  std::normal_distribution<double> turn(0, 0.08), climb(0, 0.4);
  double lat = 48.1, lon = 11.5, heading = 0.3, elevation = 520;
  for (size_t i = 0; i < count; ++i) {
    auto* p = new WayPoint;
    p->setLatitude(lat);
    p->setLongitude(lon);
    p->setElevation(elevation);
    p->setSecond(static_cast<long>(1700000000 + i));
    track->addWayPoint(p);
    heading += turn(random);
    elevation += climb(random);
    lat += 4.5e-5 * std::cos(heading);
    lon += 6.7e-5 * std::sin(heading);
  }
  return track;
}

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

struct Fixture {
  std::unique_ptr<Track> track;
  ViewState view;
  ProjectionBounds bounds;
  explicit Fixture(size_t count) : track(rideTrack(count)), bounds(trackProjectionBounds(*track)) {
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
};

void PlainPolyline(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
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
      if (i == 0)
        cairo_move_to(canvas.cr, x, y);
      else
        cairo_line_to(canvas.cr, x, y);
    }
    cairo_stroke(canvas.cr);
    cairo_surface_flush(canvas.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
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
void DrawCanvas(benchmark::State& state, bool allOptions) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Surface canvas(kCanvasW, kCanvasH);
  TrackPainter painter;
  int frame = 0;
  const int64_t change = state.range(1);
  for (auto _ : state) {
    ++frame;
    if (change == 1) f.view.panX += 4;
    if (change == 2) f.view.angleZ = (frame % 2) ? 16 : 15;
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, allOptions);
    TrackScene scene = f.scene(projection, allOptions);
    scene.cursor += frame % 7;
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
  f.view.zoom = 8;
  {
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    double x, y;
    projection.project(f.track->getWayPointCount() / 2, x, y, false);
    f.view.panX = kCanvasW / 2.0 - x;
    f.view.panY = kCanvasH / 2.0 - y;
  }
  int frame = 0;
  for (auto _ : state) {
    f.view.panY += (++frame % 2) ? 0.5 : -0.5;  // drawn afresh in every frame
    const TrackProjection projection(*f.track, f.view, f.bounds, kCanvasW, kCanvasH, false);
    painter.drawCanvas(canvas.cr, kCanvasW, kCanvasH, f.scene(projection, false));
    cairo_surface_flush(canvas.surface);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void DrawGraph(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Surface graph(kGraphW, kGraphH);
  TrackPainter painter;
  GraphScene scene;
  scene.track = f.track.get();
  scene.mode = static_cast<int>(state.range(1));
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

}  // namespace

BENCHMARK(PlainPolyline)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawCanvas, default_options, false)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {2, 1, 0}})
    ->ArgNames({"points", "change"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawCanvas, all_options, true)
    ->ArgsProduct({{1000, 10000, 100000}, {1}})
    ->ArgNames({"points", "change"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DrawCanvasZoomed)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainGraphPolyline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawGraph)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 2}, {1, 0}})
    ->ArgNames({"points", "mode", "fresh"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFrame)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1, 2}})
    ->ArgNames({"points", "changes"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SelectTrack)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
