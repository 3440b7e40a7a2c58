// SPDX-License-Identifier: GPL-3.0-or-later
// The open dialog in a window of SDL's dummy video driver, on a directory tree made by the
// test, driven by synthetic SDL events through the engine's routing, with a host that routes
// the dialog's commands as the viewer does.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "FileDialogTestTree.h"
#include "GuiButton.h"
#include "GuiComboBox.h"
#include "GuiComboBoxDropDown.h"
#include "GuiEngine.h"
#include "GuiLabel.h"
#include "GuiListCtrl.h"
#include "GuiOpenFileDialog.h"
#include "GuiSaveFileDialog.h"
#include "GuiTestKit.h"
#include "GuiTextCtrl.h"
#include "GuiTranslation.h"
#include "detail/GuiFileDialogDetail.h"
#include "detail/GuiListSelection.h"

namespace {

namespace fs = std::filesystem;
using filedialogtest::OrdinaryFileAccess;
using filedialogtest::Tree;

constexpr int kW = 560;  // the viewer's dialog size
constexpr int kH = 460;
const std::string kEllipsis = "\xE2\x80\xA6";

// An application as the viewer is towards its file dialog: it routes the dialog window's
// commands (button 1 accepts, button 0 cancels, the rest to onCommand), reads the result when
// the dialog closes and then requests the destruction of its window.
class DialogHost : public GuiTestKit::PassThroughEngine {
 public:
  void onEvent(AppWindow* window, GuiEvent& event) override {
    if (event.type != GE_Command) {
      GuiTestKit::forwardRaw(window, event);
      return;
    }
    if (event.cmd.cmd_id == GUI_CMD_MODAL_CLOSED) {
      ++closed;
      result = event.cmd.source_id;
      if (auto* dialog = dynamic_cast<GuiFileDialog*>(event.cmd.source)) {
        accepted = dialog->wasAccepted();
        path = dialog->getSelectedPath();
      }
      requestDestroy(event.window_id);
      return;
    }
    if (!window || window->main_window != mModalWindow) return;
    auto* dialog = dynamic_cast<GuiDialog*>(window->main_window);
    if (!dialog) return;
    if (event.cmd.cmd_id == GUI_CMD_BUTTON && event.cmd.source_id == 1) {
      dialog->onAccept();
    } else if (event.cmd.cmd_id == GUI_CMD_BUTTON && event.cmd.source_id == 0) {
      dialog->onCancel();
    } else {
      dialog->onCommand(event);
    }
  }
  void reset() {
    closed = 0;
    result = -1;
    accepted = false;
    path.clear();
  }

  int closed = 0;   // GUI_CMD_MODAL_CLOSED seen
  int result = -1;  // its ModalResult
  bool accepted = false;
  std::string path;
};

// One engine for the program (it starts SDL once), English unless the run asks for another
// interface language.
class Environment : public GuiTestKit::ProgramEngine<DialogHost> {
 protected:
  void prepare() override {
    if (!std::getenv("LANGUAGE")) setenv("LANGUAGE", "en", 1);
    GuiTestKit::useDummyVideo();
  }
  void verify() override {
    ASSERT_NE(GuiDefaultFont, nullptr);
    ASSERT_NE(GuiDefaultFace, nullptr);
  }
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Environment);

std::vector<std::string> rowTexts(const GuiListCtrl* list) {
  std::vector<std::string> out;
  for (const GuiListCtrl::Item& item : list->mItems) out.push_back(item.label);
  return out;
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = Environment::instance();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(tree.ok());
    const char* home = std::getenv("HOME");
    savedHome = home ? home : "";
    hadHome = home != nullptr;
    setenv("HOME", tree.path("Sub").c_str(), 1);
    host->reset();
  }
  void TearDown() override {
    host->processDestroyRequests();
    if (app && host->mWindows.count(windowId)) host->destroyWindow(windowId);
    if (hadHome) {
      setenv("HOME", savedHome.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

  // Opens the dialog modally as the viewer does (centred, 560 x 460).
  void open(const std::string& startDir, const std::vector<std::string>& extensions = {".gpx"}) {
    app = host->createAppDialogAs<GuiOpenFileDialog>(host, "Open GPX", SDL_WINDOWPOS_CENTERED,
                                                     SDL_WINDOWPOS_CENTERED, kW, kH, startDir,
                                                     extensions);
    ASSERT_NE(app, nullptr);
    windowId = app->id;
    dialog = dynamic_cast<GuiOpenFileDialog*>(app->main_window);
    ASSERT_NE(dialog, nullptr);
    host->openModal(dialog);
  }
  // Opens the save dialog the same way, `suggested` in its name field.
  void openSave(const std::string& startDir, const std::string& suggested,
                const std::vector<std::string>& extensions = {".gpx"}) {
    app = host->createAppDialogAs<GuiSaveFileDialog>(host, "Save", SDL_WINDOWPOS_CENTERED,
                                                     SDL_WINDOWPOS_CENTERED, kW, kH, startDir,
                                                     extensions, suggested);
    ASSERT_NE(app, nullptr);
    windowId = app->id;
    saver = dynamic_cast<GuiSaveFileDialog*>(app->main_window);
    dialog = saver;
    ASSERT_NE(saver, nullptr);
    host->openModal(saver);
  }
  // A press with Ctrl or Shift held, as SDL knows the keyboard's state.
  void pressWith(SDL_Keymod mod, int x, int y) {
    SDL_SetModState(mod);
    press(x, y);
    SDL_SetModState(KMOD_NONE);
  }
  void clickRowWith(SDL_Keymod mod, const std::string& text) {
    pressWith(mod, 100, rowY(rowOf(text)));
  }
  // Whether the dialog's window still exists (the host destroys it after closing).
  bool alive() const { return host->mWindows.count(windowId) != 0; }

  // One SDL event through the engine, then the destruction requests, as a pass of the loop.
  void route(SDL_Event event) { GuiTestKit::route(*host, event); }
  void press(int x, int y, int clicks = 1) {
    SDL_Event down = GuiTestKit::mouseDown(app, x, y);
    down.button.clicks = static_cast<Uint8>(clicks);
    route(down);
    if (!alive()) return;
    SDL_Event up = GuiTestKit::mouseUp(app, x, y);
    up.button.clicks = static_cast<Uint8>(clicks);
    route(up);
  }
  int rowY(int row) const {
    const int h = dialog->mFileList->mRowHeight;
    return dialog->mFileList->mY + row * h + h / 2;
  }
  int rowOf(const std::string& text) const {
    const std::vector<std::string> rows = rowTexts(dialog->mFileList);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == text) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no row " << text;
    return -1;
  }
  void clickRow(const std::string& text) { press(100, rowY(rowOf(text))); }
  void doubleClickRow(const std::string& text) {
    const int y = rowY(rowOf(text));
    press(100, y, 1);
    if (alive()) press(100, y, 2);
  }
  // Clicks into the name field and types `text`, in pieces as SDL reports typed text (at most
  // 31 bytes an event, never inside a UTF-8 sequence).
  void type(const std::string& text) {
    press(30, kH - 65 + 11);
    size_t begin = 0;
    while (begin < text.size()) {
      size_t end = std::min(text.size(), begin + 31);
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      route(GuiTestKit::textInput(app, text.substr(begin, end - begin)));
      begin = end;
    }
  }
  void pressOpen() { press(kW - 218 + 50, kH - 35 + 12); }
  void pressCancel() { press(kW - 110 + 50, kH - 35 + 12); }
  void key(SDL_Keycode sym) { route(GuiTestKit::keyDown(app, sym)); }
  // Chooses item `index` of the drive selector with the mouse: opens its list, clicks the row.
  void chooseDrive(int index) {
    press(75, 21);
    GuiComboBoxDropDown* list = dialog->mDriveCombo->getDropDown();
    ASSERT_NE(list, nullptr) << "the drive list did not open";
    press(list->mX + 20, list->mY + index * list->mRowHeight + list->mRowHeight / 2);
  }

  // The rows of the tree's root with the dialog's .gpx filter, in natural order.
  static std::vector<std::string> rootRows() {
    return {
        "[..]",      "[_tools]",  "[link-to-sub]", "[Locked]",  "[Sub]",
        "[sub2]",    "Alpha.gpx", "alpha.gpx",     "BETA.GPX",  "dangling.gpx (broken link)",
        "link-to-alpha.gpx",      "Zed.Gpx",       "\xC3\x84pfel.gpx"};
  }

  DialogHost* host = nullptr;
  Tree tree;
  AppWindow* app = nullptr;
  Uint32 windowId = 0;
  GuiFileDialog* dialog = nullptr;        // the open dialog, or the save dialog
  GuiSaveFileDialog* saver = nullptr;     // the save dialog when openSave made it
  std::string savedHome;
  bool hadHome = false;
};

TEST_F(FileDialogTest, BuildsItsChildrenAndListsTheStartDirectory) {
  open(tree.root());
  EXPECT_STREQ(dialog->className(), "GuiOpenFileDialog");
  struct Child {
    GuiObject* widget;
    const char* name;
    SDL_Rect rect;
  };
  const Child children[] = {
      {dialog->mDriveCombo, "drive", {10, 10, 140, 22}},
      {dialog->mPathLabel, "", {158, 10, kW - 168, 22}},
      {dialog->mFileList, "files", {10, 62, kW - 20, kH - 135}},
      {dialog->mFileNameInput, "filename", {10, kH - 65, kW - 20, 22}},
      {dialog->mWarningLabel, "", {10, kH - 35, kW - 236, 25}},
      {dialog->mOkButton, "ok", {kW - 218, kH - 35, 100, 25}},
      {dialog->mCancelButton, "cancel", {kW - 110, kH - 35, 100, 25}},
  };
  // The column headers lie in a row above the list and together span its width.
  EXPECT_EQ(dialog->findByName("sort-name"), dialog->mNameHeader);
  EXPECT_EQ(dialog->findByName("sort-size"), dialog->mSizeHeader);
  EXPECT_EQ(dialog->findByName("sort-modified"), dialog->mModifiedHeader);
  EXPECT_EQ(dialog->mNameHeader->mX, 10);
  EXPECT_EQ(dialog->mNameHeader->mX + dialog->mNameHeader->mW, dialog->mSizeHeader->mX);
  EXPECT_EQ(dialog->mSizeHeader->mX + dialog->mSizeHeader->mW, dialog->mModifiedHeader->mX);
  EXPECT_EQ(dialog->mModifiedHeader->mX + dialog->mModifiedHeader->mW, kW - 10);
  for (GuiButton* header : {dialog->mNameHeader, dialog->mSizeHeader, dialog->mModifiedHeader}) {
    EXPECT_EQ(header->mY, 40);
    EXPECT_EQ(header->mY + header->mH, dialog->mFileList->mY);
  }
  for (const Child& c : children) {
    ASSERT_NE(c.widget, nullptr) << c.name;
    EXPECT_EQ(c.widget->mName, c.name);
    if (*c.name) {
      EXPECT_EQ(dialog->findByName(c.name), c.widget);
    }
    EXPECT_EQ(c.widget->mX, c.rect.x) << c.name;
    EXPECT_EQ(c.widget->mY, c.rect.y) << c.name;
    EXPECT_EQ(c.widget->mW, c.rect.w) << c.name;
    EXPECT_EQ(c.widget->mH, c.rect.h) << c.name;
  }
  EXPECT_EQ(dialog->mOkButton->mId, 1);
  EXPECT_EQ(dialog->mCancelButton->mId, 0);
  EXPECT_EQ(dialog->mOkButton->mLabel, "Open");
  EXPECT_EQ(dialog->mCancelButton->mLabel, "Cancel");
  EXPECT_EQ(dialog->mPathLabel->mFlags, GUI_LABEL_LEFT | GUI_LABEL_ELIDE);

  EXPECT_EQ(dialog->mCurrentDir, tree.root());
  EXPECT_EQ(dialog->mPathLabel->mText, tree.root());
  EXPECT_EQ(dialog->mPathLabel->mTooltip, tree.root());
  EXPECT_EQ(rowTexts(dialog->mFileList), rootRows());
  ASSERT_EQ(dialog->mEntries.size(), dialog->mFileList->mItems.size());
  for (size_t i = 0; i < dialog->mEntries.size(); ++i) {
    EXPECT_EQ(dialog->mFileList->mItems[i].id, static_cast<int>(i));
  }
  EXPECT_EQ(dialog->getWarningText(), "");
  EXPECT_EQ(dialog->getFilenameText(), "");
  EXPECT_FALSE(dialog->wasAccepted());
  EXPECT_EQ(dialog->getSelectedPath(), "");

  // The drive selector offers the root and the home directory, and shows no choice yet.
  ASSERT_EQ(dialog->mDriveCombo->mItems.size(), 2u);
  EXPECT_EQ(dialog->mDriveCombo->mItems[0].label, "/");
  EXPECT_EQ(dialog->mDriveCombo->mItems[1].label, tree.path("Sub"));
  EXPECT_EQ(dialog->mDriveCombo->getSelectedIndex(), -1);
}

TEST_F(FileDialogTest, StartDirectories) {
  struct Case {
    std::string start;
    std::string current;  // mCurrentDir after construction
    bool readable;
  };
  const std::string cwd = fs::current_path().string();
  const std::vector<Case> cases = {
      {"", cwd, true},
      {".", cwd, true},
      {tree.path("Sub/Deeper/../.."), tree.root(), true},
      {tree.path("link-to-sub"), tree.path("Sub"), true},
      {tree.path("missing"), tree.path("missing"), false},
      {"no/such/place", "no/such/place", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start '" + c.start + "'");
    open(c.start);
    EXPECT_EQ(dialog->mCurrentDir, c.current);
    EXPECT_EQ(dialog->mPathLabel->mText, c.current);
    if (c.readable) {
      EXPECT_EQ(dialog->getWarningText(), "");
      ASSERT_FALSE(dialog->mEntries.empty());
      EXPECT_EQ(dialog->mEntries[0].name, "..");
    } else {
      EXPECT_EQ(dialog->getWarningText(), "Cannot read directory: " + c.current);
      EXPECT_EQ(rowTexts(dialog->mFileList), std::vector<std::string>{"[..]"});
    }
    host->destroyWindow(windowId);
  }
  app = nullptr;
}

TEST_F(FileDialogTest, DriveSelectorOffersTheUserFolders) {
  // HOME is the tree's Sub; its user-dirs.dirs names Deeper and a folder that is missing.
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string config = savedConfig ? savedConfig : "";
  setenv("XDG_CONFIG_HOME", tree.path(".config").c_str(), 1);
  std::ofstream(tree.path(".config/user-dirs.dirs"))
      << "XDG_DESKTOP_DIR=\"$HOME/Deeper\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n";
  open(tree.root());
  std::vector<std::string> labels;
  for (const GuiComboBox::Item& item : dialog->mDriveCombo->mItems) labels.push_back(item.label);
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0], "/");
  EXPECT_EQ(labels[1], tree.path("Sub"));
  EXPECT_EQ(labels[2], tree.path("Sub/Deeper"));
  EXPECT_EQ(std::count(labels.begin(), labels.end(), tree.path("Sub/Music")), 0);
  chooseDrive(2);
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub/Deeper"));
  if (savedConfig) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

// GTK's bookmarks and the recent files are places too.
TEST_F(FileDialogTest, PlacesHoldTheBookmarksAndTheRecentFiles) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string config = savedConfig ? savedConfig : "";
  setenv("XDG_CONFIG_HOME", tree.path(".config").c_str(), 1);
  fs::create_directories(tree.path(".config/gtk-3.0"));
  fs::create_directories(tree.path("with space"));
  std::ofstream(tree.path(".config/gtk-3.0/bookmarks"))
      << "file://" << tree.path("with%20space") << " Rides\n"
      << "sftp://host/srv\n"
      << "file://" << tree.path("missing") << "\n"
      << "file://" << tree.path("_tools") << "\n";
  open(tree.root());
  dialog->setRecentFiles({tree.path("Sub/inner.gpx"), tree.path("gone.gpx"), tree.path("notes.txt"),
                          tree.path("Alpha.gpx")});
  std::vector<std::string> labels;
  for (const GuiComboBox::Item& item : dialog->mDriveCombo->mItems) labels.push_back(item.label);
  const std::vector<std::string> tail(labels.end() - std::min<size_t>(labels.size(), 3),
                                      labels.end());
  EXPECT_EQ(tail, (std::vector<std::string>{tree.path("with space"), tree.path("_tools"),
                                            "Recent"}));
  // Recent lists what is there and passes the filter, newest first; a row opens.
  chooseDrive(static_cast<int>(labels.size()) - 1);
  EXPECT_EQ(rowTexts(dialog->mFileList),
            (std::vector<std::string>{tree.path("Sub/inner.gpx"), tree.path("Alpha.gpx")}));
  EXPECT_EQ(dialog->mPathLabel->mText, "Recent");
  doubleClickRow(tree.path("Sub/inner.gpx"));
  ASSERT_FALSE(alive());
  EXPECT_EQ(host->path, tree.path("Sub/inner.gpx"));
  // A bookmark is entered like any place.
  host->reset();
  open(tree.root());
  chooseDrive(static_cast<int>(labels.size()) - 3);
  EXPECT_EQ(dialog->mCurrentDir, tree.path("with space"));
  if (savedConfig) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(FileDialogPlaces, BookmarkFolders) {
  filedialogtest::Tree tree;
  ASSERT_TRUE(tree.ok());
  const std::string text = "file://" + tree.path("Sub") + "\n" +      // no label
                           "file://" + tree.path("Sub") + " again\n" +  // once only
                           "file://" + tree.path("Sub/Deeper") + " Deep one\r\n" +
                           "file://" + tree.root() + "/%5Ftools\n" +   // an escape
                           "file://" + tree.root() + "/%zz\n" +        // a broken escape
                           "file://" + tree.root() + "/%00\n" +        // a NUL
                           "file://server" + tree.path("Sub") + "\n" + // another machine
                           "file://" + tree.path("Alpha.gpx") + "\n" + // no folder
                           "smb://x/y\n";
  EXPECT_EQ(GuiFileDialogDetail::bookmarkFolders(text),
            (std::vector<std::string>{tree.path("Sub"), tree.path("Sub/Deeper"),
                                      tree.path("_tools")}));
  EXPECT_TRUE(GuiFileDialogDetail::bookmarkFolders("").empty());
}

TEST(FileDialogStart, StartDirectoryIsWhereTheProgramStarted) {
  // The folder is read before main(); a program that changes its current directory (the
  // viewer enters its asset folder) still knows where the user started it.
  const std::string before = fs::current_path().string();
  EXPECT_EQ(GuiFileDialog::startDirectory(), before);
  fs::current_path("/");
  EXPECT_EQ(GuiFileDialog::startDirectory(), before);
  fs::current_path(before);
}

TEST_F(FileDialogTest, DriveSelectorRecoversFromAMissingStartDirectory) {
  open(tree.path("missing"));
  ASSERT_EQ(dialog->getWarningText(), "Cannot read directory: " + tree.path("missing"));
  chooseDrive(0);
  EXPECT_EQ(dialog->mCurrentDir, "/");
  EXPECT_EQ(dialog->getWarningText(), "");
  EXPECT_EQ(dialog->mDriveCombo->getSelectedLabel(), "/");
  ASSERT_FALSE(dialog->mEntries.empty());
  EXPECT_NE(dialog->mEntries[0].name, "..");  // no parent entry at the root
  EXPECT_EQ(host->closed, 0);
}

TEST_F(FileDialogTest, DriveListOverTheFileListIsNoClickOnTheList) {
  open(tree.root());
  // The drop-down lies over the file list; its second row (home) is above a list row.
  chooseDrive(1);
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub"));
  EXPECT_EQ(rowTexts(dialog->mFileList),
            (std::vector<std::string>{"[..]", "[Deeper]", "inner.gpx"}));
  EXPECT_EQ(dialog->mLastClickedIndex, -1);
  EXPECT_EQ(dialog->getFilenameText(), "");
  EXPECT_EQ(dialog->mDriveCombo->getSelectedIndex(), 1);

  // Leaving home clears the choice, so that choosing home again goes back there.
  doubleClickRow("[Deeper]");
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub/Deeper"));
  EXPECT_EQ(dialog->mDriveCombo->getSelectedIndex(), -1);
  chooseDrive(1);
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub"));
}

TEST_F(FileDialogTest, SingleAndDoubleClicks) {
  open(tree.root());
  // A single click on a file fills the name field, the caret behind the name.
  clickRow("Alpha.gpx");
  EXPECT_EQ(dialog->getFilenameText(), "Alpha.gpx");
  EXPECT_EQ(dialog->mFileNameInput->getCursor(), 9);
  EXPECT_EQ(dialog->mLastClickedIndex, rowOf("Alpha.gpx"));
  // On a directory it selects the row and leaves the field alone.
  clickRow("[Sub]");
  EXPECT_EQ(dialog->getFilenameText(), "Alpha.gpx");
  EXPECT_EQ(dialog->mLastClickedIndex, rowOf("[Sub]"));
  EXPECT_EQ(dialog->mFileList->getSelectedIndex(), rowOf("[Sub]"));
  // Below the last row nothing is clicked.
  press(100, kH - 80);
  EXPECT_EQ(dialog->mLastClickedIndex, -1);
  // A second press of a double click on another row than the first is a single click.
  clickRow("Zed.Gpx");
  press(100, rowY(rowOf("BETA.GPX")), 2);
  EXPECT_EQ(dialog->getFilenameText(), "BETA.GPX");
  EXPECT_EQ(dialog->mLastClickedIndex, rowOf("BETA.GPX"));
  EXPECT_TRUE(alive());

  // A double click on a directory enters it and empties the field; on ".." it goes up.
  doubleClickRow("[Sub]");
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub"));
  EXPECT_EQ(dialog->mPathLabel->mText, tree.path("Sub"));
  EXPECT_EQ(dialog->getFilenameText(), "");
  EXPECT_EQ(dialog->mLastClickedIndex, -1);
  doubleClickRow("[..]");
  EXPECT_EQ(dialog->mCurrentDir, tree.root());
  EXPECT_EQ(rowTexts(dialog->mFileList), rootRows());
  // Through a link to a directory the dialog shows where the link leads.
  doubleClickRow("[link-to-sub]");
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub"));
  EXPECT_EQ(host->closed, 0);

  // A double click on a file accepts it at once.
  doubleClickRow("inner.gpx");
  EXPECT_FALSE(alive());
  EXPECT_EQ(host->closed, 1);
  EXPECT_EQ(host->result, static_cast<int>(ModalResult::Ok));
  EXPECT_TRUE(host->accepted);
  EXPECT_EQ(host->path, tree.path("Sub/inner.gpx"));
}

TEST_F(FileDialogTest, TypedNamesAndPaths) {
  enum Outcome { Accepted, Entered, Warned };
  struct Case {
    std::string typed;
    Outcome outcome;
    std::string expected;  // Accepted: the path; Entered: the directory; Warned: the warning
  };
  ASSERT_EQ(mkfifo(tree.path("fifo.gpx").c_str(), 0600), 0);
  const std::vector<Case> cases = {
      {"Alpha.gpx", Accepted, tree.path("Alpha.gpx")},
      {"Sub/inner.gpx", Accepted, tree.path("Sub/inner.gpx")},
      // The accepted path is normalised; a link keeps its own name.
      {tree.path("Sub/Deeper/../inner.gpx"), Accepted, tree.path("Sub/inner.gpx")},
      {"Sub/../Alpha.gpx", Accepted, tree.path("Alpha.gpx")},
      {"link-to-sub/inner.gpx", Accepted, tree.path("Sub/inner.gpx")},
      {"link-to-alpha.gpx", Accepted, tree.path("link-to-alpha.gpx")},
      // The filter only chooses what is listed.
      {"notes.txt", Accepted, tree.path("notes.txt")},
      {"Sub", Entered, tree.path("Sub")},
      {"link-to-sub", Entered, tree.path("Sub")},
      {tree.path("Sub/Deeper"), Entered, tree.path("Sub/Deeper")},
      {"..", Entered, fs::path(tree.root()).parent_path().string()},
      {"beta.gpx", Warned, "File not found."},  // only BETA.GPX exists
      {"missing.gpx", Warned, "File not found."},
      {"dangling.gpx", Warned, "Broken link."},
      {"loop", Warned, "Broken link."},
      {"/no/such/file.gpx", Warned, "File not found."},
      // Devices and FIFOs would be read forever: only regular files are opened.
      {"/dev/zero", Warned, "Not a regular file."},
      {"/dev/null", Warned, "Not a regular file."},
      {"fifo.gpx", Warned, "Not a regular file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    host->reset();
    open(tree.root());
    type(c.typed);
    ASSERT_EQ(dialog->getFilenameText(), c.typed);
    pressOpen();
    switch (c.outcome) {
      case Accepted:
        EXPECT_FALSE(alive());
        EXPECT_EQ(host->result, static_cast<int>(ModalResult::Ok));
        EXPECT_TRUE(host->accepted);
        EXPECT_EQ(host->path, c.expected);
        break;
      case Entered:
        ASSERT_TRUE(alive());
        EXPECT_EQ(dialog->mCurrentDir, c.expected);
        EXPECT_EQ(dialog->getFilenameText(), "");
        EXPECT_EQ(dialog->getWarningText(), "");
        EXPECT_FALSE(dialog->wasAccepted());
        break;
      case Warned:
        ASSERT_TRUE(alive());
        EXPECT_EQ(dialog->getWarningText(), c.expected);
        EXPECT_EQ(dialog->mCurrentDir, tree.root());
        EXPECT_EQ(dialog->getFilenameText(), c.typed);
        EXPECT_FALSE(dialog->wasAccepted());
        break;
    }
    EXPECT_EQ(host->closed, c.outcome == Accepted ? 1 : 0);
    if (alive()) host->destroyWindow(windowId);
  }
  app = nullptr;
}

TEST_F(FileDialogTest, EmptyNameFieldAsksForAFileEvenWithADirectoryHighlighted) {
  open(tree.root());
  clickRow("[Sub]");
  pressOpen();
  ASSERT_TRUE(alive());
  EXPECT_EQ(dialog->getWarningText(), "Please select a file.");
  EXPECT_EQ(dialog->mCurrentDir, tree.root());
  // The next successful listing clears the warning.
  doubleClickRow("[Sub]");
  EXPECT_EQ(dialog->getWarningText(), "");
}

TEST_F(FileDialogTest, WarningClearsWhenTheNameChanges) {
  open(tree.root());
  type("missing.gpx");
  pressOpen();
  ASSERT_EQ(dialog->getWarningText(), "File not found.");
  type("x");
  EXPECT_EQ(dialog->getWarningText(), "");
  pressOpen();
  ASSERT_EQ(dialog->getWarningText(), "File not found.");
  clickRow("Alpha.gpx");
  EXPECT_EQ(dialog->getWarningText(), "");
  EXPECT_EQ(dialog->getFilenameText(), "Alpha.gpx");
  // A click that leaves the name as it is keeps the warning.
  dialog->setWarning("Directory not found: /x");
  clickRow("Alpha.gpx");
  clickRow("[Sub]");
  EXPECT_EQ(dialog->getWarningText(), "Directory not found: /x");
}

TEST_F(FileDialogTest, KeysReturnAcceptsEscapeCancels) {
  open(tree.root());
  type("Zed.Gpx");
  key(SDLK_RETURN);
  EXPECT_FALSE(alive());
  EXPECT_TRUE(host->accepted);
  EXPECT_EQ(host->path, tree.path("Zed.Gpx"));

  host->reset();
  open(tree.root());
  type("Sub");
  key(SDLK_KP_ENTER);
  ASSERT_TRUE(alive());
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub"));
  key(SDLK_ESCAPE);
  EXPECT_FALSE(alive());
  EXPECT_EQ(host->result, static_cast<int>(ModalResult::Cancel));
  EXPECT_FALSE(host->accepted);

  // Return on the drive selector opens its list instead of accepting.
  host->reset();
  open(tree.root());
  type("Alpha.gpx");
  press(75, 21);  // opens the list
  press(75, 21);  // and closes it again; the selector keeps the focus
  key(SDLK_RETURN);
  ASSERT_TRUE(alive());
  EXPECT_EQ(host->closed, 0);
}

TEST_F(FileDialogTest, CancelLeavesNoResult) {
  open(tree.root());
  clickRow("Alpha.gpx");
  type("missing.gpx");
  pressOpen();
  ASSERT_TRUE(alive());
  pressCancel();
  EXPECT_FALSE(alive());
  EXPECT_EQ(host->closed, 1);
  EXPECT_EQ(host->result, static_cast<int>(ModalResult::Cancel));
  EXPECT_FALSE(host->accepted);
  EXPECT_EQ(host->path, "");
  // The engine is no longer modal: the dialog closed itself.
  EXPECT_EQ(host->mModalWindow, nullptr);
}

TEST_F(FileDialogTest, NavigationTargetsThatCannotBeResolved) {
  open(tree.root());
  type("kept.gpx");
  const struct {
    std::string target;
  } cases[] = {{"/no/such/dir"}, {tree.path("loop")}, {tree.path("dangling.gpx")}};
  for (const auto& c : cases) {
    dialog->navigateTo(c.target);
    EXPECT_EQ(dialog->getWarningText(), "Directory not found: " + c.target);
    EXPECT_EQ(dialog->mCurrentDir, tree.root());
    EXPECT_EQ(rowTexts(dialog->mFileList), rootRows());
    EXPECT_EQ(dialog->getFilenameText(), "kept.gpx");
  }
}

TEST_F(FileDialogTest, UnreadableDirectoryKeepsTheWayBack) {
  OrdinaryFileAccess ordinary;
  if (!ordinary.active()) GTEST_SKIP() << "root's file access override could not be dropped";
  open(tree.root());
  doubleClickRow("[Locked]");
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Locked"));
  EXPECT_EQ(dialog->getWarningText(), "Cannot read directory: " + tree.path("Locked"));
  // The path label names the directory the (empty) listing belongs to.
  EXPECT_EQ(dialog->mPathLabel->mText, tree.path("Locked"));
  EXPECT_EQ(rowTexts(dialog->mFileList), std::vector<std::string>{"[..]"});
  // The list itself says why it is empty, below the way back.
  EXPECT_FALSE(dialog->mListNotice->mHidden);
  EXPECT_EQ(dialog->mListNotice->mText, "This folder cannot be read.");
  EXPECT_GE(dialog->mListNotice->mY, dialog->mFileList->mY + dialog->mFileList->mRowHeight);
  EXPECT_LE(dialog->mListNotice->mY + dialog->mListNotice->mH,
            dialog->mFileList->mY + dialog->mFileList->mH);
  // A file in it cannot be looked at either, and the warning says so.
  type("secret.gpx");
  pressOpen();
  EXPECT_EQ(dialog->getWarningText(), "File cannot be read.");
  doubleClickRow("[..]");
  EXPECT_EQ(dialog->mCurrentDir, tree.root());
  EXPECT_EQ(dialog->getWarningText(), "");
  EXPECT_TRUE(dialog->mListNotice->mHidden);
  EXPECT_EQ(rowTexts(dialog->mFileList), rootRows());
  // A file that is there but may not be read is no missing file either.
  std::ofstream(tree.path("private.gpx")) << "x\n";
  fs::permissions(tree.path("private.gpx"), fs::perms::none);
  type("private.gpx");
  pressOpen();
  EXPECT_EQ(dialog->getWarningText(), "File cannot be read.");
  EXPECT_TRUE(alive());
}

TEST_F(FileDialogTest, JoinPath) {
  open(tree.root());
  const struct {
    const char* dir;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/a", "b.gpx", "/a/b.gpx"},
      {"/a/", "b.gpx", "/a/b.gpx"},
      {"/a", "/b/c.gpx", "/b/c.gpx"},
      {"/", "..", "/.."},
      {"/a", "", "/a/"},
      {"a", "b/c", "a/b/c"},
      {"/a", "\xC3\x84.gpx", "/a/\xC3\x84.gpx"},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog->joinPath(c.dir, c.name), c.joined) << c.dir;
}

// A dialog that is not the engine's modal window accepts but closes nothing.
TEST_F(FileDialogTest, WithoutModalStateNothingCloses) {
  open(tree.root());
  host->mModalWindow = nullptr;
  type("Alpha.gpx");
  dialog->onAccept();
  EXPECT_TRUE(dialog->wasAccepted());
  EXPECT_EQ(dialog->getSelectedPath(), tree.path("Alpha.gpx"));
  EXPECT_EQ(host->closed, 0);
  dialog->onCancel();
  EXPECT_FALSE(dialog->wasAccepted());
  EXPECT_EQ(dialog->getSelectedPath(), "");
  EXPECT_EQ(host->closed, 0);
  EXPECT_TRUE(alive());
}

// --- Drawing -------------------------------------------------------------------------------

bool isRed(SDL_Color c) { return c.r > 120 && c.g < 90 && c.b < 90 && c.r > c.g + 60; }

TEST_F(FileDialogTest, WarningIsRedAndStaysInsideItsLabel) {
  // A long directory name makes the warning far wider than its label.
  const std::string longName(120, 'x');
  open(tree.path(longName));
  ASSERT_EQ(dialog->getWarningText(), "Cannot read directory: " + tree.path(longName));
  SDL_Renderer* renderer = app->renderer;
  dialog->render(renderer);
  int red = 0;
  int redOutside = 0;
  const SDL_Rect label{10, kH - 35, kW - 236, 25};
  for (int y = kH - 40; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!isRed(GuiTestKit::readPixel(renderer, x, y))) continue;
      const bool inside =
          x >= label.x && x < label.x + label.w && y >= label.y && y < label.y + label.h;
      (inside ? red : redOutside)++;
    }
  }
  EXPECT_GT(red, 100) << "the warning is not drawn in red";
  EXPECT_EQ(redOutside, 0) << "the warning spills out of its label";
  // What is shown keeps the message and the end of the path.
  auto* warning = dynamic_cast<GuiFileDialogDetail::WarningLabel*>(dialog->mWarningLabel);
  ASSERT_NE(warning, nullptr);
  const std::string& shown = warning->shownText();
  EXPECT_EQ(shown.rfind("Cannot read directory: " + kEllipsis, 0), 0u) << shown;
  EXPECT_EQ(dialog->mWarningLabel->mTooltip, dialog->getWarningText());
}

TEST_F(FileDialogTest, PathLabelShortensFromTheLeftAtASeparator) {
  const std::string deep =
      "a-rather-long-folder-name-number-one/and-another-long-folder-name/"
      "yet-another-folder-for-depth/the-last-folder";
  fs::create_directories(tree.path(deep));
  open(tree.path(deep));
  const std::string& shown = dialog->mPathLabel->displayText();
  EXPECT_EQ(shown.rfind(kEllipsis + "/", 0), 0u) << shown;
  const std::string tail = "/the-last-folder";
  ASSERT_GE(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
  int width = 0;
  ASSERT_EQ(TTF_SizeUTF8(GuiDefaultFont, shown.c_str(), &width, nullptr), 0);
  EXPECT_LE(width, kW - 168);
}

TEST(WarningElision, Table) {
  TTF_Font* font = GuiDefaultFont;
  ASSERT_NE(font, nullptr);
  auto width = [&](const std::string& text) {
    int w = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, nullptr);
    return w;
  };
  const std::string message = "Cannot read directory: ";
  const std::string path = "/home/anna/tracks/2024/summer/alps/unreadable";
  const std::string full = message + path;
  struct Case {
    std::string text;
    int width;
    std::string startsWith;
    std::string endsWith;
  };
  const std::vector<Case> cases = {
      {full, width(full), full, ""},  // fits: unchanged
      {full, width(full) - 1, message + kEllipsis + "/", "/unreadable"},
      {full, width(message + kEllipsis + "/unreadable"), message + kEllipsis + "/unreadable", ""},
      // Room for the message but not for the last name: no piece of a name is shown.
      {full, width(message + kEllipsis + "/unreadabl"), message + kEllipsis, message + kEllipsis},
      // No room for the message: the front goes, as with a path label.
      {full, width(kEllipsis + "/alps/unreadable"), kEllipsis + "/", "/unreadable"},
      {"File not found." + path, width(path), kEllipsis, "unreadable"},
      {full, 0, kEllipsis, ""},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    const std::string shown = GuiFileDialogDetail::elideWarning(font, c.text, c.width);
    SCOPED_TRACE("'" + c.text + "' in " + std::to_string(c.width) + " px: '" + shown + "'");
    EXPECT_EQ(shown.rfind(c.startsWith, 0), 0u);
    ASSERT_GE(shown.size(), c.endsWith.size());
    EXPECT_EQ(shown.substr(shown.size() - c.endsWith.size()), c.endsWith);
    if (shown != kEllipsis) {
      EXPECT_LE(width(shown), c.width);
    }
  }
  EXPECT_EQ(GuiFileDialogDetail::elideWarning(nullptr, full, 10), full);
}

// --- German --------------------------------------------------------------------------------
// Runs with the interface language German (ctest runs it so); skipped in other languages.

// Ctrl adds and removes one file, Shift chooses the run from the last click; the name field
// shows the chosen files and accepting hands over every one of them, in the list's order.
TEST_F(FileDialogTest, CtrlAndShiftClicksChooseSeveralFiles) {
  open(tree.root());
  dialog->setMultipleSelection(true);
  clickRow("Alpha.gpx");
  EXPECT_EQ(dialog->getFilenameText(), "Alpha.gpx");
  clickRowWith(KMOD_LCTRL, "Zed.Gpx");
  EXPECT_EQ(dialog->getFilenameText(), "\"Alpha.gpx\" \"Zed.Gpx\"");
  // A folder chosen among them is not opened.
  clickRowWith(KMOD_LCTRL, "[Sub]");
  EXPECT_EQ(dialog->getFilenameText(), "\"Alpha.gpx\" \"Zed.Gpx\"");
  clickRowWith(KMOD_LCTRL, "[Sub]");
  // Ctrl on a chosen file takes it out again.
  clickRowWith(KMOD_LCTRL, "Zed.Gpx");
  EXPECT_EQ(dialog->getFilenameText(), "Alpha.gpx");
  // Shift: the run from the last plain click; the broken link in it is listed, and refused
  // when the names are opened, so the run here stops before it.
  clickRow("Alpha.gpx");
  clickRowWith(KMOD_LSHIFT, "BETA.GPX");
  EXPECT_EQ(dialog->getFilenameText(), "\"Alpha.gpx\" \"alpha.gpx\" \"BETA.GPX\"");
  EXPECT_EQ(dialog->mFileList->getChosenIndices().size(), 3u);
  pressOpen();
  ASSERT_FALSE(alive());
  EXPECT_TRUE(host->accepted);
  EXPECT_EQ(host->path, tree.path("Alpha.gpx"));
}

TEST_F(FileDialogTest, EverySelectedPathIsHandedOverAndEachIsChecked) {
  open(tree.root());
  dialog->setMultipleSelection(true);
  clickRow("BETA.GPX");
  clickRowWith(KMOD_LCTRL, "link-to-alpha.gpx");
  pressOpen();
  ASSERT_FALSE(alive());
  ASSERT_TRUE(host->accepted);
  // The host read the first; the dialog's list of paths is gone with its window, so the
  // check of all of them runs on a dialog that stays: one file that cannot be opened keeps it
  // open and names that file.
  open(tree.root());
  dialog->setMultipleSelection(true);
  type("\"Alpha.gpx\" \"missing.gpx\"");
  pressOpen();
  ASSERT_TRUE(alive());
  EXPECT_EQ(dialog->getWarningText(), "missing.gpx: File not found.");
  EXPECT_TRUE(dialog->getSelectedPaths().empty());
  dialog->setFileName("\"Alpha.gpx\" \"Zed.Gpx\"");
  dialog->validateAndAccept(tree.path("Zed.Gpx"));
  EXPECT_EQ(dialog->getSelectedPath(), tree.path("Zed.Gpx"));
}

// Without multiple selection (the map dialog) a Ctrl or Shift click chooses one row as before,
// and a quoted name is a name like any other.
TEST_F(FileDialogTest, OneFileWithoutMultipleSelection) {
  open(tree.root());
  clickRow("Alpha.gpx");
  clickRowWith(KMOD_LCTRL, "Zed.Gpx");
  EXPECT_EQ(dialog->getFilenameText(), "Zed.Gpx");
  clickRowWith(KMOD_LSHIFT, "alpha.gpx");
  EXPECT_EQ(dialog->getFilenameText(), "alpha.gpx");
  EXPECT_EQ(dialog->mFileList->getChosenIndices(), std::vector<int>{rowOf("alpha.gpx")});
}

TEST(FileDialogNames, QuotedNamesRoundTrip) {
  const std::vector<std::vector<std::string>> lists = {
      {"a.gpx"}, {"a.gpx", "b c.gpx"}, {"say \"hi\".gpx", "back\\slash.gpx"}, {"\xC3\x84pfel.gpx"}};
  for (const auto& names : lists) {
    const std::string text = GuiFileDialogDetail::quotedNames(names);
    EXPECT_EQ(GuiFileDialogDetail::splitQuotedNames(text), names) << text;
  }
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"plain.gpx", {}},                // a name typed as it is
      {"\"open.gpx", {}},              // a quote not closed
      {"\"a.gpx\" b.gpx", {}},          // text between the names
      {"  \"a.gpx\"   \"b.gpx\" ", {"a.gpx", "b.gpx"}},
      {"\"\" \"b.gpx\"", {"b.gpx"}},  // an empty pair of quotes names nothing
  };
  for (const auto& c : cases) EXPECT_EQ(GuiFileDialogDetail::splitQuotedNames(c.text), c.names) << c.text;
}

TEST(FileDialogNames, SizeAndDateColumn) {
  const struct {
    unsigned long long bytes;
    const char* text;
  } sizes[] = {{0, "0 B"},           {999, "999 B"},          {1000, "1.0 kB"},
               {12345, "12.3 kB"},   {4100000, "4.1 MB"},     {2000000000ULL, "2.0 GB"}};
  for (const auto& c : sizes) EXPECT_EQ(GuiFileDialogDetail::sizeText(c.bytes), c.text);
  const char* savedTz = std::getenv("TZ");
  const std::string tz = savedTz ? savedTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  DirEntry file{"ride.gpx", false, false};
  file.stated = true;
  file.size = 26300;
  file.modified = 1714572180;  // 2024-05-01 14:03:00 UTC
  EXPECT_EQ(GuiFileDialogDetail::entryDetail(file), "26.3 kB  2024-05-01 14:03");
  DirEntry folder{"Tracks", true, false};
  folder.stated = true;
  folder.modified = 1714572180;
  EXPECT_EQ(GuiFileDialogDetail::entryDetail(folder), "2024-05-01 14:03");
  EXPECT_EQ(GuiFileDialogDetail::entryDetail(DirEntry{"..", true, false}), "");
  EXPECT_EQ(GuiFileDialogDetail::entryDetail(DirEntry{"x.gpx", false, true}), "");
  if (savedTz) {
    setenv("TZ", tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(ListSelection, ClicksWithAndWithoutModifiers) {
  const struct {
    std::vector<std::tuple<int, bool, bool>> clicks;  // row, Ctrl, Shift
    std::vector<int> chosen;
  } cases[] = {
      {{{3, false, false}}, {3}},
      {{{3, false, false}, {5, false, false}}, {5}},
      {{{3, false, false}, {5, true, false}}, {3, 5}},
      {{{3, false, false}, {5, true, false}, {3, true, false}}, {5}},
      {{{2, false, false}, {5, false, true}}, {2, 3, 4, 5}},
      {{{5, false, false}, {2, false, true}}, {2, 3, 4, 5}},
      // A second Shift click runs from the same anchor and replaces the first run.
      {{{2, false, false}, {5, false, true}, {3, false, true}}, {2, 3}},
      // Ctrl+Shift adds the run to what was chosen.
      {{{0, false, false}, {4, true, false}, {6, true, true}}, {0, 4, 5, 6}},
      // Shift before any click chooses the row alone.
      {{{4, false, true}}, {4}},
  };
  for (const auto& c : cases) {
    GuiListSelection selection;
    for (const auto& [row, ctrl, shift] : c.clicks) selection.click(row, ctrl, shift);
    EXPECT_EQ(selection.rows(), c.chosen);
  }
}

// The save dialog: its suggested name, what it refuses with which words, the extension it adds,
// and the question before it replaces a file.
TEST_F(FileDialogTest, SaveDialogRefusesWhatCannotBeWritten) {
  openSave(tree.root(), "ride.gpx");
  EXPECT_STREQ(dialog->className(), "GuiSaveFileDialog");
  EXPECT_EQ(dialog->getFilenameText(), "ride.gpx");
  EXPECT_EQ(dialog->mOkButton->mLabel, "Save");
  const struct {
    std::string name;
    std::string warning;
  } cases[] = {
      {"", "Please enter a file name."},
      {"nowhere/x.gpx", "Directory not found: " + tree.path("nowhere")},
      {"dangling.gpx", "Broken link."},
      {"/dev/null", "Not a regular file."},
  };
  for (const auto& c : cases) {
    dialog->setFileName(c.name);
    pressOpen();
    ASSERT_TRUE(alive()) << c.name;
    EXPECT_EQ(dialog->getWarningText(), c.warning) << c.name;
  }
  {
    OrdinaryFileAccess ordinary;
    if (ordinary.active()) {
      dialog->setFileName("Locked/x.gpx");
      pressOpen();
      ASSERT_TRUE(alive());
      EXPECT_EQ(dialog->getWarningText(), "File cannot be written.");
    }
  }
  // A folder is entered.
  dialog->setFileName("Sub");
  pressOpen();
  ASSERT_TRUE(alive());
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub"));
  // A name without an extension gets the dialog's first.
  dialog->setFileName("new");
  pressOpen();
  ASSERT_FALSE(alive());
  EXPECT_TRUE(host->accepted);
  EXPECT_EQ(host->path, tree.path("Sub/new.gpx"));
  EXPECT_FALSE(fs::exists(tree.path("Sub/new.gpx")));  // the dialog writes nothing itself
}

TEST_F(FileDialogTest, SaveDialogAsksBeforeItReplacesAFile) {
  openSave(tree.root(), "Alpha.gpx");
  pressOpen();
  ASSERT_TRUE(alive());
  EXPECT_EQ(dialog->getWarningText(), "This file already exists. Replace it?");
  EXPECT_EQ(dialog->mOkButton->mLabel, "Replace");
  // Another name: the question is gone, and comes again for the next existing file.
  press(30, kH - 65 + 11);
  key(SDLK_END);
  route(GuiTestKit::textInput(app, "x"));
  EXPECT_EQ(dialog->getFilenameText(), "Alpha.gpxx");
  EXPECT_EQ(dialog->mOkButton->mLabel, "Save");
  EXPECT_EQ(dialog->getWarningText(), "");
  dialog->setFileName("Zed.Gpx");
  key(SDLK_RETURN);
  ASSERT_TRUE(alive());
  EXPECT_EQ(dialog->mOkButton->mLabel, "Replace");
  // Asked and answered: the second Return replaces it.
  key(SDLK_RETURN);
  ASSERT_FALSE(alive());
  EXPECT_TRUE(host->accepted);
  EXPECT_EQ(host->path, tree.path("Zed.Gpx"));
}

// The option row of the export dialog: its controls sit between the list and the name field.
TEST_F(FileDialogTest, SaveDialogOptionRow) {
  openSave(tree.root(), "view.png", {".png", ".svg", ".pdf"});
  const int listBottom = dialog->mFileList->mY + dialog->mFileList->mH;
  GuiComboBox* what = saver->addChoice("what", "Write", {"Map view", "Graph"}, 1, 120);
  GuiTextCtrl* size = saver->addField("size", "Size", "800x600", 90);
  EXPECT_EQ(dialog->mFileList->mY + dialog->mFileList->mH, listBottom - 30);
  for (GuiObject* option : {static_cast<GuiObject*>(what), static_cast<GuiObject*>(size)}) {
    EXPECT_GE(option->mY, dialog->mFileList->mY + dialog->mFileList->mH);
    EXPECT_LE(option->mY + option->mH, dialog->mFileNameInput->mY);
  }
  EXPECT_GT(size->mX, what->mX + what->mW);
  EXPECT_EQ(dialog->findByName("what"), what);
  EXPECT_EQ(what->getSelectedIndex(), 1);
  EXPECT_EQ(size->mText, "800x600");
  dialog->setFileName("picture");
  pressOpen();
  ASSERT_FALSE(alive());
  EXPECT_EQ(host->path, tree.path("picture.png"));
}

// Tab completes as a shell does: to what every matching name shares, a lone folder with its
// "/", "~" for the home, hidden names only for a typed ".".
TEST_F(FileDialogTest, TabCompletionTable) {
  const std::string home = tree.path("Sub");
  const struct {
    const char* typed;
    std::string completed;
  } cases[] = {
      {"Al", "Alpha.gpx"},        // one name
      {"al", "alpha.gpx"},        // case counts
      {"l", "l"},                 // link-to-alpha.gpx, link-to-sub, loop: "li" and "lo" part
      {"li", "link-to-"},         // what link-to-alpha.gpx and link-to-sub share
      {"link-to-s", "link-to-sub/"},  // a lone folder, through its link
      {"Su", "Sub/"},             // case counts: sub2 does not start with it
      {"s", "sub2/"},
      {"Sub/D", "Sub/Deeper/"},   // inside a folder
      {"Sub/in", "Sub/inner.gpx"},
      {"~/in", "~/inner.gpx"},    // the home (Sub here), kept as typed
      {"~/De", "~/Deeper/"},
      {".co", ".config/"},        // hidden, asked for
      {"co", "co"},               // hidden names are not offered without the dot
      {"zzz", "zzz"},             // nothing starts with it
      {"nowhere/x", "nowhere/x"}, // no such folder
      {"\xC3\x84", "\xC3\x84pfel.gpx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GuiFileDialogDetail::completeName(c.typed, tree.root(), home.c_str()), c.completed)
        << c.typed;
  }
  EXPECT_EQ(GuiFileDialogDetail::completeName(tree.path("Sub/in"), "/", home.c_str()),
            tree.path("Sub/inner.gpx"));
  EXPECT_EQ(GuiFileDialogDetail::expandHome("~", "/h"), "/h");
  EXPECT_EQ(GuiFileDialogDetail::expandHome("~/a.gpx", "/h"), "/h/a.gpx");
  EXPECT_EQ(GuiFileDialogDetail::expandHome("~user/a.gpx", "/h"), "~user/a.gpx");
  EXPECT_EQ(GuiFileDialogDetail::expandHome("a~/b", "/h"), "a~/b");
  EXPECT_EQ(GuiFileDialogDetail::expandHome("~/a", nullptr), "~/a");
}

// The keyboard in the dialog: Tab in the name field, typing and Backspace in the list, the
// arrows and Return, Ctrl+H; a path with "~" is opened from the home.
TEST_F(FileDialogTest, KeyboardThroughout) {
  open(tree.root());
  type("Sub/in");
  key(SDLK_TAB);
  EXPECT_EQ(dialog->getFilenameText(), "Sub/inner.gpx");
  EXPECT_TRUE(alive());
  // Typing into the list selects the first name starting with what was typed.
  clickRow("[..]");
  route(GuiTestKit::textInput(app, "z"));
  EXPECT_EQ(dialog->mFileList->getSelectedIndex(), rowOf("Zed.Gpx"));
  EXPECT_EQ(dialog->getFilenameText(), "Zed.Gpx");
  // Down and Up move the selection; Return on a folder enters it.
  key(SDLK_UP);
  EXPECT_EQ(dialog->mFileList->getSelectedIndex(), rowOf("link-to-alpha.gpx"));
  EXPECT_EQ(dialog->getFilenameText(), "link-to-alpha.gpx");
  dialog->mFileList->setSelectedIndex(rowOf("[Sub]"));
  key(SDLK_RETURN);
  EXPECT_EQ(dialog->mCurrentDir, tree.path("Sub"));
  EXPECT_TRUE(alive());
  // Backspace in the list goes up.
  clickRow("inner.gpx");
  key(SDLK_BACKSPACE);
  EXPECT_EQ(dialog->mCurrentDir, tree.root());
  // Ctrl+H shows the hidden names, and hides them again.
  EXPECT_EQ(rowOf("[Sub]") >= 0, true);
  route(GuiTestKit::keyDown(app, SDLK_h, KMOD_LCTRL));
  const std::vector<std::string> shown = rowTexts(dialog->mFileList);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "[.config]"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), ".hidden.gpx"), shown.end());
  route(GuiTestKit::keyDown(app, SDLK_h, KMOD_LCTRL));
  EXPECT_EQ(rowTexts(dialog->mFileList), rootRows());
  // "~/" is the home folder (Sub in these tests).
  dialog->setFileName("~/inner.gpx");
  pressOpen();
  ASSERT_FALSE(alive());
  EXPECT_EQ(host->path, tree.path("Sub/inner.gpx"));
}

// A click on a column header sorts by it, a second one the other way round; the header shows
// which with an arrow, and the selected row stays selected.
TEST_F(FileDialogTest, ColumnHeadersSort) {
  open(tree.root());
  EXPECT_EQ(dialog->mNameHeader->mLabel, "Name \u25B2");
  EXPECT_EQ(dialog->mSizeHeader->mLabel, "Size");
  clickRow("BETA.GPX");
  const auto pressHeader = [this](GuiButton* header) {
    press(header->mX + header->mW / 2, header->mY + header->mH / 2);
  };
  pressHeader(dialog->mNameHeader);
  EXPECT_EQ(dialog->mNameHeader->mLabel, "Name \u25BC");
  std::vector<std::string> reversed = rootRows();
  // The parent entry and the folders-first grouping stay.
  const auto firstFile =
      std::find_if(reversed.begin(), reversed.end(), [](const std::string& r) { return r[0] != '['; });
  std::reverse(reversed.begin() + 1, firstFile);
  std::reverse(firstFile, reversed.end());
  EXPECT_EQ(rowTexts(dialog->mFileList), reversed);
  EXPECT_EQ(dialog->mFileList->getSelectedIndex(), rowOf("BETA.GPX"));
  EXPECT_EQ(dialog->getFilenameText(), "BETA.GPX");
  // By last change: a file made an hour later than the others comes last, then first.
  std::ofstream(tree.path("zz-newest.gpx")) << "<gpx/>\n";
  std::ofstream(tree.path("aa-oldest.gpx")) << "<gpx/>\n";
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(tree.root(), ec))
    if (e.is_regular_file(ec)) fs::last_write_time(e.path(), now - std::chrono::hours(1), ec);
  fs::last_write_time(tree.path("zz-newest.gpx"), now);
  fs::last_write_time(tree.path("aa-oldest.gpx"), now - std::chrono::hours(5));
  // The files whose time is known (a broken link's is not: it comes after them either way).
  const auto knownFiles = [this] {
    std::vector<std::string> files;
    for (const std::string& r : rowTexts(dialog->mFileList))
      if (r[0] != '[' && r.find("(broken link)") == std::string::npos) files.push_back(r);
    EXPECT_NE(rowTexts(dialog->mFileList).back().find("(broken link)"), std::string::npos);
    return files;
  };
  pressHeader(dialog->mModifiedHeader);
  EXPECT_EQ(dialog->mModifiedHeader->mLabel, "Modified \u25B2");
  EXPECT_EQ(dialog->mNameHeader->mLabel, "Name");
  std::vector<std::string> rows = knownFiles();
  EXPECT_EQ(rows.back(), "zz-newest.gpx");
  EXPECT_EQ(rows.front(), "aa-oldest.gpx");
  pressHeader(dialog->mModifiedHeader);
  rows = knownFiles();
  EXPECT_EQ(rows.front(), "zz-newest.gpx");
  EXPECT_EQ(rows.back(), "aa-oldest.gpx");
  EXPECT_EQ(rowTexts(dialog->mFileList).front(), "[..]");
  // By size: the biggest file last of those with a size.
  std::ofstream(tree.path("big.gpx")) << std::string(5000, 'x');
  pressHeader(dialog->mSizeHeader);
  EXPECT_EQ(dialog->mSizeHeader->mLabel, "Size \u25B2");
  EXPECT_EQ(knownFiles().back(), "big.gpx");
  EXPECT_TRUE(alive());
}

// Tab and Shift+Tab go round the controls; in the name field Tab completes while there is
// something to complete and moves on once there is not; Return on Cancel cancels.
TEST_F(FileDialogTest, TabGoesRoundTheControls) {
  open(tree.root());
  dialog->setFocus(dialog->mFileNameInput);
  const std::vector<GuiObject*> order = {
      dialog->mOkButton,   dialog->mCancelButton,   dialog->mDriveCombo,
      dialog->mNameHeader, dialog->mSizeHeader,     dialog->mModifiedHeader,
      dialog->mFileList,   dialog->mFileNameInput};
  for (GuiObject* expected : order) {
    key(SDLK_TAB);
    EXPECT_EQ(dialog->mFocus, expected) << (expected->mName.empty() ? "?" : expected->mName);
  }
  for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
    route(GuiTestKit::keyDown(app, SDLK_TAB, KMOD_LSHIFT));
    EXPECT_EQ(dialog->mFocus, *it);
  }
  route(GuiTestKit::keyDown(app, SDLK_TAB, KMOD_LSHIFT));
  EXPECT_EQ(dialog->mFocus, dialog->mFileNameInput);  // from the first back to the last
  // Return on a focused header sorts by it.
  dialog->setFocus(dialog->mNameHeader);
  key(SDLK_RETURN);
  EXPECT_TRUE(dialog->sortDescending());
  EXPECT_TRUE(alive());
  // Completion first, then on to the next control.
  type("Sub/in");
  key(SDLK_TAB);
  EXPECT_EQ(dialog->getFilenameText(), "Sub/inner.gpx");
  EXPECT_EQ(dialog->mFocus, dialog->mFileNameInput);
  key(SDLK_TAB);
  EXPECT_EQ(dialog->getFilenameText(), "Sub/inner.gpx");
  EXPECT_EQ(dialog->mFocus, dialog->mOkButton);
  key(SDLK_TAB);
  key(SDLK_RETURN);
  EXPECT_FALSE(alive());
  EXPECT_FALSE(host->accepted);
}

// Typing the start of a name in the name field completes it inline, the rest selected, so that
// Return opens it and typing on replaces the rest.
TEST_F(FileDialogTest, TypedBeginningsCompleteInline) {
  open(tree.root());
  type("Ze");
  EXPECT_EQ(dialog->getFilenameText(), "Zed.Gpx");
  EXPECT_EQ(dialog->mFileNameInput->getSelectedText(), "d.Gpx");
  EXPECT_EQ(dialog->mFileList->getSelectedIndex(), rowOf("Zed.Gpx"));
  // Typing on replaces the completion and completes again.
  route(GuiTestKit::textInput(app, "d"));
  EXPECT_EQ(dialog->getFilenameText(), "Zed.Gpx");
  EXPECT_EQ(dialog->mFileNameInput->getSelectedText(), ".Gpx");
  // Backspace takes the completion away and completes nothing.
  key(SDLK_BACKSPACE);
  EXPECT_EQ(dialog->getFilenameText(), "Zed");
  route(GuiTestKit::textInput(app, "x"));
  EXPECT_EQ(dialog->getFilenameText(), "Zedx");  // nothing starts with it
  key(SDLK_BACKSPACE);
  key(SDLK_BACKSPACE);
  key(SDLK_BACKSPACE);
  key(SDLK_BACKSPACE);
  type("Alp");
  key(SDLK_RETURN);
  ASSERT_FALSE(alive());
  EXPECT_EQ(host->path, tree.path("Alpha.gpx"));
}

// The type filter: its choice is what the list shows, the typed name stays.
TEST_F(FileDialogTest, TypeFilterChoosesWhatIsListed) {
  open(tree.root(), {".gpx", ".txt"});
  dialog->setFilters({{"GPX files", {".gpx"}}, {"Track and text files", {".gpx", ".txt"}},
                      {"All files", {}}},
                     0);
  GuiComboBox* filter = dynamic_cast<GuiComboBox*>(dialog->findByName("filter"));
  ASSERT_NE(filter, nullptr);
  EXPECT_GE(filter->mY, dialog->mFileList->mY + dialog->mFileList->mH);
  EXPECT_LE(filter->mY + filter->mH, dialog->mFileNameInput->mY);
  EXPECT_EQ(rowTexts(dialog->mFileList), rootRows());
  dialog->setFileName("typed");
  auto choose = [&](int index) {
    filter->setSelectedIndex(index, false);
    GuiEvent changed;
    changed.type = GE_Command;
    changed.cmd.cmd_id = GUI_CMD_COMBOBOX_CHANGED;
    changed.cmd.source = filter;
    dialog->onCommand(changed);
  };
  choose(2);
  const std::vector<std::string> all = rowTexts(dialog->mFileList);
  for (const char* name : {"README", "notes.txt", "beta.gpx.bak", "Alpha.gpx"})
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
  choose(1);
  const std::vector<std::string> some = rowTexts(dialog->mFileList);
  EXPECT_NE(std::find(some.begin(), some.end(), "notes.txt"), some.end());
  EXPECT_EQ(std::find(some.begin(), some.end(), "README"), some.end());
  EXPECT_EQ(dialog->getFilenameText(), "typed");
  choose(0);
  EXPECT_EQ(rowTexts(dialog->mFileList), rootRows());
}

// A name too long for the list loses its middle, never its ".gpx"; the pointer on its row shows
// the whole name; it opens under its whole name.
// Every row has its icon, files their size and date at the right; the parent entry neither.
TEST_F(FileDialogTest, RowsCarryIconsSizesAndDates) {
  std::ofstream(tree.path("sized.gpx")) << std::string(2500, 'x');
  open(tree.root());
  const GuiListCtrl::Item* parent = dialog->mFileList->getItem(rowOf("[..]"));
  const GuiListCtrl::Item* folder = dialog->mFileList->getItem(rowOf("[Sub]"));
  const GuiListCtrl::Item* file = dialog->mFileList->getItem(rowOf("sized.gpx"));
  const GuiListCtrl::Item* broken = dialog->mFileList->getItem(rowOf("dangling.gpx (broken link)"));
  ASSERT_TRUE(parent && folder && file && broken);
  EXPECT_EQ(parent->icon, GuiListCtrl::kIconFolder);
  EXPECT_EQ(parent->detail, "");
  EXPECT_EQ(folder->icon, GuiListCtrl::kIconFolder);
  EXPECT_EQ(folder->detail.size(), 16u) << folder->detail;  // a date: 2024-05-01 14:03
  EXPECT_EQ(file->icon, GuiListCtrl::kIconFile);
  EXPECT_EQ(file->detail.rfind("2.5 kB  ", 0), 0u) << file->detail;
  EXPECT_EQ(broken->detail, "");
}

TEST_F(FileDialogTest, LongNamesAreShortenedInTheMiddle) {
  const std::string longName =
      "a-very-long-name-of-a-ride-around-the-lakes-and-over-the-hills-in-summer-2024-part-2.gpx";
  std::ofstream(tree.path(longName)) << "x\n";
  open(tree.root());
  const std::vector<std::string> rows = rowTexts(dialog->mFileList);
  std::string shown;
  int row = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].rfind("a-very", 0) == 0) {
      shown = rows[i];
      row = static_cast<int>(i);
    }
  }
  ASSERT_GE(row, 0);
  EXPECT_NE(shown, longName);
  EXPECT_NE(shown.find(kEllipsis), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 4), ".gpx") << shown;
  int width = 0;
  ASSERT_TRUE(TTF_SizeUTF8(GuiDefaultFont, shown.c_str(), &width, nullptr) == 0);
  EXPECT_LE(width, dialog->mFileList->mW - 24);
  // The tooltip follows the pointer: the whole name on that row, none on a short one.
  route(GuiTestKit::mouseMotion(app, 100, rowY(row)));
  EXPECT_EQ(dialog->mFileList->mTooltip, longName);
  route(GuiTestKit::mouseMotion(app, 100, rowY(rowOf("Alpha.gpx"))));
  EXPECT_EQ(dialog->mFileList->mTooltip, "");
  press(100, rowY(row));
  EXPECT_EQ(dialog->getFilenameText(), longName);
  pressOpen();
  ASSERT_FALSE(alive());
  EXPECT_EQ(host->path, tree.path(longName));
}

// A larger window: the list grows, the rows below it and the buttons keep their distances to
// the edges, long names get the room, what was typed and warned stays.
TEST_F(FileDialogTest, ResizingGrowsTheList) {
  const std::string longName =
      "a-very-long-name-of-a-ride-around-the-lakes-and-over-the-hills-in-summer-2024-part-2.gpx";
  std::ofstream(tree.path(longName)) << "x\n";
  open(tree.root());
  dialog->setFilters({{"GPX files", {".gpx"}}, {"All files", {}}}, 0);
  GuiObject* filter = dialog->findByName("filter");
  ASSERT_NE(filter, nullptr);
  dialog->setFileName("missing.gpx");
  pressOpen();
  ASSERT_EQ(dialog->getWarningText(), "File not found.");
  const SDL_Rect list{dialog->mFileList->mX, dialog->mFileList->mY, dialog->mFileList->mW,
                      dialog->mFileList->mH};
  const int filterY = filter->mY;
  const int okX = dialog->mOkButton->mX;
  const int okY = dialog->mOkButton->mY;
  const int nameW = dialog->mFileNameInput->mW;
  dialog->resize(app->renderer, kW + 600, kH + 200);
  EXPECT_EQ(dialog->mFileList->mX, list.x);
  EXPECT_EQ(dialog->mFileList->mY, list.y);
  EXPECT_EQ(dialog->mFileList->mW, list.w + 600);
  EXPECT_EQ(dialog->mFileList->mH, list.h + 200);
  EXPECT_EQ(filter->mY, filterY + 200);
  EXPECT_EQ(dialog->mOkButton->mX, okX + 600);
  EXPECT_EQ(dialog->mOkButton->mY, okY + 200);
  EXPECT_EQ(dialog->mFileNameInput->mW, nameW + 600);
  EXPECT_EQ(dialog->getFilenameText(), "missing.gpx");
  EXPECT_EQ(dialog->getWarningText(), "File not found.");
  const std::vector<std::string> rows = rowTexts(dialog->mFileList);
  EXPECT_NE(std::find(rows.begin(), rows.end(), longName), rows.end()) << "not shown in full";
  // The buttons answer where they are now.
  press(okX + 600 + 50, okY + 200 + 12);
  EXPECT_TRUE(alive());
  EXPECT_EQ(dialog->getWarningText(), "File not found.");
  press(dialog->mCancelButton->mX + 50, dialog->mCancelButton->mY + 12);
  EXPECT_FALSE(alive());
}

TEST_F(FileDialogTest, GermanTexts) {
  if (hmTrSystemLanguage().rfind("de", 0) != 0) GTEST_SKIP() << "interface language not German";
  open(tree.root());
  EXPECT_EQ(dialog->mOkButton->mLabel,
            "\xC3\x96"
            "ffnen");
  EXPECT_EQ(dialog->mCancelButton->mLabel, "Abbrechen");
  pressOpen();
  EXPECT_EQ(dialog->getWarningText(), "Bitte eine Datei ausw\xC3\xA4hlen.");
  type("missing.gpx");
  pressOpen();
  EXPECT_EQ(dialog->getWarningText(), "Datei nicht gefunden.");
  dialog->navigateTo("/no/such");
  EXPECT_EQ(dialog->getWarningText(), "Verzeichnis nicht gefunden: /no/such");
  dialog->navigateTo(tree.path("Alpha.gpx"));  // a file canonicalises, but cannot be listed
  EXPECT_EQ(dialog->getWarningText(),
            "Verzeichnis kann nicht gelesen werden: " + tree.path("Alpha.gpx"));
  EXPECT_EQ(dialog->mListNotice->mText, "Dieser Ordner kann nicht gelesen werden.");
  EXPECT_EQ(dialog->mNameHeader->mLabel, "Name \u25B2");
  EXPECT_EQ(dialog->mSizeHeader->mLabel, "Gr\xC3\xB6\xC3\x9F" "e");
  EXPECT_EQ(dialog->mModifiedHeader->mLabel, "Ge\xC3\xA4ndert");
}

}  // namespace
