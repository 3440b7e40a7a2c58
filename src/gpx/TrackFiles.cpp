/*
 * Turns a path, a descriptor or a text in memory into a Gpx document and finds the neighbouring
 * track file in a folder. The extension picks the route: a converted format is checked on disk,
 * run through a child process whose output is collected from a pipe, then decoded and parsed from
 * memory, while other names go straight to the XML file reader. Failures travel back as a
 * GpxRefusal, so a null document with None means the input was read but held no GPX. Folder
 * stepping shares the same extension list and keeps no state between calls.
 */
#include "gpx/TrackFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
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

// Runs `argv` (argv[0] looked up on PATH) with standard input from
// /dev/null, standard error into the debug log's void, and its standard
// output read into `text`.
GpxRefusal runConverter(const std::vector<std::string>& args, std::string& text) {
  int pipeFds[2];
  // O_CLOEXEC keeps both original pipe ends out of the child; the dup2 action below gives it a
  // copy of the write end as standard output, without that flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return GpxRefusal::CannotRead;
  Descriptor readEnd{pipeFds[0]};
  Descriptor writeEnd{pipeFds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers borrow from `args`, which must stay unchanged until the spawn call returns. The
  // null added after them marks the end of the list.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  // posix_spawnp returns the error number itself rather than setting errno, so `spawned` is what
  // gets reported and sorted into missing or failed.
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    HM_ERROR("Cannot start %s: %s", argv[0], std::strerror(spawned));
    return spawned == ENOENT || spawned == EACCES ? GpxRefusal::ConverterMissing
                                                  : GpxRefusal::ConversionFailed;
  }
  ::close(writeEnd.fd);
  // The parent's write end has to be closed before reading, or the read would never see the end of
  // the output. The -1 stops the destructor from closing the same number again.
  writeEnd.fd = -1;
  const GpxRefusal read = ReadAllFrom(readEnd.fd, text);
  // After a failed or oversized read nobody drains the pipe, and a child blocked on writing would
  // make the wait below hang. The wait still follows, so that the child is reaped.
  if (read != GpxRefusal::None) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The read failure goes first, because a child killed above would otherwise be reported as a
  // failed conversion.
  if (read != GpxRefusal::None) return read;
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

GpxRefusal ReadAllFrom(int fd, std::string& text) {
  text.clear();
  std::vector<char> piece(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return GpxRefusal::CannotRead;
    if (got == 0) return GpxRefusal::None;
    // Checked before appending, so `text` never grows past the limit; exactly kMaxTrackText bytes
    // are still accepted. After a refusal it keeps what was read so far.
    if (text.size() + static_cast<size_t>(got) > kMaxTrackText) return GpxRefusal::TooLarge;
    text.append(piece.data(), static_cast<size_t>(got));
  }
}

Gpx* ReadGpxText(const std::string& text) {
  std::string utf8;
  const std::string& readable = DecodeToUtf8(text.data(), text.size(), utf8) ? utf8 : text;
  // The parser gets a C string, which would end silently at the first NUL and drop the rest. The
  // test follows the decoding because UTF-16 text has NUL bytes in ordinary characters.
  if (readable.find('\0') != std::string::npos) return nullptr;
  return AnalyzeXmlBuf(readable.c_str());
}

Gpx* ReadTrackFile(const std::string& path, GpxRefusal& refusal, const char* converter) {
  refusal = GpxRefusal::None;
  const ConvertedFormat* format = convertedFormatOf(path);
  if (!format) return AnalyzeXmlFile(path.c_str(), refusal);

  HM_INFO("Converting \"%s\" with %s", path.c_str(), converter);
  struct stat info {};
  // These checks give a precise refusal before a process is started; the converter's own error
  // text goes to /dev/null and could not explain it.
  if (::stat(path.c_str(), &info) != 0) {
    refusal = GpxRefusal::CannotRead;
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    refusal = GpxRefusal::NotRegularFile;
    return nullptr;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    refusal = GpxRefusal::CannotRead;
    return nullptr;
  }
  // A name starting with "-" would read as an option ("-" as standard input).
  const std::string file = path[0] == '-' ? "./" + path : path;
  std::string text;
  refusal = runConverter({converter, "-i", format->gpsbabelName, "-f", file, "-o",
                          "gpx,garminextensions", "-F", "-"},
                         text);
  if (refusal != GpxRefusal::None) return nullptr;
  try {
    return ReadGpxText(text);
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
