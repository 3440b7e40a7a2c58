// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// The steps run in a fixed order: fill the temporary file, flush it, close it, then rename it, so
// readers of the path see either the old content or the complete new one.
bool hmWriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
  const size_t slash = path.rfind('/');
  // The folder keeps its slash: "a/b.txt" splits into "a/" and "b.txt", while a bare name leaves
  // it empty.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + file + ".XXXXXX";
  // mkstemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = temp + ": " + std::strerror(errno);
    return false;
  }
  temp = name.data();
  auto fail = [&](const std::string& what) {
    // The message is built first because close and unlink may change errno.
    error = what + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  // Keep the old file's permissions (mkstemp makes it 0600).
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(temp);
    }
    // A write may take fewer bytes than asked, so the next one resumes here.
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(temp);
  // fail() is not used here, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    error = temp + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself on the disk.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}
