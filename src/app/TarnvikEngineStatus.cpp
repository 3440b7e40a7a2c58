// SPDX-License-Identifier: GPL-3.0-or-later
// The status line: what it shows, the cursor's text it keeps, and the
// progress of the background work.
#include "app/TarnvikEngine.h"

#include <string>

#include <SDL.h>

#include "GuiLabel.h"

void TarnvikEngine::setStatus(const std::string& value) {
  // Debug priority: only a log file (--log) records the status line.
  SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Status: %s", value.c_str());
  if (!mState.controls.status) return;
  mState.controls.status->mText = value;
  mState.controls.status->invalidate();
}

void TarnvikEngine::showCursorStatus(const std::string& text) {
  if (text.empty()) return;
  setStatus(text);
  mState.background.cursorStatusShown = text;
}

bool TarnvikEngine::statusShowsCursor() const {
  return mState.controls.status && mState.controls.status->mText == mState.background.cursorStatusShown;
}

void TarnvikEngine::showBackgroundProgress(const std::string& text) {
  if (text.empty() || text == mState.background.status) return;
  mState.background.status = text;
  setStatus(text);
}
