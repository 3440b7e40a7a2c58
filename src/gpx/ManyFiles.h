// SPDX-License-Identifier: GPL-3.0-or-later
// Many track files at once: the track files of a folder, a reader of many
// files on a pool of worker threads, and the summary of the files it could
// not read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "translation.h"

// The track files (isTrackFileName, regular files or links to them) directly
// in `folder`, not in its subfolders, as paths "folder/name" in the order of
// trackFileOrder. Empty, with the system's reason in `problem` (when given),
// when the folder cannot be read.
std::vector<std::string> trackFilesOfFolder(const std::string& folder,
                                            std::string* problem = nullptr);

// `paths` with every folder among them replaced by trackFilesOfFolder (a
// folder that cannot be read or holds no track files gives no file; its path
// and reason go to `unreadable` when given). Files are kept as named,
// whatever their name.
struct PathProblem {
  std::string path;
  std::string reason;  // the system's text ("Permission denied"); empty for a folder
                       // without track files
};
// The reason of `problem`: the system's, or "the folder holds no track files"
// through `tr`.
std::string pathProblemText(const PathProblem& problem, Translator tr = untranslated);
std::vector<std::string> expandTrackPaths(const std::vector<std::string>& paths,
                                          std::vector<PathProblem>* unreadable = nullptr);

// The name two paths of one file share: the canonical path (links and ".."
// resolved), or `path` itself when it cannot be resolved.
std::string canonicalTrackPath(const std::string& path);

// Why a file of a ManyFilesReader gave no document.
enum class FileProblem {
  None,         // read: `gpx` holds at least one track, route or waypoint
  Unreadable,   // missing or not permitted: `systemReason` tells
  Refused,      // the reader refused it: `refusal` tells
  NotGpx,       // read, but it holds no GPX document
  NoTracks,     // a GPX document without tracks, routes or waypoints
  Duplicate,    // the same file as an earlier path (`duplicateOf`); not read again
};

// One file as the reader is done with it.
struct FileReading {
  size_t index = 0;             // its position in the reader's paths
  std::string path;             // as given
  std::unique_ptr<Gpx> gpx;     // the document; null unless problem is None
  FileProblem problem = FileProblem::None;
  GpxRefusal refusal = GpxRefusal::None;
  std::string systemReason;     // for Unreadable: strerror's text
  long duplicateOf = -1;        // for Duplicate: the index of the path read
  // True for the problems that count as a failure in the summary (all but
  // None and Duplicate).
  bool failed() const { return problem != FileProblem::None && problem != FileProblem::Duplicate; }
};

// Reads the file `path` as a worker of ManyFilesReader does, without
// looking for duplicates: readTrackFile (`progress` may cancel: NotGpx then),
// its problem found out (Unreadable before anything is opened).
FileReading readFileForMany(const std::string& path, const GpxReadProgress& progress = {},
                            const char* converter = "gpsbabel");

// The reason of `reading`'s problem as the summary and tarnvik-info give it,
// through `tr` ("not a GPX document", "holds no tracks, routes or waypoints",
// the refusal's text, the system's reason); empty for None.
std::string fileProblemText(const FileReading& reading, Translator tr = untranslated);

// The number of cores this process may run on (its affinity, as taskset
// sets it), at least 1.
unsigned usableCores();

struct ManyFilesOptions {
  unsigned threads = 0;  // worker threads; 0: usableCores()
  // Called on the worker thread that read a file, before the file is
  // reported, when it was read (problem None): further work on the document
  // that should run in parallel too (figures, rows). Calls for different
  // files may run at the same time.
  std::function<void(FileReading&)> prepare;
  // Called on a worker thread after each file is reported, and once more
  // after the last (to wake a main loop that then calls takeFinished). Calls
  // never overlap.
  std::function<void()> notify;
  const char* converter = "gpsbabel";  // for FIT, TCX, KML and IGC (readTrackFile)
  // The bytes of the files read at the same moment (their sizes on disk):
  // a file that would pass this waits for others to finish, unless no other
  // is being read. Reading a file takes several times its size in memory, so
  // a few large files must not all be read at once.
  uint64_t bytesAtOnce = uint64_t{512} << 20;
};

// The progress of a ManyFilesReader.
struct ManyFilesProgress {
  size_t done = 0;     // files reported so far (read, failed or duplicates)
  size_t total = 0;    // all paths
  size_t failed = 0;   // of those done, the ones FileReading::failed
};

// Reads `paths` on worker threads, from the moment it is made (which returns
// at once, touching no file): each file as the open dialog does
// (readTrackFile), the first path of each file (canonicalTrackPath) only,
// later paths of the same file reported as Duplicate. Finished files are queued in the order they are done; any
// thread may take them. cancel() makes the workers stop at the reader's next
// checkpoint (within a file) and start no other file; the files being read
// then are not reported. The destructor cancels and waits for the workers.
// When not even one worker thread can be started (a memory limit),
// takeFinished() and next() read one file each on the calling thread.
class ManyFilesReader {
 public:
  explicit ManyFilesReader(std::vector<std::string> paths, ManyFilesOptions options = {});
  ~ManyFilesReader();
  ManyFilesReader(const ManyFilesReader&) = delete;
  ManyFilesReader& operator=(const ManyFilesReader&) = delete;

  // The files finished since the last call, in the order they were done.
  std::vector<FileReading> takeFinished();
  // Waits for the next finished file and moves it into `reading`; false once
  // every file was taken, or the reading was cancelled and nothing is left.
  bool next(FileReading& reading);
  ManyFilesProgress progress() const;
  // The index of the first path of the file at `index` (`index` itself, or
  // the path it is a duplicate of). Known before the first file is reported;
  // asked earlier, it waits for the workers to find it out.
  size_t firstOf(size_t index);
  // Returns at once; the workers end soon after.
  void cancel();
  bool cancelled() const { return mCancelled.load(); }
  // True once the workers have ended (every file reported, or cancelled).
  bool finished() const;
  // Waits until the workers have ended (not from `notify` or `prepare`).
  void wait();

 private:
  void work();
  FileReading readOne(size_t index);
  // Without workers: reads the next file here; false when none is left.
  bool readInline();
  // Finds mFirstOf, once.
  void findDuplicates();

  const std::vector<std::string> mPaths;
  ManyFilesOptions mOptions;
  std::once_flag mDuplicatesFound;
  std::vector<long> mFirstOf;  // per path: the index of the first path of its file
  std::atomic<size_t> mNextPath{0};
  std::atomic<bool> mCancelled{false};
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<FileReading> mFinished;
  ManyFilesProgress mProgress;
  size_t mWorkersRunning = 0;
  uint64_t mBytesInFlight = 0;  // the sizes of the files being read (bytesAtOnce)
  bool mInline = false;  // no worker could be started
  std::mutex mNotifyMutex;
  std::vector<std::thread> mWorkers;
};

// The one-line summary of the files that could not be read among `total`:
// "3 of 1,000 files could not be read: a.gpx (not a GPX document), b.gpx
// (Permission denied), …" (file names without folders, at most three, then
// "…"), "NAME could not be read: REASON" when `total` is 1; empty without
// failures. Counts are written with `groupSeparator` between groups of three
// digits; the plural form comes from `ntr` for the failed count.
std::string failureSummary(const std::vector<const FileReading*>& failures, size_t total,
                           Translator tr = untranslated, PluralTranslator ntr = untranslatedPlural,
                           const std::string& groupSeparator = ",");
// The details of the failures, one "PATH: REASON" per file.
std::vector<std::string> failureDetails(const std::vector<const FileReading*>& failures,
                                        Translator tr = untranslated);

// The progress of a reading for the status line: "Reading 412 of 1,000
// files …" (the plural form from `ntr` for the total), the counts grouped by
// `groupSeparator`; the caller adds how to cancel.
std::string readingProgressText(const ManyFilesProgress& progress, Translator tr = untranslated,
                                PluralTranslator ntr = untranslatedPlural,
                                const std::string& groupSeparator = ",");

// `count` with `separator` between groups of three digits ("1,000").
std::string groupedCount(size_t count, const std::string& separator = ",");
