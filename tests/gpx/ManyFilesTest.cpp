// SPDX-License-Identifier: GPL-3.0-or-later
// Many track files at once: a folder's track files, the parallel reader with
// bad files, duplicates and cancelling, and the summary of the failures.
#include "gpx/ManyFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "ScratchFolder.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(TARNVIK_TEST_DIR) + "/data/";

// A GPX text of one track named `name` with `points` points.
std::string trackText(const std::string& name, int points) {
  std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\"><trk><name>" +
                     name + "</name><trkseg>\n";
  for (int i = 0; i < points; ++i) {
    text += "<trkpt lat=\"" + std::to_string(60 + i * 1e-4) + "\" lon=\"10\"><ele>" +
            std::to_string(100 + i) + "</ele></trkpt>\n";
  }
  return text + "</trkseg></trk></gpx>\n";
}

std::vector<std::string> namesOf(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(fs::path(path).filename().string());
  return names;
}

// Every reading of `reader` until it is done, by index.
std::map<size_t, FileReading> readAll(ManyFilesReader& reader) {
  std::map<size_t, FileReading> all;
  FileReading reading;
  while (reader.next(reading)) {
    const size_t index = reading.index;
    EXPECT_TRUE(all.emplace(index, std::move(reading)).second) << "reported twice: " << index;
    reading = FileReading();
  }
  return all;
}

}  // namespace

// One level deep, track extensions in any case, natural order; other files,
// folders (even one named like a track file) and fifos are left out.
TEST(ManyFiles, FolderListsItsTrackFilesInNaturalOrder) {
  ScratchFolder folder("tarnvik-many-list");
  for (const char* name : {"ride10.gpx", "ride2.GPX", "Ride1.gpx", "a.fit", "b.TCX", "c.kml",
                           "d.igc", "notes.txt", "map.osm", "gpx", "e.gpx.bak"})
    folder.write(name, "x");
  fs::create_directory(folder.dir / "sub");
  folder.write("sub/inner.gpx", "x");
  fs::create_directory(folder.dir / "folder.gpx");
  ASSERT_EQ(::mkfifo((folder.dir / "pipe.gpx").c_str(), 0600), 0);
  fs::create_symlink(folder.dir / "ride2.GPX", folder.dir / "link.gpx");
  fs::create_symlink(folder.dir / "missing.gpx", folder.dir / "dangling.gpx");

  std::string problem;
  const std::vector<std::string> paths = trackFilesOfFolder(folder.dir.string(), &problem);
  EXPECT_EQ(problem, "");
  // The dangling link stays: reading it tells why it cannot be read.
  EXPECT_EQ(namesOf(paths), (std::vector<std::string>{"a.fit", "b.TCX", "c.kml", "d.igc",
                                                       "dangling.gpx", "link.gpx", "Ride1.gpx",
                                                       "ride2.GPX", "ride10.gpx"}));
  for (const std::string& path : paths)
    EXPECT_EQ(fs::path(path).parent_path(), folder.dir) << path;

  // A folder among files is replaced by its track files; files stay as named.
  std::vector<PathProblem> unreadable;
  const std::vector<std::string> expanded =
      expandTrackPaths({(folder.dir / "notes.txt").string(), (folder.dir / "sub").string(),
                        (folder.dir / "nowhere").string()},
                       &unreadable);
  EXPECT_EQ(namesOf(expanded), (std::vector<std::string>{"notes.txt", "inner.gpx", "nowhere"}));
  EXPECT_TRUE(unreadable.empty());
  // A folder without track files gives none, and says so.
  fs::create_directory(folder.dir / "nothing");
  folder.write("nothing/readme.txt", "x");
  EXPECT_TRUE(expandTrackPaths({(folder.dir / "nothing").string()}, &unreadable).empty());
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0].path, (folder.dir / "nothing").string());
  EXPECT_EQ(pathProblemText(unreadable[0]), "the folder holds no track files");

  problem.clear();
  EXPECT_TRUE(trackFilesOfFolder((folder.dir / "absent").string(), &problem).empty());
  EXPECT_EQ(problem, std::strerror(ENOENT));
}

// A folder of good and bad files: every path is reported once, each bad one
// with its reason, the good ones with their documents, on any number of
// workers.
TEST(ManyFiles, BadFilesAreSkippedWithTheirReasonAndTheRestRead) {
  ScratchFolder folder("tarnvik-many-bad");
  folder.write("good1.gpx", trackText("first", 5));
  folder.write("good2.gpx", trackText("second", 7));
  folder.write("empty.gpx", "");
  folder.write("broken.gpx", "this is no XML at all\n");
  folder.copy(kData + "no-tracks.gpx", "no-tracks.gpx");
  folder.copy(kData + "two-segments.gpx", "two-segments.gpx");
  fs::create_symlink(folder.dir / "missing.gpx", folder.dir / "dangling.gpx");
  folder.write("readme.txt", "not a track");
  ASSERT_EQ(::mkfifo((folder.dir / "pipe.gpx").c_str(), 0600), 0);

  std::vector<std::string> paths = trackFilesOfFolder(folder.dir.string());
  // A fifo named on purpose is refused, never waited for.
  paths.push_back((folder.dir / "pipe.gpx").string());
  struct Expected {
    FileProblem problem;
    std::string reason;
    size_t tracks;
  };
  const std::map<std::string, Expected> expected = {
      {"broken.gpx", {FileProblem::NotGpx, "not a GPX document", 0}},
      {"dangling.gpx", {FileProblem::Unreadable, std::strerror(ENOENT), 0}},
      {"empty.gpx", {FileProblem::NotGpx, "not a GPX document", 0}},
      {"good1.gpx", {FileProblem::None, "", 1}},
      {"good2.gpx", {FileProblem::None, "", 1}},
      {"no-tracks.gpx", {FileProblem::NoTracks, "holds no tracks, routes or waypoints", 0}},
      {"two-segments.gpx", {FileProblem::None, "", 1}},
      {"pipe.gpx", {FileProblem::Refused, "not a regular file", 0}},
  };
  ASSERT_EQ(paths.size(), expected.size());
  for (unsigned threads : {1u, 3u, 0u}) {
    SCOPED_TRACE(threads);
    ManyFilesOptions options;
    options.threads = threads;
    std::atomic<int> prepared{0};
    options.prepare = [&prepared](FileReading& reading) {
      EXPECT_TRUE(reading.gpx);
      ++prepared;
    };
    ManyFilesReader reader(paths, options);
    std::map<size_t, FileReading> all = readAll(reader);
    ASSERT_EQ(all.size(), paths.size());
    for (auto& [index, reading] : all) {
      const std::string name = fs::path(reading.path).filename().string();
      SCOPED_TRACE(name);
      EXPECT_EQ(reading.path, paths[index]);
      const Expected& want = expected.at(name);
      EXPECT_EQ(reading.problem, want.problem);
      EXPECT_EQ(fileProblemText(reading), want.reason);
      EXPECT_EQ(reading.gpx ? reading.gpx->getTrackCount() : 0, want.tracks);
      EXPECT_EQ(reading.failed(), want.problem != FileProblem::None);
    }
    EXPECT_EQ(prepared.load(), 3);
    const ManyFilesProgress progress = reader.progress();
    EXPECT_EQ(progress.done, paths.size());
    EXPECT_EQ(progress.total, paths.size());
    EXPECT_EQ(progress.failed, 5u);
    EXPECT_TRUE(reader.finished());
    EXPECT_TRUE(reader.takeFinished().empty());
  }
}

// The same file under several names is read once: the later names are
// duplicates of the first, whatever the worker count.
TEST(ManyFiles, DuplicatesAreReadOnce) {
  ScratchFolder folder("tarnvik-many-dup");
  const std::string a = folder.write("a.gpx", trackText("a", 3)).string();
  const std::string b = folder.write("b.gpx", trackText("b", 3)).string();
  fs::create_directory(folder.dir / "sub");
  fs::create_symlink(folder.dir / "a.gpx", folder.dir / "sub" / "link.gpx");
  const std::vector<std::string> paths = {a, b, (folder.dir / "sub" / ".." / "a.gpx").string(),
                                          (folder.dir / "sub" / "link.gpx").string(), b};
  ManyFilesOptions options;
  options.threads = 4;
  ManyFilesReader reader(paths, options);
  std::map<size_t, FileReading> all = readAll(reader);
  ASSERT_EQ(all.size(), paths.size());
  const long firstOf[] = {-1, -1, 0, 0, 1};
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(all[i].duplicateOf, firstOf[i]);
    EXPECT_EQ(all[i].problem, firstOf[i] < 0 ? FileProblem::None : FileProblem::Duplicate);
    EXPECT_EQ(all[i].gpx != nullptr, firstOf[i] < 0);
    EXPECT_FALSE(all[i].failed());
  }
  EXPECT_EQ(reader.progress().failed, 0u);
  EXPECT_EQ(canonicalTrackPath((folder.dir / "sub" / "link.gpx").string()), canonicalTrackPath(a));
}

// Cancelling stops a file in the middle: a converter that never ends (and
// never falls silent) is stopped, no further file is started, and nothing
// more is reported.
TEST(ManyFiles, CancelStopsWithinAFile) {
  ScratchFolder folder("tarnvik-many-cancel");
  const fs::path pidFile = folder.dir / "pid";
  const fs::path converter = folder.write(
      "endless.sh", "#!/bin/sh\necho $$ > '" + pidFile.string() +
                        "'\necho '<?xml version=\"1.0\"?>'\n"
                        "while :; do echo '<!-- still here -->'; sleep 0.05; done\n");
  fs::permissions(converter, fs::perms::owner_all);
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i)
    paths.push_back(folder.write("ride" + std::to_string(i) + ".fit", "x").string());
  ManyFilesOptions options;
  options.threads = 1;
  const std::string converterPath = converter.string();
  options.converter = converterPath.c_str();
  std::atomic<int> notified{0};
  options.notify = [&notified] { ++notified; };
  ManyFilesReader reader(paths, options);
  // Waiting for the converter of the first file to run.
  long pid = 0;
  while (pid == 0) {
    std::ifstream in(pidFile);
    if (!(in >> pid)) pid = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(reader.finished());
  reader.cancel();
  EXPECT_TRUE(reader.cancelled());
  reader.wait();
  EXPECT_TRUE(reader.finished());
  FileReading reading;
  EXPECT_FALSE(reader.next(reading));
  EXPECT_TRUE(reader.takeFinished().empty());
  EXPECT_EQ(reader.progress().done, 0u);
  EXPECT_EQ(notified.load(), 1);  // the end only
  // The converter was stopped (it would never end by itself).
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

// Destroying a reader at work cancels it and waits for its workers.
TEST(ManyFiles, DestroyingAReaderAtWorkEndsIt) {
  ScratchFolder folder("tarnvik-many-destroy");
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i)
    paths.push_back(folder.write("t" + std::to_string(i) + ".gpx", trackText("t", 2000)).string());
  auto reader = std::make_unique<ManyFilesReader>(paths, ManyFilesOptions{2, {}, {}, "gpsbabel"});
  FileReading first;
  ASSERT_TRUE(reader->next(first));
  EXPECT_EQ(first.problem, FileProblem::None);
  reader.reset();
}

// The summary names the counts with their groups, at most three files and
// their reasons; one file alone reads as itself.
TEST(ManyFiles, FailureSummary) {
  auto failure = [](const std::string& path, FileProblem problem) {
    FileReading reading;
    reading.path = path;
    reading.problem = problem;
    reading.refusal = GpxRefusal::NotRegularFile;
    reading.systemReason = "Permission denied";
    return reading;
  };
  const FileReading a = failure("/x/a.gpx", FileProblem::NotGpx);
  const FileReading b = failure("/x/b.gpx", FileProblem::Unreadable);
  const FileReading c = failure("c.gpx", FileProblem::Refused);
  const FileReading d = failure("/x/d.gpx", FileProblem::NoTracks);
  struct Case {
    std::vector<const FileReading*> failures;
    size_t total;
    std::string summary;
  };
  const Case cases[] = {
      {{}, 5, ""},
      {{&a}, 1, "a.gpx could not be read: not a GPX document"},
      {{&a}, 2, "1 of 2 files could not be read: a.gpx (not a GPX document)"},
      {{&a, &b, &c}, 1000,
       "3 of 1,000 files could not be read: a.gpx (not a GPX document), b.gpx (Permission "
       "denied), c.gpx (not a regular file)"},
      {{&a, &b, &c, &d}, 1234567,
       "4 of 1,234,567 files could not be read: a.gpx (not a GPX document), b.gpx (Permission "
       "denied), c.gpx (not a regular file), \u2026"},
  };
  for (const Case& one : cases) EXPECT_EQ(failureSummary(one.failures, one.total), one.summary);
  EXPECT_EQ(failureDetails({&a, &d}),
            (std::vector<std::string>{"/x/a.gpx: not a GPX document",
                                      "/x/d.gpx: holds no tracks, routes or waypoints"}));

  // The plural form comes from the failed count, the numbers from here.
  const PluralTranslator german = [](const char*, const char*, unsigned long n) {
    return n == 1 ? "%s von %s Dateien konnte nicht gelesen werden: %s"
                  : "%s von %s Dateien konnten nicht gelesen werden: %s";
  };
  EXPECT_EQ(failureSummary({&a}, 1000, untranslated, german, "."),
            "1 von 1.000 Dateien konnte nicht gelesen werden: a.gpx (not a GPX document)");
  EXPECT_EQ(failureSummary({&a, &b}, 1000, untranslated, german, "."),
            "2 von 1.000 Dateien konnten nicht gelesen werden: a.gpx (not a GPX document), "
            "b.gpx (Permission denied)");
  ManyFilesProgress progress;
  progress.done = 412;
  progress.total = 1000;
  EXPECT_EQ(readingProgressText(progress), "Reading 412 of 1,000 files \u2026");
  progress.done = 0;
  progress.total = 1;
  EXPECT_EQ(readingProgressText(progress), "Reading 0 of 1 file \u2026");
  EXPECT_EQ(groupedCount(0), "0");
  EXPECT_EQ(groupedCount(999), "999");
  EXPECT_EQ(groupedCount(1000, "."), "1.000");
}

// Files that go the cleaning way (Tidy, which sets the process locale) read
// on many threads at once leave the program's locale as it was.
TEST(ManyFiles, CleaningOnManyThreadsKeepsTheLocale) {
  const char* const wanted = "C.UTF-8";
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // Tidy takes the locale of the environment: another one than the program's.
  const char* const environment = std::getenv("LC_ALL");
  const std::string saved = environment ? environment : "";
  ::setenv("LC_ALL", "C", 1);
  ASSERT_NE(std::setlocale(LC_ALL, wanted), nullptr);
  ScratchFolder folder("tarnvik-many-locale");
  std::vector<std::string> paths;
  std::string text = trackText("cleaned", 50);
  // A document type declaration sends a file the cleaning way.
  text.insert(text.find("<gpx"), "<!DOCTYPE gpx>\n");
  for (int i = 0; i < 64; ++i)
    paths.push_back(folder.write("c" + std::to_string(i) + ".gpx", text).string());
  ManyFilesOptions options;
  options.threads = 8;
  ManyFilesReader reader(paths, options);
  const std::map<size_t, FileReading> all = readAll(reader);
  EXPECT_EQ(all.size(), paths.size());
  for (const auto& [index, reading] : all) EXPECT_EQ(reading.problem, FileProblem::None) << index;
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), wanted);
  if (environment)
    ::setenv("LC_ALL", saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  std::setlocale(LC_ALL, before.c_str());
}

// Files whose sizes together pass bytesAtOnce are not read at the same
// moment: with room for one file, four workers read one file at a time, and
// all files are still read; a file larger than the room is read alone.
TEST(ManyFiles, LargeFilesWaitForRoom) {
  ScratchFolder folder("tarnvik-many-room");
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i)
    paths.push_back(folder.write("r" + std::to_string(i) + ".gpx", trackText("r", 200)).string());
  const uint64_t size = fs::file_size(paths[0]);
  for (const uint64_t room : {size, size / 2}) {
    SCOPED_TRACE(room);
    ManyFilesOptions options;
    options.threads = 4;
    options.bytesAtOnce = room + size / 4;
    std::atomic<int> reading{0}, most{0};
    options.prepare = [&](FileReading&) {
      const int now = ++reading;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // Time for another worker to come in, were it let in.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --reading;
    };
    ManyFilesReader reader(paths, options);
    const std::map<size_t, FileReading> all = readAll(reader);
    EXPECT_EQ(all.size(), paths.size());
    EXPECT_EQ(most.load(), 1);
  }
}
