// SPDX-License-Identifier: GPL-3.0-or-later
// The log file of "--log FILE": standard output, standard error and the SDL
// log all written, in order, into one file that is emptied at start.
#pragma once

#include <cstdio>
#include <string>

#include <SDL.h>

class DeploymentOptions {
 public:
  // SDL log output function: "[<ms since SDL start>] <message>\n" on standard
  // error, flushed after every line. Category, priority and user data are not
  // used.
  static void log(void* userdata, int category, SDL_LogPriority priority, const char* message) {
    (void)userdata;
    (void)category;
    (void)priority;
    std::fprintf(stderr, "[%u] %s\n", static_cast<unsigned>(SDL_GetTicks()), message);
    std::fflush(stderr);
  }

  // Reopens `stream` on `path` (UTF-8, passed to the system as it is) in mode
  // "w" when `mode` begins with 'w', else "a". The reopened stream, or null.
  static FILE* reopen(const std::string& path, const char* mode, FILE* stream) {
    const char* actual = (mode && mode[0] == 'w') ? "w" : "a";
    return std::freopen(path.c_str(), actual, stream);
  }

  // The whole redirection: standard output reopened on `path` with "w" (which
  // empties the file), then again with "a", then standard error with "a", so
  // both append to the same file; both unbuffered; SDL's log output set to
  // log(). False as soon as a reopen fails (the streams may then be closed).
  static bool redirect(const std::string& path) {
    if (!reopen(path, "w", stdout)) return false;
    if (!reopen(path, "a", stdout)) return false;
    if (!reopen(path, "a", stderr)) return false;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    SDL_LogSetOutputFunction(&DeploymentOptions::log, nullptr);
    return true;
  }
};
