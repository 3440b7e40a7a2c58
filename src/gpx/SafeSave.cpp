// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "AtomicFile.h"
#include "gpx/Gpx.h"
#include "gpx/GpxWriter.h"
#include "gpx/TextEncoding.h"

namespace {

// Saves a document to its own file or another one, and refuses to overwrite its own file when that
// has changed on the disk. A file counts as unchanged while its device, inode, size and
// modification time stay the same. The state passed in carries the original bytes and the last
// written identity from one save to the next.
GpxFileIdentity identityOf(const struct stat& info) {
  GpxFileIdentity identity;
  identity.known = true;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<uint64_t>(info.st_size);
  identity.modifiedNs =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

// An unknown identity equals nothing, not even another unknown one.
bool sameFile(const GpxFileIdentity& a, const GpxFileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedNs == b.modifiedNs;
}

// The bytes of `path` when the file is still `expected`; false otherwise.
bool readUnchanged(const std::string& path, const GpxFileIdentity& expected, std::string& bytes) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the S_ISREG test then
  // rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && sameFile(identityOf(info), expected);
  if (ok) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      // End of file before the expected size leaves `got` short, so a file truncated meanwhile is
      // reported as changed.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == bytes.size();
  }
  ::close(fd);
  return ok;
}

}  // namespace

GpxFileIdentity gpxFileIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return identityOf(info);
}

bool saveGpxFile(const Gpx& gpx, const std::string& origin, const std::string& target,
                 GpxSaveState& state, std::string& error, Translator tr) {
  const GpxSource* source = gpx.source().get();
  // The file as this document knows it: as last saved, else as read.
  const GpxFileIdentity expected =
      state.file.known ? state.file : (source ? source->file : GpxFileIdentity{});
  const bool inPlace = target == origin;
  if (inPlace && expected.known) {
    const GpxFileIdentity now = gpxFileIdentity(target);
    if (now.known && !sameFile(now, expected)) {
      error = tr("the file was changed on the disk since it was read");
      return false;
    }
  }
  // Loaded once and kept: after a save in place the file holds the new text, while the offsets in
  // `source` still refer to the bytes first read.
  if (!state.sourceBytes && source && source->file.known) {
    auto bytes = std::make_shared<std::string>();
    std::string utf8;
    if (readUnchanged(origin, source->file, *bytes)) {
      // A text in another encoding: its UTF-8 form, which the offsets are of.
      if (source->decoded && decodeToUtf8(bytes->data(), bytes->size(), utf8)) bytes->swap(utf8);
      state.sourceBytes = std::move(bytes);
    } else if (inPlace) {
      // Only a save in place fails here; for another target the bytes stay null and the text is
      // written from the model.
      error = tr("the file was changed on the disk since it was read");
      return false;
    }
  }
  const std::string text = writeGpxText(gpx, state.sourceBytes.get());
  std::string reason;
  if (!hmWriteFileAtomically(target, text, reason)) {
    error = reason;
    return false;
  }
  // Taken after the write, as otherwise the next save in place would mistake this one for a
  // foreign change.
  state.file = gpxFileIdentity(target);
  return true;
}
