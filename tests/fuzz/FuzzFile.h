// SPDX-License-Identifier: GPL-3.0-or-later
// A regular file in memory that a fuzz target rewrites for every input, so
// that the readers are also driven through their file path (opening, the
// regular-file check, the size limit, bytes a NUL-terminated text cannot
// hold) without touching the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class FuzzFile {
 public:
  FuzzFile() : mFd(memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (mFd < 0) std::abort();
    mPath = "/proc/self/fd/" + std::to_string(mFd);
  }
  FuzzFile(const FuzzFile&) = delete;
  FuzzFile& operator=(const FuzzFile&) = delete;

  // Makes the file hold exactly `size` bytes of `data`; returns its path.
  const std::string& hold(const uint8_t* data, size_t size) {
    if (ftruncate(mFd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t wrote = pwrite(mFd, data + done, size - done, static_cast<off_t>(done));
      if (wrote <= 0) std::abort();
      done += static_cast<size_t>(wrote);
    }
    return mPath;
  }

 private:
  int mFd;
  std::string mPath;
};
