#include "GuiOpenFileDialog.h"

#include <filesystem>
#include <system_error>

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
  std::error_code ec;
  const fs::file_status status = fs::status(fs::u8path(path), ec);
  if (ec || !fs::exists(status)) {
    setWarning(GuiTr("File not found."));
    return false;
  }
  if (fs::is_directory(status)) {
    // A typed directory is entered: the dialog shows it and stays open.
    navigateTo(path);
    return false;
  }
  mSelectedPath = path;
  return true;
}
