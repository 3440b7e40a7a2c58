// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/TrackFiles.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gpx/Gpx.h"
#include "gpx/TextEncoding.h"
#include "holmark.h"

extern char** environ;

namespace {

// Gives the last extension with its dot, so "/rides/Tour.FIT" yields ".fit". A dot that belongs to
// a folder does not count: "/rides.old/tour" yields an empty string.
std::string lowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The process groups of the converters running now, for stopConverters.
std::atomic<pid_t> gConverterGroups[16];

// Notes the group `group` (its leader's pid) in gConverterGroups while it
// lives; a group beyond the table's room is only not stopped from a signal.
class ConverterGroup {
 public:
  explicit ConverterGroup(pid_t group) : mGroup(group) {
    for (std::atomic<pid_t>& slot : gConverterGroups) {
      pid_t empty = 0;
      if (slot.compare_exchange_strong(empty, group)) {
        mSlot = &slot;
        break;
      }
    }
  }
  ConverterGroup(const ConverterGroup&) = delete;
  ConverterGroup& operator=(const ConverterGroup&) = delete;
  ~ConverterGroup() { forget(); }
  // Called before the leader is reaped: its pid may then be reused.
  void forget() {
    if (mSlot) mSlot->store(0);
    mSlot = nullptr;
  }
  void kill() const { ::kill(-mGroup, SIGKILL); }

 private:
  pid_t mGroup;
  std::atomic<pid_t>* mSlot = nullptr;
};

// How a converter run ended, beside its exit status.
enum class RunEnd { Exited, Cancelled, Silent, TooLarge, CannotRead };

// Runs `args` (args[0] looked up on PATH) in a process group of its own, with
// standard input from /dev/null, `input` as descriptor 3, standard error into
// the void and its standard output read into `text`. The group is killed
// when `progress` cancels, when the program writes nothing (and does not
// end) for `silenceSeconds`, and when its output grows past kMaxTrackText;
// the program is always reaped.
GpxRefusal runConverter(const std::vector<std::string>& args, int input, std::string& text,
                        const GpxReadProgress& progress, double silenceSeconds) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return GpxRefusal::CannotRead;
  Descriptor readEnd{pipeFds[0]};
  Descriptor writeEnd{pipeFds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, input, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own group: it and whatever it starts are killed together, and a
  // terminal's Ctrl+C reaches only the program that started it (which stops
  // it, see stopConverters). Signals as a fresh program has them.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    HM_ERROR("Cannot start %s: %s", argv[0], std::strerror(spawned));
    return spawned == ENOENT || spawned == EACCES ? GpxRefusal::ConverterMissing
                                                  : GpxRefusal::ConversionFailed;
  }
  ConverterGroup group(child);
  ::close(writeEnd.fd);
  writeEnd.fd = -1;

  using Clock = std::chrono::steady_clock;
  const auto silence = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(0.0, silenceSeconds)));
  Clock::time_point heard = Clock::now();
  RunEnd end = RunEnd::Exited;
  int status = 0;
  bool reaped = false;
  std::vector<char> piece(1 << 16);
  text.clear();
  // Every 100 ms at most: a look at the cancel flag and the clock.
  while (!reaped) {
    if (progress && !progress(text.size(), 0)) {
      end = RunEnd::Cancelled;
      break;
    }
    if (readEnd.fd < 0) {
      // The output is closed: waiting for the program to end.
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == child) {
        reaped = true;
        break;
      }
      if (done < 0 && errno != EINTR) break;
    }
    if (Clock::now() - heard > silence) {
      end = RunEnd::Silent;
      break;
    }
    pollfd ready{readEnd.fd, POLLIN, 0};
    const int polled = ::poll(&ready, readEnd.fd >= 0 ? 1 : 0, readEnd.fd >= 0 ? 100 : 20);
    if (polled < 0 && errno != EINTR) {
      end = RunEnd::CannotRead;
      break;
    }
    if (polled <= 0) continue;
    const ssize_t got = ::read(readEnd.fd, piece.data(), piece.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      end = RunEnd::CannotRead;
      break;
    }
    heard = Clock::now();
    if (got == 0) {
      ::close(readEnd.fd);
      readEnd.fd = -1;
      continue;
    }
    if (text.size() + static_cast<size_t>(got) > kMaxTrackText) {
      end = RunEnd::TooLarge;
      break;
    }
    text.append(piece.data(), static_cast<size_t>(got));
  }
  if (!reaped) {
    if (end == RunEnd::Exited) end = RunEnd::CannotRead;  // waitpid failed
    group.kill();
    group.forget();
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  group.forget();
  switch (end) {
    case RunEnd::Exited: break;
    case RunEnd::Cancelled:
      HM_INFO("%s stopped: the reading was cancelled", argv[0]);
      return GpxRefusal::None;
    case RunEnd::Silent:
      HM_ERROR("%s stopped: no output for %g s", argv[0], silenceSeconds);
      return GpxRefusal::ConverterSilent;
    case RunEnd::TooLarge:
      HM_ERROR("%s stopped: its output is larger than %zu MB", argv[0], kMaxTrackText >> 20);
      return GpxRefusal::ConvertedTooLarge;
    case RunEnd::CannotRead: return GpxRefusal::CannotRead;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    HM_ERROR("%s ended with status %d", argv[0], status);
    return GpxRefusal::ConversionFailed;
  }
  return GpxRefusal::None;
}

}  // namespace

const std::vector<ConvertedFormat>& convertedFormats() {
  // Built once and kept until the program ends, so the pointers that convertedFormatOf returns
  // into it stay valid.
  static const std::vector<ConvertedFormat> formats = {
      {".fit", "garmin_fit"},
      {".tcx", "gtrnctr"},
      {".kml", "kml"},
      {".igc", "igc"},
  };
  return formats;
}

const ConvertedFormat* convertedFormatOf(const std::string& path) {
  const std::string extension = lowerExtension(path);
  for (const ConvertedFormat& format : convertedFormats()) {
    if (extension == format.extension) return &format;
  }
  return nullptr;
}

std::vector<std::string> trackFileExtensions() {
  std::vector<std::string> extensions = {".gpx"};
  for (const ConvertedFormat& format : convertedFormats()) extensions.push_back(format.extension);
  return extensions;
}

bool isTrackFileName(const std::string& path) {
  const std::string extension = lowerExtension(path);
  const std::vector<std::string> all = trackFileExtensions();
  return std::find(all.begin(), all.end(), extension) != all.end();
}

GpxRefusal readAllFrom(int fd, std::string& text) {
  text.clear();
  std::vector<char> piece(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return GpxRefusal::CannotRead;
    if (got == 0) return GpxRefusal::None;
    if (text.size() + static_cast<size_t>(got) > kMaxTrackText) return GpxRefusal::TooLarge;
    text.append(piece.data(), static_cast<size_t>(got));
  }
}

Gpx* readGpxText(const std::string& text) {
  std::string utf8;
  const std::string& readable = decodeToUtf8(text.data(), text.size(), utf8) ? utf8 : text;
  if (readable.find('\0') != std::string::npos) return nullptr;
  return analyzeXmlBuf(readable.c_str());
}

void stopConverters() {
  for (std::atomic<pid_t>& slot : gConverterGroups) {
    const pid_t group = slot.load();
    if (group > 0) ::kill(-group, SIGKILL);
  }
}

Gpx* readTrackFile(const std::string& path, GpxRefusal& refusal, const char* converter,
                   const GpxReadProgress& progress, double silenceSeconds) {
  refusal = GpxRefusal::None;
  const ConvertedFormat* format = convertedFormatOf(path);
  if (!format) {
    return progress ? analyzeXmlFile(path.c_str(), refusal, progress)
                    : analyzeXmlFile(path.c_str(), refusal);
  }

  HM_INFO("Converting \"%s\" with %s", path.c_str(), converter);
  // The converter reads the file opened here, by the name /dev/fd/3: it may
  // not be able to open every name the system can (bytes that are no UTF-8),
  // and a name starting with "-" would read as an option.
  Descriptor input{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat info {};
  if (input.fd < 0 || ::fstat(input.fd, &info) != 0) {
    refusal = GpxRefusal::CannotRead;
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    refusal = GpxRefusal::NotRegularFile;
    return nullptr;
  }
  std::string text;
  refusal = runConverter({converter, "-i", format->gpsbabelName, "-f", "/dev/fd/3", "-o",
                          "gpx,garminextensions", "-F", "-"},
                         input.fd, text, progress, silenceSeconds);
  if (refusal != GpxRefusal::None || (progress && !progress(text.size(), 0))) return nullptr;
  try {
    return readGpxText(text);
  } catch (const std::bad_alloc&) {
    refusal = GpxRefusal::OutOfMemory;
    return nullptr;
  }
}

namespace {

// Negative, 0 or positive as `a` sorts before, with or after `b`, without
// the tie-break of trackFileOrder.
int naturalCompare(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (std::isdigit(ca) && std::isdigit(cb)) {
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] == '0') ++ei;  // leading zeros do not count
      while (ej < b.size() && b[ej] == '0') ++ej;
      // Without leading zeros the longer run is the larger number, and equal lengths compare digit
      // by digit, so no run can overflow an integer. "ride2" against "ride10" has lengths 1 and 2
      // and sorts first; "ride007" and "ride7" both leave "7" and count as equal here.
      size_t di = ei, dj = ej;
      while (di < a.size() && std::isdigit(static_cast<unsigned char>(a[di]))) ++di;
      while (dj < b.size() && std::isdigit(static_cast<unsigned char>(b[dj]))) ++dj;
      if (di - ei != dj - ej) return di - ei < dj - ej ? -1 : 1;
      const int digits = a.compare(ei, di - ei, b, ej, dj - ej);
      if (digits != 0) return digits;
      i = di;
      j = dj;
      continue;
    }
    const int la = std::tolower(ca), lb = std::tolower(cb);
    if (la != lb) return la < lb ? -1 : 1;
    ++i;
    ++j;
  }
  // One name is used up; the one with characters left sorts after it.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

// The byte comparison makes different names never equal, so stepping cannot skip one: "Ride.gpx"
// and "ride.gpx" tie at first, then 'R' sorts before 'r'.
bool trackFileOrder(const std::string& a, const std::string& b) {
  const int order = naturalCompare(a, b);
  return order != 0 ? order < 0 : a < b;
}

// Makes one pass over the unsorted folder and keeps the nearest name beyond `current`. Going
// forward from "ride2.gpx", "ride10.gpx" may be kept first and is replaced when "ride3.gpx" turns
// up.
std::string neighbourTrackFile(const std::string& current, int direction) {
  const size_t slash = current.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : current.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir || direction == 0) return {};
  std::string best;
  bool found = false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string candidate = entry->d_name;
    if (candidate == name || !isTrackFileName(candidate)) continue;
    const bool beyond = direction > 0 ? trackFileOrder(name, candidate) : trackFileOrder(candidate, name);
    if (!beyond) continue;
    const bool closer = !found || (direction > 0 ? trackFileOrder(candidate, best)
                                                 : trackFileOrder(best, candidate));
    if (!closer) continue;
    const std::string path = slash == std::string::npos ? candidate : folder + candidate;
    struct stat info {};
    // Tested before the candidate becomes the best, so that a folder called "ride3.gpx" cannot
    // hide a real file further on. Only names that would win cost a stat call.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    best = candidate;
    found = true;
  }
  if (!found) return {};
  return slash == std::string::npos ? best : folder + best;
}
