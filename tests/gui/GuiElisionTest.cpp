// SPDX-License-Identifier: GPL-3.0-or-later
// The elision rule with a measure of 10 pixels a character (the ellipsis one character), so
// that every expectation can be worked out by counting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiElision.h"

namespace {

// Expected texts are built from the library's own ellipsis, so they stay right whatever bytes it
// consists of.
const std::string kEllipsis = GuiElision::kEllipsis;

// Counts the characters of UTF-8 text by skipping continuation bytes, which have the form
// 10xxxxxx. "Gr\xC3\xBC" has four bytes and counts as three. The elision must never cut in front
// of such a byte.
int characters(const std::string& text) {
  int count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The measure handed to the functions under test. It reports the width through its second argument
// and returns true for success; false would mean that the text can't be measured.
bool tenPerCharacter(const std::string& text, int& width) {
  width = 10 * characters(text);
  return true;
}

// The same rule as a plain value, used to state the room in a test case and to check the result
// against it.
int widthOf(const std::string& text) { return 10 * characters(text); }

// One function handles two kinds of text: a path gives up its leading directories, a plain
// sentence its end. The room in each case is chosen just around the point where the result
// changes.
TEST(Elision, PathsLoseTheirFrontSentencesTheirEnd) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::string expected;
  };
  // This text has 43 characters, thus 430 pixels. Without its first two directories it needs 320,
  // and the case allows 350: bringing "/walker" back would take 390, so the 30 spare pixels must
  // stay unused.
  const std::string opened = "Opened /home/walker/Radtouren-2023/ride.gpx";
  const std::string counted = opened + ": 1234 points";
  // With 200 pixels there is room for 20 characters. "The map could not" and the ellipsis make 18;
  // adding " be" would make 21, so the cut comes before that word.
  const std::string sentence = "The map could not be read because the file ends early";
  const std::vector<Case> cases = {
      {"a text that fits is kept", opened, widthOf(opened), opened},
      {"the empty text", "", 0, ""},
      {"a path keeps its last directories whole", opened,
       widthOf("Opened " + kEllipsis + "/Radtouren-2023/ride.gpx") + 30,
       "Opened " + kEllipsis + "/Radtouren-2023/ride.gpx"},
      {"the words after a path stay", counted,
       widthOf("Opened " + kEllipsis + "/ride.gpx: 1234 points") + 50,
       "Opened " + kEllipsis + "/ride.gpx: 1234 points"},
      {"a directory with a blank belongs to the path",
       "Opened /home/u/My Tracks/ride.gpx (12 points)",
       widthOf("Opened " + kEllipsis + "/ride.gpx (12 points)"),
       "Opened " + kEllipsis + "/ride.gpx (12 points)"},
      {"backslashes are separators", "C:\\Touren\\Alpen\\tag1.gpx",
       widthOf(kEllipsis + "\\tag1.gpx") + 10, kEllipsis + "\\tag1.gpx"},
      {"a path alone, cut inside its file name", "/home/walker/long-tour.gpx",
       widthOf(kEllipsis + "tour.gpx"), kEllipsis + "tour.gpx"},
      {"no room for the path: the sentence is cut at its end", "Opened /a/b/tour.gpx", 70,
       "Opened" + kEllipsis},
      {"a sentence ends after its last whole word", sentence, 200, "The map could not" + kEllipsis},
      {"at a word's end exactly", sentence, widthOf("The map could" + kEllipsis),
       "The map could" + kEllipsis},
      {"one long word is cut between characters", "Donaudampfschifffahrt", 60, "Donau" + kEllipsis},
      {"umlauts are never cut in half", "Gr\xC3\xBCnt\xC3\xA4lerweg", 50,
       "Gr\xC3\xBCn" + kEllipsis},
      {"only the ellipsis fits", sentence, 15, kEllipsis},
      {"not even the ellipsis fits", sentence, 0, kEllipsis},
  };
  for (const Case& c : cases) {
    const std::string shown = GuiElision::elide(c.text, c.width, tenPerCharacter);
    EXPECT_EQ(shown, c.expected) << c.what;
    // The ellipsis itself is 10 wide and is returned even when there is less room than that, so
    // the limit on the width holds only from 10 on.
    if (c.width >= 10) {
      EXPECT_LE(widthOf(shown), c.width) << c.what;
    }
  }
}

// File names keep their beginning and their end, the extension at least: ".gpx" is never lost.
TEST(Elision, NamesLoseTheirMiddle) {
  // Each result fills its room exactly. With 16 characters, nine from the front, the ellipsis and
  // six from the end make 16; with 10 it is five, one and the four of ".gpx". The front keeps more
  // than the end until the extension takes all that is left.
  const struct {
    const char* name;
    int characters;  // room, at ten pixels a character
    const char* shown;  // "~" standing for the ellipsis
  } cases[] = {
      {"ride.gpx", 8, "ride.gpx"},
      {"summer-ride-in-the-alps-2024.gpx", 16, "summer-ri~24.gpx"},
      {"summer-ride-in-the-alps-2024.gpx", 10, "summe~.gpx"},
      {"summer-ride-in-the-alps-2024.gpx", 6, "s~.gpx"},
      {"summer-ride-in-the-alps-2024.gpx", 4, "~gpx"},  // too little for the dot
      {"no-extension-at-all", 8, "no-ex~ll"},
      {"\xC3\x84pfel-\xC3\x84pfel-\xC3\x84pfel.gpx", 10, "\xC3\x84pfel~.gpx"},
      {"abc", 0, "~"},
  };
  for (const auto& c : cases) {
    std::string expected = c.shown;
    // The table uses one plain character for the ellipsis so that its texts can be counted by eye.
    // No name contains a "~" of its own, so the first one found is the mark.
    const size_t tilde = expected.find('~');
    if (tilde != std::string::npos) expected.replace(tilde, 1, kEllipsis);
    const std::string shown = GuiElision::elideMiddle(c.name, 10 * c.characters, tenPerCharacter);
    EXPECT_EQ(shown, expected) << c.name << " in " << c.characters;
    // Two results are left out of the width check: a name returned unchanged, and the bare
    // ellipsis, which appears even when the room is 0.
    if (shown != c.name && shown != kEllipsis) {
      EXPECT_LE(widthOf(shown), 10 * c.characters) << c.name;
    }
  }
}

// When the measure fails there is no width to decide by, and the full text is shown rather than a
// wrongly shortened one.
TEST(Elision, TextsThatCannotBeMeasuredAreKept) {
  const auto broken = [](const std::string&, int& width) {
    width = 0;
    return false;
  };
  // The allowed widths of 10 and 1 are far too small for these texts, so they are kept because of
  // the failed measure and not because they fit.
  EXPECT_EQ(GuiElision::elide("\xFF\xFE text", 10, broken), "\xFF\xFE text");
  EXPECT_EQ(GuiElision::elide(nullptr, "no font", 1), "no font");
}

// Only the head is shortened; the tail, here a count in brackets, is kept to its last character.
TEST(Elision, HeadBeforeTailKeepsTheTailWhole) {
  struct Case {
    std::string head;
    std::string tail;
    int width;
    std::string expected;
  };
  // The tail alone takes 120 pixels. In the third case only 20 are allowed, and the result of 130
  // goes beyond them: the head shrinks to the ellipsis, but the tail is not touched. Callers can't
  // rely on the width in that case.
  const std::vector<Case> cases = {
      {"Radtouren.osm", " (1200 ways)", 1000, "Radtouren.osm (1200 ways)"},
      {"Radtouren-Sammlung.osm", " (1200 ways)", widthOf("Radtouren" + kEllipsis + " (1200 ways)"),
       "Radtouren" + kEllipsis + " (1200 ways)"},
      {"Radtouren.osm", " (1200 ways)", 20, kEllipsis + " (1200 ways)"},
      {"M\xC3\xBCnchen.osm", "", widthOf("M\xC3\xBC" + kEllipsis), "M\xC3\xBC" + kEllipsis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuiElision::elideHeadBeforeTail(c.head, c.tail, c.width, tenPerCharacter), c.expected)
        << c.head;
  }
}

// Breaks come after a blank if possible, then after a path separator, and inside a word only as a
// last resort.
TEST(Elision, WrappedTextsKeepEveryCharacter) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::vector<std::string> expected;
  };
  // In the path case "/home/walker/" has 13 characters and fills the 130 pixels exactly, while
  // "tours/ride.gpx" has 14 and must be split. When not even one character fits, each line still
  // takes one, so wrapping always moves forward.
  const std::vector<Case> cases = {
      {"fits", "File not found", 140, {"File not found"}},
      {"after blanks", "File not found: here", 100, {"File not", "found:", "here"}},
      {"a long path after its separators",
       "File /home/walker/tours/ride.gpx",
       130,
       {"File", "/home/walker/", "tours/", "ride.gpx"}},
      {"a long word between characters", "Donaudampfschiff", 60, {"Donaud", "ampfsc", "hiff"}},
      {"umlauts stay whole", "\xC3\xBC\xC3\xBC\xC3\xBC", 20, {"\xC3\xBC\xC3\xBC", "\xC3\xBC"}},
      {"narrower than a character", "ab", 5, {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuiElision::wrap(c.text, c.width, tenPerCharacter), c.expected) << c.what;
  }
}

// The path starts at its first separator and may contain a blank, yet it must end before the words
// in brackets.
TEST(Elision, FindsThePathBetweenTheWords) {
  size_t begin = 0;
  size_t end = 0;
  const std::string text = "Opened /home/u/My Tracks/ride.gpx (12 points)";
  ASSERT_TRUE(GuiElision::findPath(text, begin, end));
  // The range is half open: end is one past the last character of the path, so its length is end -
  // begin.
  EXPECT_EQ(text.substr(begin, end - begin), "/home/u/My Tracks/ride.gpx");
  EXPECT_FALSE(GuiElision::findPath("No path in here", begin, end));
}

}  // namespace
