// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RendererChoice.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

// Looks for graphics device nodes under a given folder, and when there are none makes software
// rendering SDL's default through two hints.
bool hasGraphicsDevice(const std::string& devices) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const char* name : {"nvidia0", "nvidiactl"}) {
    if (fs::exists(fs::path(devices) / name, error)) return true;
  }
  // A missing dri folder sets error, so the loop ends before its first step and the answer is
  // false.
  for (fs::directory_iterator it(fs::path(devices) / "dri", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
  }
  return false;
}

void chooseRendererDefaults() {
  if (hasGraphicsDevice()) return;
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}
