// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ScratchFolder.h"

// Starts the log_redirect_child program with --log, then checks its exit status and the file it
// leaves. The redirection happens in a process of its own, so the test's own output streams stay
// as they are. runChild waits for the child to end before a test looks at the file, so output the
// child flushes on exit is there too.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs the child with `args` and returns its exit status (-1 when it did not exit).
int runChild(const std::vector<std::string>& args) {
  std::vector<std::string> storage = {std::string(TARNVIK_BIN_DIR) + "/log_redirect_child"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of storage, so storage must be complete before this loop
  // and must outlive the spawn.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit status and counts as -1, which no test accepts.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "[<milliseconds>] <message>", as the SDL log output writes a line.
bool isSdlLogLine(const std::string& line, const std::string& message) {
  const size_t close = line.find("] ");
  // At least one digit is required: "[] x" has close 1 and fails, while "[12] sdl 3" has close 3
  // and leaves "sdl 3" from index 5.
  if (line.empty() || line[0] != '[' || close == std::string::npos || close < 2) return false;
  for (size_t i = 1; i < close; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return line.substr(close + 2) == message;
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The size check must come first: for a text shorter than the tail the subtraction would wrap.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(LogRedirect, EmptiesTheFileAndKeepsBothStreamsInOrder) {
  const ScratchFolder scratch("tarnvik-log");
  const fs::path log = scratch.write("run.log", "left over from an earlier run\nsecond old line\n");
  ASSERT_EQ(runChild({"--log", log.string()}), 0);
  const std::vector<std::string> lines = readLines(log);
  // Old lines left in place would raise the count above seven. Stopping here on a mismatch keeps
  // the indices below valid.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "out 1");
  EXPECT_EQ(lines[1], "err 2");
  EXPECT_TRUE(isSdlLogLine(lines[2], "sdl 3")) << lines[2];
  EXPECT_EQ(lines[3], "out 4");
  EXPECT_EQ(lines[4], "err 5");
  // The debug log's record: time stamp, location, level prefix, message.
  EXPECT_NE(lines[5].find("LogRedirectChild.cpp:"), std::string::npos) << lines[5];
  EXPECT_TRUE(endsWith(lines[5], ": main info: debug 6")) << lines[5];
  EXPECT_EQ(lines[6], "out 7");
}

TEST(LogRedirect, UnopenableFileEndsWithStatusTwo) {
  const ScratchFolder scratch("tarnvik-log");
  const fs::path missingDir = scratch.dir / "no-such-dir" / "x" / "run.log";
  EXPECT_EQ(runChild({"--log", missingDir.string()}), 2);
  // A directory is not a log file either.
  EXPECT_EQ(runChild({"--log", scratch.dir.string()}), 2);
}

TEST(LogRedirect, Utf8NameIsUsedAsItIs) {
  const ScratchFolder scratch("tarnvik-log");
  const fs::path log = scratch.dir / "Protokoll ä ✓.log";
  ASSERT_EQ(runChild({"--log", log.string()}), 0);
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(readLines(log).size(), 7u);
}
