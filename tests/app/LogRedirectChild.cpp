// SPDX-License-Identifier: GPL-3.0-or-later
// Child process of the log redirection test: "--log FILE" redirects as the
// viewer does, then output goes alternately to standard output, standard
// error, the SDL log and the debug log. Exit status 2 when the file cannot be
// opened, as the viewer's.
#include <cstdio>
#include <cstring>
#include <iostream>

#include <SDL.h>

#include "app/DeploymentRuntime.h"
#include "holmark.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--log") != 0) return 3;
  if (!DeploymentOptions::redirect(argv[2])) return 2;
  std::printf("out 1\n");
  std::fprintf(stderr, "err 2\n");
  SDL_Log("sdl %d", 3);
  std::cout << "out 4\n";
  std::cerr << "err 5\n";
  HM_INFO("debug %d", 6);
  std::printf("out 7\n");
  return 0;
}
