// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog's logic that needs no window: listing a directory, the extension filter, the
// parent entry, joining paths, typed full paths and the drive roots.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileDialogTestTree.h"
#include "GuiFileDialog.h"
#include "detail/GuiFileDialogDetail.h"

namespace {

using filedialogtest::OrdinaryFileAccess;
using filedialogtest::Tree;

// The rows as the dialog shows them: "[name]" for directories.
std::vector<std::string> rows(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  for (const DirEntry& e : entries) {
    out.push_back(e.isDirectory ? "[" + e.name + "]" : e.brokenLink ? e.name + " (broken)" : e.name);
  }
  return out;
}

// Every directory of the tree, in natural order (case folded, "_" before letters) after the
// parent entry. Locked is listed: its type is known without reading it. link-to-sub is a
// directory through its link.
const std::vector<std::string> kDirectoryRows = {"[..]",     "[_tools]", "[link-to-sub]",
                                                 "[Locked]", "[Sub]",    "[sub2]"};

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tree.ok()); }
  Tree tree;
};

TEST_F(ListingTest, FilterTableOverTheTree) {
  struct Case {
    std::vector<std::string> extensions;
    std::vector<std::string> files;  // expected file rows after the directories
  };
  const std::string apfel = "\xC3\x84pfel.gpx";  // UTF-8 bytes sort after every ASCII name
  const std::vector<Case> cases = {
      // No filter: every file that is not hidden, case folded (upper case first only between
      // names that differ in nothing else); the dangling link and the link loop are listed
      // among them as broken links.
      {{},
       {"Alpha.gpx", "alpha.gpx", "BETA.GPX", "beta.gpx.bak", "dangling.gpx (broken)",
        "link-to-alpha.gpx", "loop (broken)", "notes.txt", "README", "trailing.", "Zed.Gpx",
        apfel}},
      {{".gpx"},
       {"Alpha.gpx", "alpha.gpx", "BETA.GPX", "dangling.gpx (broken)", "link-to-alpha.gpx",
        "Zed.Gpx", apfel}},
      {{".GPX"},
       {"Alpha.gpx", "alpha.gpx", "BETA.GPX", "dangling.gpx (broken)", "link-to-alpha.gpx",
        "Zed.Gpx", apfel}},
      {{".osm", ".xml"}, {}},
      {{".bak"}, {"beta.gpx.bak"}},
      // A name without an extension matches only an empty entry; "trailing." has the
      // extension ".".
      {{""}, {"loop (broken)", "README"}},
      {{"."}, {"trailing."}},
      {{".txt", ""}, {"loop (broken)", "notes.txt", "README"}},
  };
  for (const Case& c : cases) {
    std::vector<DirEntry> entries{DirEntry{"stale", false}};
    ASSERT_TRUE(GuiFileDialog::listDirectory(tree.root(), c.extensions, entries));
    std::vector<std::string> expected = kDirectoryRows;
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    std::string filter;
    for (const std::string& e : c.extensions) filter += "'" + e + "' ";
    EXPECT_EQ(rows(entries), expected) << "filter " << filter;
  }
}

TEST_F(ListingTest, SubdirectoryAndParentEntry) {
  std::vector<DirEntry> entries;
  ASSERT_TRUE(GuiFileDialog::listDirectory(tree.path("Sub"), {".gpx"}, entries));
  EXPECT_EQ(rows(entries), (std::vector<std::string>{"[..]", "[Deeper]", "inner.gpx"}));
  // Through the link the same directory is listed.
  ASSERT_TRUE(GuiFileDialog::listDirectory(tree.path("link-to-sub"), {".gpx"}, entries));
  EXPECT_EQ(rows(entries), (std::vector<std::string>{"[..]", "[Deeper]", "inner.gpx"}));
  // An empty directory still offers the way up.
  ASSERT_TRUE(GuiFileDialog::listDirectory(tree.path("sub2"), {}, entries));
  EXPECT_EQ(rows(entries), (std::vector<std::string>{"[..]"}));
}

TEST(Listing, RootDirectoryHasNoParentEntryAndNoHiddenEntries) {
  std::vector<DirEntry> entries;
  ASSERT_TRUE(GuiFileDialog::listDirectory("/", {}, entries));
  ASSERT_FALSE(entries.empty());
  for (const DirEntry& e : entries) {
    EXPECT_NE(e.name, "..");
    EXPECT_NE(e.name[0], '.') << e.name;
  }
  // One level below the root the parent entry is the first row.
  ASSERT_TRUE(GuiFileDialog::listDirectory("/usr", {}, entries));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].name, "..");
  EXPECT_TRUE(entries[0].isDirectory);
}

TEST_F(ListingTest, DirectoriesThatCannotBeListed) {
  std::vector<DirEntry> entries{DirEntry{"stale", false}};
  EXPECT_FALSE(GuiFileDialog::listDirectory(tree.path("missing"), {}, entries));
  EXPECT_TRUE(entries.empty());
  entries.push_back(DirEntry{"stale", false});
  EXPECT_FALSE(GuiFileDialog::listDirectory(tree.path("Alpha.gpx"), {}, entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(GuiFileDialog::listDirectory(tree.path("loop"), {}, entries));
  EXPECT_FALSE(GuiFileDialog::listDirectory(tree.path("dangling.gpx"), {}, entries));

  OrdinaryFileAccess ordinary;
  if (!ordinary.active()) GTEST_SKIP() << "root's file access override could not be dropped";
  entries.push_back(DirEntry{"stale", false});
  EXPECT_FALSE(GuiFileDialog::listDirectory(tree.path("Locked"), {}, entries));
  EXPECT_TRUE(entries.empty());
  // The same access still lists what is readable (the failure above is the mode bits).
  EXPECT_TRUE(GuiFileDialog::listDirectory(tree.path("Sub"), {}, entries));
}

TEST(Listing, ExtensionMatchesIgnoringAsciiCaseOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> extensions;
    bool matches;
  };
  const std::vector<std::string> map = {".osm", ".xml"};
  const std::vector<Case> cases = {
      {"MAP.OSM", map, true},
      {"map.Xml", map, true},
      {"map.osm.bak", map, false},
      {"readme", map, false},
      {"readme", {""}, true},
      {"readme.", {""}, false},
      {"track.gpx", {}, true},
      {"track", {}, true},
      {"track.gp", {".gpx"}, false},
      {"track.gpxx", {".gpx"}, false},
      {"a.b.GpX", {".gpx"}, true},
      {"track.gpx", {"gpx"}, false},  // the entries carry their dot
      // Only ASCII letters fold: Ä (C3 84) and ä (C3 A4) differ.
      {"karte.\xC3\x84", {".\xC3\xA4"}, false},
      {"karte.\xC3\xA4", {".\xC3\xA4"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuiFileDialog::extensionMatches(c.name, c.extensions), c.matches) << c.name;
  }
}

TEST(Listing, DriveRootsFromHome) {
  struct Case {
    const char* home;
    std::vector<std::string> roots;
  };
  const std::vector<Case> cases = {
      {nullptr, {"/"}},
      {"", {"/"}},
      {"/", {"/"}},
      {"//", {"/"}},
      {"/./", {"/"}},
      {"relative/home", {"/"}},
      {"/home/anna", {"/", "/home/anna"}},
      {"/home/anna/", {"/", "/home/anna/"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuiFileDialogDetail::driveRoots(c.home), c.roots) << (c.home ? c.home : "(unset)");
  }
}

TEST_F(ListingTest, UserFoldersAndMountedMedia) {
  // user-dirs.dirs as xdg-user-dirs writes it: "$HOME/" marks a folder that is not set up,
  // folders that do not exist are left out, a folder named twice is offered once.
  const std::string home = tree.path("Sub");
  const std::string text =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Deeper\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n"
      "XDG_MUSIC_DIR=\"" + tree.path("sub2") + "\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Deeper/\"\n"
      "XDG_PICTURES_DIR=relative\n"
      "OTHER=\"" + tree.path("_tools") + "\"\n";
  EXPECT_EQ(GuiFileDialogDetail::userFolders(home, text),
            (std::vector<std::string>{tree.path("Sub/Deeper"), tree.path("sub2")}));
  EXPECT_TRUE(GuiFileDialogDetail::userFolders(home, "").empty());
  EXPECT_TRUE(GuiFileDialogDetail::userFolders("", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n").empty());

  // Mounted media: the folders under /media/$USER, in byte order; files there are no media.
  EXPECT_EQ(GuiFileDialogDetail::mediaFolders(tree.root()),
            (std::vector<std::string>{tree.path("Locked"), tree.path("Sub"), tree.path("_tools"),
                                      tree.path("link-to-sub"), tree.path("sub2")}));
  EXPECT_TRUE(GuiFileDialogDetail::mediaFolders(tree.path("missing")).empty());
}

TEST(Listing, FullPathsAreAbsolutePaths) {
  struct Case {
    const char* text;
    bool full;
  };
  const Case cases[] = {{"/home/anna/x.gpx", true}, {"/", true},         {"x.gpx", false},
                        {"sub/x.gpx", false},       {"../x.gpx", false}, {"", false},
                        {"C:\\data\\x.gpx", false}, {"~/x.gpx", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(GuiFileDialogDetail::isFullPath(c.text), c.full) << c.text;
  }
}

}  // namespace

namespace {

DirEntry fileEntry(const char* name, unsigned long long size, long long modified) {
  DirEntry e{name, false, false};
  e.stated = true;
  e.size = size;
  e.modified = modified;
  return e;
}
DirEntry folderEntry(const char* name, long long modified) {
  DirEntry e{name, true, false};
  e.stated = true;
  e.size = 4096;
  e.modified = modified;
  return e;
}

}  // namespace

// Each column's order, written out by hand: the parent entry first and folders before files
// whatever the column; sizes and times by value, a tie by natural name order; folders, which
// have no size, by name when sorting by size.
TEST(Listing, SortEntriesByEachColumn) {
  const std::vector<DirEntry> listed = {
      DirEntry{"..", true},        folderEntry("Maps", 300),   folderEntry("tracks2", 100),
      folderEntry("tracks10", 200), fileEntry("a10.gpx", 5000, 10), fileEntry("a2.gpx", 70, 30),
      fileEntry("B.gpx", 70, 20),   fileEntry("c.gpx", 999999, 40)};
  const struct {
    FileSortColumn column;
    bool descending;
    std::vector<std::string> rows;
  } cases[] = {
      {FileSortColumn::Name, false,
       {"[..]", "[Maps]", "[tracks2]", "[tracks10]", "a2.gpx", "a10.gpx", "B.gpx", "c.gpx"}},
      {FileSortColumn::Name, true,
       {"[..]", "[tracks10]", "[tracks2]", "[Maps]", "c.gpx", "B.gpx", "a10.gpx", "a2.gpx"}},
      // 70 bytes twice: a2 before B by name; the folders by name.
      {FileSortColumn::Size, false,
       {"[..]", "[Maps]", "[tracks2]", "[tracks10]", "a2.gpx", "B.gpx", "a10.gpx", "c.gpx"}},
      {FileSortColumn::Size, true,
       {"[..]", "[tracks10]", "[tracks2]", "[Maps]", "c.gpx", "a10.gpx", "a2.gpx", "B.gpx"}},
      {FileSortColumn::Modified, false,
       {"[..]", "[tracks2]", "[tracks10]", "[Maps]", "a10.gpx", "B.gpx", "a2.gpx", "c.gpx"}},
      {FileSortColumn::Modified, true,
       {"[..]", "[Maps]", "[tracks10]", "[tracks2]", "c.gpx", "a2.gpx", "B.gpx", "a10.gpx"}},
  };
  for (const auto& c : cases) {
    // From a shuffled start: the order must not depend on the one the folder was read in.
    std::vector<DirEntry> entries = {listed[6], listed[3], listed[0], listed[7],
                                     listed[1], listed[4], listed[2], listed[5]};
    GuiFileDialog::sortEntries(entries, c.column, c.descending);
    EXPECT_EQ(rows(entries), c.rows) << static_cast<int>(c.column) << " " << c.descending;
  }
}
