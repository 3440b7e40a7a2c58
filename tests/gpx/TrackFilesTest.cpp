// SPDX-License-Identifier: GPL-3.0-or-later
// Track files of every format: the conversion through gpsbabel, a GPX text
// from memory, and stepping through a folder.
#include "gpx/TrackFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ScratchFolder.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace {

// Ends in a slash, so a file name can be appended to it directly.
const std::string kFormats = std::string(TARNVIK_TEST_DIR) + "/data/formats/";

// The shell looks the program up on the PATH and its output is discarded, so only the exit status
// counts: 0 means found.
bool haveGpsbabel() { return system("command -v gpsbabel >/dev/null 2>&1") == 0; }

// The pid written into the file `path` by a stand-in converter; 0 when the
// file is not there (yet).
pid_t pidIn(const std::filesystem::path& path) {
  std::ifstream in(path);
  long pid = 0;
  return in >> pid ? static_cast<pid_t>(pid) : 0;
}

// True once process `pid` has ended (a zombie counts as ended), waiting at
// most `seconds` for it.
bool endsWithin(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip, state;
    std::getline(stat, skip, ')');
    if (stat >> state && state == "Z") return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// The small files made by gpsbabel from formats/ride.gpx come back with the
// ride's points; the missing program and a failed conversion are told apart.
TEST(TrackFiles, OtherFormatsThroughTheConverter) {
  if (!haveGpsbabel()) GTEST_SKIP() << "gpsbabel is not installed";
  GpxRefusal refusal = GpxRefusal::None;
  const std::unique_ptr<Gpx> gpx(readTrackFile(kFormats + "ride.gpx", refusal));
  ASSERT_TRUE(gpx);
  const Track& original = *gpx->getTrack(0);
  for (const char* name : {"ride.fit", "ride.tcx", "ride.kml", "ride.igc"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<Gpx> converted(readTrackFile(kFormats + name, refusal));
    ASSERT_EQ(refusal, GpxRefusal::None);
    ASSERT_TRUE(converted);
    const Track* track = nullptr;
    for (size_t t = 0; t < converted->getTrackCount() && !track; ++t) {
      if (converted->getTrack(static_cast<long>(t))->getWayPointCount() > 1)
        track = converted->getTrack(static_cast<long>(t));
    }
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->getWayPointCount(), original.getWayPointCount());
    for (long i : {0L, 7L, 19L}) {
      EXPECT_NEAR(track->getWayPoint(i)->getLatitude(), original.getWayPoint(i)->getLatitude(), 1e-5);
      EXPECT_EQ(track->getWayPoint(i)->getSecond(), original.getWayPoint(i)->getSecond());
    }
  }
  // TCX carries heart rate and cadence through gpsbabel's Garmin extensions.
  const std::unique_ptr<Gpx> tcx(readTrackFile(kFormats + "ride.tcx", refusal));
  ASSERT_TRUE(tcx);
  double value = 0;
  EXPECT_TRUE(tcx->getTrack(0)->getSensorValue(Sensor::HeartRate, 0, value));
  EXPECT_EQ(value, 110);

  const struct {
    const char* what;
    std::string path;
    const char* converter;
    GpxRefusal refusal;
  } failures[] = {
      {"no such program", kFormats + "ride.fit", "tarnvik-no-such-converter", GpxRefusal::ConverterMissing},
      {"the program fails", kFormats + "ride.fit", "false", GpxRefusal::ConversionFailed},
      {"a folder named .fit", std::string(TARNVIK_TEST_DIR) + "/data", "gpsbabel", GpxRefusal::None},
      {"no such file", kFormats + "missing.tcx", "gpsbabel", GpxRefusal::CannotRead},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    const std::unique_ptr<Gpx> none(readTrackFile(f.path, refusal, f.converter));
    EXPECT_FALSE(none);
    if (f.refusal != GpxRefusal::None) {
      EXPECT_EQ(refusal, f.refusal);
    }
  }
  EXPECT_NE(std::string(gpxRefusalText(GpxRefusal::ConverterMissing)).find("gpsbabel"),
            std::string::npos);
}

// A converter that hangs is stopped with whatever it started: when the
// reading is cancelled, when it writes nothing for the time limit (also after
// closing its output) and when its GPX passes the size limit. Each stand-in
// ignores SIGTERM, writes its own pid and that of a child that sleeps, and
// both are gone when readTrackFile returns or soon after.
TEST(TrackFiles, AConverterThatHangsIsStoppedWithItsChildren) {
  const ScratchFolder folder("tarnvik-converter");
  const std::string dir = folder.dir.string();
  const std::string fit = folder.copy(kFormats + "ride.fit", "ride.fit").string();
  const std::string start = "#!/bin/sh\ntrap '' TERM\necho $$ > " + dir + "/leader.tmp\nmv " +
                            dir + "/leader.tmp " + dir + "/leader\nsleep 1000 &\necho $! > " +
                            dir + "/child\n";
  const struct {
    const char* what;
    std::string rest;  // of the script, after the start
    bool cancel;
    GpxRefusal refusal;
    const char* text;
  } cases[] = {
      {"cancelled while it says nothing", "wait\n", true, GpxRefusal::None, ""},
      {"says nothing", "wait\n", false, GpxRefusal::ConverterSilent,
       "gpsbabel wrote nothing for 60 seconds and was stopped"},
      {"closes its output and stays", "exec >&-\nwait\n", false, GpxRefusal::ConverterSilent,
       "gpsbabel wrote nothing for 60 seconds and was stopped"},
      {"writes without end", "exec cat /dev/zero\n", false, GpxRefusal::ConvertedTooLarge,
       "the GPX that gpsbabel made of the file is larger than 512 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder.dir / "leader");
    std::filesystem::remove(folder.dir / "child");
    const std::string converter = folder.write("converter", start + c.rest).string();
    ASSERT_EQ(::chmod(converter.c_str(), 0755), 0);
    const auto progress = [&](uint64_t, uint64_t) {
      return !(c.cancel && pidIn(folder.dir / "child") != 0);
    };
    GpxRefusal refusal = GpxRefusal::ConversionFailed;
    const std::unique_ptr<Gpx> none(readTrackFile(fit, refusal, converter.c_str(), progress, 0.5));
    EXPECT_FALSE(none);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_STREQ(gpxRefusalText(refusal), c.text);
    const pid_t leader = pidIn(folder.dir / "leader");
    ASSERT_GT(leader, 0);
    EXPECT_TRUE(endsWithin(leader, 0)) << "the converter was not reaped";
    if (c.rest.find("cat") == std::string::npos) {
      const pid_t child = pidIn(folder.dir / "child");
      ASSERT_GT(child, 0);
      EXPECT_TRUE(endsWithin(child, 10)) << "the converter's child still runs";
    }
  }
}

// The converter reads the file through the descriptor it was handed: names
// that are no UTF-8 (which it cannot open) are read as any other.
TEST(TrackFiles, TheConverterReadsFilesOfAnyName) {
  if (!haveGpsbabel()) GTEST_SKIP() << "gpsbabel is not installed";
  const ScratchFolder folder("tarnvik-names");
  for (const char* name : {"r\xe9" "de.kml", "ride\n2.tcx", "ride \"1\".fit"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.copy(kFormats + "ride" + convertedFormatOf(name)->extension,
                                         name).string();
    GpxRefusal refusal = GpxRefusal::ConversionFailed;
    const std::unique_ptr<Gpx> gpx(readTrackFile(path, refusal));
    EXPECT_EQ(refusal, GpxRefusal::None);
    ASSERT_TRUE(gpx);
    EXPECT_GE(gpx->getTrackCount(), 1u);
  }
}

// The list is compared in order, with .gpx first. A null format is expected both for GPX files and
// for names that are no track files, so the second flag tells those two apart. Case does not
// matter, and only the extension of the last path component counts: "/a.fit/ride" has none, and
// neither has "fit".
TEST(TrackFiles, FormatsByExtension) {
  EXPECT_EQ(trackFileExtensions(),
            (std::vector<std::string>{".gpx", ".fit", ".tcx", ".kml", ".igc"}));
  const struct {
    const char* path;
    const char* format;  // null: read as GPX
    bool track;
  } cases[] = {
      {"/a/ride.FIT", "garmin_fit", true}, {"ride.tcx", "gtrnctr", true},
      {"x.kml", "kml", true},              {"flight.IGC", "igc", true},
      {"walk.gpx", nullptr, true},         {"walk.GPX", nullptr, true},
      {"map.osm", nullptr, false},         {"/a.fit/ride", nullptr, false},
      {"fit", nullptr, false},
  };
  for (const auto& c : cases) {
    const ConvertedFormat* format = convertedFormatOf(c.path);
    // Null becomes an empty string on both sides, since a std::string must not be built from a
    // null pointer.
    EXPECT_EQ(format ? std::string(format->gpsbabelName) : std::string(),
              c.format ? c.format : "") << c.path;
    EXPECT_EQ(isTrackFileName(c.path), c.track) << c.path;
  }
}

// Standard input: read whole, in any encoding the file reader knows.
TEST(TrackFiles, GpxTextFromADescriptor) {
  const std::string gpx =
      "<?xml version=\"1.0\"?>\n<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], gpx.data(), gpx.size()), static_cast<ssize_t>(gpx.size()));
  close(fds[1]);
  std::string text;
  EXPECT_EQ(readAllFrom(fds[0], text), GpxRefusal::None);
  close(fds[0]);
  EXPECT_EQ(text, gpx);
  std::unique_ptr<Gpx> read(readGpxText(text));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getTrack(0)->getWayPointCount(), 1u);
  // UTF-16 with its byte order mark holds NUL bytes and still reads.
  std::string utf16 = "\xff\xfe";
  for (char c : gpx) {
    utf16 += c;
    utf16 += '\0';
  }
  read.reset(readGpxText(utf16));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getTrack(0)->getWayPointCount(), 1u);
  EXPECT_FALSE(std::unique_ptr<Gpx>(readGpxText(std::string("<gpx>\0</gpx>", 12))));
}

TEST(TrackFiles, FolderOrderAndNeighbours) {
  std::vector<std::string> names = {"ride10.gpx", "Ride2.gpx", "ride1.gpx", "ride02b.gpx",
                                    "alpha.fit", "ride2.gpx"};
  // Digits compare as numbers, so ride2 comes before ride10, and 02 equals 2, which leaves '.'
  // against 'b' to put ride2.gpx before ride02b.gpx. Case is ignored until names are otherwise
  // equal; then "Ride2" precedes "ride2". That tie has to be settled by the order itself, as
  // std::sort is not stable.
  std::sort(names.begin(), names.end(), trackFileOrder);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha.fit", "ride1.gpx", "Ride2.gpx", "ride2.gpx",
                                             "ride02b.gpx", "ride10.gpx"}));
  ScratchFolder scratch("tarnvik-files");
  // The content is no GPX at all: neighbours are chosen by name, without reading the files.
  for (const char* name : {"b.gpx", "c.tcx", "a.txt", "d.GPX"}) scratch.write(name, "x");
  // A folder with a track extension sorts between c.tcx and d.GPX, so the step from c.tcx below
  // must pass over it.
  std::filesystem::create_directory(scratch.dir / "c2.gpx");
  const std::string b = (scratch.dir / "b.gpx").string();
  EXPECT_EQ(neighbourTrackFile(b, 1), (scratch.dir / "c.tcx").string());
  EXPECT_EQ(neighbourTrackFile((scratch.dir / "c.tcx").string(), 1), (scratch.dir / "d.GPX").string());
  // The text file a.txt does not count, so b.gpx is the first; stepping off either end gives an
  // empty string and does not wrap round.
  EXPECT_EQ(neighbourTrackFile(b, -1), "");
  // A file that no longer exists still has a place in the order: "gone.gpx" would come after
  // d.GPX, so back finds d.GPX and forward finds nothing.
  EXPECT_EQ(neighbourTrackFile((scratch.dir / "gone.gpx").string(), -1), (scratch.dir / "d.GPX").string());
  EXPECT_EQ(neighbourTrackFile((scratch.dir / "gone.gpx").string(), 1), "");
  EXPECT_EQ(neighbourTrackFile("/no/such/folder/x.gpx", 1), "");
}
