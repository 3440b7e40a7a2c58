// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "AtomicFile.h"

namespace fs = std::filesystem;

// Turns the settings text into a SettingsValues and back while keeping comments and unknown keys.
// A table of keys gives a setting its section, its name, a reader and a writer, and both parse()
// and text() go through it; the recent files are handled apart. parse() fills values, problems and
// mLines, and text() walks mLines to rebuild the file around the current values. Loading runs from
// readSettingsFile() through readWholeFile() to parse(), and writeFileAtomically() puts a finished
// text on disk.
bool SettingsValues::operator==(const SettingsValues& o) const {
  // The position counts only for a placed window. windowPlaced is compared first, so testing this
  // side's flag is enough for both.
  return windowWidth == o.windowWidth && windowHeight == o.windowHeight &&
         windowPlaced == o.windowPlaced && (!windowPlaced || (windowX == o.windowX &&
                                                              windowY == o.windowY)) &&
         windowMaximised == o.windowMaximised && gpxFolder == o.gpxFolder &&
         osmFolder == o.osmFolder && ownFileDialog == o.ownFileDialog &&
         fileDialogWidth == o.fileDialogWidth && fileDialogHeight == o.fileDialogHeight &&
         centerCursor == o.centerCursor &&
         followDirection == o.followDirection && showWaypoints == o.showWaypoints &&
         showHeight == o.showHeight && showDirect == o.showDirect && showMap == o.showMap &&
         showPlaces == o.showPlaces && legend == o.legend && trackColour == o.trackColour &&
         graphData == o.graphData && graphAxis == o.graphAxis && recentFiles == o.recentFiles &&
         modelHeights == o.modelHeights && demFolder == o.demFolder && units == o.units &&
         pace == o.pace && background == o.background;
}

// A screen size of zero or less means unknown and sets no upper limit.
void fitFileDialogSize(int& width, int& height, int screenWidth, int screenHeight) {
  if (screenWidth > 0) width = std::min(width, screenWidth);
  if (screenHeight > 0) height = std::min(height, screenHeight);
  // The minimum is applied last and so wins over the screen: on a screen narrower than
  // kFileDialogWidth the dialog still gets kFileDialogWidth.
  width = std::max(width, kFileDialogWidth);
  height = std::max(height, kFileDialogHeight);
}

void addRecentFile(std::vector<std::string>& recent, const std::string& path) {
  if (path.empty()) return;
  // Removing the path first makes a reopened file move to the front instead of standing twice: a,
  // b, c with c opened again becomes c, a, b.
  recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
  recent.insert(recent.begin(), path);
  if (recent.size() > SettingsValues::kRecentFiles) recent.resize(SettingsValues::kRecentFiles);
}

namespace {

constexpr int kMaxSide = 16384;       // a window side beyond any screen
constexpr int kMaxOffset = 1 << 20;   // a window position beyond any desktop

// The names of a selector's items, in item order.
const std::vector<std::string> kColourNames = {"one-colour", "speed", "height", "gradient",
                                               "heart-rate", "density"};
// The settings hold an item's index in these lists while the file holds its name, so the order
// must stay that of the selector's items.
const std::vector<std::string> kGraphDataNames = {"height",     "speed",   "height-speed",
                                                  "gradient",   "heart-rate", "cadence",
                                                  "power",      "temperature"};
const std::vector<std::string> kGraphAxisNames = {"distance", "time", "clock-time", "points"};
// The index is cast to SettingsValues::Legend, so the names must stand in the order of its
// enumerators.
const std::vector<std::string> kLegendNames = {"auto", "on", "off"};
// "auto" follows the locale; the others in the order of UnitSystem.
const std::vector<std::string> kUnitNames = {"auto", "metric", "imperial", "nautical"};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A value as written: in double quotes (with \", \\, \n and \t) when it
// would not read back as it is: white space at either end, a quote first,
// a line break or tab inside.
std::string quoted(const std::string& value) {
  // A backslash or a quote further inside does not need quoting, because unquoted() looks for
  // escapes only in text that starts with a quote. A tab at either end is caught by the search for
  // tabs anywhere.
  const bool plain = !value.empty() && value.find_first_of("\n\r\t") == std::string::npos &&
                     value.front() != '"' && value.front() != ' ' && value.back() != ' ';
  if (plain) return value;
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// The value of a line after its "=": unquoted when it is in quotes. False
// for a quoted value without its closing quote or with a bad escape.
bool unquoted(const std::string& text, std::string& value) {
  // Text without a leading quote is taken literally, backslashes included, which matches what
  // quoted() leaves plain.
  if (text.empty() || text.front() != '"') {
    value = text;
    return true;
  }
  value.clear();
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    // The closing quote must be the last character: "a" is read as a, while "a"b is refused.
    if (c == '"') return i + 1 == text.size();
    if (c != '\\') {
      value += c;
      continue;
    }
    // Steps from the backslash to the character it escapes; a backslash at the very end has none.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '"': value += '"'; break;
      case '\\': value += '\\'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 't': value += '\t'; break;
      default: return false;
    }
  }
  return false;
}

// Reads a whole decimal number from low to high, both included. On failure out keeps its value,
// which is how a bad line leaves a setting as it was.
bool parseInt(const std::string& text, int low, int high, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno and does not clear it on success, so an older error
  // would otherwise be taken for one of this call.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The end check refuses trailing text such as "12px". The range is tested on the long, before
  // the cast to int could lose digits.
  if (errno != 0 || end != text.c_str() + text.size() || value < low || value > high)
    return false;
  out = static_cast<int>(value);
  return true;
}

// Several spellings are read, but boolText() gives only true and false, so "yes" in a file comes
// back as "true" when the text is rebuilt.
bool parseBool(const std::string& text, bool& out) {
  if (text == "true" || text == "yes" || text == "on" || text == "1") {
    out = true;
    return true;
  }
  if (text == "false" || text == "no" || text == "off" || text == "0") {
    out = false;
    return true;
  }
  return false;
}

// The match is exact, including case. The result is the position in names: "height" in
// kColourNames gives 2.
bool parseName(const std::string& text, const std::vector<std::string>& names, int& out) {
  const auto it = std::find(names.begin(), names.end(), text);
  if (it == names.end()) return false;
  out = static_cast<int>(it - names.begin());
  return true;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// An index outside the list gives the first name, so a value that parseName() can read back is
// written even then.
std::string nameOf(const std::vector<std::string>& names, int index) {
  return index >= 0 && static_cast<size_t>(index) < names.size() ? names[index] : names.front();
}

// A known key: its section, its name, how it is read and written (an empty
// text is not written).
struct Key {
  const char* section;
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. False means the
  // text was refused.
  bool (*read)(SettingsValues&, const std::string&);
  std::string (*write)(const SettingsValues&);
};

// Makes the table row of a bool member; field is pasted into both lambdas as a member name, so
// reading and writing use the same one.
#define BOOL_KEY(section, name, field)                                                     \
  Key {                                                                                    \
    section, name, [](SettingsValues& v, const std::string& t) { return parseBool(t, v.field); }, \
        [](const SettingsValues& v) { return std::string(boolText(v.field)); }            \
  }
// Makes the row of an int member that holds an index into names. The lambdas can use names without
// capturing it because the lists are at namespace scope.
#define NAME_KEY(section, name, field, names)                                              \
  Key {                                                                                    \
    section, name,                                                                         \
        [](SettingsValues& v, const std::string& t) { return parseName(t, names, v.field); }, \
        [](const SettingsValues& v) { return nameOf(names, v.field); }                     \
  }

// The recent files are the keys file1 to file10 of [recent].
std::string recentKey(size_t index) { return "file" + std::to_string(index + 1); }

// Which recent file a key of [recent] names; -1 for none.
int recentIndex(const std::string& key) {
  int number = 0;
  // The prefix test must come first, since substr(4) throws for a key shorter than four
  // characters. Comparing with the number written out again refuses other spellings that
  // parseInt() accepts, so "file01" is no recent file while "file1" is.
  if (key.compare(0, 4, "file") != 0 ||
      !parseInt(key.substr(4), 1, static_cast<int>(SettingsValues::kRecentFiles), number) ||
      key.substr(4) != std::to_string(number))
    return -1;
  return number - 1;
}

const std::vector<Key>& keys() {
  // Built at the first call and kept until the program ends, so the pointers findKey() returns
  // stay valid. Within a section, text() writes the keys in the order of these rows.
  static const std::vector<Key> table = {
      {"window", "width",
       [](SettingsValues& v, const std::string& t) {
         // A size out of range is refused, not clamped, and parse() then reports it as a bad
         // value.
         return parseInt(t, kMinWindowWidth, kMaxSide, v.windowWidth);
       },
       [](const SettingsValues& v) { return std::to_string(v.windowWidth); }},
      {"window", "height",
       [](SettingsValues& v, const std::string& t) {
         return parseInt(t, kMinWindowHeight, kMaxSide, v.windowHeight);
       },
       [](const SettingsValues& v) { return std::to_string(v.windowHeight); }},
      // x and y are read together (see Settings::parse).
      {"window", "x",
       [](SettingsValues& v, const std::string& t) {
         // Negative positions are accepted.
         return parseInt(t, -kMaxOffset, kMaxOffset, v.windowX);
       },
       [](const SettingsValues& v) {
         // Without a placed window the text is empty, which leaves the key out of the file; y does
         // the same, so the two appear or vanish together.
         return v.windowPlaced ? std::to_string(v.windowX) : std::string();
       }},
      {"window", "y",
       [](SettingsValues& v, const std::string& t) {
         return parseInt(t, -kMaxOffset, kMaxOffset, v.windowY);
       },
       [](const SettingsValues& v) {
         return v.windowPlaced ? std::to_string(v.windowY) : std::string();
       }},
      BOOL_KEY("window", "maximised", windowMaximised),
      {"dialogs", "gpx-folder",
       [](SettingsValues& v, const std::string& t) {
         // Any text is accepted as a folder; whether it exists is not checked here.
         v.gpxFolder = t;
         return true;
       },
       [](const SettingsValues& v) { return v.gpxFolder; }},
      {"dialogs", "osm-folder",
       [](SettingsValues& v, const std::string& t) {
         v.osmFolder = t;
         return true;
       },
       [](const SettingsValues& v) { return v.osmFolder; }},
      BOOL_KEY("dialogs", "own-file-dialog", ownFileDialog),
      {"dialogs", "width",
       [](SettingsValues& v, const std::string& t) {
         return parseInt(t, kFileDialogWidth, kMaxSide, v.fileDialogWidth);
       },
       [](const SettingsValues& v) { return std::to_string(v.fileDialogWidth); }},
      {"dialogs", "height",
       [](SettingsValues& v, const std::string& t) {
         return parseInt(t, kFileDialogHeight, kMaxSide, v.fileDialogHeight);
       },
       [](const SettingsValues& v) { return std::to_string(v.fileDialogHeight); }},
      BOOL_KEY("options", "center-cursor", centerCursor),
      BOOL_KEY("options", "follow-direction", followDirection),
      BOOL_KEY("options", "waypoints", showWaypoints),
      BOOL_KEY("options", "height", showHeight),
      BOOL_KEY("options", "direct-line", showDirect),
      BOOL_KEY("options", "map", showMap),
      BOOL_KEY("options", "places", showPlaces),
      {"options", "legend",
       [](SettingsValues& v, const std::string& t) {
         // parseName() stores an int and legend is an enum, so the index goes through a local
         // variable, and legend changes only for a known name.
         int index = 0;
         if (!parseName(t, kLegendNames, index)) return false;
         v.legend = static_cast<SettingsValues::Legend>(index);
         return true;
       },
       [](const SettingsValues& v) { return nameOf(kLegendNames, static_cast<int>(v.legend)); }},
      NAME_KEY("options", "colouring", trackColour, kColourNames),
      NAME_KEY("options", "units", units, kUnitNames),
      BOOL_KEY("options", "pace", pace),
      NAME_KEY("graph", "data", graphData, kGraphDataNames),
      NAME_KEY("graph", "axis", graphAxis, kGraphAxisNames),
      BOOL_KEY("elevation", "heights", modelHeights),
      {"elevation", "folder",
       [](SettingsValues& v, const std::string& t) {
         v.demFolder = t;
         return true;
       },
       [](const SettingsValues& v) { return v.demFolder; }},
      {"options", "background",
       [](SettingsValues& v, const std::string& t) {
         v.background = t;
         return true;
       },
       [](const SettingsValues& v) { return v.background; }},
  };
  return table;
}

#undef BOOL_KEY
#undef NAME_KEY

// Finds the table row for a key in its section, or null. The section matters because names repeat:
// "height" is in window, dialogs and options.
const Key* findKey(const std::string& section, const std::string& name) {
  for (const Key& key : keys()) {
    if (section == key.section && name == key.name) return &key;
  }
  return nullptr;
}

bool knownSection(const std::string& section) {
  // The recent files have no rows in keys(), so their section is named here.
  if (section == "recent") return true;
  for (const Key& key : keys()) {
    if (section == key.section) return true;
  }
  return false;
}

// The sections in the order a new file has them.
const std::vector<std::string>& sectionOrder() {
  // A section of keys() must be listed here too, or text() would not add it to a file that lacks
  // it.
  static const std::vector<std::string> order = {"window", "dialogs", "options", "graph",
                                                 "elevation", "recent"};
  return order;
}

std::string lineProblem(size_t number, const std::string& what) {
  return "line " + std::to_string(number) + ": " + what;
}

}  // namespace

void Settings::parse(const std::string& text) {
  // Starting from the defaults gives a key that the text lacks its default, and nothing of an
  // earlier parse() remains.
  values = SettingsValues();
  problems.clear();
  mLines.clear();
  std::string section;
  std::istringstream in(text);
  std::string raw;
  size_t number = 0;
  bool xSeen = false;
  bool ySeen = false;
  std::vector<std::pair<int, std::string>> recent;  // (index, path) as read
  while (std::getline(in, raw)) {
    ++number;
    // Takes off the carriage return of a CRLF line; text() ends its lines with a plain line feed.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') {
      // An entry of mLines with an empty key holds raw text that text() writes back; one with a
      // key marks a line that text() writes anew from values.
      mLines.push_back({section, "", raw, false});
      continue;
    }
    if (line[0] == '[') {
      // Fewer than three characters means there is no name between the brackets, as in "[]".
      if (line.back() != ']' || line.size() < 3) {
        problems.push_back(lineProblem(number, "not a section header: " + line));
        continue;
      }
      section = trimmed(line.substr(1, line.size() - 2));
      mLines.push_back({section, "", "[" + section + "]", true});
      continue;
    }
    // Splits at the first equals sign, so a value may contain others: "gpx-folder = /a=b" gives
    // the folder /a=b.
    const auto equals = line.find('=');
    if (equals == std::string::npos) {
      problems.push_back(lineProblem(number, "not a \"key = value\" line: " + line));
      continue;
    }
    const std::string key = trimmed(line.substr(0, equals));
    std::string value;
    if (!unquoted(trimmed(line.substr(equals + 1)), value)) {
      problems.push_back(lineProblem(number, "bad quoted value for " + key));
      continue;
    }
    // Tested before findKey(), which knows no key of this section. A name such as file11, beyond
    // the limit, goes on as an unknown key when kRecentFiles is 10.
    if (section == "recent" && recentIndex(key) >= 0) {
      // Paths are collected with their index first, because the lines may stand in any order in
      // the file.
      if (!value.empty()) recent.emplace_back(recentIndex(key), value);
      mLines.push_back({section, key, "", false});
      continue;
    }
    const Key* known = findKey(section, key);
    if (!known) {
      // Another version's key: kept as it is, and named once.
      if (knownSection(section) || section.empty())
        problems.push_back(lineProblem(number, "unknown key " + key + " (kept)"));
      // The empty key makes text() write the raw line back. In a section that is unknown as well,
      // this happens without a problem being reported.
      mLines.push_back({section, "", raw, false});
      continue;
    }
    // When a key is given twice, the later accepted value wins.
    if (known->read(values, value)) {
      if (section == "window" && key == "x") xSeen = true;
      if (section == "window" && key == "y") ySeen = true;
    } else {
      // The default is written back in its place.
      problems.push_back(lineProblem(number, "bad value for " + key + ": " + value));
    }
    mLines.push_back({section, key, "", false});
  }
  // One coordinate alone is no position: with only x given, or with a y that was refused, both go
  // back to 0 and the window counts as unplaced.
  values.windowPlaced = xSeen && ySeen;
  if (!values.windowPlaced) values.windowX = values.windowY = 0;
  // The stable sort keeps reading order between lines with the same index.
  std::stable_sort(recent.begin(), recent.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : recent) {
    // Of a path listed twice the one with the lower number stays. Gaps close up as well: file2 and
    // file5 become the first and second entries, and text() names them file1 and file2.
    if (std::find(values.recentFiles.begin(), values.recentFiles.end(), entry.second) ==
        values.recentFiles.end())
      values.recentFiles.push_back(entry.second);
  }
}

// Rebuilds the file in two passes: first the lines that were read, with the current values under
// their section headers, then the known sections that the file did not have.
std::string Settings::text() const {
  // The value lines of each section as they are now.
  auto sectionEntries = [this](const std::string& section) {
    std::vector<std::pair<std::string, std::string>> entries;
    if (section == "recent") {
      for (size_t i = 0; i < values.recentFiles.size(); ++i)
        entries.emplace_back(recentKey(i), values.recentFiles[i]);
      return entries;
    }
    for (const Key& key : keys()) {
      if (section != key.section) continue;
      const std::string value = key.write(values);
      // An empty value gets no line, so an unset folder is simply absent and reads back as its
      // default.
      if (!value.empty()) entries.emplace_back(key.name, value);
    }
    return entries;
  };
  auto entryLine = [](const std::pair<std::string, std::string>& entry) {
    return entry.first + " = " + quoted(entry.second) + "\n";
  };

  std::string out;
  std::vector<std::string> written;  // sections whose entries are out
  auto writeSection = [&](const std::string& section) {
    // A section header can occur twice in a file. The values go under the first one; the second
    // keeps only its header and its comments and unknown keys.
    if (std::find(written.begin(), written.end(), section) != written.end()) return;
    written.push_back(section);
    for (const auto& entry : sectionEntries(section)) out += entryLine(entry);
  };
  // Only for a text with no lines read; a comment that came from a file is among mLines already.
  if (mLines.empty()) out = "# Tarnvik settings (see the README's \"Settings\")\n";
  // The lines read, in their order; the known entries of a section go where
  // its first header was read, before the kept lines of that section.
  std::string current;
  for (const Line& line : mLines) {
    if (line.header) {
      current = line.section;
      out += line.raw + "\n";
      // The values come right after the header. For example [graph], a comment and "data = speed"
      // are written as [graph], the data and axis lines, then the comment.
      if (knownSection(current)) writeSection(current);
      continue;
    }
    if (!line.key.empty()) continue;  // written with its section
    out += line.raw + "\n";
  }
  for (const std::string& section : sectionOrder()) {
    if (std::find(written.begin(), written.end(), section) != written.end()) continue;
    const auto entries = sectionEntries(section);
    // A section with nothing to write gets no header, such as recent without any files.
    if (entries.empty()) continue;
    // Puts one blank line before the new section unless the text is empty or already ends with a
    // blank line.
    if (!out.empty() && out.back() == '\n' && out.size() > 1 && out[out.size() - 2] != '\n')
      out += "\n";
    out += "[" + section + "]\n";
    writeSection(section);
  }
  return out;
}

std::string settingsFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // The XDG rules call for an absolute path, so a relative one is ignored like an unset or empty
  // one.
  if (config && *config && fs::u8path(config).is_absolute()) {
    base = fs::u8path(config);
  } else {
    const char* home = std::getenv("HOME");
    // With no folder to build on the path is empty, and a caller must be ready for that.
    if (!home || !*home) return {};
    base = fs::u8path(home) / ".config";
  }
  return (base / "tarnvik" / "settings.ini").u8string();
}

Settings readSettingsFile(const std::string& path) {
  Settings settings;
  std::error_code error;
  // A missing file is normal on a first start: it gives the defaults and no problem.
  if (!fs::exists(fs::u8path(path), error)) return settings;
  if (!fs::is_regular_file(fs::u8path(path), error)) {
    settings.problems.push_back("not a regular file");
    return settings;
  }
  std::string text;
  if (!readWholeFile(path, text)) {
    // Relies on readWholeFile() leaving errno at the call that failed.
    settings.problems.push_back(std::string("cannot be read: ") + std::strerror(errno));
    return settings;
  }
  // A zero byte marks a binary file, which is refused before parse() could take pieces of it for
  // settings.
  if (text.find('\0') != std::string::npos) {
    settings.problems.push_back("not a text file");
    return settings;
  }
  settings.parse(text);
  return settings;
}

// Reads until the end of the file without asking for its size. False leaves errno set for the
// caller, and text may then hold the part read so far.
bool readWholeFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close() may change errno, so the read's error is kept over it.
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error) {
  const fs::path target = fs::u8path(path);
  const fs::path folder = target.parent_path();
  std::error_code code;
  // An empty folder means a bare file name in the current directory, where nothing has to be made.
  if (!folder.empty() && !fs::is_directory(folder, code)) {
    // Missing folders are made for the user alone, as the XDG folders are.
    fs::path made;
    // Goes down from the top one part at a time, because mkdir() makes only the last folder of a
    // path.
    for (const fs::path& part : folder) {
      made /= part;
      if (fs::is_directory(made, code)) continue;
      // EEXIST is no failure: another process may have made the folder since the check above.
      if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
        error = made.u8string() + ": " + std::strerror(errno);
        return false;
      }
    }
  }
  return hmWriteFileAtomically(path, text, error);
}
