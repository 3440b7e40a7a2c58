// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's recently-used list: a file added to a list other programs
// wrote (tests/app/data/recently-used.xbel) keeps every other byte; an entry
// of the file is updated in place; damaged lists are left alone.
#include "app/RecentlyUsed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <expat.h>

#include "ScratchFolder.h"
#include "app/Settings.h"

namespace fs = std::filesystem;

namespace {

// Adds tracks to recently-used lists held in memory or in a file and checks what changed. Most
// tests go through add, which fixes the program name, command and time, and then compare the new
// text with the old one byte by byte or search it for the expected parts. A parser confirms that
// accepted lists are still well-formed XML. Refused lists must come back unchanged and with an
// error message.
const std::time_t kWhen = 1799280000;  // 2027-01-07T00:00:00Z
// The same moment as kWhen in the list's notation; the two must be changed together, as the
// expected texts are built from this one.
const char* const kStamp = "2027-01-07T00:00:00.000000Z";

std::string readFile(const fs::path& path) {
  std::string text;
  readWholeFile(path.string(), text);
  return text;
}

// Reads the list afresh on every call, so a test can change its copy without affecting another.
std::string fixture() { return readFile(fs::path(TARNVIK_TEST_DIR) / "data/recently-used.xbel"); }

// Well-formed with every prefix declared (expat's namespace processing
// refuses an undeclared one).
bool wellFormed(const std::string& text) {
  XML_Parser parser = XML_ParserCreateNS("UTF-8", ' ');
  // The final 1 marks the text as the whole document, so a list that stops in the middle is an
  // error and not a wait for more input.
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) ==
                  XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// The part of `after` that differs from `before`: [prefix, after.size() - suffix).
struct Difference {
  size_t prefix = 0;
  size_t suffix = 0;
};
Difference difference(const std::string& before, const std::string& after) {
  Difference d;
  // The prefix is taken first and as long as possible, so bytes that could belong to either end
  // count as prefix.
  while (d.prefix < before.size() && d.prefix < after.size() &&
         before[d.prefix] == after[d.prefix])
    ++d.prefix;
  // The suffix may use only what the prefix left over, so the two never overlap. From "aa" to
  // "aaa" the prefix is 2 and the suffix 0, which leaves one inserted byte; without this limit the
  // second "aa" would be counted again.
  while (d.suffix < before.size() - d.prefix && d.suffix < after.size() - d.prefix &&
         before[before.size() - 1 - d.suffix] == after[after.size() - 1 - d.suffix])
    ++d.suffix;
  return d;
}

// Changes text in place and takes the MIME type from the path's extension. The error message is
// handed on only when the caller asks for it.
bool add(std::string& text, const std::string& path, std::string* error = nullptr) {
  std::string message;
  const bool ok = addRecentlyUsed(text, path, trackMimeType(path), "Tarnvik", "'tarnvik %u'",
                                  kWhen, message);
  if (error) *error = message;
  return ok;
}

}  // namespace

TEST(RecentlyUsed, UrisTimesAndTypes) {
  EXPECT_EQ(fileUri("/home/ann/walk.gpx"), "file:///home/ann/walk.gpx");
  // The ü becomes its two UTF-8 bytes, %C3%BC. A bare # or ? would begin the fragment or the query
  // of the URI, so both are encoded, while the slashes between folders stay.
  EXPECT_EQ(fileUri("/a b/Grüner Weg & #1?.gpx"),
            "file:///a%20b/Gr%C3%BCner%20Weg%20%26%20%231%3F.gpx");
  // The percent sign itself must be encoded, or a reader would take it for the start of an escape.
  EXPECT_EQ(fileUri("/100%/x~y_z-1.gpx"), "file:///100%25/x~y_z-1.gpx");
  EXPECT_EQ(xbelTime(0), "1970-01-01T00:00:00.000000Z");
  EXPECT_EQ(xbelTime(kWhen), kStamp);
  EXPECT_EQ(trackMimeType("/t/a.gpx"), "application/gpx+xml");
  // The extension counts in either case.
  EXPECT_EQ(trackMimeType("/t/a.GPX"), "application/gpx+xml");
  EXPECT_EQ(trackMimeType("/t/a.FIT"), "application/vnd.ant.fit");
  EXPECT_EQ(trackMimeType("/t/a.tcx"), "application/vnd.garmin.tcx+xml");
}

TEST(RecentlyUsed, NewListHoldsTheFile) {
  // An empty text stands for a list that does not exist yet, so the whole document has to be
  // created around the entry.
  std::string text;
  ASSERT_TRUE(add(text, "/home/ann/walk.gpx"));
  EXPECT_TRUE(wellFormed(text)) << text;
  // The command's single quotes appear as &apos; because it is stored in an XML attribute.
  for (const std::string& part :
       {"<bookmark href=\"file:///home/ann/walk.gpx\" added=\"" + std::string(kStamp) + "\"",
        std::string("<mime:mime-type type=\"application/gpx+xml\"/>"),
        std::string("<metadata owner=\"http://freedesktop.org\">"),
        "<bookmark:application name=\"Tarnvik\" exec=\"&apos;tarnvik %u&apos;\" modified=\"" +
            std::string(kStamp) + "\" count=\"1\"/>"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST(RecentlyUsed, NewFileGoesBeforeTheEndAndNothingElseChanges) {
  const std::string before = fixture();
  std::string after = before;
  ASSERT_TRUE(add(after, "/home/ann/new ride.gpx"));
  EXPECT_TRUE(wellFormed(after)) << after;
  const Difference d = difference(before, after);
  // Only an insertion, just before </xbel>.
  EXPECT_EQ(d.prefix + d.suffix, before.size());
  // This also fixes how the insertion begins: if it started with "<", that byte would join the
  // prefix and the suffix would be only "/xbel>" and the line end.
  EXPECT_EQ(before.substr(before.size() - d.suffix), "</xbel>\n");
  const std::string inserted = after.substr(d.prefix, after.size() - d.suffix - d.prefix);
  EXPECT_NE(inserted.find("href=\"file:///home/ann/new%20ride.gpx\""), std::string::npos)
      << inserted;
  // At least one line was added; std::count gives signed numbers, so a loss would show as a
  // negative difference.
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n') -
                std::count(before.begin(), before.end(), '\n') > 0,
            true);
}

TEST(RecentlyUsed, KnownFileIsUpdatedInPlace) {
  const std::string before = fixture();
  std::string after = before;
  // Written by others percent-encoded; named here as the path it is.
  ASSERT_TRUE(add(after, "/home/ann/Tracks/Grüner Weg & mehr.gpx"));
  EXPECT_TRUE(wellFormed(after)) << after;
  // Offsets found in the old text hold for the new one as far as the common prefix reaches.
  const size_t bookmark = before.find("<bookmark href=\"file:///home/ann/Tracks/Gr%C3%BC");
  const size_t bookmarkEnd = before.find("</bookmark>", bookmark);
  const Difference d = difference(before, after);
  // The changes lie within that bookmark: the others are untouched.
  EXPECT_GE(d.prefix, bookmark);
  // The common end must reach back at least to this bookmark's closing tag, so everything after it
  // is unchanged.
  EXPECT_GE(d.suffix, before.size() - bookmarkEnd);
  // Its times (but the first) and this program's count; the rest as it was.
  EXPECT_NE(after.find("href=\"file:///home/ann/Tracks/Gr%C3%BCner%20Weg%20%26%20mehr.gpx\" "
                       "added=\"2026-12-24T15:00:00.000000Z\" modified=\"" +
                       std::string(kStamp) + "\" visited=\"" + kStamp + "\">"),
            std::string::npos)
      << after;
  // The expected count depends on the one stored in the fixture's entry for this program; change
  // both together.
  EXPECT_NE(after.find("<bookmark:application name=\"Tarnvik\" exec=\"&apos;tarnvik %u&apos;\" "
                       "modified=\"" + std::string(kStamp) + "\" count=\"5\"/>"),
            std::string::npos)
      << after;
  for (const char* kept :
       {"<title>Grüner Weg</title>", "<bookmark:group>Maps</bookmark:group>",
        "<bookmark:application name=\"Map Viewer\" exec=\"&apos;mapview %f&apos;\" "
        "modified=\"2026-12-24T15:00:00.000000Z\" count=\"1\"/>"})
    EXPECT_NE(after.find(kept), std::string::npos) << kept;
  // Only one bookmark for the file.
  size_t count = 0;
  // Only the percent-encoded spelling is counted, so the title, which has a plain ü, does not add
  // to it.
  for (size_t at = after.find("Gr%C3%BCner"); at != std::string::npos;
       at = after.find("Gr%C3%BCner", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
}

TEST(RecentlyUsed, KnownFileOfOtherProgramsGetsThisProgramsEntry) {
  const std::string before = fixture();
  std::string after = before;
  ASSERT_TRUE(add(after, "/home/ann/Tracks/noapps.gpx"));
  EXPECT_TRUE(wellFormed(after)) << after;
  // The search starts at the file's own name, because earlier bookmarks may have the same metadata
  // element.
  const size_t metadata = after.find("<metadata owner=\"http://freedesktop.org\">",
                                     after.find("noapps.gpx"));
  const size_t applications = after.find("<bookmark:applications>", metadata);
  const size_t other = after.find("<metadata owner=\"http://example.org/other\">", metadata);
  ASSERT_NE(applications, std::string::npos);
  EXPECT_LT(applications, other);  // inside the freedesktop metadata, before the other
  // Another program's metadata keeps its content and its own namespace declaration.
  EXPECT_NE(after.find("<other:thing xmlns:other=\"urn:other\">kept</other:thing>"),
            std::string::npos);
  EXPECT_NE(after.find("count=\"1\"", applications), std::string::npos);
}

TEST(RecentlyUsed, DamagedListsAreLeftAlone) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"cut off", fixture().substr(0, fixture().size() / 2), false},
      {"not XML", "recently used: walk.gpx\n", false},
      {"another document", "<?xml version=\"1.0\"?>\n<html><body/></html>\n", false},
      {"mismatched tags", "<xbel version=\"1.0\"><bookmark href=\"x\"></xbel>", false},
      // Lists without the prefixes' declarations get them on the root.
      {"bare list", "<xbel version=\"1.0\">\n</xbel>\n", true},
      {"empty root", "<xbel version=\"1.0\"/>", true},
  };
  for (const Case& c : cases) {
    // The call works on a copy, so that c.text remains to compare with after a refusal.
    std::string text = c.text;
    std::string error;
    EXPECT_EQ(add(text, "/t/walk.gpx", &error), c.accepted) << c.name;
    if (c.accepted) {
      // The parser refuses undeclared prefixes, so this also proves that the bare lists received
      // their declarations.
      EXPECT_TRUE(wellFormed(text)) << c.name << "\n" << text;
      EXPECT_NE(text.find("file:///t/walk.gpx"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(text, c.text) << c.name;
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

TEST(RecentlyUsed, FileIsWrittenOrLeftAlone) {
  ScratchFolder folder;
  // The test does not create the share folder; the first write has to succeed without it.
  const fs::path list = folder.dir / "share" / "recently-used.xbel";
  std::string error;
  ASSERT_TRUE(addRecentlyUsedFile(list.string(), "/t/a.gpx", kWhen, error)) << error;
  ASSERT_TRUE(addRecentlyUsedFile(list.string(), "/t/b.gpx", kWhen, error)) << error;
  // Adding a.gpx a second time must raise its count to 2. As b.gpx is added once, the count="2"
  // looked for below can only come from a.gpx.
  ASSERT_TRUE(addRecentlyUsedFile(list.string(), "/t/a.gpx", kWhen, error)) << error;
  const std::string text = readFile(list);
  EXPECT_TRUE(wellFormed(text)) << text;
  EXPECT_NE(text.find("file:///t/b.gpx"), std::string::npos);
  EXPECT_NE(text.find("count=\"2\""), std::string::npos) << text;
  // A damaged list stays as it is.
  const fs::path damaged = folder.write("damaged.xbel", "<xbel><bookmark></xbel>");
  EXPECT_FALSE(addRecentlyUsedFile(damaged.string(), "/t/a.gpx", kWhen, error));
  // The message has to name the file, so that the user can tell which list was refused.
  EXPECT_NE(error.find("damaged.xbel"), std::string::npos) << error;
  EXPECT_EQ(readFile(damaged), "<xbel><bookmark></xbel>");
}
