// SPDX-License-Identifier: GPL-3.0-or-later
// Map drawing speed: the rebuild of the cached map picture and a frame with a
// cached map, on the track canvas of a 1100 x 720 window (520 x 522 pixels),
// for generated town maps of 1,000, 10,000 and 100,000 ways. Each figure has a
// peer in the same run: a plain stroke of every way without style for the
// rebuild, and a plain paint of a surface of the cache's size for the frame.
//
//   build/bin/bench_map_drawing --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "map/MapCache.h"
#include "map/MapRenderer.h"
#include "map/OsmMap.h"
#include "gpx/Track.h"
#include "view/ViewProjection.h"
#include "gpx/WayPoint.h"

namespace {

constexpr int kW = 520, kH = 522;
constexpr double kLat = 48.137, kLon = 11.575;
constexpr double kMetre = 1.0 / 111320;  // degrees of latitude per metre

// A generated town with the make-up of OSM town extracts: about 55 % buildings,
// 30 % streets, service roads and paths (a few major roads among them, some
// on bridges or in tunnels), 12 % land use, parkings and water, and a few
// waterways, railways and boundaries. Street names repeat over several ways as
// in OSM; land-use patches range from garden size to large parks (radius 20 to
// 250 m, evenly on a log scale). The area grows with the number of ways, so the
// density stays that of a town centre (about 4,000 ways per square kilometre).
struct GeneratedMap {
  std::vector<OsmWay> ways;
  std::unique_ptr<Track> track;  // a ride across the whole area
};

GeneratedMap generateMap(int count) {
  GeneratedMap map;
  std::mt19937 random(static_cast<unsigned>(count) * 7919u);
  std::uniform_real_distribution<double> unit(0, 1);
  const double sideMetres = std::sqrt(count / 4000.0) * 1000;
  const double lonPerMetre = kMetre / std::cos(kLat * gpsmath::kPi / 180);
  auto place = [&](double xMetres, double yMetres) {
    return OsmWayPoint{kLat + yMetres * kMetre, kLon + xMetres * lonPerMetre};
  };
  std::vector<std::string> streetNames;
  for (const char* stem : {"Linden", "Bahnhof", "Kirch", "Schiller", "Goethe", "Mozart", "Berg",
                           "Wald", "Garten", "Mühl", "Schul", "Am Bach", "Rosen", "Birken"}) {
    for (const char* kind : {"straße", "weg", "gasse", "allee", "ring", "platz"}) {
      streetNames.push_back(std::string(stem) + kind);
    }
  }
  auto polyline = [&](OsmWay& way, int points, double stepMetres) {
    double x = unit(random) * sideMetres, y = unit(random) * sideMetres;
    double heading = unit(random) * 2 * gpsmath::kPi;
    for (int i = 0; i < points; ++i) {
      way.points.push_back(place(x, y));
      heading += (unit(random) - 0.5) * 0.6;
      x += std::cos(heading) * stepMetres;
      y += std::sin(heading) * stepMetres;
    }
  };
  auto polygon = [&](OsmWay& way, int corners, double radiusMetres) {
    const double cx = unit(random) * sideMetres, cy = unit(random) * sideMetres;
    const double turn = unit(random) * gpsmath::kPi;
    for (int i = 0; i < corners; ++i) {
      const double a = turn + 2 * gpsmath::kPi * i / corners;
      const double r = radiusMetres * (0.75 + 0.5 * unit(random));
      way.points.push_back(place(cx + std::cos(a) * r, cy + std::sin(a) * r));
    }
    way.points.push_back(way.points.front());
    way.area = true;
  };

  auto landRadius = [&]() { return 20 * std::pow(250.0 / 20, unit(random)); };
  for (int i = 0; i < count; ++i) {
    OsmWay way;
    const double kind = unit(random);
    if (kind < 0.55) {
      way.feature = OsmFeature::Building;
      polygon(way, 4 + static_cast<int>(unit(random) * 3), 6 + unit(random) * 10);
    } else if (kind < 0.67) {
      way.feature = OsmFeature::LocalRoad;
      way.name = streetNames[static_cast<size_t>(unit(random) * streetNames.size())];
      polyline(way, 4 + static_cast<int>(unit(random) * 8), 25);
    } else if (kind < 0.74) {
      way.feature = OsmFeature::ServiceRoad;
      polyline(way, 3 + static_cast<int>(unit(random) * 4), 15);
    } else if (kind < 0.81) {
      way.feature = OsmFeature::Path;
      polyline(way, 4 + static_cast<int>(unit(random) * 10), 15);
    } else if (kind < 0.84) {
      const double road = unit(random);
      way.feature = road < 0.15   ? OsmFeature::Motorway
                    : road < 0.45 ? OsmFeature::PrimaryRoad
                                  : OsmFeature::SecondaryRoad;
      way.name = road < 0.15 ? "A 9" : streetNames[static_cast<size_t>(unit(random) * 20)];
      polyline(way, 10 + static_cast<int>(unit(random) * 20), 40);
      const double level = unit(random);
      if (level < 0.05) {
        way.bridge = true;
        way.layer = 1;
      } else if (level < 0.08) {
        way.tunnel = true;
        way.layer = -1;
      }
    } else if (kind < 0.95) {
      const OsmFeature areas[] = {OsmFeature::ResidentialArea, OsmFeature::Forest,
                                  OsmFeature::Grass, OsmFeature::IndustrialArea,
                                  OsmFeature::Parking};
      way.feature = areas[static_cast<size_t>(unit(random) * 5)];
      if (unit(random) < 0.3) way.name = "Park " + std::to_string(i);
      polygon(way, 8 + static_cast<int>(unit(random) * 12), landRadius());
    } else if (kind < 0.96) {
      way.feature = OsmFeature::WaterArea;
      way.name = "Weiher " + std::to_string(i);
      polygon(way, 10 + static_cast<int>(unit(random) * 10), landRadius());
    } else if (kind < 0.98) {
      way.feature = OsmFeature::Waterway;
      way.name = "Mühlbach";
      polyline(way, 8 + static_cast<int>(unit(random) * 12), 30);
    } else if (kind < 0.995) {
      way.feature = OsmFeature::Railway;
      polyline(way, 10 + static_cast<int>(unit(random) * 15), 50);
    } else {
      way.feature = OsmFeature::Boundary;
      way.boundary = true;
      polyline(way, 20, 60);
    }
    map.ways.push_back(std::move(way));
  }

  map.track = std::make_unique<Track>();
  for (int i = 0; i <= 200; ++i) {
    const double t = i / 200.0;
    auto* point = new WayPoint();
    const double x = sideMetres * t, y = sideMetres * (0.5 + 0.45 * std::sin(6 * t));
    point->setLatitude(kLat + y * kMetre);
    point->setLongitude(kLon + x * lonPerMetre);
    point->setElevation(520);
    map.track->addWayPoint(point);
  }
  // The ride spans the area from west to east and nearly from south to north.
  return map;
}

const GeneratedMap& mapOf(int count) {
  static std::vector<std::pair<int, std::unique_ptr<GeneratedMap>>> maps;
  for (auto& [n, map] : maps) {
    if (n == count) return *map;
  }
  maps.emplace_back(count, std::make_unique<GeneratedMap>(generateMap(count)));
  return *maps.back().second;
}

ViewState viewAt(double zoom) {
  ViewState view;
  view.zoom = zoom;
  return view;
}

void setCounters(benchmark::State& state, int ways) {
  state.counters["ways"] = ways;
  state.counters["zoom"] = static_cast<double>(state.range(1)) / 10;
}

// --- Rebuild and its peer ---------------------------------------------------

void BM_MapCacheRebuild(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GeneratedMap& map = mapOf(count);
  const ViewState view = viewAt(static_cast<double>(state.range(1)) / 10);
  for (auto _ : state) {
    cairo_surface_t* surface = buildMapCacheSurface(map.ways, *map.track, view, kW, kH);
    benchmark::DoNotOptimize(surface);
    cairo_surface_destroy(surface);
  }
  setCounters(state, count);
}

void BM_MapGeometryOnly(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GeneratedMap& map = mapOf(count);
  const ViewState view = viewAt(static_cast<double>(state.range(1)) / 10);
  const ViewProjector projector(view, trackProjectionBounds(*map.track), kW, kH, 520);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * kW, 3 * kH);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, kW, kH);
    renderMapGeometry(cr, map.ways, projector, view.zoom);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  setCounters(state, count);
}

// The geometry pass alone in bands, with range(2) threads.
void BM_MapGeometryInBands(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GeneratedMap& map = mapOf(count);
  const ViewState view = viewAt(static_cast<double>(state.range(1)) / 10);
  const unsigned threads = static_cast<unsigned>(state.range(2));
  const ViewProjector projector(view, trackProjectionBounds(*map.track), kW, kH, 520);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * kW, 3 * kH);
    renderMapGeometryInBands(surface, kW, kH, map.ways, projector, view.zoom, threads);
    cairo_surface_destroy(surface);
  }
  setCounters(state, count);
  state.counters["threads"] = threads;
}

void BM_MapLabelsOnly(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GeneratedMap& map = mapOf(count);
  const ViewState view = viewAt(static_cast<double>(state.range(1)) / 10);
  const ViewProjector projector(view, trackProjectionBounds(*map.track), kW, kH, 520);
  size_t placed = 0;
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * kW, 3 * kH);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, kW, kH);
    placed = renderMapLabels(cr, map.ways, projector, view.zoom).size();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  setCounters(state, count);
  state.counters["labels"] = static_cast<double>(placed);
}

// The label pass alone in bands, with range(2) threads.
void BM_MapLabelsInBands(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GeneratedMap& map = mapOf(count);
  const ViewState view = viewAt(static_cast<double>(state.range(1)) / 10);
  const unsigned threads = static_cast<unsigned>(state.range(2));
  const ViewProjector projector(view, trackProjectionBounds(*map.track), kW, kH, 520);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * kW, 3 * kH);
    renderMapLabelsInBands(surface, kW, kH, map.ways, projector, view.zoom, threads);
    cairo_surface_destroy(surface);
  }
  setCounters(state, count);
  state.counters["threads"] = threads;
}

// Peer: the same surface, the same projection, every way stroked as it comes
// in one colour and width, no sorting, no style, no labels.
void BM_PeerPlainStroke(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GeneratedMap& map = mapOf(count);
  const ViewState view = viewAt(static_cast<double>(state.range(1)) / 10);
  const ViewProjector projector(view, trackProjectionBounds(*map.track), kW, kH, 520);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * kW, 3 * kH);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, kW, kH);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    cairo_set_line_width(cr, 1);
    for (const OsmWay& way : map.ways) {
      double x, y;
      projector.project(way.points[0].latitude, way.points[0].longitude, 520, x, y, true);
      cairo_move_to(cr, x, y);
      for (size_t i = 1; i < way.points.size(); ++i) {
        projector.project(way.points[i].latitude, way.points[i].longitude, 520, x, y, true);
        cairo_line_to(cr, x, y);
      }
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  setCounters(state, count);
}

// --- Frame and its peer -----------------------------------------------------

// A frame with the cached map: paint the cache (the pan moves by whole pixels,
// or by fractions with range(2) = 1) and draw the legend over it.
void BM_MapCachedFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GeneratedMap& map = mapOf(count);
  ViewState view = viewAt(static_cast<double>(state.range(1)) / 10);
  const bool fractional = state.range(2) != 0;
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(canvas);
  MapCache cache;
  cache.draw(cr, map.ways, *map.track, view, kW, kH, 1);
  int frame = 0;
  for (auto _ : state) {
    view.panX = (frame % 100) * (fractional ? 1.37 : 1.0);
    ++frame;
    cairo_set_source_rgb(cr, 0.96, 0.97, 0.98);
    cairo_paint(cr);
    cache.draw(cr, map.ways, *map.track, view, kW, kH, 1);
    renderMapLegend(cr, kW, kH);
  }
  cairo_surface_flush(canvas);
  state.counters["rebuilds"] = static_cast<double>(cache.rebuildCount());
  state.counters["ways"] = count;
  state.counters["fractional"] = fractional;
  cairo_destroy(cr);
  cairo_surface_destroy(canvas);
}

// Peer: the canvas background and one paint of an image of the cache's size.
void BM_PeerPlainPaint(benchmark::State& state) {
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * kW, 3 * kH);
  {
    cairo_t* pc = cairo_create(picture);
    cairo_set_source_rgba(pc, 0.5, 0.6, 0.7, 0.5);
    cairo_paint(pc);
    cairo_destroy(pc);
  }
  cairo_t* cr = cairo_create(canvas);
  const bool fractional = state.range(0) != 0;
  int frame = 0;
  for (auto _ : state) {
    const double dx = (frame % 100) * (fractional ? 1.37 : 1.0);
    ++frame;
    cairo_set_source_rgb(cr, 0.96, 0.97, 0.98);
    cairo_paint(cr);
    cairo_set_source_surface(cr, picture, dx - kW, -kH);
    cairo_paint(cr);
  }
  state.counters["fractional"] = fractional;
  cairo_destroy(cr);
  cairo_surface_destroy(picture);
  cairo_surface_destroy(canvas);
}

void sizesAndZooms(benchmark::internal::Benchmark* b) {
  for (int ways : {1000, 10000, 100000}) {
    for (int zoomTenths : {10, 30}) b->Args({ways, zoomTenths});
  }
}

}  // namespace

BENCHMARK(BM_MapCacheRebuild)->Apply(sizesAndZooms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapGeometryOnly)->Apply(sizesAndZooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapGeometryInBands)
    ->ArgsProduct({{10000}, {10, 30}, {1, 4, 8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MapLabelsInBands)
    ->ArgsProduct({{10000}, {10, 30}, {1, 4, 8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MapLabelsOnly)->Apply(sizesAndZooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPlainStroke)->Apply(sizesAndZooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapCachedFrame)
    ->Args({10000, 10, 0})
    ->Args({10000, 10, 1})
    ->Args({100000, 30, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPlainPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Font discovery takes a few hundred milliseconds once per process; do it
  // before anything is timed.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "Warm-up", &extents);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
