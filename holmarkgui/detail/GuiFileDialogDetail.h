// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Internals of the file dialogs that tests reach without a dialog window: the roots offered by
// the drive selector, the test for a typed full path, the shortening of long warnings and the
// warning label that draws in its own colour. Implemented in GuiFileDialog.cpp.

#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiFileDialog.h"
#include "GuiLabel.h"

namespace GuiFileDialogDetail {

// The navigable roots for the drive selector: "/" first, then `home` (the value of $HOME, may
// be null) when it is an absolute path that does not name "/" itself.
std::vector<std::string> driveRoots(const char* home);

// The XDG user folders named in the text of a user-dirs.dirs file (lines XDG_..._DIR="...",
// "$HOME/" standing for `home`), in file order, each once, leaving out the home folder itself
// and folders that do not exist.
std::vector<std::string> userFolders(const std::string& home, const std::string& userDirsText);

// The sub-directories of `mediaDir` (where removable media are mounted, /media/$USER), sorted
// by bytes; none when it cannot be read.
std::vector<std::string> mediaFolders(const std::string& mediaDir);

// Several file names for the name field: each in double quotes, a quote or backslash inside a
// name behind a backslash, separated by one blank ("a.gpx" "b c.gpx").
std::string quotedNames(const std::vector<std::string>& names);

// The names of a name field's text written as quotedNames writes them; empty when the text
// does not begin with a double quote (a single name typed as it is) or a quote is not closed.
std::vector<std::string> splitQuotedNames(const std::string& text);

// `text` with a leading "~" ("~" alone or "~/...") standing for `home`; unchanged otherwise
// or without a home.
std::string expandHome(const std::string& text, const char* home);

// What Tab makes of the name field's `text`, as a shell completes: the last name of the path
// (after its last "/", relative to `currentDir` unless the path is full, "~" for the home) is
// lengthened to the longest beginning that every name of that folder starting with it shares
// (hidden names only when it starts with "."), and a lone folder gets its "/". The text comes
// back unchanged when nothing starts with it.
std::string completeName(const std::string& text, const std::string& currentDir,
                         const char* home);

// The folders of a GTK bookmarks file's text (~/.config/gtk-3.0/bookmarks: one "file://URI
// [label]" a line, %XX escapes decoded), in file order, each once, leaving out other schemes
// and folders that do not exist.
std::vector<std::string> bookmarkFolders(const std::string& bookmarksText);

// A file's size as the list shows it: "512 B", "12.3 kB", "4.1 MB", "2.0 GB" (1000 to a k).
std::string sizeText(unsigned long long bytes);

// What the list shows at the right of a row: for a file its size and last change in local time
// ("12.3 kB  2024-05-01 14:03"), for a folder the change alone; empty when unknown.
std::string entryDetail(const DirEntry& entry);

// Whether a typed name (UTF-8) is a full path that replaces the current directory: an
// absolute path (on this platform there are no drive names, the root directory suffices).
bool isFullPath(const std::string& text);

// `text` shortened to fit `width` pixels of `font`. A text that fits (or that the font cannot
// measure, or a null font) comes back unchanged. Otherwise the message part up to and
// including the first ": " is kept when it leaves room, followed by "…" and the longest tail
// of the path that begins at a separator and fits (none when not even the last name fits);
// without room for the message part the front is shortened alone, as the path label does.
// Nothing fitting gives "…".
std::string elideWarning(TTF_Font* font, const std::string& text, int width);

// A centred label that draws its text in `color` instead of black and shortens an overlong
// text with elideWarning, so that a long warning stays inside its rectangle.
class WarningLabel : public GuiLabel {
 public:
  // An eliding label (GUI_LABEL_ELIDE) without text.
  WarningLabel(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color color,
               TTF_Font* font);

  // The text as elideWarning shortens it for the label's width (displayText: cached per text,
  // width and font).
  const std::string& shownText() { return displayText(); }

  SDL_Color mColor;  // text colour (drawn opaque)

 protected:
  std::string shorten(const std::string& text) const override;  // elideWarning
  SDL_Color textColor() const override;                         // mColor, opaque
};

}  // namespace GuiFileDialogDetail
