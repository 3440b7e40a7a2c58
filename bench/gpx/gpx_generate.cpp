// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a realistic GPX file: one track of N points recorded once a second,
// laid out and indented the way GPS devices write them (metadata with time
// and bounds, a named track, one segment, points with ele and time).
// --watch gives every point a heart rate and a cadence in its extensions,
// as sports watches write them; --latin1 writes the file in ISO-8859-1 (so
// declared), its track name with accented letters.
//
//   gpx_generate [--watch] [--latin1] POINTS OUTPUT.gpx
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

namespace {

std::string isoTime(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

struct Fix {
  double lat;
  double lon;
  double ele;
};

}  // namespace

int main(int argc, char** argv) {
  bool watch = false;
  bool latin1 = false;
  for (; argc > 1 && argv[1][0] == '-' && argv[1][1] == '-'; --argc, ++argv) {
    const std::string option = argv[1];
    if (option == "--watch") {
      watch = true;
    } else if (option == "--latin1") {
      latin1 = true;
    } else {
      argc = 0;
      break;
    }
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: gpx_generate [--watch] [--latin1] POINTS OUTPUT.gpx\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  if (count <= 0) {
    std::fprintf(stderr, "gpx_generate: POINTS must be a positive number\n");
    return 2;
  }
  FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }

  // A walk through hilly country: heading and slope drift smoothly, the
  // speed varies around 3 m/s, with the receiver's small jitter on top.
  std::mt19937_64 random(20230501);
  std::normal_distribution<double> turn(0.0, 0.05);
  std::normal_distribution<double> jitter(0.0, 0.3);
  std::normal_distribution<double> pulse(0.0, 1.5);
  std::uniform_real_distribution<double> speed(2.0, 4.0);
  const double kMetresPerDegree = 111320.0;
  const std::time_t start = 1682924889;  // 2023-05-01T07:08:09Z

  // The points are computed first so that the metadata can give the bounds.
  Fix fix{47.3769, 8.5417, 408.0};
  double heading = 0.7;
  double slope = 0.0;
  double minLat = fix.lat, maxLat = fix.lat, minLon = fix.lon, maxLon = fix.lon;
  double heartRate = 95;
  std::string body;
  body.reserve(static_cast<size_t>(count) * (watch ? 300 : 110));
  char line[512];
  for (long i = 0; i < count; ++i) {
    const double step = speed(random);
    heading += turn(random);
    slope = 0.98 * slope + 0.02 * turn(random) * 4;
    fix.lat += step * std::cos(heading) / kMetresPerDegree;
    fix.lon += step * std::sin(heading) / (kMetresPerDegree * std::cos(fix.lat * M_PI / 180));
    fix.ele += step * slope + jitter(random) * 0.2;
    minLat = std::fmin(minLat, fix.lat);
    maxLat = std::fmax(maxLat, fix.lat);
    minLon = std::fmin(minLon, fix.lon);
    maxLon = std::fmax(maxLon, fix.lon);
    const double lat = fix.lat + jitter(random) / kMetresPerDegree;
    const double lon = fix.lon + jitter(random) / kMetresPerDegree;
    if (!watch) {
      std::snprintf(line, sizeof line,
                    "      <trkpt lat=\"%.8f\" lon=\"%.8f\">\n"
                    "        <ele>%.1f</ele>\n"
                    "        <time>%s</time>\n"
                    "      </trkpt>\n",
                    lat, lon, fix.ele, isoTime(start + i).c_str());
    } else {
      // The pulse follows the effort (speed and slope), the cadence the speed.
      heartRate += 0.05 * (100 + 12 * step + 400 * slope - heartRate) + pulse(random) * 0.3;
      heartRate = std::fmin(190, std::fmax(60, heartRate));
      const int cadence = static_cast<int>(std::lround(70 + 6 * step + pulse(random)));
      std::snprintf(line, sizeof line,
                    "      <trkpt lat=\"%.8f\" lon=\"%.8f\">\n"
                    "        <ele>%.1f</ele>\n"
                    "        <time>%s</time>\n"
                    "        <extensions>\n"
                    "          <ns3:TrackPointExtension>\n"
                    "            <ns3:hr>%ld</ns3:hr>\n"
                    "            <ns3:cad>%d</ns3:cad>\n"
                    "          </ns3:TrackPointExtension>\n"
                    "        </extensions>\n"
                    "      </trkpt>\n",
                    lat, lon, fix.ele, isoTime(start + i).c_str(), std::lround(heartRate),
                    cadence);
    }
    body += line;
  }

  // "Wanderung über den Höhenweg" in the file's encoding.
  const char* walk = latin1 ? "Wanderung \xFC" "ber den H\xF6" "henweg" : "Walk";
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"%s\"?>\n"
               "<gpx version=\"1.1\" creator=\"Tarnvik benchmark generator\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\" %s"
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
               "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
               "  <metadata>\n"
               "    <time>%s</time>\n"
               "    <bounds minlat=\"%.8f\" minlon=\"%.8f\" maxlat=\"%.8f\" maxlon=\"%.8f\"/>\n"
               "  </metadata>\n"
               "  <trk>\n"
               "    <name>%s of %ld points</name>\n"
               "    <type>hiking</type>\n"
               "    <trkseg>\n",
               latin1 ? "ISO-8859-1" : "UTF-8",
               watch ? "xmlns:ns3=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\" " : "",
               isoTime(start).c_str(), minLat, minLon, maxLat, maxLon, walk, count);
  std::fwrite(body.data(), 1, body.size(), out);
  std::fprintf(out, "    </trkseg>\n  </trk>\n</gpx>\n");
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
