#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs the child with `args` and returns its exit status (-1 when it did not exit).
int runChild(const std::vector<std::string>& args) {
  std::vector<std::string> storage = {std::string(TARNVIK_BIN_DIR) + "/log_redirect_child"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(LogRedirect, EmptiesTheFileAndKeepsBothStreamsInOrder) {
  const fs::path log = fs::temp_directory_path() / ("tarnvik-log-" + std::to_string(getpid()) + ".log");
  std::ofstream(log) << "left over from an earlier run\nsecond old line\n";
  ASSERT_EQ(runChild({"--log", log.string()}), 0);
  const std::vector<std::string> lines = readLines(log);
  fs::remove(log);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "out 1");
  EXPECT_EQ(lines[1], "err 2");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\[\d+\] sdl 3)"))) << lines[2];
  EXPECT_EQ(lines[3], "out 4");
  EXPECT_EQ(lines[4], "err 5");
  // The debug log's record: time stamp, location, level prefix, message.
  EXPECT_TRUE(std::regex_search(lines[5], std::regex(R"(LogRedirectChild\.cpp:\d+: main info: debug 6$)")))
      << lines[5];
  EXPECT_EQ(lines[6], "out 7");
}

TEST(LogRedirect, UnopenableFileEndsWithStatusTwo) {
  const fs::path missingDir = fs::temp_directory_path() / "tarnvik-no-such-dir" / "x" / "run.log";
  EXPECT_EQ(runChild({"--log", missingDir.string()}), 2);
  // A directory is not a log file either.
  EXPECT_EQ(runChild({"--log", fs::temp_directory_path().string()}), 2);
}

TEST(LogRedirect, Utf8NameIsUsedAsItIs) {
  const fs::path log = fs::temp_directory_path() / ("Protokoll ä ✓ " + std::to_string(getpid()) + ".log");
  ASSERT_EQ(runChild({"--log", log.string()}), 0);
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(readLines(log).size(), 7u);
  fs::remove(log);
}
