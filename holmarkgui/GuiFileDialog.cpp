// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog: construction, listing, navigation, clicks and accepting.
//
// [SECTION] Helpers: UTF-8 paths, extension filter, drive roots, warnings
// [SECTION] Warning label
// [SECTION] Directory listing without a window
// [SECTION] The dialog

#include "GuiFileDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "GuiButton.h"
#include "GuiComboBox.h"
#include "GuiElision.h"
#include "GuiEngine.h"
#include "GuiLabel.h"
#include "GuiListCtrl.h"
#include "GuiTextCtrl.h"
#include "GuiTranslation.h"
#include "NaturalOrder.h"
#include "detail/GuiFileDialogDetail.h"
#include "detail/GuiTextFit.h"

namespace fs = std::filesystem;

namespace {
// The constructor starts the list this many pixels below y = 40 and makes it that much shorter,
// and layoutHeaders puts the header buttons into the gap. Both have to use this one value, or
// headers and rows overlap.
constexpr int kHeaderHeight = 22;  // the column headers' row above the list
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Helpers: UTF-8 paths, extension filter, drive roots, warnings
// ---------------------------------------------------------------------------------------------

namespace {

using GuiTextFit::fits;
using GuiTextFit::kEllipsis;

// UTF-8 text as a filesystem path and back (no conversion on this platform, but the dialog
// keeps the two apart so that other platforms convert here).
fs::path fromUtf8(const std::string& text) { return fs::u8path(text); }
// Up to C++17 u8string returns std::string; from C++20 on it returns std::u8string, and this line
// would no longer compile.
std::string toUtf8(const fs::path& path) { return path.u8string(); }

// ASCII lower case of one byte; other bytes unchanged.
unsigned char asciiLower(unsigned char c) {
  // Only A to Z change, whatever the locale, so the bytes of a UTF-8 sequence pass through intact.
  // Names that differ in the case of an accented letter therefore compare as different.
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Used for extensions and for type-ahead in the list. The size test comes first because the loop
// indexes b with the length of a.
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(static_cast<unsigned char>(a[i])) !=
        asciiLower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// `head` + "…" + the longest tail of `path` that begins at a separator and fits (whole names
// only: a piece of a name tells nothing), else `head` + "…"; empty when that does not fit.
std::string fitMessage(TTF_Font* font, const std::string& head, const std::string& path,
                       int width) {
  const std::string prefix = head + kEllipsis;
  // The search starts at 1 to skip the root slash, since the whole path would be no shorter. For
  // "/home/user/rides" the tails tried are "/user/rides" and then "/rides"; they only get shorter,
  // so the first that fits is the longest. The test on i + 1 drops a tail that is just a closing
  // slash.
  for (size_t i = path.find('/', 1); i != std::string::npos && i + 1 < path.size();
       i = path.find('/', i + 1)) {
    std::string candidate = prefix + path.substr(i);
    if (fits(font, candidate, width)) return candidate;
  }
  return fits(font, prefix, width) ? prefix : std::string();
}

}  // namespace

namespace GuiFileDialogDetail {

// The root directory comes first and a usable home second, or not at all. populateDriveCombo
// depends on this order: it takes a size above 1 to mean that index 1 is the home folder. An
// unset, empty or relative home gives the root alone.
std::vector<std::string> driveRoots(const char* home) {
  std::vector<std::string> roots{"/"};
  if (home && *home) {
    const fs::path path = fromUtf8(home);
    // "/", "//" and "/./" all name the root directory already in the list.
    if (path.is_absolute() && !path.lexically_normal().relative_path().empty()) {
      roots.emplace_back(home);
    }
  }
  return roots;
}

// Reads lines such as XDG_MUSIC_DIR="$HOME/Music" and, with the home "/home/user", yields
// "/home/user/Music" if that folder exists. Comment lines drop out because they do not begin with
// XDG_. The folders keep the order of the text, and a repeated one is listed once.
std::vector<std::string> userFolders(const std::string& home, const std::string& userDirsText) {
  std::vector<std::string> folders;
  size_t begin = 0;
  while (begin < userDirsText.size()) {
    size_t end = userDirsText.find('\n', begin);
    if (end == std::string::npos) end = userDirsText.size();
    const std::string line = userDirsText.substr(begin, end - begin);
    begin = end + 1;
    const size_t equals = line.find('=');
    if (line.rfind("XDG_", 0) != 0 || equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    // The length is tested first because a lone quote is both front and back, and size() - 2 would
    // then wrap round. The closing quote has to be the last character of the line, so a line with
    // anything after it is skipped.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    }
    const fs::path path = fromUtf8(value);
    if (!path.is_absolute()) continue;
    // The overloads that take an error code report trouble through ec instead of throwing, so one
    // folder that cannot be examined costs its own line and not the whole list. If the comparison
    // with home fails, it yields false and the folder stays.
    std::error_code ec;
    if (!fs::is_directory(path, ec) || ec) continue;
    // "$HOME/" is how the file says that a folder is not set up: it is the home folder.
    if (!home.empty() && fs::equivalent(path, fromUtf8(home), ec)) continue;
    fs::path normal = path.lexically_normal();
    // A trailing slash leaves the normal form without a file name. Taking the parent turns
    // "/home/user/Music/" into "/home/user/Music", so both spellings meet in the duplicate test
    // below. The relative-path test keeps "/" out of this step.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    const std::string folder = toUtf8(normal);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

// The visible folders directly inside mediaDir, as full paths. A directory that is missing or
// cannot be opened sets ec, the loop does not run and the result is empty.
std::vector<std::string> mediaFolders(const std::string& mediaDir) {
  std::vector<std::string> folders;
  std::error_code ec;
  fs::directory_iterator it(fromUtf8(mediaDir), ec);
  const fs::directory_iterator end;
  while (!ec && it != end) {
    // Kept apart from ec, which steers the loop: an entry whose type cannot be read is passed
    // over, while a failed step of the iterator ends the walk with what was found so far.
    std::error_code typeError;
    const std::string name = toUtf8(it->path().filename());
    if (!name.empty() && name[0] != '.' && it->is_directory(typeError) && !typeError) {
      folders.push_back(toUtf8(it->path()));
    }
    it.increment(ec);
  }
  // A directory iterator promises no order, so without the sort the drive selector could list the
  // folders differently from one run to the next.
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The inverse of splitQuotedNames: handleListPress writes several chosen files into the name field
// with this, and onAccept takes them apart again. Quotes and backslashes get a backslash in front,
// so the name a"b becomes "a\"b". The two functions have to change together.
std::string quotedNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ' ';
    text += '"';
    for (char c : name) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

// An empty result means that the text is not a list of quoted names, and onAccept then treats it
// as one plain name. "a.gpx" "b.gpx" gives two names; a.gpx "b.gpx" gives none, because the text
// does not start with a quote. An unclosed quote discards the names already read as well.
std::vector<std::string> splitQuotedNames(const std::string& text) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || text[i] != '"') return {};
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    if (text[i] != '"') return {};  // text between the quoted names
    std::string name;
    bool closed = false;
    for (++i; i < text.size(); ++i) {
      // A backslash takes the next byte as it is, whichever it is. A backslash at the very end has
      // no next byte, so it counts as an ordinary character, and the name is then unclosed.
      if (text[i] == '\\' && i + 1 < text.size()) {
        name += text[++i];
      } else if (text[i] == '"') {
        closed = true;
        // Steps past the closing quote, so the outer loop goes on with the byte after it. No space
        // is needed between two names: "a""b" also gives a and b.
        ++i;
        break;
      } else {
        name += text[i];
      }
    }
    if (!closed) return {};
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> bookmarkFolders(const std::string& bookmarksText) {
  std::vector<std::string> folders;
  size_t begin = 0;
  while (begin < bookmarksText.size()) {
    size_t end = bookmarksText.find('\n', begin);
    if (end == std::string::npos) end = bookmarksText.size();
    std::string line = bookmarksText.substr(begin, end - begin);
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string scheme = "file://";
    if (line.compare(0, scheme.size(), scheme) != 0) continue;
    // The scheme itself holds no space, so a space that is found lies at position 7 or later and
    // the subtraction cannot wrap.
    const std::string uri = line.substr(scheme.size(), line.find(' ') == std::string::npos
                                                           ? std::string::npos
                                                           : line.find(' ') - scheme.size());
    std::string path;
    bool bad = false;
    for (size_t i = 0; i < uri.size(); ++i) {
      if (uri[i] != '%') {
        path += uri[i];
        continue;
      }
      auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
      };
      // Both digits have to lie inside the text, so a "%" or "%4" at the end counts as bad. For
      // "%20" the values are 2 and 0, and 2 * 16 + 0 = 32 is the space. "%00" is refused below
      // because a zero byte would end the path early in calls that take C strings.
      const int high = i + 2 < uri.size() ? hex(uri[i + 1]) : -1;
      const int low = i + 2 < uri.size() ? hex(uri[i + 2]) : -1;
      if (high < 0 || low < 0 || (high == 0 && low == 0)) {
        bad = true;
        break;
      }
      path += static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Only local folders ("file:///..."; a host name before the path is another machine's).
    if (bad || path.empty() || path[0] != '/') continue;
    std::error_code ec;
    if (!fs::is_directory(fromUtf8(path), ec) || ec) continue;
    if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(path);
  }
  return folders;
}

// Decimal units, a thousand to each step: 999 gives "999 B", 1500 gives "1.5 kB" and 2500000 gives
// "2.5 MB". Even the largest 64-bit value, about 18446744073.7 GB, fits the 32-byte buffer.
std::string sizeText(unsigned long long bytes) {
  char text[32];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%llu B", bytes);
  } else if (bytes < 1000ULL * 1000) {
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  } else if (bytes < 1000ULL * 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  }
  return text;
}

// The text of a row's right-hand column: size and date for a file, the date alone for a folder. It
// is empty for the parent entry and for entries whose data could not be read, such as broken
// links.
std::string entryDetail(const DirEntry& entry) {
  if (!entry.stated || entry.name == "..") return {};
  const std::time_t when = static_cast<std::time_t>(entry.modified);
  std::tm local{};
  char date[32] = "";
  // date stays empty if the time cannot be converted. layoutHeaders and labelRoom reserve room by
  // measuring a sample in this format, and labelRoom also counts the two spaces after the size, so
  // a new format has to be carried over to them.
  if (localtime_r(&when, &local)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
  if (entry.isDirectory) return date;
  return sizeText(entry.size) + "  " + date;
}

// With the home "/home/user", "~" becomes "/home/user" and "~/rides" becomes "/home/user/rides":
// the slash after the tilde is kept by substr(1). Without a home the text comes back unchanged.
std::string expandHome(const std::string& text, const char* home) {
  if (!home || !*home || text.empty() || text[0] != '~') return text;
  if (text.size() == 1) return home;
  if (text[1] != '/') return text;  // ~user is not looked up
  return std::string(home) + text.substr(1);
}

// Extends the last part of text to the longest start that the matching names of its folder share,
// as a shell does. With ride1.gpx and ride2.gpx in the folder, "ri" becomes "ride". If nothing
// matches, text comes back unchanged, which handleEvent takes as the sign to move the focus on.
std::string completeName(const std::string& text, const std::string& currentDir,
                         const char* home) {
  const std::string expanded = expandHome(text, home);
  const size_t slash = expanded.rfind('/');
  // The slash stays with the folder part, so "/et" splits into "/" and "et", and joining the two
  // parts again needs no separator. For "sub/" the prefix is empty and the visible names in sub
  // match.
  const std::string folderPart = slash == std::string::npos ? std::string() : expanded.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? expanded : expanded.substr(slash + 1);
  fs::path folder = fromUtf8(currentDir);
  // A relative folder part counts from the folder the dialog shows, not from the process's current
  // directory. isFullPath sees the expanded text, so "~/" is already a full path here.
  if (!folderPart.empty()) folder = isFullPath(folderPart) ? fromUtf8(folderPart) : folder / fromUtf8(folderPart);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  std::string common;
  bool any = false;
  bool lastIsFolder = false;
  int count = 0;
  while (!ec && it != end) {
    const std::string name = toUtf8(it->path().filename());
    // Hidden names take part once the typed prefix itself begins with a dot; otherwise they would
    // shorten the common start without being visible in the list. The comparison below respects
    // case.
    const bool hiddenOk = !name.empty() && (name[0] != '.' || (!prefix.empty() && prefix[0] == '.'));
    if (hiddenOk && name.compare(0, prefix.size(), prefix) == 0) {
      if (!any) {
        common = name;
        any = true;
      } else {
        // common begins as the first matching name, and each further match cuts it back to the
        // bytes both share: "ride1.gpx" followed by "ride20.gpx" leaves "ride".
        size_t same = 0;
        while (same < common.size() && same < name.size() && common[same] == name[same]) ++same;
        common.resize(same);
      }
      std::error_code typeError;
      // Matters only when count ends at 1, because then the last match is the sole one.
      lastIsFolder = it->is_directory(typeError) && !typeError;
      ++count;
    }
    it.increment(ec);
  }
  if (!any) return text;
  // A cut inside a UTF-8 sequence would leave half a character.
  while (!common.empty() && common.size() > prefix.size() &&
         (static_cast<unsigned char>(common.back()) & 0xC0) == 0x80) {
    size_t lead = common.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(common[lead]) & 0xC0) == 0x80) --lead;
    const unsigned char c = static_cast<unsigned char>(common[lead]);
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (lead + length <= common.size()) break;
    common.resize(lead);
  }
  std::string completed = folderPart + common;
  // A single matching folder gets its slash, so the next Tab completes inside it. When a tilde was
  // expanded, only the newly found end is added to what was typed: "~/ri" expands to
  // "/home/user/ri", completes to "/home/user/ride" and comes back as "~/ride".
  if (count == 1 && lastIsFolder) completed += '/';
  // What the person typed stays as typed ("~/" is not written out).
  if (expanded != text && completed.compare(0, expanded.size(), expanded) == 0)
    return text + completed.substr(expanded.size());
  return completed;
}

// Text with a leading "~" is not a full path, so callers run expandHome first. Empty text is not
// one either, and onAccept then joins it to the current folder.
bool isFullPath(const std::string& text) { return !text.empty() && fromUtf8(text).is_absolute(); }

// Text that fits, or cannot be measured, comes back whole. Otherwise the part up to the first ": "
// is kept and the path behind it loses leading folders through fitMessage. If not even the message
// with an ellipsis fits, or there is no path after a colon, the front of the whole text is cut.
std::string elideWarning(TTF_Font* font, const std::string& text, int width) {
  if (!font || text.empty()) return text;
  int w = 0;
  if (!GuiTextFit::measure(font, text, w) || w <= width) return text;
  // Keep the message ("Directory not found: ") and shorten the path after it.
  const size_t colon = text.find(": ");
  if (colon != std::string::npos && colon + 2 < text.size()) {
    std::string kept = fitMessage(font, text.substr(0, colon + 2), text.substr(colon + 2), width);
    if (!kept.empty()) return kept;
  }
  return GuiTextFit::elideFront(font, text, width, "/");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Warning label
// ---------------------------------------------------------------------------------------------

WarningLabel::WarningLabel(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color color,
                           TTF_Font* font)
    : GuiLabel(parent, id, x, y, w, h, color, std::string(), font, GUI_LABEL_ELIDE),
      mColor(color) {}

// Gives back a shortened copy for the label's present width and leaves mText whole, so
// getWarningText still returns the full message while the label shows less.
std::string WarningLabel::shorten(const std::string& text) const {
  return elideWarning(mFont, text, mW);
}

// Alpha is fixed at 255, so the warning is drawn opaque whatever alpha the constructor was given.
SDL_Color WarningLabel::textColor() const { return SDL_Color{mColor.r, mColor.g, mColor.b, 255}; }

}  // namespace GuiFileDialogDetail

// ---------------------------------------------------------------------------------------------
// [SECTION] Directory listing without a window
// ---------------------------------------------------------------------------------------------

bool GuiFileDialog::extensionMatches(const std::string& name,
                                     const std::vector<std::string>& extensions) {
  // No extensions means no filter. Otherwise the wanted entries carry their dot, as extension()
  // does: "ride.GPX" matches ".gpx" and "a.tar.gz" matches ".gz". A name such as ".gpx" has no
  // extension by the library's rules and does not match.
  if (extensions.empty()) return true;
  const std::string extension = toUtf8(fromUtf8(name).extension());
  for (const std::string& wanted : extensions) {
    if (equalsIgnoringAsciiCase(extension, wanted)) return true;
  }
  return false;
}

// Fills entries with the parent entry, then folders, then files that pass the filter. False means
// that the directory could not be opened, and entries is then empty, without the parent row;
// refreshDirectoryListing adds that row itself.
bool GuiFileDialog::listDirectory(const std::string& dir,
                                  const std::vector<std::string>& extensions,
                                  std::vector<DirEntry>& entries, bool showHidden) {
  entries.clear();
  const fs::path path = fromUtf8(dir);
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return false;

  std::vector<DirEntry> directories;
  std::vector<DirEntry> files;
  const fs::directory_iterator end;
  while (it != end) {
    const fs::directory_entry& entry = *it;
    std::string name = toUtf8(entry.path().filename());
    if (!name.empty() && (showHidden || name[0] != '.')) {
      // is_directory follows symbolic links and uses the type the iterator read with the name
      // where it can, so most entries cost no further system call. A link whose target is
      // missing or unreachable fails here and is left out.
      std::error_code typeError;
      const bool isDirectory = entry.is_directory(typeError);
      // A false answer from is_directory may also mean that the target does not exist, so a
      // non-directory has to pass exists as well before it counts as known.
      const bool known = !typeError && (isDirectory || entry.exists(typeError)) && !typeError;
      if (known) {
        // Size and last change for the list's right-hand column (the link's target).
        DirEntry row{std::move(name), isDirectory, false};
        struct stat info;
        // If stat fails, the row is still listed, but stated stays false: entryDetail then shows
        // nothing for it, and sortEntries places it after the rows with known values.
        if (::stat(entry.path().c_str(), &info) == 0) {
          row.stated = true;
          row.size = static_cast<unsigned long long>(info.st_size);
          row.modified = static_cast<long long>(info.st_mtime);
        }
        // Folders skip the extension filter, or a filtered list would offer no way down the tree.
        // From here on the filter has to read row.name, since name was moved into row above.
        if (isDirectory) {
          directories.push_back(std::move(row));
        } else if (extensionMatches(row.name, extensions)) {
          files.push_back(std::move(row));
        }
      } else {
        // A link that leads nowhere (or round in a loop) is shown as such, not left out.
        std::error_code linkError;
        // name has not been moved on this path, so it can still be tested and handed over. The row
        // has no size or date, and its third member marks it as a broken link, which
        // refreshDirectoryListing spells out in the label.
        if (entry.is_symlink(linkError) && !linkError && extensionMatches(name, extensions)) {
          files.push_back(DirEntry{std::move(name), false, true});
        }
      }
    }
    // The form with an error code, because the plain increment operator would throw when reading
    // fails.
    it.increment(ec);
    if (ec) break;  // a directory that fails half-way shows what was read
  }

  // Natural order, as the viewer steps through a folder's files: "ride2" before "ride10",
  // case folded, the bytes deciding a tie.
  const auto byName = [](const DirEntry& a, const DirEntry& b) {
    return hmNaturalLess(a.name, b.name);
  };
  std::sort(directories.begin(), directories.end(), byName);
  std::sort(files.begin(), files.end(), byName);

  // Every directory but a root has a parent entry, always the first row.
  if (path != path.root_path()) entries.push_back(DirEntry{"..", true});
  entries.insert(entries.end(), std::make_move_iterator(directories.begin()),
                 std::make_move_iterator(directories.end()));
  entries.insert(entries.end(), std::make_move_iterator(files.begin()),
                 std::make_move_iterator(files.end()));
  return true;
}

// Orders the rows by group first, then by the column, then by name. Sizes of 10, 30 and unknown
// come out as 10, 30, unknown ascending and 30, 10, unknown descending: the direction turns only
// the comparison by column, not the groups, the unknown values or the tie by name.
void GuiFileDialog::sortEntries(std::vector<DirEntry>& entries, FileSortColumn column,
                                bool descending) {
  // The parent entry and the folders-before-files grouping stay whatever the column.
  const auto group = [](const DirEntry& e) { return e.name == ".." ? 0 : e.isDirectory ? 1 : 2; };
  // Called once both entries are known to share a group, so a.isDirectory speaks for b too.
  // Folders have no useful size, so under Size they are compared by name.
  const auto key = [column](const DirEntry& a, const DirEntry& b) {
    // -1: a first, 1: b first, 0: the same for this column.
    if (column == FileSortColumn::Size && !a.isDirectory) {
      if (a.size != b.size) return a.size < b.size ? -1 : 1;
    } else if (column == FileSortColumn::Modified) {
      if (a.modified != b.modified) return a.modified < b.modified ? -1 : 1;
    } else if (column == FileSortColumn::Name || a.isDirectory) {
      if (hmNaturalLess(a.name, b.name)) return -1;
      if (hmNaturalLess(b.name, a.name)) return 1;
      return 0;
    }
    return 0;
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const DirEntry& a, const DirEntry& b) {
    const int ga = group(a);
    const int gb = group(b);
    if (ga != gb) return ga < gb;
    // A size or time that could not be read comes after the known ones, either way round.
    if (column != FileSortColumn::Name && a.stated != b.stated &&
        (column == FileSortColumn::Modified || !a.isDirectory))
      return a.stated;
    const int order = key(a, b);
    if (order != 0) return descending ? order > 0 : order < 0;
    // Equal sizes or times fall back to ascending names, also when descending is set. Being a
    // stable sort, entries that tie here as well keep the order they came in.
    return hmNaturalLess(a.name, b.name);
  });
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The dialog
// ---------------------------------------------------------------------------------------------

void GuiFileDialog::layoutHeaders() {
  // Needs the headers and the list, which the constructor makes before its call here. resize and
  // sortBy call it again because the list's width or the arrow has changed.
  if (!mNameHeader) return;
  int dateWidth = 0;
  int sizeWidth = 0;
  if (!GuiTextFit::measure(GuiDefaultFont, "2000-00-00 00:00", dateWidth)) dateWidth = 120;
  if (!GuiTextFit::measure(GuiDefaultFont, "999.9 MB", sizeWidth)) sizeWidth = 60;
  // Over the list's columns: the date ends at the row's right edge, the size before it.
  const int right = mFileList->mX + mFileList->mW;
  // The caps keep room for names in a narrow dialog. With a list 600 wide, a date of 110 and a
  // size of 55, the date column is min(200, 138) = 138, the size column min(150, 75) = 75 and the
  // name gets 387. The size then ends at 462, just where the date column begins.
  const int modifiedW = std::min(mFileList->mW / 3, dateWidth + 28);
  const int sizeW = std::min(mFileList->mW / 4, sizeWidth + 20);
  const int nameW = std::max(1, mFileList->mW - modifiedW - sizeW);
  const int y = mFileList->mY - kHeaderHeight;
  const auto place = [y](GuiButton* button, int x, int w) {
    button->mX = button->mRelX = x;
    button->mY = button->mRelY = y;
    button->mW = w;
    button->mH = kHeaderHeight;
  };
  place(mNameHeader, mFileList->mX, nameW);
  place(mSizeHeader, mFileList->mX + nameW, sizeW);
  place(mModifiedHeader, right - modifiedW, modifiedW);
  const auto caption = [this](GuiButton* button, const char* text, FileSortColumn column) {
    std::string label = GuiTr(text);
    // The arrow marks the sorted column, pointing down for descending and up for ascending. The
    // label is rebuilt from the translated text each time, so arrows do not pile up.
    if (column == mSortColumn) label += mSortDescending ? " \u25BC" : " \u25B2";
    button->mLabel = label;
    button->refreshLayout();
    button->invalidate();
  };
  caption(mNameHeader, "Name", FileSortColumn::Name);
  caption(mSizeHeader, "Size", FileSortColumn::Size);
  caption(mModifiedHeader, "Modified", FileSortColumn::Modified);
}

// Returns null for a point that lies on no visible header. handleEvent asks this before the window
// sees the press, so a header click sorts without moving the focus.
GuiButton* GuiFileDialog::headerAt(int x, int y) const {
  for (GuiButton* header : {mNameHeader, mSizeHeader, mModifiedHeader}) {
    if (header && !header->mHidden && header->containsPoint(x, y)) return header;
  }
  return nullptr;
}

void GuiFileDialog::sortBy(FileSortColumn column) {
  // A second choice of the same column turns the direction round; another column starts ascending.
  mSortDescending = column == mSortColumn ? !mSortDescending : false;
  mSortColumn = column;
  layoutHeaders();
  // The new column and direction are already stored and shown in the headers, so they take effect
  // with the next folder listing.
  if (mShowingRecent) return;  // the recent files keep the order they were opened in
  const GuiListCtrl::Item* selected = mFileList->getSelectedItem();
  const int row = mFileList->getSelectedIndex();
  // Copied before the refresh, which empties mEntries and the list. The row number would not do,
  // because the same file usually lands on another row after sorting.
  const std::string selectedName =
      selected && row >= 0 && static_cast<size_t>(row) < mEntries.size()
          ? mEntries[static_cast<size_t>(row)].name
          : std::string();
  const std::string name = getFilenameText();
  // refreshDirectoryListing ends by setting its own warning or clearing the old one, so the
  // present text is saved here and put back. The setFileName after it finds the name unchanged and
  // returns at once; a real change would run onFileNameChanged and wipe the warning again.
  const std::string warning = getWarningText();
  refreshDirectoryListing();
  if (!warning.empty()) setWarning(warning);
  setFileName(name);
  for (size_t i = 0; i < mEntries.size() && !selectedName.empty(); ++i) {
    if (mEntries[i].name == selectedName) {
      mFileList->setSelectedIndex(static_cast<int>(i));
      break;
    }
  }
}

// The order in which Tab walks the controls, which also decides where render may draw the focus
// frame. It is built afresh each time, so controls added or hidden later are taken into account.
std::vector<GuiObject*> GuiFileDialog::tabOrder() const {
  std::vector<GuiObject*> order{mDriveCombo, mNameHeader, mSizeHeader, mModifiedHeader, mFileList};
  // The option row's controls (the type filter, a derived dialog's choices and fields) in the
  // order they were added.
  const std::vector<GuiObject*> fixed{mDriveCombo,    mPathLabel,     mNameHeader,
                                      mSizeHeader,    mModifiedHeader, mFileList,
                                      mListNotice,    mFileNameInput, mWarningLabel,
                                      mOkButton,      mCancelButton};
  for (GuiObject* child : mChildren) {
    // The controls named in fixed are either placed by hand above and below or, like the labels,
    // take no focus. What remains counts if it is a drop-down, a text field or a button; the
    // captions made by placeOption drop out here.
    if (std::find(fixed.begin(), fixed.end(), child) != fixed.end() || child->mHidden) continue;
    if (dynamic_cast<GuiComboBox*>(child) || dynamic_cast<GuiTextCtrl*>(child) ||
        dynamic_cast<GuiButton*>(child))
      order.push_back(child);
  }
  order.push_back(mFileNameInput);
  order.push_back(mOkButton);
  order.push_back(mCancelButton);
  return order;
}

void GuiFileDialog::moveFocus(int step) {
  const std::vector<GuiObject*> order = tabOrder();
  const int count = static_cast<int>(order.size());
  if (count == 0) return;
  const auto at = std::find(order.begin(), order.end(), mFocus);
  // When the focus is on nothing in the order, a step forward starts from -1 and reaches the first
  // control, while a step back starts from 0 and wraps round to the last.
  int index = at == order.end() ? (step > 0 ? -1 : 0) : static_cast<int>(at - order.begin());
  // The remainder keeps the sign of its left side in C++, so count is added before a second
  // remainder. With 8 controls, a step back from 0 gives (-1 + 8) % 8 = 7.
  index = ((index + step) % count + count) % count;
  GuiObject* next = order[static_cast<size_t>(index)];
  setFocus(next);
  // From now on render draws the focus frame, until the next mouse press clears the flag.
  mKeyboardFocus = true;
  invalidate();
}

void GuiFileDialog::render(SDL_Renderer* renderer) {
  // The dialog draws first, so the frame lies on top of the controls.
  GuiDialog::render(renderer);
  if (!renderer || !mKeyboardFocus || !mFocus) return;
  const std::vector<GuiObject*> order = tabOrder();
  if (std::find(order.begin(), order.end(), mFocus) == order.end()) return;
  // Two nested one-pixel rectangles make a line two pixels thick that stays clear of the control.
  // For a control at 10, 10 of size 140 by 22 the outer one is 8, 8, 144 by 26 and the inner one
  // 9, 9, 142 by 24.
  const SDL_Rect frame{mFocus->mX - 2, mFocus->mY - 2, mFocus->mW + 4, mFocus->mH + 4};
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, 0, 90, 200, 255);
  SDL_RenderDrawRect(renderer, &frame);
  const SDL_Rect inner{frame.x + 1, frame.y + 1, frame.w - 2, frame.h - 2};
  SDL_RenderDrawRect(renderer, &inner);
}

// The order of construction matters: layoutHeaders needs the list and the headers, and
// refreshDirectoryListing writes to the drive selector, the path label, the list, its notice and
// the warning label, so it comes last.
GuiFileDialog::GuiFileDialog(AppWindow* window, int id, int x, int y, int w, int h,
                             SDL_Color background, const std::string& startDir,
                             const std::vector<std::string>& extensions,
                             const std::string& acceptLabel)
    : GuiDialog(window, id, x, y, w, h, background),
      mCurrentDir(startDir.empty() ? std::string(".") : startDir),
      mExtensions(extensions) {
  // Makes the path absolute and free of links and dots, which parentOf and syncDriveSelection
  // count on. If that fails, the given text stays as it is, and the first listing reports whether
  // it can be read.
  std::error_code ec;
  const fs::path canonical = fs::canonical(fromUtf8(mCurrentDir), ec);
  if (!ec) mCurrentDir = toUtf8(canonical);

  const SDL_Color black{0, 0, 0, 255};
  const SDL_Color white{255, 255, 255, 255};
  const SDL_Color buttonGrey{192, 192, 192, 255};

  mDriveCombo = addChild(new GuiComboBox(
      nullptr, -1, 10, 10, 140, 22, SDL_Color{240, 240, 240, 255}, black, GuiDefaultFont, 150));
  mDriveCombo->mName = "drive";
  populateDriveCombo();

  mPathLabel = addChild(new GuiLabel(nullptr, -1, 158, 10, w - 168, 22, black, mCurrentDir,
                                     GuiDefaultFont, GUI_LABEL_LEFT | GUI_LABEL_ELIDE));

  // The column headers, a row above the list; a click sorts by the column.
  const auto header = [&](const char* name) {
    GuiButton* button = addChild(new GuiButton(nullptr, -1, 10, 40, 60, kHeaderHeight,
                                               SDL_Color{225, 225, 225, 255}, std::string(),
                                               GuiDefaultFont, 0));
    button->mName = name;
    button->setBackgroundColor(SDL_Color{228, 228, 228, 255});
    return button;
  };
  mNameHeader = header("sort-name");
  mSizeHeader = header("sort-size");
  mModifiedHeader = header("sort-modified");

  // The fixed heights add up: for h = 400 the list starts at 62 and is 400 - 113 - 22 = 265 high,
  // so it ends at 327, eight pixels above the name field at 335. The buttons follow at 365.
  mFileList = addChild(new GuiListCtrl(nullptr, -1, 10, 40 + kHeaderHeight, w - 20,
                                       h - 113 - kHeaderHeight, white, GuiDefaultFont));
  mFileList->mName = "files";
  mListNotice = addChild(new GuiLabel(nullptr, -1, 10, 40, w - 20, 22, SDL_Color{110, 110, 110, 255},
                                      std::string(), GuiDefaultFont, GUI_LABEL_ELIDE));
  mListNotice->mName = "list-notice";
  mListNotice->mHidden = true;
  layoutHeaders();

  mFileNameInput = addChild(new GuiTextCtrl(nullptr, -1, 10, h - 65, w - 20, 22, white,
                                            GuiDefaultFace, GUI_TEXTCTRL_NONE));
  mFileNameInput->mName = "filename";
  // A warning is about the name that was tried; once the name changes it no longer applies.
  mFileNameInput->mOnChange = [this] { onFileNameChanged(); };

  // The label ends at w - 226, eight pixels before the accept button at w - 218, so a long warning
  // has to be shortened rather than run under the buttons.
  mWarningLabel = addChild(new GuiFileDialogDetail::WarningLabel(
      nullptr, -1, 10, h - 35, w - 236, 25, SDL_Color{200, 0, 0, 255}, GuiDefaultFont));

  mOkButton = addChild(new GuiButton(nullptr, 1, w - 218, h - 35, 100, 25, buttonGrey, acceptLabel,
                                     GuiDefaultFont, 0));
  mOkButton->mName = "ok";
  mCancelButton = addChild(new GuiButton(nullptr, 0, w - 110, h - 35, 100, 25, buttonGrey,
                                         GuiTr("Cancel"), GuiDefaultFont, 0));
  mCancelButton->mName = "cancel";

  // Resizable, never below the size it was made with.
  if (window && window->window) {
    SDL_SetWindowResizable(window->window, SDL_TRUE);
    SDL_SetWindowMinimumSize(window->window, w, h);
  }

  refreshDirectoryListing();
}

GuiFileDialog::~GuiFileDialog() = default;

void GuiFileDialog::resize(SDL_Renderer* renderer, int w, int h) {
  // The differences and the list's lower edge are taken before anything changes, because the loop
  // below sorts the children by where they stood at the old size.
  const int dx = w - mW;
  const int dy = h - mH;
  const int listBottom = mFileList->mY + mFileList->mH;
  GuiWindow::resize(renderer, w, h);
  if (dx == 0 && dy == 0) return;
  // Growing from 500 by 400 to 600 by 450 gives dx = 100 and dy = 50. The list takes up both;
  // whatever stood below it, the option row included, moves down by 50; the name field and warning
  // also widen, and the two buttons move right. The headers are set afterwards from the list's new
  // width.
  for (GuiObject* child : mChildren) {
    if (child == mFileList) {
      child->mW += dx;
      child->mH += dy;
      mFileList->mLayoutDirty = true;
    } else if (child == mPathLabel || child == mListNotice) {
      child->mW += dx;
    } else if (child->mY >= listBottom) {
      child->mY += dy;
      child->mRelY = child->mY;
      if (child == mFileNameInput || child == mWarningLabel) {
        child->mW += dx;
      } else if (child == mOkButton || child == mCancelButton) {
        child->mX += dx;
        child->mRelX = child->mX;
      }
    }
    child->refreshLayout();
    child->invalidate();
  }
  layoutHeaders();
  // The rows are shortened for the new width, in place: what is chosen stays chosen.
  const int room = labelRoom();
  // Shortens from the full labels, not from what the rows show, or a widened dialog could not
  // bring back the cut letters. mFullLabels runs parallel to the rows; paths and plain names are
  // cut the same way as in addListRow.
  for (size_t row = 0; row < mFileList->mItems.size() && row < mFullLabels.size(); ++row) {
    const std::string& full = mFullLabels[row];
    mFileList->mItems[row].label = mShowingRecent
                                       ? GuiElision::elide(GuiDefaultFont, full, room)
                                       : GuiElision::elideMiddle(GuiDefaultFont, full, room);
  }
  mFileList->refreshLayout();
  mFileList->invalidate();
}

namespace {
// Read while the program starts, before anything can change the current directory.
const std::string gStartDirectory = [] {
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  return ec ? std::string(".") : toUtf8(current);
}();
}  // namespace

// C++ leaves the order of such initialisers between source files open, so another file's static
// initialiser must not rely on this value.
const std::string& GuiFileDialog::startDirectory() { return gStartDirectory; }

const char* GuiFileDialog::className() const { return "GuiFileDialog"; }

// A reference to the field's own text, which changes with the field. sortBy, setShowHidden and
// onCommand therefore copy it into a string before they refresh the list.
const std::string& GuiFileDialog::getFilenameText() const { return mFileNameInput->mText; }

void GuiFileDialog::onFileNameChanged() {
  // The test for null covers the stretch of the constructor in which the name field exists and the
  // warning label does not yet.
  if (mWarningLabel && !mWarningLabel->mText.empty()) setWarning(std::string());
  // mSettingName is set while the dialog itself writes the field. Without the test, completeInline
  // would answer its own change and would also extend names put in by a click.
  if (!mSettingName) completeInline();
}

// One flag steers both sides: while it is on, handleListPress may write several quoted names into
// the field, and onAccept splits them. While it is off, quotes are an ordinary part of a single
// name.
void GuiFileDialog::setMultipleSelection(bool on) { mFileList->mMultipleSelection = on; }

// The first call takes 30 pixels from the bottom of the list for a row of options; later calls
// just work out the same position. With a list that ended at 327, the list now ends at 297 and the
// row starts at 301, so controls 22 high end at 323, above the name field at 335.
int GuiFileDialog::optionRowTop() {
  if (!mOptionRow) {
    mOptionRow = true;
    mFileList->mH -= 30;
    mFileList->mLayoutDirty = true;
    mFileList->invalidate();
  }
  return mFileList->mY + mFileList->mH + 4;
}

const std::string& GuiFileDialog::getWarningText() const { return mWarningLabel->mText; }

void GuiFileDialog::setWarning(const std::string& text) {
  mWarningLabel->mText = text;
  // A shortened warning can be read in full in its tooltip.
  mWarningLabel->setTooltip(text);
  mWarningLabel->invalidate();
}

// An absolute name replaces dir instead of being appended, so the full paths of the recent files
// pass through unchanged. An empty name gives dir with a closing slash.
std::string GuiFileDialog::joinPath(const std::string& dir, const std::string& name) const {
  return toUtf8(fromUtf8(dir) / fromUtf8(name));
}

void GuiFileDialog::setFileName(const std::string& name) {
  // An unchanged name leaves the caret, the selection and the warning as they are.
  if (mFileNameInput->mText == name) return;
  mSettingName = true;
  // Through appendText the caret ends up behind the name, where a person goes on typing.
  mFileNameInput->setText(std::string());
  mFileNameInput->appendText(name);
  mSettingName = false;
  // Completion compares the next keystroke with this name, so typing on behind a chosen name
  // counts as growth.
  mLastTypedName = name;
}

// Puts a caption into the option row and returns the x at which the caller places a control of the
// given width. With a caption 30 wide and a control of 180, the control starts 38 pixels after the
// old mOptionX, and the next caption 38 + 180 + 16 = 234 after it.
int GuiFileDialog::placeOption(const std::string& label, int width) {
  const int top = optionRowTop();
  int labelWidth = 0;
  if (!GuiTextFit::measure(GuiDefaultFont, label, labelWidth))
    labelWidth = 8 * static_cast<int>(label.size());
  addChild(new GuiLabel(nullptr, -1, mOptionX, top, labelWidth + 4, 22, SDL_Color{0, 0, 0, 255},
                        label, GuiDefaultFont, GUI_LABEL_LEFT));
  mOptionX += labelWidth + 8;
  const int x = mOptionX;
  mOptionX += width + 16;
  return x;
}

void GuiFileDialog::setFilters(const std::vector<FileFilter>& filters, int selected) {
  // Works once per dialog: an empty list or a second call changes nothing.
  if (filters.empty() || mFilterCombo) return;
  mFilters = filters;
  // placeOption has already made room for the row, so optionRowTop in the next statement returns
  // the same height and does not shrink the list again.
  const int x = placeOption(GuiTr("Type"), 180);
  mFilterCombo = addChild(new GuiComboBox(nullptr, -1, x, optionRowTop(), 180, 22,
                                          SDL_Color{240, 240, 240, 255}, SDL_Color{0, 0, 0, 255},
                                          GuiDefaultFont, 150));
  mFilterCombo->mName = "filter";
  for (size_t i = 0; i < filters.size(); ++i)
    mFilterCombo->addItem(static_cast<int>(i), filters[i].label);
  // An index outside the list falls back to the first filter. The extensions are then set and the
  // folder read again right here, because the listing made by the constructor used the earlier
  // ones.
  const int chosen = selected >= 0 && static_cast<size_t>(selected) < filters.size() ? selected : 0;
  mFilterCombo->setSelectedIndex(chosen, false);
  mExtensions = filters[static_cast<size_t>(chosen)].extensions;
  refreshDirectoryListing();
}

void GuiFileDialog::setRecentFiles(const std::vector<std::string>& files) {
  // The files are not checked here; showRecentFiles does that each time it is shown. The selector
  // is rebuilt because it offers the recent entry only if there are files.
  mRecentFiles = files;
  populateDriveCombo();
}

void GuiFileDialog::addListRow(int id, const std::string& label, bool path) {
  // The text inset and a vertical bar, which a long list shows, the icon, and the right-hand
  // column of size and date.
  const int room = labelRoom();
  // mFullLabels, the list's rows and mEntries share one index, which resize, the tooltip and the
  // clicks depend on. Callers clear all three before they add the first row.
  mFullLabels.push_back(label);
  mFileList->addItem(id, path ? GuiElision::elide(GuiDefaultFont, label, room)
                              : GuiElision::elideMiddle(GuiDefaultFont, label, room));
}

// Reserves the same width for size and date on each row, taken from a wide sample text, so the
// labels of a list end at one edge. The result is at least 1 even if the list is narrower than
// what is taken off.
int GuiFileDialog::labelRoom() const {
  int detail = 0;
  if (!GuiTextFit::measure(GuiDefaultFont, "999.9 MB  2000-00-00 00:00", detail)) detail = 0;
  return std::max(1, mFileList->mW - 24 - GuiListCtrl::kIconWidth - detail - 12);
}

void GuiFileDialog::showRecentFiles() {
  // Tells sortBy not to read the folder again and resize to shorten the rows as paths. mCurrentDir
  // keeps its value, so a relative name typed now still refers to the last folder shown.
  mShowingRecent = true;
  mEntries.clear();
  mFullLabels.clear();
  mLastClickedIndex = -1;
  mFileList->clear();
  showListNotice(std::string());
  for (const std::string& file : mRecentFiles) {
    // Files that have gone or do not pass the current filter are left out of the rows but stay in
    // mRecentFiles, so they can show up again after a change of filter.
    std::error_code ec;
    if (!GuiFileDialogDetail::isFullPath(file) || !fs::is_regular_file(fromUtf8(file), ec) ||
        !extensionMatches(file, mExtensions))
      continue;
    // A full path: accepting it ignores the folder shown.
    mEntries.push_back(DirEntry{file, false, false});
    addListRow(static_cast<int>(mEntries.size()) - 1, file, true);
    mFileList->mItems.back().icon = GuiListCtrl::kIconFile;
  }
  mPathLabel->mText = GuiTr("Recent");
  mPathLabel->setTooltip(std::string());
  mPathLabel->invalidate();
  setFileName(std::string());
  setWarning(std::string());
}

void GuiFileDialog::setShowHidden(bool on) {
  // A real change reads the folder again, so switching from the recent files goes back to the
  // folder's own listing.
  if (mShowHidden == on) return;
  mShowHidden = on;
  const std::string name = getFilenameText();
  refreshDirectoryListing();
  setFileName(name);
}

void GuiFileDialog::typeAhead(const std::string& text) {
  const Uint32 now = GuiEngine::ticks();
  // After a pause of more than a second the search starts anew. The subtraction is unsigned, so it
  // also holds when the tick counter wraps: from 0xFFFFFFFB to 5 is 10 ticks.
  if (now - mTypedAheadAt > 1000) mTypedAhead.clear();
  mTypedAheadAt = now;
  mTypedAhead += text;
  // The search runs from the top with everything typed so far: "r" followed by "i" selects the
  // first name beginning with "ri", in either case. Without a match the selection stays, and the
  // text is kept until the pause.
  for (size_t row = 0; row < mEntries.size(); ++row) {
    const std::string& name = mEntries[row].name;
    if (name == ".." || name.size() < mTypedAhead.size()) continue;
    if (!equalsIgnoringAsciiCase(name.substr(0, mTypedAhead.size()), mTypedAhead)) continue;
    mFileList->setSelectedIndex(static_cast<int>(row));
    // The selection has moved without a click, so a following press on the old row must not be
    // taken for the second half of a double click.
    mLastClickedIndex = -1;
    if (!mEntries[row].isDirectory) setFileName(name);
    return;
  }
}

void GuiFileDialog::completeInline() {
  const std::string text = getFilenameText();
  // Completes only when the new text is the old one plus something. After Backspace the text is
  // shorter and is left alone; otherwise the deleted end would come straight back.
  const bool grew = text.size() > mLastTypedName.size() &&
                    text.compare(0, mLastTypedName.size(), mLastTypedName) == 0;
  // Holds what was typed, not what is filled in below. After "rid" was completed to "ride1.gpx"
  // with "e1.gpx" selected, typing "e" replaces the selection and gives "ride", which still
  // extends "rid", so completion goes on.
  mLastTypedName = text;
  if (!grew || !mInlineCompletion || text.find('/') != std::string::npos) return;
  // Counts characters by leaving out UTF-8 continuation bytes, because the field's cursor and
  // selection are compared and set in characters while size() gives bytes: "é" is two bytes but
  // counts as 1.
  auto codePoints = [](const std::string& s) {
    int count = 0;
    for (unsigned char c : s) count += (c & 0xC0) != 0x80;
    return count;
  };
  if (mFileNameInput->getCursor() != codePoints(text)) return;  // typed inside the name
  for (size_t row = 0; row < mEntries.size(); ++row) {
    const std::string& name = mEntries[row].name;
    if (name == ".." || name.size() <= text.size() || name.compare(0, text.size(), text) != 0)
      continue;
    mSettingName = true;
    mFileNameInput->setText(name);
    mFileNameInput->mCursor = codePoints(name);
    // The added part is selected, so the next key typed replaces it. The caret stands at the end
    // of the name.
    mFileNameInput->mSelStart = codePoints(text);
    mFileNameInput->mSelEnd = codePoints(name);
    mFileNameInput->normalizeSelection();
    mFileNameInput->invalidate();
    mSettingName = false;
    mFileList->setSelectedIndex(static_cast<int>(row));
    return;
  }
}

void GuiFileDialog::showCurrentDir() {
  mPathLabel->mText = mCurrentDir;
  mPathLabel->setTooltip(mCurrentDir);
  mPathLabel->invalidate();
}

// On failure just the warning changes: folder, list and typed name stay. canonical does not test
// whether the folder may be read, so an unreadable one is entered, and refreshDirectoryListing
// reports it.
void GuiFileDialog::navigateTo(const std::string& dir) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(fromUtf8(dir), ec);
  if (ec) {
    setWarning(std::string(GuiTr("Directory not found:")) + " " + dir);
    return;
  }
  mCurrentDir = toUtf8(canonical);
  // Comes before the listing: the refresh sets the warning for the new folder, and a change of
  // name after it would clear that warning through onFileNameChanged.
  setFileName(std::string());
  refreshDirectoryListing();
}

// Rebuilds everything that depends on mCurrentDir, the filter, the sort order and the hidden-files
// switch. It also ends the recent view and replaces the warning, so callers that want to keep a
// warning have to save it first.
void GuiFileDialog::refreshDirectoryListing() {
  mShowingRecent = false;
  mEntries.clear();
  mLastClickedIndex = -1;
  mFileList->clear();

  std::vector<DirEntry> entries;
  const bool listed = listDirectory(mCurrentDir, mExtensions, entries, mShowHidden);
  // The path label always names the directory the list belongs to, also when that cannot be
  // read: typed names are taken relative to it.
  showCurrentDir();
  syncDriveSelection();
  if (!listed) {
    // The way back stays open: without it a person who entered a folder they may not read
    // would have to start again from a root.
    const fs::path path = fromUtf8(mCurrentDir);
    if (path != path.root_path()) entries.push_back(DirEntry{"..", true});
  }
  sortEntries(entries, mSortColumn, mSortDescending);
  mEntries = std::move(entries);
  mFullLabels.clear();
  // Row, list id, mEntries index and mFullLabels index are one and the same number here. The
  // brackets and the broken-link remark go into the label alone; entry.name stays the plain name
  // used for paths.
  for (size_t row = 0; row < mEntries.size(); ++row) {
    const DirEntry& entry = mEntries[row];
    std::string label = entry.name;
    if (entry.isDirectory) {
      label = "[" + entry.name + "]";
    } else if (entry.brokenLink) {
      label = entry.name + " (" + GuiTr("broken link") + ")";
    }
    addListRow(static_cast<int>(row), label, false);
    GuiListCtrl::Item& item = mFileList->mItems.back();
    item.icon = entry.isDirectory ? GuiListCtrl::kIconFolder : GuiListCtrl::kIconFile;
    item.detail = GuiFileDialogDetail::entryDetail(entry);
  }
  setWarning(listed ? std::string()
                    : std::string(GuiTr("Cannot read directory:")) + " " + mCurrentDir);
  // Comes after the rows are in place, because the notice takes its position from their number.
  showListNotice(listed ? std::string() : std::string(GuiTr("This folder cannot be read.")));
}

void GuiFileDialog::showListNotice(const std::string& text) {
  mListNotice->mText = text;
  mListNotice->mHidden = text.empty();
  // Below the rows there are (the way back), inside the list.
  mListNotice->mX = mListNotice->mRelX = mFileList->mX + 8;
  mListNotice->mY = mListNotice->mRelY =
      mFileList->mY + 4 + mFileList->mRowHeight * static_cast<int>(mFileList->mItems.size());
  mListNotice->mW = std::max(1, mFileList->mW - 16);
  mListNotice->refreshLayout();
  mListNotice->invalidate();
}

std::string GuiFileDialog::parentOf(const std::string& dir) const {
  // mCurrentDir is canonical (no links, no dots), so its lexical parent is the real one, and
  // it is found without reading dir, which may be unreadable.
  fs::path path = fromUtf8(dir);
  // A trailing slash leaves an empty file name, and the parent of that path would be the folder
  // itself.
  if (!path.has_filename()) path = path.parent_path();  // "/a/b/" names "/a/b"
  if (path.has_relative_path() && path.has_parent_path()) {
    fs::path parent = path.parent_path();
    if (!parent.empty()) return toUtf8(parent);
  }
  // Reached for a root and for a relative folder of one part, which have no usable lexical parent.
  // "/" gives "/..", which navigateTo resolves to "/" again; "rides" gives "rides/..".
  return joinPath(dir, "..");
}

// Keeps the selector's choice only while the dialog stands in the chosen root itself; one step
// into a subfolder clears it. The recent entry is cleared as well, since the call comes from a
// folder listing.
void GuiFileDialog::syncDriveSelection() {
  if (mDriveCombo->getSelectedId() == kRecentPlace) {
    mDriveCombo->setSelectedIndex(-1, false);
    mDriveCombo->invalidate();
    return;
  }
  const std::string root = mDriveCombo->getSelectedLabel();
  if (root.empty()) return;
  std::error_code ec;
  // The root is shown as it was listed and may be a link, while mCurrentDir has its links
  // resolved, so the two are compared in canonical form.
  const fs::path canonical = fs::canonical(fromUtf8(root), ec);
  if (!ec && toUtf8(canonical) == mCurrentDir) return;
  mDriveCombo->setSelectedIndex(-1, false);
  mDriveCombo->invalidate();
}

void GuiFileDialog::populateDriveCombo() {
  mDriveCombo->clear();
  const char* home = std::getenv("HOME");
  std::vector<std::string> roots = GuiFileDialogDetail::driveRoots(home);
  // More than one root means that driveRoots accepted the home folder, which is then roots[1].
  // Without a home neither the user folders nor the bookmarks are read.
  if (roots.size() > 1) {
    // The user folders: user-dirs.dirs in $XDG_CONFIG_HOME, else in ~/.config.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const fs::path config = configHome && *configHome && fromUtf8(configHome).is_absolute()
                                ? fromUtf8(configHome)
                                : fromUtf8(roots[1]) / ".config";
    std::string text;
    // A file that is missing or cannot be opened leaves text empty, and userFolders then returns
    // nothing. The size test stops the reading at 65536 bytes, which is 16 full buffers.
    if (std::FILE* file = std::fopen((config / "user-dirs.dirs").c_str(), "rb")) {
      char buffer[4096];
      size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536) {
        text.append(buffer, got);
      }
      std::fclose(file);
    }
    for (std::string& folder : GuiFileDialogDetail::userFolders(roots[1], text)) {
      roots.push_back(std::move(folder));
    }
    // The bookmarks of GTK's file chooser, which the desktop's other dialogs show too.
    std::string bookmarks;
    if (std::FILE* file = std::fopen((config / "gtk-3.0" / "bookmarks").c_str(), "rb")) {
      char buffer[4096];
      size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bookmarks.size() < 65536) {
        bookmarks.append(buffer, got);
      }
      std::fclose(file);
    }
    for (std::string& folder : GuiFileDialogDetail::bookmarkFolders(bookmarks)) {
      // Bookmarks often repeat the home or a user folder, so one that is already in the selector
      // is not added again.
      if (std::find(roots.begin(), roots.end(), folder) == roots.end())
        roots.push_back(std::move(folder));
    }
  }
  const char* user = std::getenv("USER");
  // The name becomes one part of a path; with a slash in it the result would point to some other
  // folder, so such a value is ignored.
  if (user && *user && std::strchr(user, '/') == nullptr) {
    for (std::string& folder : GuiFileDialogDetail::mediaFolders(std::string("/media/") + user)) {
      roots.push_back(std::move(folder));
    }
  }
  // Folder entries have their position as id. kRecentPlace must lie outside that range, because
  // onCommand and syncDriveSelection recognise the recent entry by its id.
  for (size_t i = 0; i < roots.size(); ++i) mDriveCombo->addItem(static_cast<int>(i), roots[i]);
  if (!mRecentFiles.empty()) mDriveCombo->addItem(kRecentPlace, GuiTr("Recent"));
  // addItem selects the first item; the selector shows no choice until the user makes one.
  mDriveCombo->setSelectedIndex(-1, false);
}

void GuiFileDialog::handleEvent(GuiEvent& event) {
  const SDL_Event* raw = event.type == GE_RawSDL ? event.raw : nullptr;
  if (!raw) {
    GuiWindow::handleEvent(event);
    return;
  }
  // Decided before the window's handling changes focus and popups: whether a press reaches
  // the file list (an open drop-down lying over it is a later child and wins the hit test),
  // and whether a key is ours.
  bool listPress = false;
  // Taken before the window handles the event, so the Return or Escape that closes an open
  // drop-down does not go on to accept or cancel the dialog below.
  const bool popupOpen = mActivePopup != nullptr || !mPopups.empty();
  if (raw->type == SDL_MOUSEBUTTONDOWN) {
    mKeyboardFocus = false;  // the focus frame is for the keyboard's way round
    HitInfo hit;
    listPress = hitTestLocal(raw->button.x, raw->button.y, hit) && hit.object == mFileList;
    GuiButton* header = popupOpen || raw->button.button != SDL_BUTTON_LEFT
                            ? nullptr
                            : headerAt(raw->button.x, raw->button.y);
    if (header) {
      sortBy(header == mSizeHeader       ? FileSortColumn::Size
             : header == mModifiedHeader ? FileSortColumn::Modified
                                         : FileSortColumn::Name);
      invalidate();
      return;
    }
  }
  // Return on a drop-down opens its list (the drive selector, the type filter, options).
  const bool comboFocused = dynamic_cast<GuiComboBox*>(mFocus) != nullptr;
  // Sampled here, like comboFocused, because handling the event can move the focus, and the tests
  // further down need to know where the key was sent.
  const bool listFocused = mFocus == mFileList;

  if (raw->type == SDL_KEYDOWN && !popupOpen) {
    const SDL_Keycode key = raw->key.keysym.sym;
    const bool ctrl = (raw->key.keysym.mod & KMOD_CTRL) != 0;
    if (key == SDLK_h && ctrl) {
      setShowHidden(!mShowHidden);
      return;
    }
    if (key == SDLK_TAB) {
      const bool back = (raw->key.keysym.mod & KMOD_SHIFT) != 0;
      // In the name field Tab completes as a shell does while there is something to complete,
      // and moves on once there is not.
      if (mFocus == mFileNameInput && !back) {
        const std::string text = getFilenameText();
        const std::string completed =
            text.empty() ? text
                         : GuiFileDialogDetail::completeName(text, mCurrentDir, std::getenv("HOME"));
        // A changed text uses up the key. An unchanged one means nothing was left to complete, and
        // Tab falls through to moving the focus.
        if (completed != text) {
          setFileName(completed);
          return;
        }
      }
      moveFocus(back ? -1 : 1);
      return;
    }
    // Return or Space on a column header sorts by it; on the cancel button, cancels.
    const bool activate = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE;
    if (activate && (mFocus == mNameHeader || mFocus == mSizeHeader || mFocus == mModifiedHeader)) {
      sortBy(mFocus == mSizeHeader       ? FileSortColumn::Size
             : mFocus == mModifiedHeader ? FileSortColumn::Modified
                                         : FileSortColumn::Name);
      invalidate();
      return;
    }
    // Has to be caught here for Return: the general rule at the end of this method would accept
    // the dialog instead. Return on the accept button needs no case of its own, as that rule
    // covers it.
    if (activate && mFocus == mCancelButton) {
      onCancel();
      return;
    }
    if (key == SDLK_SPACE && mFocus == mOkButton) {
      onAccept();
      return;
    }
    // Only while the list has the focus; in the name field the key deletes a character as usual.
    if (key == SDLK_BACKSPACE && listFocused) {
      navigateTo(parentOf(mCurrentDir));
      return;
    }
    if ((key == SDLK_UP || key == SDLK_DOWN) && listFocused && !mEntries.empty()) {
      const int from = mFileList->getSelectedIndex();
      const int last = static_cast<int>(mEntries.size()) - 1;
      // The row is held between 0 and the last one, so with five entries Down on row 4 stays on 4.
      // With nothing selected, either key starts at row 0.
      const int row = from < 0 ? 0 : std::max(0, std::min(last, from + (key == SDLK_UP ? -1 : 1)));
      mFileList->setSelectedIndex(row);
      mLastClickedIndex = -1;
      if (!mEntries[static_cast<size_t>(row)].isDirectory)
        setFileName(mEntries[static_cast<size_t>(row)].name);
      return;
    }
    // Return on a folder of the list enters it.
    const int row = mFileList->getSelectedIndex();
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && listFocused && row >= 0 &&
        row < static_cast<int>(mEntries.size()) && mEntries[static_cast<size_t>(row)].isDirectory &&
        mFileList->getChosenIndices().size() <= 1) {
      // A copy, because navigateTo rebuilds mEntries, and a reference into it would be left
      // dangling.
      const std::string name = mEntries[static_cast<size_t>(row)].name;
      navigateTo(name == ".." ? parentOf(mCurrentDir) : joinPath(mCurrentDir, name));
      return;
    }
  }
  // A shortened row shows its whole name as the list's tooltip while the pointer is on it.
  if (raw->type == SDL_MOUSEMOTION) {
    const int row = mFileList->hitTestItemIndex(raw->motion.x, raw->motion.y);
    const GuiListCtrl::Item* item = mFileList->getItem(row);
    // Away from the rows item is null, and testing it first keeps a negative row from being used
    // as an index. A row shown in full gets an empty tooltip.
    const std::string full = item && static_cast<size_t>(row) < mFullLabels.size() &&
                                     mFullLabels[static_cast<size_t>(row)] != item->label
                                 ? mFullLabels[static_cast<size_t>(row)]
                                 : std::string();
    if (mFileList->mTooltip != full) mFileList->setTooltip(full);
  }
  // Letters typed while the list has the focus search its rows; returning here keeps them away
  // from the window's own handling.
  if (raw->type == SDL_TEXTINPUT && listFocused) {
    typeAhead(raw->text.text);
    return;
  }

  GuiWindow::handleEvent(event);

  // handleListPress reads the chosen rows, so it runs after the window has dealt with the press.
  if (listPress) {
    handleListPress(raw->button);
  } else if (raw->type == SDL_KEYDOWN && !popupOpen) {
    const SDL_Keycode key = raw->key.keysym.sym;
    // Return opens the typed or chosen name (on the drive selector it opens its list instead);
    // Escape cancels.
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && !comboFocused) {
      onAccept();
    } else if (key == SDLK_ESCAPE) {
      onCancel();
    }
  }
}

void GuiFileDialog::handleListPress(const SDL_MouseButtonEvent& press) {
  const int row = mFileList->hitTestItemIndex(press.x, press.y);
  if (row < 0 || row >= static_cast<int>(mEntries.size())) {
    mLastClickedIndex = -1;
    return;
  }
  // A copy, because opening a folder below replaces mEntries while the entry is still in use.
  const DirEntry entry = mEntries[static_cast<size_t>(row)];
  // SDL counts clicks by time and place and knows nothing of rows. Entering a folder resets
  // mLastClickedIndex to -1, so the third click of a quick series does not open whatever row now
  // lies under the pointer.
  if (press.clicks > 1 && row == mLastClickedIndex) {
    if (entry.isDirectory) {
      navigateTo(entry.name == ".." ? parentOf(mCurrentDir) : joinPath(mCurrentDir, entry.name));
    } else {
      setFileName(entry.name);
      onAccept();
    }
    return;
  }
  mLastClickedIndex = row;
  if (mFileList->mMultipleSelection) {
    // The chosen files, in the list's order; folders among them are not opened.
    std::vector<std::string> files;
    for (int chosen : mFileList->getChosenIndices()) {
      const DirEntry& file = mEntries[static_cast<size_t>(chosen)];
      if (!file.isDirectory) files.push_back(file.name);
    }
    if (files.size() > 1) {
      // Two or more files go in quoted, for onAccept to split. A single one goes in plain, which
      // onAccept takes as one name.
      setFileName(GuiFileDialogDetail::quotedNames(files));
    } else if (files.size() == 1) {
      setFileName(files.front());
    } else if (!entry.isDirectory) {
      setFileName(std::string());  // the last chosen file was taken out
    }
    return;
  }
  // A single click on a folder leaves the name field alone, so a name typed for saving survives
  // the search for its folder.
  if (!entry.isDirectory) setFileName(entry.name);
}

// Handles the two drop-downs it knows, the type filter and the drive selector, and ignores
// commands from other sources.
void GuiFileDialog::onCommand(GuiEvent& event) {
  if (event.type != GE_Command || event.cmd.cmd_id != GUI_CMD_COMBOBOX_CHANGED) return;
  if (mFilterCombo && event.cmd.source == mFilterCombo) {
    const int index = mFilterCombo->getSelectedIndex();
    if (index < 0 || static_cast<size_t>(index) >= mFilters.size()) return;
    // Takes over the chosen filter and reads the folder again, also when the recent files were
    // showing.
    mExtensions = mFilters[static_cast<size_t>(index)].extensions;
    const std::string name = getFilenameText();
    refreshDirectoryListing();
    setFileName(name);
    return;
  }
  if (event.cmd.source != mDriveCombo) return;
  if (mDriveCombo->getSelectedId() == kRecentPlace) {
    showRecentFiles();
    return;
  }
  const std::string root = mDriveCombo->getSelectedLabel();
  if (root.empty()) return;
  navigateTo(root);
  syncDriveSelection();  // a root that could not be entered is not shown as chosen
}

void GuiFileDialog::onAccept() {
  const std::string text = GuiFileDialogDetail::expandHome(getFilenameText(), std::getenv("HOME"));
  const std::vector<std::string> names = mFileList->mMultipleSelection
                                             ? GuiFileDialogDetail::splitQuotedNames(text)
                                             : std::vector<std::string>{};
  std::vector<std::string> paths;
  // Either multiple selection is off or the text is not a list of quoted names, so it is one path
  // as it stands. Empty text becomes the current folder with a closing slash, and
  // validateAndAccept decides about it.
  if (names.empty()) {
    const std::string path =
        GuiFileDialogDetail::isFullPath(text) ? text : joinPath(mCurrentDir, text);
    if (!validateAndAccept(path)) return;
    // The result is read back from mSelectedPath, not from the path handed in, so
    // validateAndAccept has to have set it whenever it returns true.
    paths.push_back(mSelectedPath);
  } else {
    for (const std::string& typed : names) {
      // The expansion at the top reaches only a text that begins with "~", and a quoted list
      // begins with a quote, so each name is expanded by itself.
      const std::string name = GuiFileDialogDetail::expandHome(typed, std::getenv("HOME"));
      const std::string path =
          GuiFileDialogDetail::isFullPath(name) ? name : joinPath(mCurrentDir, name);
      if (!validateAndAccept(path)) {
        // Which of the names it was, when the check did not stay in another folder.
        if (!getWarningText().empty() && names.size() > 1)
          setWarning(name + ": " + getWarningText());
        // All or nothing: one refused name keeps the dialog open, and the path left by an earlier
        // accepted name is removed so that no half result remains.
        mSelectedPath.clear();
        return;
      }
      paths.push_back(mSelectedPath);
    }
    // After the loop mSelectedPath holds the last name, so it is set back to the first of the
    // list.
    mSelectedPath = paths.front();
  }
  // The results are in place before closeModal, so whoever reads them once the dialog has closed
  // finds them complete.
  mSelectedPaths = std::move(paths);
  mAccepted = true;
  closeModal(ModalResult::Ok);
}

void GuiFileDialog::onCancel() {
  mAccepted = false;
  // Clears what an earlier attempt to accept may have left, so a cancelled dialog yields no paths.
  mSelectedPath.clear();
  mSelectedPaths.clear();
  closeModal(ModalResult::Cancel);
}
