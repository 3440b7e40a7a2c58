// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The directory tree the file dialog tests list, made fresh in a temporary folder, and a guard
// that makes an unreadable directory unreadable for root too.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace filedialogtest {

namespace fs = std::filesystem;

// A temporary folder with
//   .hidden.gpx .config/            hidden entries
//   Alpha.gpx alpha.gpx BETA.GPX Zed.Gpx beta.gpx.bak notes.txt README trailing. Äpfel.gpx
//   Sub/ (Deeper/, inner.gpx)  sub2/  _tools/  Locked/ (mode 000, secret.gpx)
//   link-to-sub -> Sub         link-to-alpha.gpx -> Alpha.gpx
//   dangling.gpx -> missing.gpx    loop -> loop
// removed again (with Locked made readable first) when the object dies.
class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "filedialog-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    mRoot = fs::canonical(pattern);
    // Ordinary users may look in, as they may in any folder of theirs.
    fs::permissions(mRoot, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const char* name :
         {".hidden.gpx", "Alpha.gpx", "alpha.gpx", "BETA.GPX", "Zed.Gpx", "beta.gpx.bak",
          "notes.txt", "README", "trailing.", "\xC3\x84pfel.gpx"}) {
      touch(mRoot / name);
    }
    for (const char* name : {".config", "Sub", "Sub/Deeper", "sub2", "_tools", "Locked"}) {
      fs::create_directory(mRoot / name);
    }
    touch(mRoot / "Sub" / "inner.gpx");
    touch(mRoot / "Locked" / "secret.gpx");
    fs::permissions(mRoot / "Locked", fs::perms::none);
    fs::create_directory_symlink("Sub", mRoot / "link-to-sub");
    fs::create_symlink("Alpha.gpx", mRoot / "link-to-alpha.gpx");
    fs::create_symlink("missing.gpx", mRoot / "dangling.gpx");
    fs::create_symlink("loop", mRoot / "loop");
  }
  ~Tree() {
    if (mRoot.empty()) return;
    std::error_code ec;
    fs::permissions(mRoot / "Locked", fs::perms::owner_all, ec);
    fs::remove_all(mRoot, ec);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  bool ok() const { return !mRoot.empty(); }
  // The folder's canonical path, and paths below it, as UTF-8 text.
  std::string root() const { return mRoot.string(); }
  std::string path(const std::string& relative) const { return (mRoot / relative).string(); }

 private:
  static void touch(const fs::path& path) { std::ofstream(path) << "x\n"; }
  fs::path mRoot;
};

// While it lives, the calling thread reads files with the permissions of their mode bits even
// when it runs as root: it drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from its effective
// capabilities (they stay permitted and come back in the destructor). Without root nothing
// needs doing. active() is false when the capabilities could not be dropped.
class OrdinaryFileAccess {
 public:
  OrdinaryFileAccess() {
    if (geteuid() != 0) {
      mActive = true;
      return;
    }
    mHeader.version = _LINUX_CAPABILITY_VERSION_3;
    mHeader.pid = 0;
    if (syscall(SYS_capget, &mHeader, mSaved) != 0) return;
    __user_cap_data_struct reduced[2] = {mSaved[0], mSaved[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      reduced[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    }
    mDropped = syscall(SYS_capset, &mHeader, reduced) == 0;
    mActive = mDropped;
  }
  ~OrdinaryFileAccess() {
    if (mDropped) syscall(SYS_capset, &mHeader, mSaved);
  }
  OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
  OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

  bool active() const { return mActive; }

 private:
  __user_cap_header_struct mHeader{};
  __user_cap_data_struct mSaved[2]{};
  bool mDropped = false;
  bool mActive = false;
};

}  // namespace filedialogtest
