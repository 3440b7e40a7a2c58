// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiSaveFileDialog: the file dialog that names a file to write. Its accept button reads
// "Save" (translated); the name field starts with a suggested name. Before it accepts the
// name of a file that exists it asks: the warning line says so and the accept button reads
// "Replace" until the name changes; accepting again replaces it. A row of options (a choice,
// a field) can be added above the name field.

#include <string>
#include <vector>

#include <SDL.h>

#include "GuiFileDialog.h"
#include "GuiTypes.h"

class GuiComboBox;
class GuiTextCtrl;

class GuiSaveFileDialog : public GuiFileDialog {
 public:
  // The GuiFileDialog arguments without the label (GuiTr("Save") is used), and the name the
  // name field starts with. `extensions[0]`, when there is one, is added to a name typed
  // without any extension that names nothing there.
  GuiSaveFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background,
                    const std::string& startDir, const std::vector<std::string>& extensions,
                    const std::string& suggestedName);

  const char* className() const override;  // "GuiSaveFileDialog"
  ~GuiSaveFileDialog() override;
  // Empty name field: "Please enter a file name."; a directory is navigated to; a folder that
  // does not exist: "Directory not found: <folder>"; a dangling or looping link: "Broken
  // link."; a device, FIFO, socket: "Not a regular file."; a folder or file that may not be
  // written: "File cannot be written."; an existing file the first time: "This file already
  // exists. Replace it?" with the accept button reading "Replace"; all false. Otherwise (and
  // for the file asked about, accepted again) mSelectedPath is the path, its folder
  // canonical: true.
  bool validateAndAccept(const std::string& path) override;
  // Clears the warning and the question about replacing.
  void onFileNameChanged() override;

  // A labelled choice in the option row, right of what is there (child named `name`),
  // `selected` chosen; the dialog's onCommand ignores its changes.
  GuiComboBox* addChoice(const std::string& name, const std::string& label,
                         const std::vector<std::string>& items, int selected, int width);
  // A labelled single-line field in the option row holding `text` (child named `name`).
  GuiTextCtrl* addField(const std::string& name, const std::string& label,
                        const std::string& text, int width);

  std::string mAskedPath;  // the existing file the dialog asked about; empty when none

};
