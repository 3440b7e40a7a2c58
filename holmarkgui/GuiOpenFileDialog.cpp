// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiOpenFileDialog.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "GuiTranslation.h"

namespace fs = std::filesystem;

GuiOpenFileDialog::GuiOpenFileDialog(AppWindow* window, int id, int x, int y, int w, int h,
                                     SDL_Color background, const std::string& startDir,
                                     const std::vector<std::string>& extensions)
    : GuiFileDialog(window, id, x, y, w, h, background, startDir, extensions, GuiTr("Open")) {}

GuiOpenFileDialog::~GuiOpenFileDialog() = default;

const char* GuiOpenFileDialog::className() const { return "GuiOpenFileDialog"; }

bool GuiOpenFileDialog::validateAndAccept(const std::string& path) {
  if (getFilenameText().empty()) {
    setWarning(GuiTr("Please select a file."));
    return false;
  }
  const fs::path file = fs::u8path(path);
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) {
    std::error_code linkError;
    const bool isLink = fs::is_symlink(fs::symlink_status(file, linkError)) && !linkError;
    if (isLink) {
      setWarning(GuiTr("Broken link."));  // dangling, or a loop of links
    } else if (ec == std::errc::permission_denied) {
      setWarning(GuiTr("File cannot be read."));  // a folder on the way may not be searched
    } else {
      setWarning(GuiTr("File not found."));
    }
    return false;
  }
  if (fs::is_directory(status)) {
    // A typed directory is entered: the dialog shows it and stays open.
    navigateTo(path);
    return false;
  }
  // A device, FIFO or socket would be read forever or block: only regular files are opened.
  if (!fs::is_regular_file(status)) {
    setWarning(GuiTr("Not a regular file."));
    return false;
  }
  // Opened once to learn whether it may be read (no byte is read; non-blocking as the file
  // could be swapped for a FIFO in between).
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    setWarning(GuiTr("File cannot be read."));
    return false;
  }
  ::close(fd);
  // The folder is resolved ("sub/../a.gpx" names a.gpx beside sub); the file keeps its name,
  // also when it is a link.
  const fs::path folder = fs::canonical(file.parent_path().empty() ? fs::path(".")
                                                                    : file.parent_path(), ec);
  mSelectedPath = ec ? path : (folder / file.filename()).u8string();
  return true;
}
