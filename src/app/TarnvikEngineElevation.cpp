// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's elevation model: its folder, the option of heights from it for
// every point, and what a reading took from it in the status line.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "GuiLabel.h"
#include "app/Locale.h"
#include "app/TarnvikEngine.h"
#include "dem/ElevationModel.h"

namespace fs = std::filesystem;

void TarnvikEngine::useElevationFolder(const std::string& folder,
                                       const std::string& settingsFolder) {
  mState.elevation.given = folder;
  mState.elevation.settingsFolder = settingsFolder;
  std::string chosen = folder;
  if (chosen.empty()) chosen = settingsFolder;
  if (chosen.empty()) chosen = defaultElevationFolder();
  mState.elevation.folder = chosen;
  mState.elevation.problemsShown = 0;
  mState.elevation.model = std::make_shared<const ElevationModel>(chosen);
}

bool& TarnvikEngine::modelHeightsFlag() { return mState.options.modelHeights; }

void TarnvikEngine::chooseModelHeights(bool) {
  // The heights are taken on the worker that reads the file: a file shown
  // is read again (its map stays).
  const std::string path = selectedDocument().path;
  std::error_code error;
  if (!selectedDocument().gpx || path.empty() || !fs::is_regular_file(fs::u8path(path), error))
    return;
  openFile(path, false);
}

void TarnvikEngine::noteModelHeights(const ModelHeightsResult& heights) {
  std::string text;
  const auto append = [&text](const std::string& part) {
    if (!text.empty()) text += " \u00b7 ";
    text += part;
  };
  if (heights.taken > 0)
    append(_("Heights from elevation data: ") + std::to_string(heights.taken) + _(" points"));
  if (heights.withoutData > 0) {
    std::string part = _("No elevation data for ") + std::to_string(heights.withoutData) + _(" points");
    if (!heights.missingTiles.empty()) {
      part += _("; tiles that would help:");
      for (const std::string& name : heights.missingTiles) part += " " + name;
    }
    append(part);
  }
  if (mState.elevation.model) {
    const auto problems = mState.elevation.model->problems();
    for (size_t& i = mState.elevation.problemsShown; i < problems.size(); ++i)
      append(_("Elevation file refused: ") + problems[i]);
  }
  if (text.empty() || !mState.controls.status) return;
  setStatus(mState.controls.status->mText.empty() ? text
                                                  : mState.controls.status->mText + " \u00b7 " + text);
}
