// The status line: what it shows, the cursor's text it keeps, and the
// progress of the background work.
#include "app/TarnvikEngine.h"

#include <string>

#include <SDL.h>

#include "GuiLabel.h"

void TarnvikEngine::setStatus(const std::string& value) {
  // Debug priority: only a log file (--log) records the status line.
  SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Status: %s", value.c_str());
  if (!mStatus) return;
  mStatus->mText = value;
  mStatus->invalidate();
}

void TarnvikEngine::showCursorStatus(const std::string& text) {
  if (text.empty()) return;
  setStatus(text);
  mCursorStatusShown = text;
}

bool TarnvikEngine::statusShowsCursor() const {
  return mStatus && mStatus->mText == mCursorStatusShown;
}

void TarnvikEngine::showBackgroundProgress(const std::string& text) {
  if (text.empty() || text == mBackgroundStatus) return;
  mBackgroundStatus = text;
  setStatus(text);
}
