// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiSaveFileDialog.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "GuiButton.h"
#include "GuiComboBox.h"
#include "GuiEngine.h"
#include "GuiLabel.h"
#include "GuiTextCtrl.h"
#include "GuiTranslation.h"
#include "detail/GuiTextFit.h"

namespace fs = std::filesystem;

namespace {
// Whether this program may write `path`, judged with its effective rights (as the write will
// be), not the real user's as access() judges.
bool writable(const fs::path& path) {
  // Also false when `path` does not exist or cannot be reached.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}
}  // namespace

GuiSaveFileDialog::GuiSaveFileDialog(AppWindow* window, int id, int x, int y, int w, int h,
                                     SDL_Color background, const std::string& startDir,
                                     const std::vector<std::string>& extensions,
                                     const std::string& suggestedName)
    : GuiFileDialog(window, id, x, y, w, h, background, startDir, extensions, GuiTr("Save")) {
  mInlineCompletion = false;
  setFileName(suggestedName);
}

GuiSaveFileDialog::~GuiSaveFileDialog() = default;

const char* GuiSaveFileDialog::className() const { return "GuiSaveFileDialog"; }

void GuiSaveFileDialog::onFileNameChanged() {
  GuiFileDialog::onFileNameChanged();
  // `mAskedPath` is set exactly while the button reads "Replace"; the two must change together.
  // With no question pending the button is left alone.
  if (mAskedPath.empty()) return;
  mAskedPath.clear();
  mOkButton->mLabel = GuiTr("Save");
  mOkButton->invalidate();
}

bool GuiSaveFileDialog::validateAndAccept(const std::string& typed) {
  if (getFilenameText().empty()) {
    setWarning(GuiTr("Please enter a file name."));
    return false;
  }
  fs::path file = fs::u8path(typed);
  std::error_code ec;
  // Checked before an extension is added, so typing the name of a folder enters it.
  if (fs::is_directory(file, ec)) {
    navigateTo(typed);
    return false;
  }
  // A name without an extension gets the first one the dialog writes, unless it names
  // something that is there.
  std::error_code missing;
  // With ".gpx" first, "tour" becomes "tour.gpx" while "tour.txt" stays. A leading dot starts no
  // extension, so ".tour" becomes ".tour.gpx". `symlink_status` does not follow links, so a
  // dangling link named "tour" counts as being there and keeps its name.
  if (file.extension().empty() && !mExtensions.empty() && file.has_filename() &&
      !fs::exists(fs::symlink_status(file, missing)))
    file += fs::u8path(mExtensions.front());
  // A bare name has an empty parent, which `canonical` could not resolve; "." stands for the
  // current directory.
  const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const fs::path folder = fs::canonical(parent, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    setWarning(std::string(GuiTr("Directory not found:")) + " " + parent.u8string());
    return false;
  }
  // Only the folder is resolved. If the name itself is a link, it stays the link's name.
  const fs::path target = folder / file.filename();
  // Looks at the link, not its target, so a dangling link counts as existing and gets its own
  // warning below instead of passing for a new file.
  const fs::file_status link = fs::symlink_status(target, ec);
  const bool exists = !ec && fs::exists(link);
  if (exists) {
    const fs::file_status status = fs::status(target, ec);
    if (ec || !fs::exists(status)) {
      setWarning(GuiTr("Broken link."));
      return false;
    }
    if (!fs::is_regular_file(status)) {
      setWarning(GuiTr("Not a regular file."));
      return false;
    }
    // Replacing needs write access to the folder as well as to the file.
    if (!writable(target) || !writable(folder)) {
      setWarning(GuiTr("File cannot be written."));
      return false;
    }
  } else if (!writable(folder)) {
    setWarning(GuiTr("File cannot be written."));
    return false;
  }
  const std::string path = target.u8string();
  // The first accept of an existing file stores its path and stops; the second finds the same path
  // and goes on. Any other path asks anew. This comes after the other checks, so nobody is asked
  // about a file that would be refused anyway.
  if (exists && mAskedPath != path) {
    setWarning(GuiTr("This file already exists. Replace it?"));
    mAskedPath = path;
    mOkButton->mLabel = GuiTr("Replace");
    mOkButton->invalidate();
    return false;
  }
  mSelectedPath = path;
  return true;
}

GuiComboBox* GuiSaveFileDialog::addChoice(const std::string& name, const std::string& label,
                                          const std::vector<std::string>& items, int selected,
                                          int width) {
  // Reserves the place in the row and gives the control's x, so options appear in the order they
  // are added.
  const int x = placeOption(label, width);
  auto* choice = addChild(new GuiComboBox(nullptr, -1, x, optionRowTop(), width, 22,
                                          SDL_Color{240, 240, 240, 255}, SDL_Color{0, 0, 0, 255},
                                          GuiDefaultFont, 150));
  choice->mName = name;
  // Item ids are the list positions: the first item gets 0.
  for (size_t i = 0; i < items.size(); ++i) choice->addItem(static_cast<int>(i), items[i]);
  choice->setSelectedIndex(selected, false);
  return choice;
}

GuiTextCtrl* GuiSaveFileDialog::addField(const std::string& name, const std::string& label,
                                         const std::string& text, int width) {
  const int x = placeOption(label, width);
  auto* field = addChild(new GuiTextCtrl(nullptr, -1, x, optionRowTop(), width, 22,
                                         SDL_Color{255, 255, 255, 255}, GuiDefaultFace,
                                         GUI_TEXTCTRL_NONE));
  field->mName = name;
  field->setText(text);
  return field;
}
