// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/ManyFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gpx/TrackFiles.h"

std::vector<std::string> trackFilesOfFolder(const std::string& folder, std::string* problem) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    if (problem) *problem = std::strerror(errno);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isTrackFileName(name)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), trackFileOrder);
  const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    struct stat info {};
    // A link counts as what it points to; a folder or device named "x.gpx"
    // is no track file. An entry that cannot be looked at (a dangling link)
    // is kept: reading it tells why it cannot be read.
    if (::stat(path.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) continue;
    } else if (::lstat(path.c_str(), &info) != 0) {
      continue;  // gone meanwhile
    }
    paths.push_back(path);
  }
  return paths;
}

std::vector<std::string> expandTrackPaths(const std::vector<std::string>& paths,
                                          std::vector<PathProblem>* unreadable) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      std::string problem;
      std::vector<std::string> inside = trackFilesOfFolder(path, &problem);
      if ((!problem.empty() || inside.empty()) && unreadable) unreadable->push_back({path, problem});
      files.insert(files.end(), inside.begin(), inside.end());
    } else {
      files.push_back(path);
    }
  }
  return files;
}

std::string pathProblemText(const PathProblem& problem, Translator tr) {
  if (!tr) tr = untranslated;
  return problem.reason.empty() ? tr(N_("the folder holds no track files")) : problem.reason;
}

std::string canonicalTrackPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string canonical = resolved;
  std::free(resolved);
  return canonical;
}

std::string fileProblemText(const FileReading& reading, Translator tr) {
  if (!tr) tr = untranslated;
  switch (reading.problem) {
    case FileProblem::None: return std::string();
    case FileProblem::Unreadable: return reading.systemReason;
    case FileProblem::Refused: return tr(gpxRefusalText(reading.refusal));
    case FileProblem::NotGpx: return tr(N_("not a GPX document"));
    case FileProblem::NoTracks: return tr(N_("holds no tracks, routes or waypoints"));
    case FileProblem::Duplicate: return tr(N_("named twice"));
  }
  return std::string();
}

void ManyFilesReader::findDuplicates() {
  // The first path of each file, found before any file is read, so that
  // which path is read does not depend on timing; on a worker, as the
  // canonical names ask the file system.
  std::call_once(mDuplicatesFound, [this] {
    std::map<std::string, long> firstOf;
    mFirstOf.resize(mPaths.size());
    for (size_t i = 0; i < mPaths.size(); ++i) {
      const auto known = firstOf.emplace(canonicalTrackPath(mPaths[i]), static_cast<long>(i));
      mFirstOf[i] = known.first->second;
    }
  });
}

size_t ManyFilesReader::firstOf(size_t index) {
  findDuplicates();
  return static_cast<size_t>(mFirstOf.at(index));
}

unsigned usableCores() {
  // The cores this process may run on (taskset), not all of the machine's.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
    return static_cast<unsigned>(CPU_COUNT(&cores));
  return std::max(1u, std::thread::hardware_concurrency());
}

ManyFilesReader::ManyFilesReader(std::vector<std::string> paths, ManyFilesOptions options)
    : mPaths(std::move(paths)), mOptions(std::move(options)) {
  mProgress.total = mPaths.size();
  unsigned threads = mOptions.threads ? mOptions.threads : usableCores();
  const size_t count = std::max<size_t>(1, std::min<size_t>(threads, mPaths.size()));
  mWorkers.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::lock_guard<std::mutex> lock(mMutex);
    try {
      mWorkers.emplace_back([this] { work(); });
      ++mWorkersRunning;
    } catch (const std::system_error&) {
      break;  // no room for another thread (a memory limit): fewer workers
    }
  }
  // Not even one: next() and takeFinished() read on the calling thread.
  mInline = mWorkers.empty() && !mPaths.empty();
}

bool ManyFilesReader::readInline() {
  if (!mInline || mCancelled.load()) return false;
  const size_t index = mNextPath.fetch_add(1);
  if (index >= mPaths.size()) return false;
  FileReading reading = readOne(index);
  std::lock_guard<std::mutex> lock(mMutex);
  ++mProgress.done;
  if (reading.failed()) ++mProgress.failed;
  mFinished.push_back(std::move(reading));
  return true;
}

ManyFilesReader::~ManyFilesReader() {
  cancel();
  wait();
}

FileReading readFileForMany(const std::string& path, const GpxReadProgress& progress,
                            const char* converter) {
  FileReading reading;
  reading.path = path;
  // Nothing is opened to find out: a pipe is never waited for, and the
  // reader refuses what is not a regular file.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), R_OK) != 0) {
    reading.problem = FileProblem::Unreadable;
    reading.systemReason = std::strerror(errno);
    return reading;
  }
  try {
    reading.gpx.reset(readTrackFile(path, reading.refusal, converter, progress));
  } catch (const std::bad_alloc&) {
    reading.gpx.reset();
    reading.refusal = GpxRefusal::OutOfMemory;
  }
  if (reading.refusal != GpxRefusal::None) {
    reading.problem = FileProblem::Refused;
    reading.gpx.reset();
  } else if (!reading.gpx) {
    reading.problem = FileProblem::NotGpx;
  } else if (reading.gpx->getTrackCount() == 0) {
    reading.problem = FileProblem::NoTracks;
    reading.gpx.reset();
  }
  return reading;
}

FileReading ManyFilesReader::readOne(size_t index) {
  findDuplicates();
  if (mFirstOf[index] != static_cast<long>(index)) {
    FileReading reading;
    reading.index = index;
    reading.path = mPaths[index];
    reading.problem = FileProblem::Duplicate;
    reading.duplicateOf = mFirstOf[index];
    return reading;
  }
  // Large files wait until the bytes being read leave room for them.
  struct stat info {};
  const uint64_t bytes =
      ::stat(mPaths[index].c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this, bytes] {
      return mCancelled.load() || mBytesInFlight == 0 ||
             mBytesInFlight + bytes <= mOptions.bytesAtOnce;
    });
    mBytesInFlight += bytes;
  }
  FileReading reading = readFileForMany(
      mPaths[index], [this](uint64_t, uint64_t) { return !mCancelled.load(); }, mOptions.converter);
  reading.index = index;
  if (reading.problem == FileProblem::None && mOptions.prepare && !mCancelled.load()) {
    try {
      mOptions.prepare(reading);
    } catch (const std::bad_alloc&) {
      reading.gpx.reset();
      reading.problem = FileProblem::Refused;
      reading.refusal = GpxRefusal::OutOfMemory;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mBytesInFlight -= bytes;
  }
  mChanged.notify_all();
  return reading;
}

void ManyFilesReader::work() {
  for (;;) {
    if (mCancelled.load()) break;
    const size_t index = mNextPath.fetch_add(1);
    if (index >= mPaths.size()) break;
    FileReading reading = readOne(index);
    {
      std::lock_guard<std::mutex> lock(mMutex);
      // A file finished after cancel() may have been cut short: none is kept.
      if (mCancelled.load()) break;
      ++mProgress.done;
      if (reading.failed()) ++mProgress.failed;
      mFinished.push_back(std::move(reading));
    }
    mChanged.notify_all();
    if (mOptions.notify) {
      std::lock_guard<std::mutex> lock(mNotifyMutex);
      mOptions.notify();
    }
  }
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    last = --mWorkersRunning == 0;
  }
  mChanged.notify_all();
  if (last && mOptions.notify) {
    std::lock_guard<std::mutex> lock(mNotifyMutex);
    mOptions.notify();
  }
}

std::vector<FileReading> ManyFilesReader::takeFinished() {
  readInline();
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<FileReading> taken(std::make_move_iterator(mFinished.begin()),
                                 std::make_move_iterator(mFinished.end()));
  mFinished.clear();
  return taken;
}

bool ManyFilesReader::next(FileReading& reading) {
  readInline();
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait(lock, [this] { return !mFinished.empty() || mWorkersRunning == 0; });
  if (mFinished.empty()) return false;
  reading = std::move(mFinished.front());
  mFinished.pop_front();
  return true;
}

ManyFilesProgress ManyFilesReader::progress() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mProgress;
}

void ManyFilesReader::cancel() {
  {
    // Under the lock, so that no worker reports a file after this returns.
    std::lock_guard<std::mutex> lock(mMutex);
    mCancelled.store(true);
  }
  mChanged.notify_all();
}

bool ManyFilesReader::finished() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mWorkersRunning == 0 && (!mInline || mCancelled.load() || mNextPath.load() >= mPaths.size());
}

void ManyFilesReader::wait() {
  for (std::thread& worker : mWorkers)
    if (worker.joinable()) worker.join();
}

std::string groupedCount(size_t count, const std::string& separator) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, separator);
  return digits;
}

namespace {

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `text` with the first "%s" of each of `values` in turn replaced: a
// translated text is never used as a format.
std::string fillIn(std::string text, const std::vector<std::string>& values) {
  size_t from = 0;
  for (const std::string& value : values) {
    const size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

}  // namespace

std::string failureSummary(const std::vector<const FileReading*>& failures, size_t total,
                           Translator tr, PluralTranslator ntr,
                           const std::string& groupSeparator) {
  if (!tr) tr = untranslated;
  if (!ntr) ntr = untranslatedPlural;
  if (failures.empty()) return std::string();
  if (total == 1 && failures.size() == 1) {
    // TRANSLATORS: the one file named could not be read; then why.
    return fillIn(tr(N_("%s could not be read: %s")),
                  {baseName(failures[0]->path), fileProblemText(*failures[0], tr)});
  }
  constexpr size_t kNamed = 3;
  std::string named;
  for (size_t i = 0; i < failures.size() && i < kNamed; ++i) {
    if (i > 0) named += ", ";
    named += baseName(failures[i]->path) + " (" + fileProblemText(*failures[i], tr) + ")";
  }
  if (failures.size() > kNamed) named += ", \u2026";
  // TRANSLATORS: a summary after reading many files: the number that failed,
  // the number of all files, then the first few names with their reasons.
  const char* format = ntr("%s of %s files could not be read: %s",
                           "%s of %s files could not be read: %s",
                           static_cast<unsigned long>(failures.size()));
  return fillIn(format, {groupedCount(failures.size(), groupSeparator),
                         groupedCount(total, groupSeparator), named});
}

std::string readingProgressText(const ManyFilesProgress& progress, Translator tr,
                                PluralTranslator ntr, const std::string& groupSeparator) {
  if (!tr) tr = untranslated;
  if (!ntr) ntr = untranslatedPlural;
  // TRANSLATORS: the status while many files are read: the files done, all
  // files.
  const char* format = ntr("Reading %s of %s file \u2026", "Reading %s of %s files \u2026",
                           static_cast<unsigned long>(progress.total));
  return fillIn(format, {groupedCount(progress.done, groupSeparator),
                         groupedCount(progress.total, groupSeparator)});
}

std::vector<std::string> failureDetails(const std::vector<const FileReading*>& failures,
                                        Translator tr) {
  std::vector<std::string> details;
  details.reserve(failures.size());
  for (const FileReading* failure : failures)
    details.push_back(failure->path + ": " + fileProblemText(*failure, tr));
  return details;
}
