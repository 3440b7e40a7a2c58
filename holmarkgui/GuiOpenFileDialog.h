// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiOpenFileDialog: the file dialog that opens an existing file. Its accept button reads
// "Open" (translated); a directory typed into the name field is entered instead of accepted.

#include <string>
#include <vector>

#include <SDL.h>

#include "GuiFileDialog.h"
#include "GuiTypes.h"

class GuiOpenFileDialog : public GuiFileDialog {
 public:
  // The GuiFileDialog arguments without the label (GuiTr("Open") is used).
  GuiOpenFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background,
                    const std::string& startDir, const std::vector<std::string>& extensions);

  const char* className() const override;  // "GuiOpenFileDialog"
  ~GuiOpenFileDialog() override;
  // Empty name field: warns "Please select a file."; a dangling or looping link: "Broken
  // link."; a path behind a folder that may not be searched, or a file that may not be read:
  // "File cannot be read."; another path that does not exist: "File not found."; a device,
  // FIFO or socket: "Not a regular file."; a directory is navigated to; all false. A readable
  // regular file becomes mSelectedPath (its folder canonical, its own name kept): true.
  bool validateAndAccept(const std::string& path) override;
};
