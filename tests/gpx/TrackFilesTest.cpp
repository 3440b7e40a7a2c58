// Track files of every format: the conversion through gpsbabel, a GPX text
// from memory, and stepping through a folder.
#include "gpx/TrackFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <string>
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

}  // namespace

// The small files made by gpsbabel from formats/ride.gpx come back with the
// ride's points; the missing program and a failed conversion are told apart.
TEST(TrackFiles, OtherFormatsThroughTheConverter) {
  // The skip covers the whole test, the failure cases below included.
  if (!haveGpsbabel()) GTEST_SKIP() << "gpsbabel is not installed";
  GpxRefusal refusal = GpxRefusal::None;
  const std::unique_ptr<Gpx> gpx(ReadTrackFile(kFormats + "ride.gpx", refusal));
  ASSERT_TRUE(gpx);
  // This reference points into the document held by gpx, which therefore has to stay alive through
  // all the comparisons.
  const Track& original = *gpx->getTrack(0);
  for (const char* name : {"ride.fit", "ride.tcx", "ride.kml", "ride.igc"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<Gpx> converted(ReadTrackFile(kFormats + name, refusal));
    ASSERT_EQ(refusal, GpxRefusal::None);
    ASSERT_TRUE(converted);
    const Track* track = nullptr;
    // Takes the first track with more than one point, so an empty or one-point track ahead of the
    // ride in a converted file is passed over. The index is cast because getTrack() takes a signed
    // long while the count is unsigned.
    for (size_t t = 0; t < converted->getTrackCount() && !track; ++t) {
      if (converted->getTrack(static_cast<long>(t))->getWayPointCount() > 1)
        track = converted->getTrack(static_cast<long>(t));
    }
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->getWayPointCount(), original.getWayPointCount());
    // The start, a middle point and index 19 are sampled, so the ride needs at least 20 points:
    // getWayPoint() returns null past the end, and the result is dereferenced unchecked.
    for (long i : {0L, 7L, 19L}) {
      // Positions may shift a little in conversion: 1e-5 degrees of latitude is about 1.1 m. Times
      // must match to the second.
      EXPECT_NEAR(track->getWayPoint(i)->getLatitude(), original.getWayPoint(i)->getLatitude(), 1e-5);
      EXPECT_EQ(track->getWayPoint(i)->getSecond(), original.getWayPoint(i)->getSecond());
    }
  }
  // TCX carries heart rate and cadence through gpsbabel's Garmin extensions.
  const std::unique_ptr<Gpx> tcx(ReadTrackFile(kFormats + "ride.tcx", refusal));
  ASSERT_TRUE(tcx);
  double value = 0;
  EXPECT_TRUE(tcx->getTrack(0)->getSensorValue(Sensor::HeartRate, 0, value));
  EXPECT_EQ(value, 110);

  // Each row names the converter to run. The standard program "false" starts but exits with a
  // failure status, which separates a failed conversion from a program that cannot be found.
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
    const std::unique_ptr<Gpx> none(ReadTrackFile(f.path, refusal, f.converter));
    EXPECT_FALSE(none);
    // A row with None checks only that no document comes back, not which refusal is given.
    if (f.refusal != GpxRefusal::None) {
      EXPECT_EQ(refusal, f.refusal);
    }
  }
  // The message for the user has to name the program that is needed.
  EXPECT_NE(std::string(GpxRefusalText(GpxRefusal::ConverterMissing)).find("gpsbabel"),
            std::string::npos);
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
  // Writing before anyone reads works only because this text is short enough for the pipe's
  // buffer; a much longer one would block here for good.
  ASSERT_EQ(write(fds[1], gpx.data(), gpx.size()), static_cast<ssize_t>(gpx.size()));
  // The reader sees the end of input only once the write end is closed; left open, ReadAllFrom()
  // would wait forever.
  close(fds[1]);
  std::string text;
  EXPECT_EQ(ReadAllFrom(fds[0], text), GpxRefusal::None);
  close(fds[0]);
  EXPECT_EQ(text, gpx);
  std::unique_ptr<Gpx> read(ReadGpxText(text));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getTrack(0)->getWayPointCount(), 1u);
  // UTF-16 with its byte order mark holds NUL bytes and still reads.
  std::string utf16 = "\xff\xfe";
  // Each ASCII character becomes its own byte followed by a zero byte, the little-endian order
  // that the mark FF FE announces: '<' is written as 3C 00.
  for (char c : gpx) {
    utf16 += c;
    utf16 += '\0';
  }
  read.reset(ReadGpxText(utf16));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getTrack(0)->getWayPointCount(), 1u);
  // The length 12 is 5 + 1 + 6 bytes and keeps the NUL inside the string; without it the text
  // would stop at "<gpx>". A NUL in text that is not UTF-16 must give no document.
  EXPECT_FALSE(std::unique_ptr<Gpx>(ReadGpxText(std::string("<gpx>\0</gpx>", 12))));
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
