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
  // Empty name field: warns "Please select a file."; a path that does not exist (or whose
  // status cannot be read): "File not found."; a directory is navigated to; all false. An
  // existing file becomes mSelectedPath: true.
  bool validateAndAccept(const std::string& path) override;
};
