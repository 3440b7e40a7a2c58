// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info --map, run as a child process and checked by its output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 when popen fails or the shell does not exit normally. No test expects -1, so
// either shows up as a failed status check.
struct ChildRun {
  int status = -1;
  std::string out;
};

// Wraps the text in single quotes, inside which a POSIX shell expands nothing. A quote in the text
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// text becomes '', which still counts as one argument.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs tarnvik-info with `args`; standard error is discarded.
ChildRun runInfo(const std::vector<std::string>& args) {
  std::string command = quoted(std::string(TARNVIK_BIN_DIR) + "/tarnvik-info");
  for (const std::string& a : args) command += " " + quoted(a);
  command += " 2>/dev/null";
  ChildRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  // pclose waits for the child and gives a wait status, not an exit code, hence the macros below.
  // Reading to the end first keeps the child from writing into a closed pipe.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// getline drops the line breaks, and a final one adds no empty last element; an empty text gives
// an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string fixture(const std::string& name) {
  return std::string(TARNVIK_FIXTURES_DIR) + "/osm/" + name;
}

TEST(InfoMap, SummaryOfARealExtract) {
  const ChildRun run = runInfo({"--map", fixture("kirchberg-iller.osm")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "ways\t46\n"
            "class\tLocalRoad\t4\t23\t3\n"
            "class\tServiceRoad\t8\t19\t0\n"
            "class\tPath\t2\t8\t0\n"
            "class\tBuilding\t32\t295\t0\n");
}

TEST(InfoMap, WayLinesInFileOrder) {
  const ChildRun run = runInfo({"--ways", "--map", fixture("west-oakland.osm")});
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> out = lines(run.out);
  ASSERT_GE(out.size(), 1u);
  EXPECT_EQ(out[0], "ways\t59");
  std::vector<std::string> ways;
  for (const std::string& l : out)
    if (l.rfind("way\t", 0) == 0) ways.push_back(l);
  // This must be an ASSERT: the checks below index up to ways[58].
  ASSERT_EQ(ways.size(), 59u);
  EXPECT_EQ(ways[0], "way\t0\tLocalRoad\t8\t0\t0\t0\t0\t0\tGoss Street");
  EXPECT_EQ(ways[8], "way\t8\tRailway\t17\t0\t0\t1\t0\t1\tBay Area Rapid Transit");
  EXPECT_EQ(ways[15], "way\t15\tBuilding\t8\t1\t0\t0\t0\t0\tEsther's Orbit Room");
  EXPECT_EQ(ways[58], "way\t58\tSecondaryRoad\t3\t0\t0\t0\t0\t0\t7th Street");
  // The class lines add up to the way lines.
  size_t classWays = 0;
  for (const std::string& l : out) {
    if (l.rfind("class\t", 0) != 0) continue;
    std::istringstream fields(l);
    std::string tag, name;
    size_t count = 0;
    // Extraction splits at whitespace, so the tabs separate the fields and count takes the first
    // number after the class name.
    fields >> tag >> name >> count;
    classWays += count;
  }
  EXPECT_EQ(classWays, 59u);
}

TEST(InfoMap, FailuresGiveAnErrorLine) {
  const ScratchFolder scratch("tarnvik-info-map");
  const fs::path& dir = scratch.dir;
  const std::string bad = (dir / "bad.osm").string();
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before any child opens it.
  std::ofstream(bad) << "<osm>\n<node id=\"1\" lat=\"north\" lon=\"10\"/>\n</osm>\n";
  const std::string tabs = (dir / "tabs.osm").string();
  // The name holds its tab and line feed as character references, because an XML parser may turn
  // literal ones in an attribute into spaces by itself.
  std::ofstream(tabs)
      << "<osm>\n<node id=\"1\" lat=\"1\" lon=\"1\"/>\n<node id=\"2\" lat=\"2\" lon=\"2\"/>\n"
         "<way id=\"1\">\n<nd ref=\"1\"/>\n<nd ref=\"2\"/>\n"
         "<tag k=\"highway\" v=\"path\"/>\n<tag k=\"name\" v=\"a&#9;b&#10;c\"/>\n"
         "</way>\n";
  const std::string empty = (dir / "empty.osm").string();
  std::ofstream(empty) << "";
  const std::string missing = (dir / "missing.osm").string();

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // Status 1 comes with an error line on standard output. Status 2, for --ways without --map or
  // --map without a value, leaves it empty. /dev/zero would never reach an end if it were read.
  const Case cases[] = {
      {{"--map", missing}, 1, "error\tCould not open OSM map: " + missing + "\n"},
      {{"--map", dir.string()}, 1,
       "error\tCould not open OSM map: " + dir.string() + ": not a regular file\n"},
      {{"--map", "/dev/zero"}, 1, "error\tCould not open OSM map: /dev/zero: not a regular file\n"},
      {{"--map", bad}, 1, "error\tInvalid OSM map: Invalid XML number: north\n"},
      // An empty file is no map: it has no <osm> element.
      {{"--map", empty}, 1, "error\tInvalid OSM map: the file has no <osm> root element\n"},
      // Tabs and line breaks in a name must not break the line format.
      {{"--map", "--ways", tabs},
       0,
       "ways\t1\nclass\tPath\t1\t2\t1\nway\t0\tPath\t2\t0\t0\t0\t0\t0\ta b c\n"},
      {{"--ways", missing}, 2, ""},
      {{"--map"}, 2, ""},
  };
  for (const Case& c : cases) {
    const ChildRun run = runInfo(c.args);
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    EXPECT_EQ(run.status, c.status) << args;
    EXPECT_EQ(run.out, c.out) << args;
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define TARNVIK_MAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This check is nested because a preprocessor without __has_feature could not parse the call in
// the #elif itself.
#define TARNVIK_MAP_SANITIZED 1
#endif
#endif

// Memory that runs out while a map is read is a read error, not an abort.
TEST(InfoMap, RunningOutOfMemoryIsAReadError) {
#ifdef TARNVIK_MAP_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any cap leaves";
#endif
  const fs::path dir = fs::temp_directory_path() / ("tarnvik-info-oom-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string map = (dir / "nodes.osm").string();
  {
    // Ids out of order: the node table grows as a hash table.
    std::ofstream out(map);
    out << "<osm version=\"0.6\">\n";
    // 1000003 is prime and above the count, so no id repeats. They run 1, 7920, 15839 and so on up
    // to 997795 at i = 126, then drop back to 5711. The product passes 2.3 billion, too much for a
    // 32-bit int.
    for (long i = 0; i < 300000; ++i)
      out << "  <node id=\"" << (i * 7919) % 1000003 + 1 << "\" lat=\"47.1234567\" lon=\"8.1234567\"/>\n";
    out << "</osm>\n";
  }
  // Counts the caps that let the program start but not read the map; the check after the loop
  // fails if no cap did.
  int refused = 0;
  for (const int megabytes : {12, 16, 20, 28, 40, 60}) {
    // A cap under which the program cannot even be loaded (its libraries,
    // cairo's among them, take address space) says nothing about the reader.
    const std::string start = "ulimit -v " + std::to_string(megabytes * 1024) + "; exec " +
                              quoted(std::string(TARNVIK_BIN_DIR) + "/tarnvik-info") +
                              " --version >/dev/null 2>&1";
    if (std::system(start.c_str()) != 0) continue;
    // ulimit -v counts in units of 1024 bytes, so 12 becomes 12288. It binds only this child
    // shell, not the test, and exec lets the program take the shell's place, so pclose reports its
    // own status.
    const std::string command = "ulimit -v " + std::to_string(megabytes * 1024) + "; exec " +
                                quoted(std::string(TARNVIK_BIN_DIR) + "/tarnvik-info") +
                                " --map " + quoted(map) + " 2>/dev/null";
    ChildRun capped;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) capped.out.append(buffer, got);
    const int status = pclose(pipe);
    capped.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A cap may also be roomy enough. The map has nodes but no ways, so a full read prints a count
    // of 0.
    if (capped.status == 0) {
      EXPECT_EQ(capped.out, "ways\t0\n") << megabytes << " MB";
      continue;
    }
    ++refused;
    EXPECT_EQ(capped.status, 1) << megabytes << " MB";
    EXPECT_EQ(capped.out, "error\tCould not open OSM map: " + map +
                              ": not enough memory to read the file\n")
        << megabytes << " MB";
  }
  EXPECT_GT(refused, 0);
  fs::remove_all(dir);
}

}  // namespace
