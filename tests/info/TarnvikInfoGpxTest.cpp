// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info run as a child process, judged by its output and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "ScratchFolder.h"

namespace {

std::string fixture(const char* name) { return std::string(TARNVIK_SOURCE_DIR) + "/tests/gpx/data/" + name; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct InfoRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs tarnvik-info with `args` (already quoted for the shell), its standard
// input piped from the file `input`.
InfoRun info(const std::string& args, const std::string& input = "/dev/null") {
  const ScratchFolder scratch("tarnvik-info");
  const std::string base = (scratch.dir / "run").string();
  const std::string command = "cat '" + input + "' | '" + TARNVIK_BIN_DIR + "/tarnvik-info' " +
                              args + " >'" + base + ".out' 2>'" + base + ".err'";
  InfoRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readAll(base + ".out");
  run.err = readAll(base + ".err");
  return run;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

size_t lineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(TarnvikInfo, SummaryOfADocument) {
  const InfoRun run = info(quoted(fixture("mixed.gpx")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "creator\tFixture Writer 2.0\n"
            "version\t1.1\n"
            "bounds\t47.1000000\t8.2000000\t47.3000000\t8.6000000\n"
            "track\t0\tMorning ride\t7\t3\n"
            "track\t1\t\t0\t3\n"
            "track\t2\tWay home\t3\t2\n"
            "track\t3\tWP: Summit\t0\t1\n"
            "track\t4\tWP:\t0\t1\n"
            "track\t5\tWP: Hut & Co\t0\t1\n");
}

TEST(TarnvikInfo, PointsFollowTheirTrack) {
  const InfoRun run = info("--points " + quoted(fixture("times.gpx")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "creator\tClock test\n"
            "version\t1.1\n"
            "bounds\t\t\t\t\n"  // the file declares none
            "track\t0\tTime stamps\t0\t9\n"
            "point\t0\t0\t1.0000000\t1.0000000\t0.000\t2023-05-01T07:08:09Z\t1682924889\n"
            "point\t0\t1\t2.0000000\t2.0000000\t0.000\t2023-05-01T07:08:09.250Z\t1682924889\n"
            "point\t0\t2\t3.0000000\t3.0000000\t0.000\t2023-05-01T09:08:09+02:00\t1682924889\n"
            "point\t0\t3\t4.0000000\t4.0000000\t0.000\t2023-05-01T01:38:09-05:30\t1682924889\n"
            "point\t0\t4\t5.0000000\t5.0000000\t0.000\t2023-05-01T09:08:09+0200\t1682924889\n"
            "point\t0\t5\t6.0000000\t6.0000000\t0.000\t2040-01-01T00:00:00Z\t2208988800\n"
            "point\t0\t6\t7.0000000\t7.0000000\t0.000\tnot a date\t-1\n"
            "point\t0\t7\t8.0000000\t8.0000000\t3.000\t\t0\n"
            "point\t0\t8\t9.0000000\t9.0000000\t0.000\t\t0\n");

  // Several tracks: each track line is followed by its own points.
  const InfoRun mixed = info(quoted(fixture("mixed.gpx")) + " --points");
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_NE(mixed.out.find("track\t0\tMorning ride\t7\t3\n"
                           "point\t0\t0\t47.1000000\t8.2000000\t400.000\t2023-05-01T07:00:00Z\t"
                           "1682924400\n"
                           "point\t0\t1\t47.1010000\t8.2010000\t401.500\t2023-05-01T07:00:10Z\t"
                           "1682924410\n"
                           "point\t0\t2\t47.1100000\t8.2100000\t410.000\t2023-05-01T07:05:00Z\t"
                           "1682924700\n"
                           "track\t1\t"),
            std::string::npos)
      << mixed.out;
  EXPECT_NE(mixed.out.find("track\t5\tWP: Hut & Co\t0\t1\n"
                           "point\t5\t0\t47.2900000\t8.5900000\t0.000\t\t0\n"),
            std::string::npos)
      << mixed.out;
  EXPECT_EQ(lineCount(mixed.out), 3u + 6u + 11u);  // header, tracks, points
}

// Only regular files are read: a pipe is refused at once rather than read
// without limit (the reader never waits for its writer).
TEST(TarnvikInfo, PipesAndDevicesAreRefused) {
  const InfoRun fromPipe = info("/dev/stdin", fixture("mixed.gpx"));
  EXPECT_EQ(fromPipe.status, 1);
  EXPECT_EQ(fromPipe.out, "");
  EXPECT_EQ(fromPipe.err, "tarnvik-info: cannot read /dev/stdin: not a regular file\n");
  const InfoRun endless = info("/dev/zero");
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(endless.err, "tarnvik-info: cannot read /dev/zero: not a regular file\n");
}

// A scratch file of generated text, removed again.
class ScratchFile {
 public:
  ScratchFile(const std::string& name, const std::string& text)
      : mPath(testing::TempDir() + "tarnvik-info-" + std::to_string(getpid()) + "-" + name) {
    std::ofstream(mPath, std::ios::binary) << text;
  }
  ~ScratchFile() { std::remove(mPath.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return mPath; }

 private:
  std::string mPath;
};

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Files made to crash or stall the reader are refused with their reason.
TEST(TarnvikInfo, HostileFilesAreRefusedWithTheirReason) {
  std::string deep16 = "\xFF\xFE";
  for (const char c : "<?xml version=\"1.0\"?><gpx>" + repeated("<e>", 100000) + "</gpx>") {
    deep16 += c;
    deep16 += '\0';
  }
  std::string attributes;
  for (int i = 0; i < 100000; ++i) attributes += "a" + std::to_string(i) + "=\"1\" ";
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"deep.gpx", "<gpx>" + repeated("<\x01" "e>", 100000) + "</gpx>",
       "elements nested more than 256 levels deep"},
      {"deep16.gpx", deep16, "elements nested more than 256 levels deep"},
      {"attributes.gpx", "<?xml version=\"1.0\"?><gpx><trk " + attributes + "/></gpx>",
       "an element with more than 100 attributes"},
  };
  for (const auto& c : cases) {
    const ScratchFile file(c.name, c.text);
    for (const char* mode : {"", "--stats "}) {
      const InfoRun run = info(mode + quoted(file.path()));
      EXPECT_EQ(run.status, 1) << c.name;
      EXPECT_EQ(run.out, "") << c.name;
      EXPECT_EQ(run.err, "tarnvik-info: cannot read " + file.path() + ": " + c.reason + "\n");
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define TARNVIK_INFO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNVIK_INFO_SANITIZED 1
#endif
#endif

// Memory that runs out while a file is read is a read error, whichever part
// of the reader asks for it, not an abort.
TEST(TarnvikInfo, RunningOutOfMemoryIsAReadError) {
#ifdef TARNVIK_INFO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any cap leaves";
#endif
  std::string points;
  for (int i = 0; i < 50000; ++i)
    points += "<trkpt lat=\"47.1\" lon=\"8.2\"><ele>400</ele></trkpt>\n";
  // The document type declaration sends the file the cleaning way, whose
  // Tidy pass and tree need the memory (the direct reader streams).
  const ScratchFile file("large.gpx",
                         "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx>\n<gpx><trk><trkseg>\n" + points +
                             "</trkseg></trk></gpx>\n");
  int refused = 0;
  // Caps from far too small to nearly enough: each part of the reader runs out
  // of memory in some of them.
  for (const int megabytes : {20, 30, 40, 50, 60, 70, 90}) {
    // The shell caps itself after a first, quiet run and becomes the second.
    const InfoRun run = info("--version >/dev/null; ulimit -v " + std::to_string(megabytes * 1024) +
                             "; exec '" + TARNVIK_BIN_DIR + "/tarnvik-info' --stats " +
                             quoted(file.path()));
    if (run.status == 0) {
      EXPECT_NE(run.out.find("stat\t0\t29\t50000\n"), std::string::npos) << megabytes << " MB";
      continue;
    }
    ++refused;
    EXPECT_EQ(run.status, 1) << megabytes << " MB: " << run.err;
    // Mini-XML may have said on its own where it gave up; the last line is ours.
    const std::string last = "tarnvik-info: cannot read " + file.path() +
                             ": not enough memory to read the file\n";
    EXPECT_TRUE(run.err.size() >= last.size() &&
                run.err.compare(run.err.size() - last.size(), last.size(), last) == 0)
        << megabytes << " MB: " << run.err;
  }
  EXPECT_GT(refused, 0);
}

TEST(TarnvikInfo, TabsAndLineBreaksInTextsDoNotSplitLines) {
  const InfoRun run = info("--points " + quoted(fixture("separators.gpx")));
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  const size_t fields[] = {2, 2, 5, 5, 8};  // creator, version, bounds, track, point
  size_t i = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(i, std::size(fields)) << run.out;
    size_t tabs = 0;
    for (char c : line) tabs += c == '\t';
    EXPECT_EQ(tabs + 1, fields[i]) << line;
    ++i;
  }
  EXPECT_EQ(i, std::size(fields));
}

TEST(TarnvikInfo, FailuresGiveOneLineAndStatusOne) {
  const struct {
    std::string file;
    const char* message;
  } cases[] = {
      {fixture("no-such-file.gpx"), "cannot read"},
      {TARNVIK_TEST_DIR, "cannot read"},
      {fixture("not-gpx.xml"), "is not a GPX document"},
      {fixture("no-tracks.gpx"), "holds no tracks"},
      {"/dev/null", "not a regular file"},
  };
  for (const auto& c : cases) {
    const InfoRun run = info(quoted(c.file));
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_EQ(run.out, "") << c.file;
    EXPECT_EQ(lineCount(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
  }
}

// A usage error: the reason and where the help is, on standard error, nothing
// on standard output, status 2.
TEST(TarnvikInfo, UsageErrorsGiveTheReasonAndStatusTwo) {
  const std::string mixed = quoted(fixture("mixed.gpx"));
  const struct {
    std::string args;
    std::string reason;
  } cases[] = {
      {"", "no file given"},
      {"--", "no file given"},
      {"--stats --", "no file given"},
      {"--bogus " + mixed, "unknown option '--bogus'"},
      {mixed + " --bogus=1", "unknown option '--bogus'"},
      {"-x " + mixed, "unknown option '-x'"},
      {"--statistics " + mixed, "unknown option '--statistics'"},
      {"--json=yes --stats " + mixed, "option '--json' takes no value"},
      {"--help=1", "option '--help' takes no value"},
      {"--map -", "--map reads files, not standard input"},
      {"--stats - -", "standard input can be read only once"},
      {"--stats --map " + mixed, "--stats and --map exclude each other"},
      {"--json " + mixed, "--json needs --stats or --splits"},
      {"--ways " + mixed, "--ways needs --map"},
      {"--stats --points " + mixed, "--points belongs to the GPX summary"},
      {"--points", "no file given"},
      {"--stats --ab", "--ab needs two point indices"},
      {"--stats --ab 0", "--ab needs two point indices"},
      {"--stats --ab 0 " + mixed, "--ab needs two point indices"},
      {"--stats --ab -1 2 " + mixed, "--ab needs two point indices"},
      {"--stats --ab=x 2 " + mixed, "--ab needs two point indices"},
      {"--ab 0 2 " + mixed, "--ab needs --stats, --splits or --render"},
      {"--splits --stats " + mixed, "--splits excludes --stats and --map"},
      {"--map --splits " + mixed, "--splits excludes --stats and --map"},
      {"--render a.png --splits " + mixed, "--render excludes --splits"},
      {"--stats --units " + mixed, "--units needs metric, imperial or nautical"},
      {"--stats --units=miles " + mixed, "--units needs metric, imperial or nautical"},
      {"--stats --units", "option '--units' needs a value"},
      {"--units imperial " + mixed, "--units and --pace need --stats, --splits or --render"},
      {"--pace " + mixed, "--units and --pace need --stats, --splits or --render"},
      {"--splits", "no file given"},
      {"--splits 2", "no file given"},
      {"--splits=0 " + mixed, "--splits needs a distance above 0"},
      {"--splits=km " + mixed, "--splits needs a distance above 0"},
  };
  for (const auto& c : cases) {
    const InfoRun run = info(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_EQ(run.err, "tarnvik-info: " + c.reason + "\nTry 'tarnvik-info --help'.\n") << c.args;
  }
}

// The accepted forms: options before, between and after the files, values
// after "=", shortened long options, "--" before a file that looks like an
// option, -h and --help.
TEST(TarnvikInfo, CommandLinesOfTheGnuForm) {
  const std::string mixed = quoted(fixture("mixed.gpx"));
  const InfoRun reference = info("--stats --ab 0 2 " + mixed);
  ASSERT_EQ(reference.status, 0) << reference.err;
  for (const std::string& args :
       {mixed + " --stats --ab 0 2", "--ab 0 2 " + mixed + " --stats", "--ab=0 2 --stats " + mixed,
        "--stat --ab 0 2 -- " + mixed}) {
    const InfoRun run = info(args);
    EXPECT_EQ(run.status, 0) << args << ": " << run.err;
    EXPECT_EQ(run.out, reference.out) << args;
  }
  // After "--" an argument is a file, however it looks.
  const ScratchFolder scratch("tarnvik-info-dash");
  std::ofstream(scratch.dir / "-h") << readAll(fixture("mixed.gpx"));
  const InfoRun dashed = info("--stats --ab 0 2 -- " + quoted((scratch.dir / "-h").string()));
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_EQ(dashed.out, reference.out);
  for (const char* help : {"--help", "-h", "--he", "--stats -h"}) {
    const InfoRun run = info(help);
    EXPECT_EQ(run.status, 0) << help;
    EXPECT_EQ(run.out.rfind("Usage: tarnvik-info [--points] TRACK.gpx...\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "") << help;
  }
}

TEST(TarnvikInfo, HelpPrintsTheUsage) {
  const InfoRun run = info("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: tarnvik-info [--points] TRACK.gpx...\n", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
}

}  // namespace

// The statistics report prints the tree's rows of every track; --ab adds the
// section between two point indices, and a missing index is a usage error.
TEST(TarnvikInfo, StatisticsOfEveryTrack) {
  const InfoRun run = info("--stats --ab 0 2 " + quoted(fixture("mixed.gpx")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* line : {"stat\t0\t10\tMorning ride\n", "stat\t0\t11\t7\n",
                           // two segments: 134.5 m within the first, the 1210.6 m
                           // jump to the second is no way travelled
                           "stat\t0\t26\t0:05:00\n", "stat\t0\t27\t0.13 km\n",
                           "stat\t0\t30\t1\n", "stat\t0\t31\t3\n", "stat\t0\t33\t0.13 km\n",
                           "stat\t0\t36\t1.35 km\n",
                           "stat\t1\t10\tUnnamed\n", "stat\t1\t20\t\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
  const InfoRun plain = info("--stats " + quoted(fixture("mixed.gpx")));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.find("\t30\t"), std::string::npos);

  const InfoRun missing = info("--stats --ab 0 " + quoted(fixture("mixed.gpx")));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--ab needs two point indices"), std::string::npos);
}

// Several files in one run: each file's lines after a "file" line, the
// others still reported when one fails (status 1 then); "-" is standard
// input, read whole like a file.
TEST(TarnvikInfo, SeveralFilesAndStandardInput) {
  const std::string times = fixture("times.gpx");
  const std::string missing = fixture("no-such-file.gpx");
  const InfoRun run = info("--stats " + quoted(fixture("mixed.gpx")) + " - " + quoted(missing) +
                               " " + quoted(times),
                           times);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lineCount(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find(missing), std::string::npos);
  const size_t first = run.out.find("file\t" + fixture("mixed.gpx") + "\n");
  const size_t input = run.out.find("file\t-\n");
  const size_t gone = run.out.find("file\t" + missing + "\n");
  const size_t last = run.out.find("file\t" + times + "\n");
  ASSERT_EQ(first, 0u) << run.out;
  ASSERT_NE(input, std::string::npos);
  ASSERT_NE(gone, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(input, gone);
  EXPECT_EQ(run.out.substr(gone, last - gone).find("stat"), std::string::npos)
      << "nothing for the missing file";
  // Standard input gives what the file gives.
  const InfoRun direct = info("--stats " + quoted(times));
  const InfoRun piped = info("--stats -", times);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, direct.out);
  EXPECT_EQ(run.out.substr(input + 7, gone - input - 7), direct.out);
  // One file alone keeps the lines as they were, without a "file" line.
  EXPECT_EQ(direct.out.find("file\t"), std::string::npos);
  const InfoRun empty = info("--stats -");
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("- is not a GPX document"), std::string::npos) << empty.err;
}

// A file cut off is read as far as it goes: its figures, and a warning with
// the points read on standard error; the status stays 0.
TEST(TarnvikInfo, AFileCutOffIsReadAndSaysSo) {
  const std::string cut = fixture("cut-off.gpx");
  const std::string warning =
      "tarnvik-info: " + cut + ": the file ends early (cut off after 19 points)\n";
  for (const char* command : {"", "--stats ", "--points ", "--stats --json "}) {
    SCOPED_TRACE(command);
    const InfoRun run = info(command + quoted(cut));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, warning);
    EXPECT_FALSE(run.out.empty());
  }
  EXPECT_NE(info("--stats " + quoted(cut)).out.find("\t29\t19\n"), std::string::npos);
  EXPECT_EQ(info("--stats " + quoted(fixture("times.gpx"))).err, "");
}

// --json: one object per file in an array, named keys, SI numbers, null for
// the unknown; an unreadable file is an object with its error.
TEST(TarnvikInfo, StatisticsAsJson) {
  const std::string sensors = fixture("sensors.gpx");
  const std::string missing = fixture("no-such-file.gpx");
  const InfoRun run = info("--stats --json --ab 0 5 " + quoted(sensors) + " " +
                           quoted(fixture("no-elevation.gpx")) + " " + quoted(missing));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.rfind("[\n", 0), 0u);
  EXPECT_EQ(run.out.substr(run.out.size() - 3), "\n]\n");
  for (const char* member :
       {"\"file\": \"", "\"name\": \"Ride with sensors\"", "\"points\": 90,",
        "\"segments\": 3,", "\"distance_m\": ", "\"duration_s\": 1548,",
        "\"moving_time_s\": 252,", "\"ascent_m\": 119.0,", "\"hr_max_bpm\": 159.0,",
        "\"power_min_w\": 0.0,", "\"temperature_max_c\": 17.0", "\"section\": {",
        "\"ascent_m\": null,", "\"min_elevation_m\": null,", "\"hr_avg_bpm\": null,",
        "\"error\": \"cannot read "}) {
    EXPECT_NE(run.out.find(member), std::string::npos) << member << "\n" << run.out;
  }
  size_t sections = 0;
  for (size_t at = run.out.find("\"section\""); at != std::string::npos;
       at = run.out.find("\"section\"", at + 1))
    ++sections;
  EXPECT_EQ(sections, 2u) << "0..5 lies in both tracks";
}

// --units and --pace change the stat rows; the JSON report keeps SI units.
TEST(TarnvikInfo, UnitsAndPace) {
  const std::string sensors = quoted(fixture("sensors.gpx"));
  const InfoRun metric = info("--stats " + sensors);
  const InfoRun imperial = info("--stats --units imperial --pace " + sensors);
  const InfoRun nautical = info("--units=nautical --stats " + sensors);
  ASSERT_EQ(metric.status, 0) << metric.err;
  ASSERT_EQ(imperial.status, 0) << imperial.err;
  ASSERT_EQ(nautical.status, 0) << nautical.err;
  // Same rows, other units: km -> mi, m -> ft, km/h -> min/mi; nmi, m, kn.
  EXPECT_EQ(lineCount(metric.out), lineCount(imperial.out));
  EXPECT_NE(metric.out.find(" km\n"), std::string::npos);
  EXPECT_EQ(imperial.out.find(" km"), std::string::npos) << imperial.out;
  EXPECT_NE(imperial.out.find(" mi\n"), std::string::npos);
  EXPECT_NE(imperial.out.find(" ft\n"), std::string::npos);
  EXPECT_NE(imperial.out.find(" min/mi\n"), std::string::npos);
  EXPECT_NE(nautical.out.find(" nmi\n"), std::string::npos);
  EXPECT_NE(nautical.out.find(" kn\n"), std::string::npos);
  EXPECT_NE(nautical.out.find(" m\n"), std::string::npos);
  const InfoRun plainJson = info("--stats --json " + sensors);
  const InfoRun json = info("--stats --json --units imperial --pace " + sensors);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, plainJson.out);
  // The split length is a number after --splits, in the distance unit.
  const InfoRun miles = info("--splits 0.25 --units imperial " + sensors);
  EXPECT_EQ(miles.status, 0) << miles.err;
  EXPECT_NE(miles.out.find("split\t0\t1\t0.25 mi\t"), std::string::npos) << miles.out;
  const InfoRun splitsJson = info("--splits=0.25 --units imperial --json " + sensors);
  EXPECT_NE(splitsJson.out.find("\"split_m\": 402.336"), std::string::npos) << splitsJson.out;
}

// FIT, TCX, KML and IGC files are read through gpsbabel.
TEST(TarnvikInfo, OtherFormatsThroughGpsbabel) {
  if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gpsbabel";
  for (const char* name : {"ride.fit", "ride.tcx", "ride.kml", "ride.igc"}) {
    const InfoRun run = info(quoted(fixture("formats/") + name));
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_NE(run.out.find("\t20\n"), std::string::npos) << name << "\n" << run.out;
  }
}

// The bounds line has an empty field for each bound the file does not
// declare, and a real box at 0,0 still reads as numbers.
TEST(TarnvikInfo, BoundsOnlyAsDeclared) {
  const std::string head =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  const std::string track =
      "<trk><trkseg><trkpt lat=\"0.1\" lon=\"0.1\"/></trkseg></trk>\n</gpx>\n";
  const struct {
    const char* bounds;
    const char* line;
  } cases[] = {
      {"", "bounds\t\t\t\t\n"},
      {"<metadata><bounds minlat=\"0\" minlon=\"0\" maxlat=\"0\" maxlon=\"0\"/></metadata>\n",
       "bounds\t0.0000000\t0.0000000\t0.0000000\t0.0000000\n"},
      {"<metadata><bounds minlat=\"-1.5\" maxlon=\"2\"/></metadata>\n",
       "bounds\t-1.5000000\t\t\t2.0000000\n"},
      {"<metadata><bounds minlat=\"-91\" minlon=\"1\" maxlat=\"1\" maxlon=\"1\"/></metadata>\n",
       "bounds\t\t1.0000000\t1.0000000\t1.0000000\n"},  // beyond the pole: left out
  };
  for (const auto& c : cases) {
    const ScratchFile file("bounds.gpx", head + c.bounds + track);
    const InfoRun run = info(quoted(file.path()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("\n") + c.line), std::string::npos) << c.bounds << run.out;
  }
}

// --ab with indices that are points of no track is a usage error naming the
// indices the file has, in the text and the JSON report alike; an index
// that only a shorter track lacks leaves that track without its section.
TEST(TarnvikInfo, SectionPastTheEndIsAUsageError) {
  const std::string mixed = fixture("mixed.gpx");  // tracks of 3, 3, 2 and 1 points
  const struct {
    const char* ab;
    const char* message;
  } cases[] = {
      {"--ab 0 3", "--ab 0 3: "},
      {"--ab 9 1", "--ab 9 1: "},
      {"--ab 3 3", "--ab 3 3: "},
  };
  for (const auto& c : cases) {
    for (const char* json : {"", "--json "}) {
      const InfoRun run = info(std::string("--stats ") + json + c.ab + " " + quoted(mixed));
      EXPECT_EQ(run.status, 2) << c.ab << " " << json;
      EXPECT_EQ(lineCount(run.err), 1u) << run.err;
      EXPECT_NE(run.err.find(std::string(c.message) + mixed + " has point indices 0 to 2"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(run.out.find("stat\t"), std::string::npos);
      if (*json) {
        EXPECT_NE(run.out.find("\"error\": \"--ab "), std::string::npos) << run.out;
      }
    }
  }
  const InfoRun last = info("--stats --ab 2 0 " + quoted(mixed));
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_NE(last.out.find("stat\t0\t32\t"), std::string::npos);
  EXPECT_EQ(last.out.find("stat\t2\t32\t"), std::string::npos) << "track 2 has two points";
  // Another file of the run is still reported; the status is the usage error's.
  const InfoRun both =
      info("--stats --ab 5 6 " + quoted(fixture("sensors.gpx")) + " " + quoted(mixed));
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.out.find("stat\t0\t32\t"), std::string::npos);
}

// Where no time passes there is no speed: null in the JSON report, the rows
// of the text report as they were.
TEST(TarnvikInfo, NoSpeedWithoutTime) {
  const std::string still = fixture("still-times.gpx");
  const InfoRun run = info("--stats --json " + quoted(still));
  EXPECT_EQ(run.status, 0) << run.err;
  const size_t second = run.out.find("\"name\": \"Standing\"");
  ASSERT_NE(second, std::string::npos) << run.out;
  const std::string sameSecond = run.out.substr(0, second);
  const std::string standing = run.out.substr(second);
  for (const char* key : {"min_speed_mps", "max_speed_mps", "average_speed_mps",
                          "moving_speed_mps"})
    EXPECT_NE(sameSecond.find(std::string("\"") + key + "\": null"), std::string::npos) << key;
  // A minute standing still: speeds of 0, but no moving time and so no
  // moving speed.
  for (const char* member : {"\"max_speed_mps\": 0.000", "\"average_speed_mps\": 0.000",
                             "\"moving_time_s\": 0,", "\"moving_speed_mps\": null"})
    EXPECT_NE(standing.find(member), std::string::npos) << member << "\n" << standing;
  const InfoRun text = info("--stats " + quoted(still));
  for (const char* line : {"stat\t0\t24\t0.0 km/h\n", "stat\t0\t25\t0.0 km/h\n",
                           "stat\t0\t28\t0.0 km/h\n", "stat\t0\t40\t0.0 km/h\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line;
}

// Many files read in parallel are reported in the order named, each as it
// is reported alone, with its "file" line; a bad one among them leaves the
// others whole.
TEST(TarnvikInfo, ManyFilesInTheOrderNamed) {
  const char* const names[] = {"mixed.gpx", "times.gpx", "sensors.gpx", "not-gpx.xml",
                               "two-segments.gpx", "cut-off.gpx", "no-tracks.gpx", "watch.gpx"};
  for (const char* mode : {"", "--stats ", "--stats --json "}) {
    SCOPED_TRACE(mode);
    std::string args = mode, expected, expectedErr;
    const bool json = std::string(mode).find("json") != std::string::npos;
    int copies = 0;
    for (int round = 0; round < 4; ++round) {
      for (const char* name : names) {
        args += " " + quoted(fixture(name));
        const InfoRun alone = info(mode + quoted(fixture(name)));
        if (json) {
          // Each file's object, without the array around it.
          expected += (copies ? ",\n" : "[\n") + alone.out.substr(2, alone.out.size() - 5);
        } else {
          expected += "file\t" + fixture(name) + "\n" + alone.out;
        }
        expectedErr += alone.err;
        ++copies;
      }
    }
    if (json) expected += "\n]\n";
    const InfoRun run = info(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, expectedErr);
  }
}
