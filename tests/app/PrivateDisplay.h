// SPDX-License-Identifier: GPL-3.0-or-later
// A private X server (Xvfb) for one test process, so that tests that open
// real windows run in parallel without sharing a display. The server picks
// its own display number (-displayfd); DISPLAY is set for the process and the
// server ends with the object.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  ~PrivateDisplay() { stop(); }

  // Starts the server with one screen of `screen` (WIDTHxHEIGHTxDEPTH). False
  // (with `error` set) when Xvfb cannot be run or reports no display in time.
  bool start(const std::string& screen = "1600x1000x24") {
    int fds[2];
    if (pipe(fds) != 0) return fail("pipe failed");
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen,
                                      "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    const int spawned = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      mPid = -1;
      return fail("Xvfb is not installed");
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, 10000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return fail("Xvfb reported no display");
    mDisplay = ":" + number;
    setenv("DISPLAY", mDisplay.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    return true;
  }

  void stop() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      int status = 0;
      waitpid(mPid, &status, 0);
    }
    mPid = -1;
  }

  const std::string& display() const { return mDisplay; }
  const std::string& error() const { return mError; }

 private:
  bool fail(const std::string& why) {
    mError = why;
    return false;
  }

  pid_t mPid = -1;
  std::string mDisplay;
  std::string mError;
};
