// SPDX-License-Identifier: GPL-3.0-or-later
// Saving over a file and under another name: what is written, and that a
// failure (a full disk, a folder that cannot be written, a file changed
// behind the program) leaves the file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ScratchFolder.h"
#include "gpx/EditHistory.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/SafeSave.h"
#include "gpx/Track.h"
#include "gpx/TrackEdit.h"

namespace fs = std::filesystem;

namespace {

const std::string kRide =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"Unit\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "  <trk>\n    <name>Ride</name>\n    <trkseg>\n"
    "      <trkpt lat=\"47.10\" lon=\"8.10\"><ele>400.0</ele></trkpt>\n"
    "      <trkpt lat=\"47.11\" lon=\"8.11\"><ele>401.0</ele></trkpt>\n"
    "      <trkpt lat=\"47.12\" lon=\"8.12\"><ele>402.0</ele></trkpt>\n"
    "    </trkseg>\n  </trk>\n</gpx>\n";

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::shared_ptr<const Gpx> readFile(const fs::path& path) {
  return std::shared_ptr<const Gpx>(analyzeXmlFile(path.c_str()));
}

TrackEdit deleteLast() {
  TrackEdit edit;
  edit.kind = TrackEditKind::DeletePoint;
  edit.track = 0;
  edit.first = 2;
  return edit;
}

// The files of `folder` other than `keep`.
int otherFiles(const fs::path& folder, const fs::path& keep) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path() != keep;
  return count;
}

TEST(SafeSave, SavesInPlaceAgainAndAgainKeepingPermissionsAndTheUnchangedBytes) {
  ScratchFolder folder("tarnvik-save");
  const fs::path path = folder.write("ride.gpx", kRide);
  ::chmod(path.c_str(), 0640);
  const std::shared_ptr<const Gpx> gpx = readFile(path);
  ASSERT_TRUE(gpx);
  EditHistory history(gpx);
  GpxSaveState state;
  std::string error;
  ASSERT_TRUE(history.apply(deleteLast()));
  ASSERT_TRUE(saveGpxFile(*history.current(), path, path, state, error)) << error;
  std::string withoutLast = kRide;
  withoutLast.erase(withoutLast.find("\n      <trkpt lat=\"47.12\""),
                    std::string("\n      <trkpt lat=\"47.12\" lon=\"8.12\"><ele>402.0</ele></trkpt>")
                        .size());
  EXPECT_EQ(contents(path), withoutLast);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(otherFiles(folder.dir, path), 0);
  // Undone and saved again: the file is as it was first, byte for byte,
  // though the bytes the points came from are no longer on the disk.
  history.undo();
  ASSERT_TRUE(saveGpxFile(*history.current(), path, path, state, error)) << error;
  EXPECT_EQ(contents(path), kRide);
  // And saved under another name: the first file stays.
  const fs::path other = folder.dir / "copy.gpx";
  ASSERT_TRUE(history.redo().size());
  ASSERT_TRUE(saveGpxFile(*history.current(), path, other, state, error)) << error;
  EXPECT_EQ(contents(other), withoutLast);
  EXPECT_EQ(contents(path), kRide);
}

TEST(SafeSave, AFileChangedBehindTheProgramIsNotWrittenOver) {
  ScratchFolder folder("tarnvik-save");
  const fs::path path = folder.write("ride.gpx", kRide);
  const std::shared_ptr<const Gpx> gpx = readFile(path);
  ASSERT_TRUE(gpx);
  const std::unique_ptr<Gpx> edited = applyTrackEdit(*gpx, deleteLast());
  // Another program writes the file (a new size, so that even a coarse
  // clock tells).
  const std::string theirs = kRide + "<!-- theirs -->\n";
  folder.write("ride.gpx", theirs);
  GpxSaveState state;
  std::string error;
  EXPECT_FALSE(saveGpxFile(*edited, path, path, state, error));
  EXPECT_NE(error.find("changed"), std::string::npos) << error;
  EXPECT_EQ(contents(path), theirs);
  EXPECT_EQ(otherFiles(folder.dir, path), 0);
}

// Makes `folder` one that cannot be written (or writable again): by its
// permissions, or for root, whom they do not stop, by the file system's
// immutable flag; false when neither can be had here.
bool setWritable(const fs::path& folder, bool writable) {
  if (::geteuid() != 0) return ::chmod(folder.c_str(), writable ? 0755 : 0555) == 0;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = writable ? (flags & ~FS_IMMUTABLE_FL) : (flags | FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

TEST(SafeSave, AFolderThatCannotBeWrittenLeavesTheFile) {
  ScratchFolder folder("tarnvik-save");
  const fs::path path = folder.write("ride.gpx", kRide);
  const std::shared_ptr<const Gpx> gpx = readFile(path);
  ASSERT_TRUE(gpx);
  const std::unique_ptr<Gpx> edited = applyTrackEdit(*gpx, deleteLast());
  if (!setWritable(folder.dir, false)) GTEST_SKIP() << "no folder that cannot be written here";
  GpxSaveState state;
  std::string error;
  const bool saved = saveGpxFile(*edited, path, path, state, error);
  setWritable(folder.dir, true);
  EXPECT_FALSE(saved);
  // The reason names the file that could not be made.
  EXPECT_NE(error.find("ride.gpx."), std::string::npos) << error;
  EXPECT_EQ(contents(path), kRide);
  EXPECT_EQ(otherFiles(folder.dir, path), 0);
}

TEST(SafeSave, AFullDiskLeavesTheFileAndNoTemporaryOne) {
  ScratchFolder folder("tarnvik-save");
  // A long track, so that the text is far beyond the limit.
  std::string big = kRide;
  std::string points;
  for (int i = 0; i < 2000; ++i) points += "      <trkpt lat=\"47.5\" lon=\"8.5\"/>\n";
  big.insert(big.find("    </trkseg>"), points);
  const fs::path path = folder.write("ride.gpx", big);
  const std::shared_ptr<const Gpx> gpx = readFile(path);
  ASSERT_TRUE(gpx);
  const std::unique_ptr<Gpx> edited = applyTrackEdit(*gpx, deleteLast());
  // In a child process: the file size limit of a full disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    GpxSaveState state;
    std::string error;
    const bool saved = saveGpxFile(*edited, path, path, state, error);
    const bool said = error.find("too large") != std::string::npos;
    ::_exit(saved ? 1 : said ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved, 2: another reason";
  EXPECT_EQ(contents(path), big);
  EXPECT_EQ(otherFiles(folder.dir, path), 0);
}

}  // namespace
