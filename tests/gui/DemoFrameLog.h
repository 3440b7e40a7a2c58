// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The demos' line for each frame a window presents, which their X tests wait for instead of a
// fixed time: with the environment variable TARNVIK_LOG_FRAMES set (not empty),
// "Frame presented: TITLE" on standard output after every SDL_RenderPresent.

#include <cstdio>
#include <cstdlib>

#include "GuiTypes.h"

inline void logPresentedFrame(const AppWindow* window) {
  static const bool enabled = [] {
    const char* value = std::getenv("TARNVIK_LOG_FRAMES");
    return value != nullptr && *value != '\0';
  }();
  if (!enabled || window == nullptr) return;
  std::printf("Frame presented: %s\n", window->title.c_str());
  std::fflush(stdout);
}
