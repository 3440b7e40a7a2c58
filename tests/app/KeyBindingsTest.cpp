// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyBindings.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ControlId.h"
#include "app/ControlTable.h"
#include "app/StartupOptions.h"

namespace {

// A key as the README writes it: "Ctrl+O", "Keypad +", "Page Up".
struct Chord {
  // The text exactly as written. The tests use it in failure traces and to look the key up in the
  // help output.
  std::string text;
  // Stays SDLK_UNKNOWN when the name is not recognised, so a caller must check it before using the
  // chord.
  SDL_Keycode key = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
};

// Strips modifier prefixes off the front until none is left, then resolves the remainder as a
// single capital letter or a name from the table. "Ctrl+Shift+P" gives SDLK_p with KMOD_LCTRL |
// KMOD_LSHIFT. An unknown name is not reported here.
Chord parseChord(const std::string& text) {
  static const std::map<std::string, SDL_Keycode> names = {
      {"+", SDLK_PLUS},        {"-", SDLK_MINUS},         {"=", SDLK_EQUALS},
      {"Keypad +", SDLK_KP_PLUS}, {"Keypad -", SDLK_KP_MINUS},
      {"Page Up", SDLK_PAGEUP}, {"Page Down", SDLK_PAGEDOWN}, {"Home", SDLK_HOME},
      {"End", SDLK_END},       {"Escape", SDLK_ESCAPE},   {"F11", SDLK_F11},
      {"Left", SDLK_LEFT},     {"Right", SDLK_RIGHT},     {"Up", SDLK_UP},
      {"Down", SDLK_DOWN},     {"Delete", SDLK_DELETE},
  };
  static const std::map<std::string, Uint16> modifiers = {
      {"Ctrl+", KMOD_LCTRL}, {"Alt+", KMOD_LALT}, {"Shift+", KMOD_LSHIFT}};
  Chord chord;
  chord.text = text;
  std::string rest = text;
  // The map is walked in sorted order (Alt+, Ctrl+, Shift+), so one pass can miss a prefix:
  // "Shift+Ctrl+X" loses Shift+ in the first pass and Ctrl+ only in the second. The loop ends
  // after a pass that strips nothing.
  for (bool found = true; found;) {
    found = false;
    for (const auto& [prefix, mod] : modifiers) {
      // The strict comparison leaves at least one character for the key itself. "Ctrl++" becomes
      // "+" with Ctrl, while a bare "Ctrl+" is not stripped and ends up unknown.
      if (rest.size() > prefix.size() && rest.compare(0, prefix.size(), prefix) == 0) {
        chord.mod |= mod;
        rest = rest.substr(prefix.size());
        found = true;
      }
    }
  }
  if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') {
    // SDL key codes for letters are those of the lower-case characters and run in sequence, so 'O'
    // gives SDLK_a + 14, which is SDLK_o. A lower-case letter in the text is not accepted.
    chord.key = SDLK_a + (rest[0] - 'A');
  } else if (auto it = names.find(rest); it != names.end()) {
    chord.key = it->second;
  }
  return chord;
}

std::string trim(const std::string& s) {
  const auto begin = s.find_first_not_of(' ');
  // A cell of nothing but spaces must return here, because substr throws when it starts at npos.
  if (begin == std::string::npos) return {};
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

struct ReadmeRow {
  std::vector<Chord> chords;
  std::string control;  // the quoted name, empty for none
  std::string action;
};

// The rows of the README's key table.
std::vector<ReadmeRow> readmeKeyTable() {
  // If the file cannot be opened, the first getline fails and the result is empty, which the
  // README test rejects with its first assertion.
  std::ifstream in(std::string(TARNVIK_SOURCE_DIR) + "/README.md");
  std::vector<ReadmeRow> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (!inTable) {
      // The header must match to the character. Lines before it are skipped, and a changed header
      // leaves the result empty.
      inTable = line == "| key | control | action |";
      if (inTable) std::getline(in, line);  // the |---| line
      continue;
    }
    // The first line that is not a row ends the table, so later tables in the file are not read.
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    // Dropping the leading bar avoids an empty first cell. The closing bar adds no cell either,
    // since getline finds nothing after it; a space after that bar would count as a fourth cell.
    std::stringstream cellStream(line.substr(1));
    for (std::string cell; std::getline(cellStream, cell, '|');) cells.push_back(trim(cell));
    if (cells.size() != 3) {
      // A non-fatal failure, because gtest's ASSERT macros cannot be used in a function that
      // returns a value. The bad row is left out and reading goes on.
      ADD_FAILURE() << "a key table row without three cells: " << line;
      continue;
    }
    ReadmeRow row;
    for (size_t start = 0; start <= cells[0].size();) {
      const size_t comma = cells[0].find(", ", start);
      // On the last part comma is npos, and the huge count is cut to the end of the cell. An empty
      // cell still gives one chord, with empty text and an unknown key.
      const std::string part = cells[0].substr(start, comma - start);
      row.chords.push_back(parseChord(part));
      if (comma == std::string::npos) break;
      start = comma + 2;
    }
    // The length check keeps a lone quote, which is both front and back, from passing as an empty
    // name.
    if (cells[1].size() >= 2 && cells[1].front() == '"' && cells[1].back() == '"') {
      row.control = cells[1].substr(1, cells[1].size() - 2);
    } else if (!cells[1].empty()) {
      ADD_FAILURE() << "a control name without quotes: " << line;
    }
    row.action = cells[2];
    rows.push_back(row);
  }
  return rows;
}

// Both id and name must match in the same row. The search goes on after an id with another name,
// so any row carrying that id may supply the name.
bool controlCalled(int id, const std::string& name) {
  for (const ControlRow& row : mainWindowControls()) {
    if (row.id == id && controlName(row) == name) return true;
  }
  return false;
}

}  // namespace

// The README's key table and the key table cannot drift apart: every key the
// README names runs the control the README names beside it, and every binding
// is named there.
TEST(KeyBindings, ReadmeKeyTableSaysWhatTheTableDoes) {
  const std::vector<ReadmeRow> rows = readmeKeyTable();
  ASSERT_FALSE(rows.empty()) << "no key table in README.md";
  // Holds addresses, not copies: the closing loop works only because findKeyBinding returns
  // pointers to the same objects that keyBindings() iterates over.
  std::set<const KeyBinding*> named;
  for (const ReadmeRow& row : rows) {
    for (const Chord& chord : row.chords) {
      SCOPED_TRACE(chord.text);
      ASSERT_NE(chord.key, SDLK_UNKNOWN) << "a key name the test does not know";
      const KeyBinding* binding = findKeyBinding(chord.key, chord.mod);
      if (!row.control.empty()) {
        ASSERT_NE(binding, nullptr) << "the README names a key that the table does not bind";
        EXPECT_TRUE(controlCalled(binding->control, row.control))
            << "the key runs control " << binding->control << ", the README says \""
            << row.control << "\"";
        named.insert(binding);
      } else if (chord.key == SDLK_F11 && chord.mod == KMOD_NONE) {
        // The toolkit takes a plain F11 in the main window as its fullscreen
        // key; the viewer never sees it.
      } else if (const KeyBinding* command = findKeyBinding(chord.key, chord.mod);
                 command && isKeyOnlyCommand(command->control)) {
        // A key that no control carries: the README says what it does.
        EXPECT_FALSE(row.action.empty());
        named.insert(command);
      } else {
        ASSERT_NE(binding, nullptr) << "the README names a key that the table does not bind";
        EXPECT_EQ(binding->control, -1) << "a key of a control without the control's name";
        // A pan along one axis has zero for the other, so the sum is the distance: panX 0 and panY
        // -50 require the text "pan by 50 pixels".
        const int pixels = std::abs(binding->panX) + std::abs(binding->panY);
        EXPECT_NE(row.action.find("pan by " + std::to_string(pixels) + " pixels"),
                  std::string::npos)
            << row.action;
        named.insert(binding);
      }
    }
  }
  for (const KeyBinding& binding : keyBindings()) {
    // A set counts 0 or 1, so a binding named by several README keys passes as well; 0 means that
    // no chord led to it.
    EXPECT_EQ(named.count(&binding), 1u)
        << "key " << binding.key << " (control " << binding.control << ") is not in the README";
  }
}

TEST(KeyBindings, ModifiersChooseTheBinding) {
  const struct {
    const char* what;
    SDL_Keycode key;
    Uint16 mod;
    int control;  // -2: no binding
    int step;
  } cases[] = {
      {"Ctrl+O", SDLK_o, KMOD_LCTRL, ID_OPEN, 10},
      {"right Ctrl+O", SDLK_o, KMOD_RCTRL, ID_OPEN, 10},
      {"plain O", SDLK_o, KMOD_NONE, -2, 1},
      {"Ctrl+N", SDLK_n, KMOD_LCTRL, ID_NEXT_FILE, 10},
      {"Ctrl+Shift+P", SDLK_p, KMOD_RCTRL | KMOD_LSHIFT, ID_PREVIOUS_FILE, 10},
      {"plain N", SDLK_n, KMOD_NONE, -2, 1},
      {"A", SDLK_a, KMOD_NONE, ID_SET_MARK_A, 1},
      {"Shift+A", SDLK_a, KMOD_LSHIFT, ID_SET_MARK_A, 1},
      {"A with Num Lock and Caps Lock", SDLK_a, KMOD_NUM | KMOD_CAPS, ID_SET_MARK_A, 1},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, -2, 10},
      {"Alt+B", SDLK_b, KMOD_RALT, -2, 1},
      {"Super+W", SDLK_w, KMOD_LGUI, -2, 1},
      {"Shift+=", SDLK_EQUALS, KMOD_LSHIFT, ID_ZOOM_IN, 1},
      {"Keypad -", SDLK_KP_MINUS, KMOD_NONE, ID_ZOOM_OUT, 1},
      {"Ctrl+Page Up", SDLK_PAGEUP, KMOD_LCTRL, ID_CURSOR_NEXT, 10},
      {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, ID_CURSOR_PREVIOUS, 1},
      {"Shift+F11", SDLK_F11, KMOD_LSHIFT, ID_MAXIMIZE_WINDOW, 1},
      {"Ctrl+Escape", SDLK_ESCAPE, KMOD_LCTRL, ID_RESET_VIEW, 10},
      {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, -1, 10},
      {"Q", SDLK_q, KMOD_NONE, -2, 1},
      {"Enter", SDLK_RETURN, KMOD_NONE, -2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyBinding* binding = findKeyBinding(c.key, c.mod);
    if (c.control == -2) {
      EXPECT_EQ(binding, nullptr);
    } else {
      ASSERT_NE(binding, nullptr);
      EXPECT_EQ(binding->control, c.control);
    }
    // Checked for unbound keys too, since the step depends on the modifiers alone: Ctrl+A has no
    // binding but still gives 10.
    EXPECT_EQ(keyStep(c.mod), c.step);
  }
  const KeyBinding* up = findKeyBinding(SDLK_UP, KMOD_NONE);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->panX, 0);
  EXPECT_EQ(up->panY, -50);
}

// A key runs what a control of the window does, and no binding hides another.
TEST(KeyBindings, EveryKeyRunsAControlOfTheWindowOnce) {
  const Uint16 states[] = {KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_LALT, KMOD_LGUI};
  const auto& bindings = keyBindings();
  for (size_t i = 0; i < bindings.size(); ++i) {
    const KeyBinding& b = bindings[i];
    SCOPED_TRACE("key " + std::to_string(b.key));
    if (isKeyOnlyCommand(b.control)) {
      EXPECT_EQ(b.panX, 0);
      EXPECT_EQ(b.panY, 0);
    } else if (b.control >= 0) {
      bool found = false;
      for (const ControlRow& row : mainWindowControls()) {
        // Accumulates over the rows, so one row of an operable kind is enough even if another row
        // has the same id.
        found |= row.id == b.control &&
                 (row.kind == ControlKind::Button || row.kind == ControlKind::ImageButton ||
                  row.kind == ControlKind::CheckBox || row.kind == ControlKind::ComboBox);
      }
      EXPECT_TRUE(found) << "control " << b.control << " is no button, check box or selector";
      EXPECT_EQ(b.panX, 0);
      EXPECT_EQ(b.panY, 0);
    } else {
      // Without a control, the binding must at least move the view.
      EXPECT_NE(std::abs(b.panX) + std::abs(b.panY), 0);
    }
    // Starting at i + 1 compares each pair once and never a binding with itself. Two bindings may
    // share a key as long as no listed modifier state satisfies both.
    for (size_t j = i + 1; j < bindings.size(); ++j) {
      if (bindings[j].key != b.key) continue;
      for (Uint16 mod : states) {
        EXPECT_FALSE(modifiersMatch(b.modifiers, mod) &&
                     modifiersMatch(bindings[j].modifiers, mod))
            << "two bindings of one key for modifiers " << mod;
      }
    }
  }
}

// Every key reaches an action: a control's key the action of its control's
// row (the option toggled, the selector's next choice, the button pressed),
// a key's own command and a pan key theirs in the engine.
TEST(KeyBindings, EveryKeyReachesAnAction) {
  int controls = 0;
  for (const KeyBinding& binding : keyBindings()) {
    SCOPED_TRACE("key " + std::to_string(binding.key));
    if (binding.control < 0 || isKeyOnlyCommand(binding.control)) continue;
    const ControlRow* row = findControl(binding.control);
    ASSERT_NE(row, nullptr) << "control " << binding.control << " has no row";
    // Each comparison adds 0 or 1. A sum of 0 would be a key that does nothing, and 2 or more
    // would leave it unclear which action the key runs.
    const int actions = (row->flag != nullptr) + (row->choose != nullptr) +
                        (row->press != nullptr);
    EXPECT_EQ(actions, 1) << "control " << binding.control;
    ++controls;
  }
  // Keeps the test from passing with nothing checked, should the loop skip every binding.
  EXPECT_GT(controls, 0);
}

// "--help" names every key of the README's table (the arrow keys, the keypad's keys and
// "=" are described in words there; the modified F11 in the F11 line).
TEST(KeyBindings, HelpListsEveryKeyOfTheReadme) {
  const std::string help = startupHelpText("tarnvik");
  const size_t keys = help.find("\nKeys:\n");
  ASSERT_NE(keys, std::string::npos);
  // The section runs to the next blank line. If there is none, end is npos and the count below is
  // cut to the rest of the text; the 7 is the length of "\nKeys:\n".
  const size_t end = help.find("\n\n", keys + 1);
  std::set<std::string> listed;
  std::stringstream lines(help.substr(keys + 7, end - keys - 7));
  for (std::string line; std::getline(lines, line);) {
    // Keys are taken from the first 25 characters only. A line that is blank there, such as a
    // wrapped description, adds nothing.
    const std::string column = trim(line.substr(0, std::min<size_t>(line.size(), 25)));
    for (size_t start = 0; start < column.size();) {
      size_t next = column.size();
      size_t skip = 0;
      // Takes whichever separator comes first, so both may be mixed in one line: "A / B, C" splits
      // into three keys. With none left, next stays at the end of the column and the loop stops.
      for (const char* separator : {" / ", ", "}) {
        const size_t at = column.find(separator, start);
        if (at != std::string::npos && at < next) {
          next = at;
          skip = std::strlen(separator);
        }
      }
      listed.insert(column.substr(start, next - start));
      start = next + skip;
    }
  }
  for (const ReadmeRow& row : readmeKeyTable()) {
    for (const Chord& chord : row.chords) {
      const std::string& key = chord.text;
      // rfind with position 0 tests for a prefix. Plain F11 is not exempt and must be listed.
      if (key.rfind("Keypad ", 0) == 0 || key == "=" || key == "Left" || key == "Right" ||
          key == "Up" || key == "Down" || (chord.key == SDLK_F11 && chord.mod != KMOD_NONE))
        continue;
      // The comparison is by text, so the help must spell a key just as the README does.
      EXPECT_EQ(listed.count(key), 1u) << "--help does not list " << key;
    }
  }
}
