// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiFileDialog: the modal file chooser, the root widget of its own dialog window. It shows a
// drive selector, the current directory, column headers that sort the list, its
// sub-directories and files filtered by extension, a file name field, a warning line and two buttons (accept: id 1, cancel: id 0). It walks the
// file system with std::filesystem (every call with an error code; nothing throws). Whether a
// chosen path is acceptable is decided by validateAndAccept, which derived dialogs supply.
//
// Open it with GuiEngine::createAppDialogAs<Derived>(engine, title, x, y, w, h, startDir,
// extensions, ...) and then GuiEngine::openModal(window->main_window). The application routes
// its window's commands to onAccept / onCancel / onCommand and, on GUI_CMD_MODAL_CLOSED, reads
// wasAccepted() and getSelectedPath() and destroys the window.

#include <string>
#include <vector>

#include <SDL.h>

#include "GuiDialog.h"
#include "GuiTypes.h"

class GuiButton;
class GuiComboBox;
class GuiLabel;
class GuiListCtrl;
class GuiTextCtrl;

// A choice of the type filter: its label ("GPX files") and the extensions it lists (with their
// dot; none: every file).
struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;
};

// One row of the listing.
struct DirEntry {
  std::string name;          // bare file or directory name (UTF-8), or ".."
  bool isDirectory = false;  // the entry is a directory (symbolic links followed)
  bool brokenLink = false;   // a symbolic link whose target is missing or that loops
  bool stated = false;       // size and modified are known
  unsigned long long size = 0;  // bytes (files)
  long long modified = 0;       // last change, seconds since 1970
};

// What the listing is sorted by: a click on a column's header chooses it, a second click turns
// the order round.
enum class FileSortColumn { Name, Size, Modified };

class GuiFileDialog : public GuiDialog {
 public:
  // Builds the children for a w x h dialog, resolves `startDir` ("." when empty) to its
  // canonical form (kept as given when that fails) and lists it. `extensions` are accepted file
  // extensions with their dot (".gpx"), compared ignoring ASCII case; empty accepts every file.
  // `acceptLabel` is the accept button's caption.
  GuiFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background,
                const std::string& startDir, const std::vector<std::string>& extensions,
                const std::string& acceptLabel);

  const char* className() const override;  // "GuiFileDialog"
  // The window's handling, then single and double clicks on the file list (select, fill the
  // name field, enter a directory, accept a file) and on the column headers (sortBy);
  // Return accepts (unless a drop-down, a header or the cancel button has the focus: they open,
  // sort, cancel) and Escape cancels while no drop-down is open. Ctrl+H shows or hides hidden
  // names; Tab and Shift+Tab move the focus through tabOrder, except that Tab in the name
  // field completes the name (completeName) while that changes it; in the list, typing
  // selects the first name that starts with what was typed (within a second of the key
  // before) and Backspace goes to the folder above.
  void handleEvent(GuiEvent& event) override;
  ~GuiFileDialog() override;
  // Joins the name field with mCurrentDir (unless it is a full path) and, when
  // validateAndAccept agrees, sets mAccepted and closes with ModalResult::Ok. Otherwise the
  // dialog stays open.
  void onAccept() override;
  // mAccepted = false, then closes with ModalResult::Cancel.
  void onCancel() override;
  // The window was resized (it is resizable, at least its first size): the list grows with
  // it, the path label, name field and warning widen, the rows below the list and the buttons
  // keep their distance to the bottom and right edges; the rows are shortened afresh.
  void resize(SDL_Renderer* renderer, int w, int h) override;
  // A drive chosen in the drive selector (GUI_CMD_COMBOBOX_CHANGED from it) is navigated to;
  // other commands are ignored.
  void onCommand(GuiEvent& event) override;
  // Whether `path` (UTF-8) is acceptable; may set mSelectedPath, set a warning or navigate.
  virtual bool validateAndAccept(const std::string& path) = 0;
  // The name field's text changed (typed, or set from the list); the base clears the warning.
  virtual void onFileNameChanged();
  // Makes room for a row of options between the list and the name field (the list 30 pixels
  // shorter, once) and returns the row's top; derived dialogs put their controls there.
  int optionRowTop();
  // Puts `label` at the option row's next place and keeps `width` pixels behind it for a
  // control; returns the control's left edge.
  int placeOption(const std::string& label, int width);
  // A "Type" drop-down in the option row (child "filter") with `filters`, `selected` chosen:
  // its choice becomes the extensions the list shows.
  void setFilters(const std::vector<FileFilter>& filters, int selected);

  // The dialog was closed by accepting.
  bool wasAccepted() const { return mAccepted; }
  // The accepted path (UTF-8), empty unless accepted; the first of several.
  const std::string& getSelectedPath() const { return mSelectedPath; }
  // Every accepted path in the order of the list (one unless several were chosen), empty
  // unless accepted.
  const std::vector<std::string>& getSelectedPaths() const { return mSelectedPaths; }
  // Lets Ctrl and Shift clicks choose several files of the list; the name field then holds
  // their names, each in double quotes ("a.gpx" "b.gpx"), and accepting checks each of them
  // with validateAndAccept. Off by default.
  void setMultipleSelection(bool on);
  // The name field's text.
  const std::string& getFilenameText() const;
  // The warning label's text.
  const std::string& getWarningText() const;
  // Puts `text` into the warning label and its tooltip (empty clears it). A change of the name
  // field's text clears the warning.
  void setWarning(const std::string& text);
  // dir / name as filesystem paths (an absolute name replaces dir), back in UTF-8.
  std::string joinPath(const std::string& dir, const std::string& name) const;
  // Enters `dir` when it can be canonicalised (empties the name field, lists it); otherwise
  // warns "Directory not found: <dir>" and changes nothing.
  void navigateTo(const std::string& dir);
  // The directory the program was started in (read before main() runs, so a later change of
  // the current directory does not move it); "." when it could not be read.
  static const std::string& startDirectory();
  // Lists mCurrentDir into mEntries and the list widget ("[name]" for directories, "name
  // (broken link)" for broken links, ".." first
  // below a root, hidden names skipped, in the order sortBy chose: natural order by name until
  // a header is clicked) and shows mCurrentDir in the path label. A directory that cannot be
  // read gets the warning "Cannot read directory: <dir>", a list that holds only the parent
  // entry (nothing at a root) and, in the list below it, "This folder cannot be read."
  void refreshDirectoryListing();
  // Fills the drive selector with the places a person starts from: the root directory "/",
  // the home directory from $HOME when it is absolute and not "/", the XDG user folders of
  // user-dirs.dirs that exist, the folders of GTK's bookmarks, and the mounted media under
  // /media/$USER (ids in that order from 0), then "Recent" when there are recent files. No item
  // is preselected.
  void populateDriveCombo();

  // Reads directory `dir` (UTF-8) into `entries` as refreshDirectoryListing does: ".." unless
  // `dir` is its own root, then directories and files filtered by `extensions`, each in natural
  // order (hmNaturalLess); a dangling or looping link passing the filter is listed among the files as a broken
  // link. False (entries empty) when the directory cannot be read. Needs no window.
  // With `showHidden` names starting with "." are listed too.
  static bool listDirectory(const std::string& dir, const std::vector<std::string>& extensions,
                            std::vector<DirEntry>& entries, bool showHidden = false);
  // Sorts a listing as listDirectory left it by `column`: the parent entry stays first and the
  // folders stay before the files; within each, by natural name order, by size (folders, which
  // have none, by name) or by last change, `descending` turning that order round; equal keys
  // keep the natural order of their names; a size or time that could not be read (a broken
  // link's) comes after the known ones. Needs no window.
  static void sortEntries(std::vector<DirEntry>& entries, FileSortColumn column, bool descending);
  // Sorts the listing by `column` (the same column again: the other way round), keeping the
  // selected row and the name field; the column headers show the choice with an arrow.
  void sortBy(FileSortColumn column);
  FileSortColumn sortColumn() const { return mSortColumn; }
  bool sortDescending() const { return mSortDescending; }
  // The controls Tab goes through, in its order: the places, the column headers, the list,
  // the option row's controls, the name field, the accept and cancel buttons.
  std::vector<GuiObject*> tabOrder() const;
  // Gives the focus to the control `step` places on (negative: back) in tabOrder, round at
  // the ends, and shows it with a focus frame.
  void moveFocus(int step);
  // Draws the window and, after the keyboard moved the focus, a frame around the focused
  // control.
  void render(SDL_Renderer* renderer) override;

  // The files the application opened last (full paths, newest first): the places then end in
  // "Recent", which lists those that exist and pass the filter.
  void setRecentFiles(const std::vector<std::string>& files);
  // The places' item id of "Recent".
  static constexpr int kRecentPlace = 1000;
  // Shows or hides the names starting with "." (Ctrl+H) and lists the folder again.
  void setShowHidden(bool on);
  // Whether file name `name` passes the filter: its extension (with the dot) equals one of
  // `extensions` ignoring ASCII case; an empty list passes everything.
  static bool extensionMatches(const std::string& name,
                               const std::vector<std::string>& extensions);

  // --- Fields --------------------------------------------------------------------------------
  std::string mCurrentDir;               // directory shown (UTF-8), canonical once resolved
  std::vector<std::string> mExtensions;  // accepted extensions with their dot; empty: all files
  std::vector<DirEntry> mEntries;        // the listing; row i of mFileList is mEntries[i]
  GuiComboBox* mDriveCombo = nullptr;    // drive selector (child, name "drive")
  GuiLabel* mPathLabel = nullptr;        // shows mCurrentDir, shortened from the left
  GuiListCtrl* mFileList = nullptr;      // the listing (child, name "files")
  GuiTextCtrl* mFileNameInput = nullptr; // single-line file name field (child, name "filename")
  GuiLabel* mWarningLabel = nullptr;     // red warning line, empty when there is nothing to say
  GuiButton* mOkButton = nullptr;        // accept button, id 1 (child, name "ok")
  GuiButton* mCancelButton = nullptr;    // cancel button, id 0 (child, name "cancel")
  // The column headers above the list (children "sort-name", "sort-size", "sort-modified").
  GuiButton* mNameHeader = nullptr;
  GuiButton* mSizeHeader = nullptr;
  GuiButton* mModifiedHeader = nullptr;
  // Said inside the list when the folder cannot be read (child "list-notice", else hidden).
  GuiLabel* mListNotice = nullptr;
  bool mAccepted = false;                // closed by accepting
  std::string mSelectedPath;             // the accepted path (UTF-8)
  std::vector<std::string> mSelectedPaths;  // every accepted path (UTF-8)
  bool mOptionRow = false;               // optionRowTop made room for options
  bool mShowHidden = false;              // names starting with "." are listed (Ctrl+H)
  // The name field completes a typed beginning with the first name of the list that starts
  // with it, the rest selected (off in the save dialog, where a new name is typed).
  bool mInlineCompletion = true;
  int mLastClickedIndex = -1;            // row of the last single click, -1 none (double clicks)

  // Puts `name` into the name field with the caret behind it.
  void setFileName(const std::string& name);

 private:
  // Typing in the list: the first row whose name starts with the typed text (ASCII case
  // ignored) is selected and, for a file, put into the name field.
  void typeAhead(const std::string& text);
  // After the name field changed: a typed beginning is completed inline.
  void completeInline();
  // A press that reached the file list: selects, fills the name field, enters or accepts.
  void handleListPress(const SDL_MouseButtonEvent& press);
  // The directory above `dir` (where the parent entry leads), found from the path itself.
  std::string parentOf(const std::string& dir) const;
  // Shows mCurrentDir in the path label and its tooltip.
  void showCurrentDir();
  // Clears the drive selector's choice unless mCurrentDir is that root, so that the selector
  // shows a root only while the dialog is there and choosing it again later navigates again
  // (the drop-down reports only a changed choice).
  void syncDriveSelection();

  // Lists the recent files (full paths) in place of a folder.
  void showRecentFiles();
  // The width a row's label may take: the list's less the icon, the size and date column, the
  // inset and a scroll bar.
  int labelRoom() const;
  // Appends a row showing `label` shortened to the list's width: a name loses its middle
  // (GuiElision::elideMiddle), a `path` its front; the whole label is kept for the tooltip.
  void addListRow(int id, const std::string& label, bool path);

  std::vector<std::string> mRecentFiles;  // setRecentFiles
  std::vector<FileFilter> mFilters;       // setFilters
  std::vector<std::string> mFullLabels;   // row i's whole label (the list may show it shortened)
  bool mShowingRecent = false;            // the list holds the recent files
  GuiComboBox* mFilterCombo = nullptr;    // the type filter, null without filters
  int mOptionX = 10;                      // where the option row's next label goes
  std::string mTypedAhead;      // what was typed into the list so far
  Uint32 mTypedAheadAt = 0;     // ticks of its last key
  std::string mLastTypedName;   // the name field's text as typed, before a completion
  bool mSettingName = false;    // the program, not the person, changes the name field
  FileSortColumn mSortColumn = FileSortColumn::Name;
  bool mSortDescending = false;
  bool mKeyboardFocus = false;  // Tab moved the focus last (a press ends it): the frame shows
  // The headers' captions, the sorted one with its arrow; placed over their columns.
  void layoutHeaders();
  // Shows `text` in the list below its rows (empty: nothing).
  void showListNotice(const std::string& text);
  // The header at window point (x, y), null for none.
  GuiButton* headerAt(int x, int y) const;
};
