// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the text control in a window, driven by synthetic SDL events routed through the
// engine as the main loop routes them: editing with keys and text input, Shift selections, the
// mouse (clicks, drags, double clicks), the clipboard, the read-only, password, multi-line and
// word-wrap modes, scrolling with the bars and the wheel, the caret, the drawing, mOnChange and
// bad input. Windows come from SDL's x11 driver when an X server is reachable (the test script
// runs ctest inside Xvfb, so Ctrl+C/X/V go through the X clipboard), else from the dummy driver.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "GuiDefaultFontData.h"
#include "GuiEngine.h"
#include "GuiTestKit.h"
#include "GuiTextCtrl.h"
#include "GuiWindow.h"

namespace {

constexpr SDL_Color kWhite{255, 255, 255, 255};

// The real X clipboard when there is an X server; the dummy driver otherwise.
class Environment : public GuiTestKit::ProgramEngine<GuiTestKit::PassThroughEngine> {
 protected:
  void prepare() override {
    const char* display = std::getenv("DISPLAY");
    bool x11 = false;
    if (display != nullptr && *display != '\0') {
      setenv("SDL_VIDEODRIVER", "x11", 1);
      x11 = SDL_Init(SDL_INIT_VIDEO) == 0;
      SDL_Quit();
    }
    if (!x11) setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::printf("text control tests on the %s video driver\n", x11 ? "x11" : "dummy");
    GuiUseEmbeddedDefaultFont();
  }
  void verify() override { ASSERT_NE(GuiDefaultFace, nullptr); }
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Environment);

class TextCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = Environment::instance();
    ASSERT_NE(engine, nullptr);
    app = engine->createAppWindow(engine, "text control test", 0, 0, 640, 480, SDL_WINDOW_HIDDEN,
                                  SDL_Color{240, 240, 240, 255});
    ASSERT_NE(app, nullptr);
    root = app->main_window;
    SDL_SetModState(KMOD_NONE);
  }
  void TearDown() override {
    if (app) engine->destroyWindow(app->id);
    SDL_SetModState(KMOD_NONE);
    engine->mWindowFocused = false;
  }

  GuiTextCtrl* add(int x, int y, int w, int h, unsigned flags) {
    return root->addChild(new GuiTextCtrl(nullptr, 7, x, y, w, h, kWhite, GuiDefaultFace, flags));
  }
  // A control that has the focus (as after a click on it) with `text`, the caret at the end.
  GuiTextCtrl* focused(const std::string& text, unsigned flags = GUI_TEXTCTRL_NONE, int w = 300,
                       int h = 24) {
    GuiTextCtrl* c = add(20, 20, w, h, flags);
    root->setFocus(c);
    c->setText(text);
    key(SDLK_END, KMOD_CTRL);  // scrolls home without moving the caret
    c->mCursor = static_cast<int>(countCodepoints(text.data(), text.size()));
    return c;
  }

  void route(SDL_Event e) { GuiTestKit::route(*engine, e); }
  void press(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    route(GuiTestKit::mouseDown(app, x, y, button));
  }
  void release(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    route(GuiTestKit::mouseUp(app, x, y, button));
  }
  // Motion with the left button held.
  void drag(int x, int y) { route(GuiTestKit::mouseMotion(app, x, y, SDL_BUTTON_LMASK)); }
  void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    route(GuiTestKit::keyDown(app, sym, mod));
    route(GuiTestKit::key(SDL_KEYUP, app, sym, mod));
  }
  void type(const std::string& text) { route(GuiTestKit::textInput(app, text)); }
  void wheel(int x, int y, int dx, int dy) { route(GuiTestKit::mouseWheel(app, x, y, dy, dx)); }
  // A single click that cannot pair with an earlier one into a double click.
  void click(GuiTextCtrl* c, int x, int y) {
    c->mLastClickTime = SDL_GetTicks() - 10000;
    press(x, y);
    release(x, y);
  }
  // A window point on the line of entry i, just before it (a click there puts the caret at i).
  static std::pair<int, int> before(const GuiTextCtrl* c, int i) {
    const CharMetrics& m = c->mChars[static_cast<size_t>(i)];
    return {m.x - c->mScrollX, m.baseline - 5 - c->mScrollY};
  }
  static std::string clipboard() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
  }

  GuiTestKit::PassThroughEngine* engine = nullptr;
  AppWindow* app = nullptr;
  GuiWindow* root = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

TEST_F(TextCtrlTest, ConstructionLogsCharmapsAndSetsModes) {
  // The character maps are debug records of the SDL log, never standard output.
  GuiTestKit::LogRecords log;
  GuiTextCtrl* c = add(10, 10, 48, 24, GUI_TEXTCTRL_NONE);
  EXPECT_EQ(log.finish(), "");
  const auto& records = log.records;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Charmap 0: platform_id = 1, encoding_id = 0");
  EXPECT_EQ(records[1].text, "Charmap 1: platform_id = 3, encoding_id = 1");
  for (const auto& r : records) EXPECT_EQ(r.priority, SDL_LOG_PRIORITY_DEBUG);
  EXPECT_STREQ(c->className(), "GuiTextCtrl");
  EXPECT_TRUE(c->wantsRenderCache());
  EXPECT_FALSE(c->wantsMouseWheel());
  EXPECT_TRUE(c->mChars.empty());
  EXPECT_EQ(c->getSelection(), std::make_pair(-1, -1));

  struct Case {
    unsigned flags;
    bool multiline, readOnly, password, wordWrap;
  };
  const std::vector<Case> cases = {
      {GUI_TEXTCTRL_MULTILINE, true, false, false, false},
      {GUI_TEXTCTRL_READONLY, false, true, false, false},
      {GUI_TEXTCTRL_WORDWRAP, false, false, false, false},  // wrap needs multi-line
      {GUI_TEXTCTRL_MULTILINE | GUI_TEXTCTRL_WORDWRAP, true, false, false, true},
      {GUI_TEXTCTRL_MULTILINE | GUI_TEXTCTRL_PASSWORD, false, false, true, false},
      {GUI_TEXTCTRL_MULTILINE | GUI_TEXTCTRL_WORDWRAP | GUI_TEXTCTRL_PASSWORD, false, false,
       true, false},
  };
  for (const Case& k : cases) {
    ::testing::internal::CaptureStdout();
    GuiTextCtrl* m = add(10, 40, 100, 100, k.flags);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->mMultiline, k.multiline) << k.flags;
    EXPECT_EQ(m->mReadOnly, k.readOnly) << k.flags;
    EXPECT_EQ(m->mPassword, k.password) << k.flags;
    EXPECT_EQ(m->mWordWrap, k.wordWrap) << k.flags;
    EXPECT_EQ(m->wantsMouseWheel(), k.multiline) << k.flags;
  }

  std::string value = "x";
  EXPECT_TRUE(c->setValueText("42.5"));
  EXPECT_TRUE(c->getValueText(value));
  EXPECT_EQ(value, "42.5");
  // Laid out in window coordinates once added: the pen starts 5 pixels inside.
  EXPECT_EQ(c->mChars.front().x, 10 + 5 + 0);
  EXPECT_EQ(c->mChars.front().baseline, 10 + 5 + 13);
}

// ---------------------------------------------------------------------------------------------
// Editing with keys and text input
// ---------------------------------------------------------------------------------------------

struct Step {
  const char* what;
  std::function<void()> act;
  std::string text;  // mText afterwards
  int cursor;        // mCursor afterwards
  bool changes;      // mOnChange was called (once)
};

void runScript(GuiTextCtrl* c, const std::vector<Step>& steps) {
  int calls = 0;
  c->mOnChange = [&calls] { ++calls; };
  for (const Step& s : steps) {
    const int before = calls;
    s.act();
    EXPECT_EQ(c->mText, s.text) << s.what;
    EXPECT_EQ(c->getCursor(), s.cursor) << s.what;
    EXPECT_EQ(calls - before, s.changes ? 1 : 0) << s.what;
  }
  c->mOnChange = nullptr;
}

TEST_F(TextCtrlTest, SingleLineEditingWithKeys) {
  GuiTextCtrl* c = focused("");
  runScript(c, {
      {"type", [&] { type("Hello"); }, "Hello", 5, true},
      {"type umlaut", [&] { type(" w\xC3\xB6rld"); }, "Hello w\xC3\xB6rld", 11, true},
      {"left x3", [&] { key(SDLK_LEFT); key(SDLK_LEFT); key(SDLK_LEFT); },
       "Hello w\xC3\xB6rld", 8, false},
      {"backspace takes the whole code point", [&] { key(SDLK_BACKSPACE); }, "Hello wrld", 7,
       true},
      {"delete", [&] { key(SDLK_DELETE); }, "Hello wld", 7, true},
      {"home", [&] { key(SDLK_HOME); }, "Hello wld", 0, false},
      {"left at the start", [&] { key(SDLK_LEFT); }, "Hello wld", 0, false},
      {"backspace at the start", [&] { key(SDLK_BACKSPACE); }, "Hello wld", 0, false},
      {"delete at the start", [&] { key(SDLK_DELETE); }, "ello wld", 0, true},
      {"end", [&] { key(SDLK_END); }, "ello wld", 8, false},
      {"right at the end", [&] { key(SDLK_RIGHT); }, "ello wld", 8, false},
      {"delete at the end", [&] { key(SDLK_DELETE); }, "ello wld", 8, false},
      {"return in a single line", [&] { key(SDLK_RETURN); }, "ello wld", 8, false},
      {"tab in a single line", [&] { key(SDLK_TAB); }, "ello wld\t", 9, true},
      {"up and down without lines", [&] { key(SDLK_UP); key(SDLK_DOWN); }, "ello wld\t", 9,
       false},
      {"text input with Ctrl held is ignored",
       [&] {
         SDL_SetModState(KMOD_LCTRL);
         route(GuiTestKit::keyDown(app, SDLK_z, KMOD_LCTRL));
         type("z");
         SDL_SetModState(KMOD_NONE);
       },
       "ello wld\t", 9, false},
      {"composition is ignored",
       [&] {
         SDL_Event e{};
         e.type = SDL_TEXTEDITING;
         e.edit.windowID = app->id;
         SDL_strlcpy(e.edit.text, "k", sizeof(e.edit.text));
         route(e);
       },
       "ello wld\t", 9, false},
      {"euro sign", [&] { key(SDLK_HOME); type("\xE2\x82\xAC"); }, "\xE2\x82\xAC" "ello wld\t",
       1, true},
  });
}

TEST_F(TextCtrlTest, KeysReachOnlyTheFocusedControl) {
  GuiTextCtrl* a = add(20, 20, 200, 24, GUI_TEXTCTRL_NONE);
  GuiTextCtrl* b = add(20, 60, 200, 24, GUI_TEXTCTRL_NONE);
  click(b, 30, 70);
  type("to b");
  EXPECT_EQ(a->mText, "");
  EXPECT_EQ(b->mText, "to b");
  click(a, 30, 30);
  type("to a");
  EXPECT_EQ(a->mText, "to a");
  EXPECT_EQ(b->mText, "to b");
  EXPECT_EQ(engine->mFocusedEditable, static_cast<IEditable*>(a));
}

TEST_F(TextCtrlTest, MultiLineKeys) {
  // Equal glyphs, so that "nearest by x" is plain column arithmetic.
  GuiTextCtrl* c = focused("aaaa\naaaa\naa", GUI_TEXTCTRL_MULTILINE, 300, 200);
  runScript(c, {
      {"home on the last line", [&] { key(SDLK_HOME); }, "aaaa\naaaa\naa", 10, false},
      {"end stops at the text end", [&] { key(SDLK_END); }, "aaaa\naaaa\naa", 12, false},
      {"up from the end", [&] { key(SDLK_UP); }, "aaaa\naaaa\naa", 7, false},
      {"up", [&] { key(SDLK_UP); }, "aaaa\naaaa\naa", 2, false},
      {"up on the first line stays", [&] { key(SDLK_UP); }, "aaaa\naaaa\naa", 2, false},
      {"end stops before the line break", [&] { key(SDLK_END); }, "aaaa\naaaa\naa", 4, false},
      {"down from the line end", [&] { key(SDLK_DOWN); }, "aaaa\naaaa\naa", 9, false},
      {"down to a shorter line", [&] { key(SDLK_DOWN); }, "aaaa\naaaa\naa", 11, false},
      {"down on the last line stays", [&] { key(SDLK_DOWN); }, "aaaa\naaaa\naa", 11, false},
      {"return splits", [&] { key(SDLK_RETURN); }, "aaaa\naaaa\na\na", 12, true},
      {"backspace joins", [&] { key(SDLK_BACKSPACE); }, "aaaa\naaaa\naa", 11, true},
      {"return at the end", [&] { key(SDLK_END); key(SDLK_RETURN); }, "aaaa\naaaa\naa\n", 13,
       true},
  });
  // The caret stands on the empty last line: its trailing entry.
  ASSERT_EQ(c->mChars.size(), 14u);
  EXPECT_EQ(c->mChars.back().x, 20 + 5);
  EXPECT_EQ(c->mChars.back().baseline, c->mChars.front().baseline + 3 * 16);
  key(SDLK_HOME);
  EXPECT_EQ(c->getCursor(), 13);
  key(SDLK_END);
  EXPECT_EQ(c->getCursor(), 13);
}

TEST_F(TextCtrlTest, PageKeysMoveByTheViewHeight) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "aaaa\n";
  GuiTextCtrl* c = focused(text, GUI_TEXTCTRL_MULTILINE, 300, 120);  // (120 - 40) / 16 = 5
  key(SDLK_HOME, KMOD_CTRL);
  c->mCursor = 2;
  key(SDLK_PAGEDOWN);
  EXPECT_EQ(c->getCursor(), 5 * 5 + 2);
  EXPECT_EQ(c->mScrollY % 16, 0);
  key(SDLK_PAGEDOWN);
  EXPECT_EQ(c->getCursor(), 10 * 5 + 2);
  key(SDLK_PAGEUP);
  EXPECT_EQ(c->getCursor(), 5 * 5 + 2);
  key(SDLK_PAGEUP);
  key(SDLK_PAGEUP);  // no line five pages up: the start
  EXPECT_EQ(c->getCursor(), 0);
  EXPECT_EQ(c->mScrollY, 0);
  for (int i = 0; i < 20; ++i) key(SDLK_PAGEDOWN);  // past the last line: the end
  EXPECT_EQ(c->getCursor(), 200);
  EXPECT_GT(c->mScrollY, 0);
  // The caret's line box lies inside the view.
  const CharMetrics& last = c->mChars.back();
  EXPECT_GE(last.baseline - 13 - 3 - c->mScrollY, c->mY);
  EXPECT_LE(last.baseline - 13 - 3 + 16 - c->mScrollY, c->mY + c->mH);
}

// ---------------------------------------------------------------------------------------------
// Selection with Shift, Ctrl+A, mouse and double click
// ---------------------------------------------------------------------------------------------

TEST_F(TextCtrlTest, ShiftSelections) {
  GuiTextCtrl* c = focused("one two three");
  struct Case {
    const char* what;
    std::function<void()> act;
    std::pair<int, int> selection;
    int cursor;
  };
  const std::vector<Case> cases = {
      {"shift+left x3",
       [&] {
         key(SDLK_LEFT, KMOD_LSHIFT);
         key(SDLK_LEFT, KMOD_LSHIFT);
         key(SDLK_LEFT, KMOD_RSHIFT);
       },
       {13, 10}, 10},
      {"shift+home", [&] { key(SDLK_HOME, KMOD_LSHIFT); }, {13, 0}, 0},
      {"shift+right", [&] { key(SDLK_RIGHT, KMOD_LSHIFT); }, {13, 1}, 1},
      {"plain right clears", [&] { key(SDLK_RIGHT); }, {-1, -1}, 2},
      {"shift+end", [&] { key(SDLK_END, KMOD_LSHIFT); }, {2, 13}, 13},
      {"ctrl+a", [&] { key(SDLK_a, KMOD_LCTRL); }, {0, 13}, 13},
  };
  for (const Case& k : cases) {
    k.act();
    EXPECT_EQ(c->getSelection(), k.selection) << k.what;
    EXPECT_EQ(c->getCursor(), k.cursor) << k.what;
  }
  EXPECT_EQ(c->mSelEndByte, 13);
  EXPECT_TRUE(c->isIndexSelected(0));
  EXPECT_TRUE(c->isIndexSelected(12));
  EXPECT_FALSE(c->isIndexSelected(13));
  type("X");  // replaces the selection
  EXPECT_EQ(c->mText, "X");
  EXPECT_EQ(c->getCursor(), 1);
  EXPECT_EQ(c->getSelection(), std::make_pair(-1, -1));

  // Ctrl+A on an empty text selects nothing.
  c->setText("");
  key(SDLK_a, KMOD_LCTRL);
  EXPECT_EQ(c->getSelection(), std::make_pair(-1, -1));

  // Backspace and Delete remove a selection and nothing else.
  c->setText("abcdef");
  c->mCursor = 4;
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_BACKSPACE);
  EXPECT_EQ(c->mText, "abef");
  EXPECT_EQ(c->getCursor(), 2);
  key(SDLK_RIGHT, KMOD_LSHIFT);
  key(SDLK_DELETE);
  EXPECT_EQ(c->mText, "abf");
  EXPECT_EQ(c->getCursor(), 2);
}

TEST_F(TextCtrlTest, MouseClicksAndDrags) {
  GuiTextCtrl* c = focused("Hello world");
  auto [x4, y4] = before(c, 4);
  click(c, x4, y4);
  EXPECT_EQ(c->getCursor(), 4);
  EXPECT_EQ(c->getSelection(), std::make_pair(4, 4));  // anchored, no selection
  EXPECT_EQ(c->getSelectedText(), "");

  // Left to right: the caret moves only on the release.
  auto [x2, y2] = before(c, 2);
  auto [x8, y8] = before(c, 8);
  c->mLastClickTime = 0;
  press(x2, y2);
  drag(x8, y8);
  EXPECT_EQ(c->getSelection(), std::make_pair(2, 8));
  EXPECT_EQ(c->getCursor(), 2);
  release(x8, y8);
  EXPECT_EQ(c->getSelection(), std::make_pair(2, 8));
  EXPECT_EQ(c->getCursor(), 8);
  EXPECT_EQ(c->getSelectedText(), "llo wo");

  // Right to left: normalised, the caret at the right end.
  c->mLastClickTime = 0;
  press(x8, y8);
  drag(x2, y2);
  release(x2, y2);
  EXPECT_EQ(c->getSelection(), std::make_pair(2, 8));
  EXPECT_EQ(c->getCursor(), 8);

  // A release outside the control still ends the drag there (mouse capture).
  c->mLastClickTime = 0;
  press(x2, y2);
  drag(600, y2);
  release(600, 400);
  EXPECT_EQ(c->getSelection(), std::make_pair(2, 11));

  // The 2-pixel band above the first line and anything below it: the end of the text.
  click(c, x4, c->mY + 1);
  EXPECT_EQ(c->getCursor(), 11);
  click(c, x4, c->mY + 2);
  EXPECT_EQ(c->getCursor(), 4);
  // Left of the text: the start; right of it: the end.
  click(c, c->mX + 1, y4);
  EXPECT_EQ(c->getCursor(), 0);
  click(c, c->mX + 290, y4);
  EXPECT_EQ(c->getCursor(), 11);
}

TEST_F(TextCtrlTest, DoubleClickSelectsAWord) {
  GuiTextCtrl* c = focused("  Hello, world_2 (x)");
  struct Case {
    int entry;  // double click just before this entry
    std::pair<int, int> selection;
    int cursor;
  };
  const std::vector<Case> cases = {
      {4, {2, 7}, 7},     // inside "Hello"
      {7, {2, 7}, 7},     // on the comma just after it
      {8, {2, 7}, 7},     // on the space after the comma
      {11, {9, 16}, 16},  // "world_2": the underscore and the digit belong to the word
      {18, {18, 19}, 19},
      {1, {1, 1}, 1},     // separators back to the start: nothing, caret at the click
  };
  for (const Case& k : cases) {
    const auto [x, y] = before(c, k.entry);
    c->mLastClickTime = 0;
    press(x, y);
    release(x, y);
    press(x + 1, y);  // within 3 pixels and 399 ms
    EXPECT_TRUE(c->mWordSelected || k.selection.first == k.selection.second) << k.entry;
    release(x + 1, y);  // keeps the word selected
    EXPECT_EQ(c->getSelection(), k.selection) << k.entry;
    EXPECT_EQ(c->getCursor(), k.cursor) << k.entry;
    EXPECT_FALSE(c->mWordSelected) << k.entry;
  }
  // Two presses further apart than 3 pixels are two single clicks.
  const auto [x, y] = before(c, 4);
  c->mLastClickTime = 0;
  press(x, y);
  release(x, y);
  press(x + 4, y);
  release(x + 4, y);
  EXPECT_EQ(c->getSelection().first, c->getSelection().second);
}

TEST_F(TextCtrlTest, FocusLossClearsTheSelection) {
  GuiTextCtrl* a = focused("some text");
  GuiTextCtrl* b = add(20, 60, 200, 24, GUI_TEXTCTRL_NONE);
  key(SDLK_a, KMOD_LCTRL);
  ASSERT_EQ(a->getSelection(), std::make_pair(0, 9));
  click(b, 30, 70);
  EXPECT_FALSE(a->mFocused);
  EXPECT_EQ(a->getSelection(), std::make_pair(-1, -1));
  EXPECT_EQ(a->mSelStartByte, -1);
  EXPECT_EQ(engine->mFocusedEditable, static_cast<IEditable*>(b));
}

// ---------------------------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------------------------

TEST_F(TextCtrlTest, CopyCutPasteThroughTheClipboard) {
  GuiTextCtrl* c = focused("alpha beta");
  int calls = 0;
  c->mOnChange = [&calls] { ++calls; };

  SDL_SetClipboardText("sentinel");
  key(SDLK_c, KMOD_LCTRL);  // nothing selected: the clipboard stays
  EXPECT_EQ(clipboard(), "sentinel");

  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_c, KMOD_RCTRL);
  EXPECT_EQ(clipboard(), "beta");
  EXPECT_EQ(calls, 0);

  key(SDLK_x, KMOD_LCTRL);
  EXPECT_EQ(clipboard(), "beta");
  EXPECT_EQ(c->mText, "alpha ");
  EXPECT_EQ(c->getCursor(), 6);
  EXPECT_EQ(calls, 1);

  key(SDLK_HOME);
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(c->mText, "betaalpha ");
  EXPECT_EQ(c->getCursor(), 4);
  EXPECT_EQ(calls, 2);

  // A paste replaces the selection.
  key(SDLK_a, KMOD_LCTRL);
  SDL_SetClipboardText("\xC3\xA9t\xC3\xA9");
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(c->mText, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(c->getCursor(), 3);
  EXPECT_EQ(c->getSelection(), std::make_pair(-1, -1));

  // An empty clipboard pastes nothing.
  SDL_SetClipboardText("");
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(c->mText, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(calls, 3);
  c->mOnChange = nullptr;
}

TEST_F(TextCtrlTest, PastedLineBreaksDependOnTheMode) {
  struct Case {
    unsigned flags;
    std::string pasted;
  };
  const std::vector<Case> cases = {
      {GUI_TEXTCTRL_NONE, "a  b c d"},
      {GUI_TEXTCTRL_MULTILINE, "a\r\nb\nc\rd"},
  };
  for (const Case& k : cases) {
    GuiTextCtrl* c = focused("", k.flags, 300, 100);
    SDL_SetClipboardText("a\r\nb\nc\rd");
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(c->mText, k.pasted) << k.flags;
    EXPECT_EQ(c->getCursor(), 8) << k.flags;
  }
}

// Text belongs to the key that produced it: typed quickly before Ctrl+V, the
// letter must not be lost because Ctrl is already held when its text arrives,
// and the text of a Ctrl combination itself is never inserted.
TEST_F(TextCtrlTest, TextInputJudgesCtrlByItsOwnKey) {
  GuiTextCtrl* c = add(20, 20, 200, 24, GUI_TEXTCTRL_NONE);
  root->setFocus(c);
  SDL_SetModState(KMOD_LCTRL);  // Ctrl of the next combination is already down
  route(GuiTestKit::keyDown(app, SDLK_x, KMOD_NONE));
  type("x");
  EXPECT_EQ(c->mText, "x");
  route(GuiTestKit::keyDown(app, SDLK_v, KMOD_LCTRL));
  type("v");  // Ctrl held at the key and still held
  EXPECT_EQ(c->mText.substr(0, 1), "x");
  EXPECT_EQ(c->mText.find('v'), std::string::npos);
  SDL_SetModState(KMOD_NONE);
}

TEST_F(TextCtrlTest, ReadOnlyAllowsMovingSelectingAndCopying) {
  GuiTextCtrl* c = focused("fixed text", GUI_TEXTCTRL_READONLY);
  int calls = 0;
  c->mOnChange = [&calls] { ++calls; };
  SDL_SetClipboardText("pasted");
  type("x");
  key(SDLK_BACKSPACE);
  key(SDLK_LEFT);
  key(SDLK_DELETE);
  key(SDLK_TAB);
  key(SDLK_RETURN);
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(c->mText, "fixed text");
  EXPECT_EQ(c->getCursor(), 9);
  key(SDLK_HOME, KMOD_LSHIFT);
  EXPECT_EQ(c->getSelection(), std::make_pair(9, 0));
  key(SDLK_x, KMOD_LCTRL);
  EXPECT_EQ(c->mText, "fixed text");
  EXPECT_EQ(clipboard(), "pasted");
  key(SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(clipboard(), "fixed tex");
  EXPECT_EQ(calls, 0);
  c->mOnChange = nullptr;
}

TEST_F(TextCtrlTest, PasswordModeHidesAndNeverCopies) {
  GuiTextCtrl* c = focused("s\xC3\xA9" "cret", GUI_TEXTCTRL_PASSWORD | GUI_TEXTCTRL_MULTILINE);
  ASSERT_EQ(c->mChars.size(), 6u);
  for (const CharMetrics& m : c->mChars) EXPECT_EQ(m.codepoint, 0x2022u);
  SDL_SetClipboardText("sentinel");
  key(SDLK_a, KMOD_LCTRL);
  EXPECT_EQ(c->getSelectedText(), "");
  key(SDLK_c, KMOD_LCTRL);
  key(SDLK_x, KMOD_LCTRL);
  EXPECT_EQ(clipboard(), "sentinel");
  EXPECT_EQ(c->mText, "s\xC3\xA9" "cret");
  // Ctrl+A then typing replaces the whole password, as in an ordinary field.
  type("1");
  EXPECT_EQ(c->mText, "1");
  EXPECT_EQ(c->mCursor, 1);
  EXPECT_EQ(c->getSelection(), std::make_pair(-1, -1));
  type("23");
  key(SDLK_a, KMOD_LCTRL);
  key(SDLK_BACKSPACE);  // the selection, as anywhere else
  EXPECT_EQ(c->mText, "");
  type("s\xC3\xA9" "cret");
  key(SDLK_RETURN);  // password fields are single-line
  EXPECT_EQ(c->mText, "s\xC3\xA9" "cret");
  // A Shift selection is replaced too; a paste replaces a selection and is hidden too, line
  // breaks included.
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  type("T");
  EXPECT_EQ(c->mText, "s\xC3\xA9" "crT");
  key(SDLK_LEFT, KMOD_LSHIFT);
  SDL_SetClipboardText("a\nb");
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(c->mText, "s\xC3\xA9" "cra b");
  for (const CharMetrics& m : c->mChars) EXPECT_EQ(m.codepoint, 0x2022u);
  key(SDLK_a, KMOD_LCTRL);
  key(SDLK_DELETE);
  EXPECT_EQ(c->mText, "") << "Delete removes a selected password";
}

TEST_F(TextCtrlTest, OnlyTheLeftButtonSelectsTheMiddleOnePastesThePrimarySelection) {
  // A right or middle click after a left click must neither stretch a selection nor let the
  // next key replace text.
  for (Uint8 button : {Uint8{SDL_BUTTON_RIGHT}, Uint8{SDL_BUTTON_MIDDLE}}) {
    SCOPED_TRACE(button == SDL_BUTTON_RIGHT ? "right button" : "middle button");
    GuiTextCtrl* c = focused("right click test here");
    SDL_SetPrimarySelectionText("");
    const auto [x, y] = before(c, 0);
    click(c, x, y);  // the caret at the start, as a person leaves it
    const auto [cx, cy] = before(c, 15);
    c->mLastClickTime = SDL_GetTicks() - 10000;
    press(cx, cy, button);
    release(cx, cy, button);
    EXPECT_EQ(c->getSelectedText(), "");
    type("X");
    EXPECT_EQ(c->mText.find("here"), c->mText.size() - 4) << c->mText;
    EXPECT_NE(c->mText.find("click test"), std::string::npos) << c->mText;
    c->requestDestroy();
    root->processDestroyQueue();
  }

  // Selecting with the mouse offers the selection; a middle click inserts it at the pointer.
  GuiTextCtrl* source = focused("alpha beta");
  const auto [bx, by] = before(source, 6);
  const auto [ex, ey] = before(source, 10);
  source->mLastClickTime = SDL_GetTicks() - 10000;
  press(bx, by);
  drag(ex + 20, ey);
  release(ex + 20, ey);
  ASSERT_EQ(source->getSelectedText(), "beta");
  char* primary = SDL_GetPrimarySelectionText();
  ASSERT_NE(primary, nullptr);
  EXPECT_STREQ(primary, "beta");
  SDL_free(primary);

  GuiTextCtrl* target = root->addChild(
      new GuiTextCtrl(nullptr, 8, 20, 100, 300, 24, kWhite, GuiDefaultFace, GUI_TEXTCTRL_NONE));
  target->setText("one two");
  const CharMetrics space = target->mChars[3];  // a copy: the press lays the text out again
  press(space.x, space.baseline - 5, SDL_BUTTON_MIDDLE);
  release(space.x, space.baseline - 5, SDL_BUTTON_MIDDLE);
  EXPECT_EQ(target->mText, "onebeta two");
  EXPECT_EQ(source->mText, "alpha beta") << "the source keeps its text";

  // A password field never offers what it holds.
  SDL_SetPrimarySelectionText("kept");
  GuiTextCtrl* secret = focused("hidden", GUI_TEXTCTRL_PASSWORD);
  secret->mLastClickTime = SDL_GetTicks() - 10000;
  const auto [sx, sy] = before(secret, 0);
  press(sx, sy);
  drag(sx + 200, sy);
  release(sx + 200, sy);
  primary = SDL_GetPrimarySelectionText();
  EXPECT_STREQ(primary ? primary : "", "kept");
  SDL_free(primary);
}

// ---------------------------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------------------------

std::string numberedLines(int n, const std::string& tail = "") {
  std::string text;
  for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + tail + "\n";
  return text;
}

TEST_F(TextCtrlTest, WheelScrollsByLinesAndStopsAtTheEnd) {
  GuiTextCtrl* c = focused(numberedLines(30), GUI_TEXTCTRL_MULTILINE, 200, 100);
  key(SDLK_END, KMOD_LCTRL);
  ASSERT_TRUE(c->mVScroll.visible);
  EXPECT_FALSE(c->mHScroll.visible);
  // Content: 31 lines; the last baseline 20 + 5 + 13 + 30 * 16, then descent and 10.
  const int content = 20 + 5 + 13 + 30 * 16 + 4 + 10 - 20;
  const int maxY = (content - 100) / 16 * 16;

  wheel(100, 60, 0, -1);  // towards the user: down one line
  EXPECT_EQ(c->mScrollY, 16);
  wheel(100, 60, 0, -100);
  EXPECT_EQ(c->mScrollY, maxY);
  EXPECT_EQ(c->snappedMaxScrollY(content, 100), maxY);
  wheel(100, 60, 0, 3);
  EXPECT_EQ(c->mScrollY, maxY - 48);
  wheel(100, 60, 0, 100);
  EXPECT_EQ(c->mScrollY, 0);
  // The thumb follows: at the top it starts at the track's start, at the end it ends there.
  EXPECT_EQ(c->mVScroll.thumb.y, c->mVScroll.track.y);
  wheel(100, 60, 0, -100);
  EXPECT_EQ(c->mVScroll.thumb.y + c->mVScroll.thumb.h, c->mVScroll.track.y + c->mVScroll.track.h);
  // With Shift the wheel scrolls sideways as well, but what fits is not scrolled sideways.
  wheel(100, 60, 0, 100);
  SDL_SetModState(KMOD_LSHIFT);
  wheel(100, 60, 0, -2);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(c->mScrollY, 32);
  EXPECT_EQ(c->mScrollX, 0);

  // A single-line field ignores the wheel.
  GuiTextCtrl* single = add(20, 200, 100, 24, GUI_TEXTCTRL_NONE);
  single->setText(std::string(50, 'W'));
  root->setFocus(single);
  wheel(40, 210, 3, -3);
  EXPECT_EQ(single->mScrollY, 0);
  EXPECT_EQ(single->mScrollX, 0);
}

TEST_F(TextCtrlTest, WheelGoesToTheMultiLineControlUnderThePointer) {
  GuiTextCtrl* field = add(20, 300, 100, 24, GUI_TEXTCTRL_NONE);
  GuiTextCtrl* editor = add(20, 20, 200, 100, GUI_TEXTCTRL_MULTILINE);
  editor->setText(numberedLines(30));
  click(field, 30, 310);
  ASSERT_TRUE(field->mFocused);
  wheel(100, 60, 0, -2);
  EXPECT_EQ(editor->mScrollY, 32);
  EXPECT_TRUE(field->mFocused);
}

TEST_F(TextCtrlTest, HorizontalScrollingWithShiftWheelAndTheWheelsSideways) {
  GuiTextCtrl* c = focused(numberedLines(3, std::string(60, 'x')), GUI_TEXTCTRL_MULTILINE, 200,
                           100);
  key(SDLK_END, KMOD_LCTRL);
  ASSERT_TRUE(c->mHScroll.visible);
  EXPECT_FALSE(c->mVScroll.visible);
  SDL_SetModState(KMOD_LSHIFT);
  wheel(100, 60, 0, -2);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(c->mScrollX, 80);
  EXPECT_EQ(c->mScrollY, 0);
  wheel(100, 60, 1, 0);  // a sideways wheel: 40 pixels a step, without Shift
  EXPECT_EQ(c->mScrollX, 40);
  wheel(100, 60, -100, 0);
  // At most to where the caret at the end of the widest line keeps its 20-pixel margin.
  const int width = holmarkgui::detail::contentWidthOf(c->mChars, c->mX);
  EXPECT_EQ(c->mScrollX, width + 20 - 200);
  c->mCursor = 6 + 60;  // the end of the first line
  key(SDLK_END, KMOD_LCTRL);
  key(SDLK_HOME, KMOD_LCTRL);
  const int caretOnScreen = c->mChars[66].x - c->mScrollX;
  EXPECT_EQ(caretOnScreen, c->mX + 200 - 20);
  key(SDLK_HOME);
  EXPECT_EQ(c->mScrollX, 0);
}

TEST_F(TextCtrlTest, ScrollBarPressesNeitherMoveTheCaretNorTheSelection) {
  GuiTextCtrl* c = focused(numberedLines(30, std::string(40, 'x')), GUI_TEXTCTRL_MULTILINE, 200,
                           100);
  key(SDLK_END, KMOD_LCTRL);
  ASSERT_TRUE(c->mVScroll.visible);
  ASSERT_TRUE(c->mHScroll.visible);
  c->mCursor = 3;
  key(SDLK_RIGHT, KMOD_LSHIFT);
  const auto selection = c->getSelection();
  const int cursor = c->getCursor();
  const int viewH = 100 - 12;

  // The vertical track below the thumb: a page of the view height less one line, in whole
  // lines.
  const SDL_Rect track = c->mVScroll.track;
  press(track.x + 5, track.y + track.h - 3);
  EXPECT_EQ(c->mScrollY, (viewH - 16) / 16 * 16);
  drag(track.x + 5, track.y + 3);  // no text selection while the press began on a bar
  release(track.x + 5, track.y + track.h - 3);
  EXPECT_EQ(c->getSelection(), selection);
  EXPECT_EQ(c->getCursor(), cursor);
  EXPECT_FALSE(c->mBarInteraction);
  // Above the thumb: back by the same amount, not below 0.
  c->mLastClickTime = 0;
  press(track.x + 5, track.y + 1);
  release(track.x + 5, track.y + 1);
  EXPECT_EQ(c->mScrollY, 0);

  // Dragging the thumb: whole lines only, within the content.
  const SDL_Rect thumb = c->mVScroll.thumb;
  press(thumb.x + 5, thumb.y + 5);
  EXPECT_TRUE(c->mVScroll.dragging);
  drag(thumb.x + 5, thumb.y + 35);
  EXPECT_GT(c->mScrollY, 0);
  EXPECT_EQ(c->mScrollY % 16, 0);
  drag(thumb.x + 5, thumb.y + 500);
  const int maxY = c->mScrollY;
  EXPECT_EQ(maxY, c->snappedMaxScrollY(holmarkgui::detail::contentHeightOf(c->mChars, -4, c->mY),
                                       viewH));
  release(thumb.x + 5, thumb.y + 500);
  EXPECT_FALSE(c->mVScroll.dragging);
  EXPECT_EQ(c->getSelection(), selection);
  EXPECT_EQ(c->getCursor(), cursor);

  // The horizontal bar: track and thumb the same way.
  const SDL_Rect htrack = c->mHScroll.track;
  press(htrack.x + htrack.w - 2, htrack.y + 5);
  EXPECT_EQ(c->mScrollX, (200 - 12) - 40);
  release(htrack.x + htrack.w - 2, htrack.y + 5);
  const SDL_Rect hthumb = c->mHScroll.thumb;
  press(hthumb.x + 3, hthumb.y + 5);
  drag(hthumb.x - 500, hthumb.y + 5);
  release(hthumb.x - 500, hthumb.y + 5);
  EXPECT_EQ(c->mScrollX, 0);
  EXPECT_EQ(c->getSelection(), selection);
}

TEST_F(TextCtrlTest, CtrlKeysScrollWithoutMovingTheCaret) {
  GuiTextCtrl* c = focused(numberedLines(30, std::string(40, 'x')), GUI_TEXTCTRL_MULTILINE, 200,
                           100);
  // The caret at the end of the text, scrolled into view by Ctrl+Home.
  key(SDLK_HOME, KMOD_LCTRL);
  EXPECT_GT(c->mScrollY, 0);
  const int cursor = c->getCursor();
  const int bottom = c->mScrollY;
  key(SDLK_END, KMOD_LCTRL);  // back to the top-left corner
  EXPECT_EQ(std::make_pair(c->mScrollX, c->mScrollY), std::make_pair(0, 0));
  key(SDLK_DOWN, KMOD_LCTRL);
  key(SDLK_DOWN, KMOD_LCTRL);
  EXPECT_EQ(c->mScrollY, 32);
  key(SDLK_UP, KMOD_LCTRL);
  EXPECT_EQ(c->mScrollY, 16);
  key(SDLK_RIGHT, KMOD_LCTRL);
  key(SDLK_RIGHT, KMOD_LCTRL);
  EXPECT_EQ(c->mScrollX, 2);
  key(SDLK_LEFT, KMOD_LCTRL);
  key(SDLK_LEFT, KMOD_LCTRL);
  key(SDLK_LEFT, KMOD_LCTRL);
  EXPECT_EQ(c->mScrollX, 0);
  for (int i = 0; i < 100; ++i) key(SDLK_DOWN, KMOD_LCTRL);
  EXPECT_LE(c->mScrollY, bottom + 12 + 16);
  EXPECT_EQ(c->mScrollY % 16, 0);
  EXPECT_EQ(c->getCursor(), cursor);

  // A single-line field cannot be scrolled past its text either.
  GuiTextCtrl* field = focused("short");
  for (int i = 0; i < 10; ++i) key(SDLK_RIGHT, KMOD_LCTRL);
  EXPECT_EQ(field->mScrollX, 0);
}

TEST_F(TextCtrlTest, WordWrapNeverScrollsSideways) {
  GuiTextCtrl* c = focused("", GUI_TEXTCTRL_MULTILINE | GUI_TEXTCTRL_WORDWRAP, 120, 100);
  type("the quick brown fox jumps over the lazy dog");
  const int limit = c->mX + 5 + 120 - 22;
  int lines = 1;
  for (size_t i = 1; i < c->mChars.size(); ++i) {
    if (c->mChars[i].baseline != c->mChars[i - 1].baseline) ++lines;
    if (c->mChars[i].codepoint != ' ') {
      EXPECT_LE(c->mChars[i].x + c->mChars[i].width, limit + 1) << i;
    }
  }
  EXPECT_GE(lines, 3);
  EXPECT_FALSE(c->mHScroll.visible);
  key(SDLK_RIGHT, KMOD_LCTRL);
  SDL_SetModState(KMOD_LSHIFT);
  wheel(60, 60, 2, -2);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(c->mScrollX, 0);
  // End on a wrapped line stops before the space at which it was wrapped.
  c->mCursor = 0;
  key(SDLK_END);
  EXPECT_EQ(c->mChars[static_cast<size_t>(c->getCursor())].codepoint, static_cast<Uint32>(' '));
  // Clicking right of that line gives the same place.
  const auto [x, y] = before(c, 0);
  const int end = c->getCursor();
  click(c, c->mX + 115, y);
  EXPECT_EQ(c->getCursor(), end);
}

// ---------------------------------------------------------------------------------------------
// Caret
// ---------------------------------------------------------------------------------------------

TEST_F(TextCtrlTest, CaretFollowsFocusAfterFiftyMilliseconds) {
  GuiTextCtrl* c = add(20, 20, 200, 24, GUI_TEXTCTRL_NONE);
  GuiTextCtrl* other = add(20, 60, 200, 24, GUI_TEXTCTRL_NONE);
  engine->mWindowFocused = true;
  root->setFocus(c);
  c->update(1000);
  EXPECT_FALSE(c->mCaretActive);
  c->update(1049);
  EXPECT_FALSE(c->mCaretActive);
  c->update(1050);
  EXPECT_TRUE(c->mCaretActive);
  EXPECT_TRUE(c->mCaretOn);
  EXPECT_EQ(c->mLastBlink, 1050u);
  EXPECT_EQ(c->mLastActivity, 50u);  // blinking starts at once

  // Focus away and back within 50 ms: nothing happens.
  root->setFocus(other);
  c->update(2000);
  root->setFocus(c);
  c->update(2040);
  c->update(2100);
  EXPECT_TRUE(c->mCaretActive);
  EXPECT_EQ(c->mCaretPendingSince, 0u);

  // Another application's window active: the caret goes.
  engine->mWindowFocused = false;
  c->update(3000);
  c->update(3060);
  EXPECT_FALSE(c->mCaretActive);

  // Tick 0 still starts a pending change.
  engine->mWindowFocused = true;
  c->update(0);
  EXPECT_EQ(c->mCaretPendingSince, 1u);
}

TEST_F(TextCtrlTest, CaretAsksForRedrawsOnlyToBlink) {
  GuiTextCtrl* c = add(20, 20, 200, 24, GUI_TEXTCTRL_NONE);
  engine->mWindowFocused = true;
  root->setFocus(c);
  c->mCaretActive = true;
  c->mLastActivity = 10000;
  c->mLastBlink = 10000;
  c->mCaretOn = true;
  struct Case {
    Uint32 now;
    Uint32 lastBlink;
    bool caretOn;
    bool redraw;
  };
  const std::vector<Case> cases = {
      {10500, 10000, true, false},   // solid for a second after input
      {10999, 10000, false, true},   // solid, but shown off: redraw
      {11000, 10800, true, false},   // blinking, phase not over
      {11299, 10800, false, false},
      {11300, 10800, true, true},    // a phase is over
  };
  for (const Case& k : cases) {
    c->mCaretOn = k.caretOn;
    c->mLastBlink = k.lastBlink;
    c->mDirty = false;
    c->update(k.now);
    EXPECT_EQ(c->mDirty, k.redraw) << k.now;
  }
  // With a selection the caret is not shown and never asks.
  c->setText("abc");
  key(SDLK_a, KMOD_LCTRL);
  c->mDirty = false;
  c->update(20000);
  EXPECT_FALSE(c->mDirty);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

class Canvas : public GuiTestKit::SoftCanvas {
 public:
  Canvas() : SoftCanvas(640, 480) {}
  ~Canvas() { GuiOnRendererDestroyed(renderer()); }  // glyph textures retired while drawing
  bool isBlue(int x, int y) const {
    const SDL_Color c = at(x, y);
    return c.r == 0 && c.g == 0 && c.b == 255;
  }
};

TEST_F(TextCtrlTest, DrawsWhiteBackgroundGlyphsCaretAndSelection) {
  GuiTextCtrl* c = add(20, 20, 200, 24, GUI_TEXTCTRL_NONE);
  root->setFocus(c);
  c->mCaretActive = true;
  {
    // Empty: the caret at (x + 5, 2 pixels below the top), 2 wide, one line high.
    Canvas canvas;
    c->mLastActivity = SDL_GetTicks();
    c->render(canvas.renderer());
    EXPECT_EQ(canvas.grey(25, 22), 0);
    EXPECT_EQ(canvas.grey(26, 22 + 15), 0);
    EXPECT_EQ(canvas.grey(27, 22), 255);
    EXPECT_EQ(canvas.grey(25, 21), 255);
    EXPECT_EQ(canvas.grey(25, 22 + 16), 255);
    EXPECT_EQ(canvas.grey(20, 20), 255);    // the whole area is white
    EXPECT_EQ(canvas.grey(219, 43), 255);
    EXPECT_EQ(canvas.grey(220, 44), 200);   // and nothing outside
  }
  c->setText("WWWW");
  c->mCursor = 2;
  {
    Canvas canvas;
    c->mLastActivity = SDL_GetTicks();
    c->render(canvas.renderer());
    const int caretX = c->mChars[2].x;
    EXPECT_EQ(canvas.grey(caretX, 30), 0);
    // Glyph pixels: some dark grey inside the first W's box.
    int darkest = 255;
    for (int y = 22; y < 38; ++y)
      for (int x = c->mChars[0].x; x < c->mChars[1].x; ++x)
        darkest = std::min(darkest, canvas.grey(x, y));
    EXPECT_LT(darkest, 60);
  }
  {
    // After the blink phase the caret is off.
    Canvas canvas;
    c->mLastActivity = SDL_GetTicks() - 5000;
    c->mLastBlink = SDL_GetTicks() - 600;
    c->mCaretOn = true;
    c->render(canvas.renderer());
    EXPECT_FALSE(c->mCaretOn);
    EXPECT_NE(canvas.grey(c->mChars[2].x, 30), 0);
  }
  key(SDLK_a, KMOD_LCTRL);
  {
    // Selected: blue behind white glyphs, no caret.
    Canvas canvas;
    c->render(canvas.renderer());
    const int top = c->mChars[0].baseline - 13 - 3;
    EXPECT_TRUE(canvas.isBlue(c->mChars[0].x, top));
    EXPECT_TRUE(canvas.isBlue(c->mChars[3].x + 1, top + 15));
    EXPECT_EQ(canvas.grey(c->mChars[3].x + c->mChars[3].width + 1, top + 5), 255);
    bool whiteGlyph = false;
    for (int y = top; y < top + 16; ++y)
      for (int x = c->mChars[0].x; x < c->mChars[1].x; ++x) {
        const SDL_Color p = canvas.at(x, y);
        whiteGlyph |= p.b == 255 && p.r > 200;
      }
    EXPECT_TRUE(whiteGlyph);
  }
  root->setFocus(nullptr);
  {
    // The selection is shown only while focused (and focus loss cleared it anyway).
    Canvas canvas;
    c->render(canvas.renderer());
    EXPECT_FALSE(canvas.isBlue(c->mChars[0].x, c->mChars[0].baseline - 16));
  }
}

TEST_F(TextCtrlTest, DrawsOnlyWholeLinesInsideTheView) {
  GuiTextCtrl* c = add(20, 20, 200, 40, GUI_TEXTCTRL_MULTILINE);  // two lines fit
  c->setText("WWW\nWWW\nWWW\nWWW");
  Canvas canvas;
  c->render(canvas.renderer());
  auto darkest = [&](int line) {
    int d = 255;
    for (int y = 22 + 16 * line; y < 22 + 16 * (line + 1) && y < 60; ++y)
      for (int x = 25; x < 60; ++x) d = std::min(d, canvas.grey(x, y));
    return d;
  };
  EXPECT_LT(darkest(0), 60);
  EXPECT_LT(darkest(1), 60);
  // The third line's box (54 .. 70) does not fit into the view (20 .. 60): not drawn at all.
  EXPECT_EQ(darkest(2), 255);
  // The vertical bar: track and thumb greys.
  ASSERT_TRUE(c->mVScroll.visible);
  EXPECT_EQ(canvas.grey(c->mVScroll.thumb.x + 3, c->mVScroll.thumb.y + 3), 160);
  EXPECT_EQ(canvas.grey(c->mVScroll.track.x + 3, c->mVScroll.track.y + c->mVScroll.track.h - 2),
            230);
}

TEST_F(TextCtrlTest, WindowFramesDrawTheControl) {
  // Through the window's drawing, with or without render caches (whatever the driver offers);
  // with a cache the control is redrawn only after it changed.
  GuiTextCtrl* c = add(20, 20, 200, 60, GUI_TEXTCTRL_MULTILINE);
  c->setText(numberedLines(10));
  root->setFocus(c);
  c->mCaretActive = true;
  c->mLastActivity = SDL_GetTicks();
  for (int i = 0; i < 20; ++i) engine->frameAllWindows();
  SDL_RendererInfo info{};
  const bool caching = SDL_GetRendererInfo(app->renderer, &info) == 0 &&
                       (info.flags & SDL_RENDERER_SOFTWARE) == 0;
  if (caching) {
    EXPECT_FALSE(c->mDirty);
  }
  wheel(60, 40, 0, -1);
  EXPECT_TRUE(c->mDirty);
  engine->frameAllWindows();
  if (caching) {
    EXPECT_FALSE(c->mDirty);
  }
}

// ---------------------------------------------------------------------------------------------
// Text through the interface, mOnChange
// ---------------------------------------------------------------------------------------------

TEST_F(TextCtrlTest, SetTextAndAppendText) {
  GuiTextCtrl* c = focused("0123456789");
  int calls = 0;
  c->mOnChange = [&calls] { ++calls; };
  key(SDLK_LEFT, KMOD_LSHIFT);
  c->setText("0123456789");  // unchanged: no call, but the selection goes
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(c->getSelection(), std::make_pair(-1, -1));
  c->setText("abc");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(c->getCursor(), 3);  // clamped to the new length
  c->mCursor = 1;
  c->appendText("");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(c->getCursor(), 1);
  c->appendText("def");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(c->mText, "abcdef");
  EXPECT_EQ(c->getCursor(), 6);
  c->mOnChange = nullptr;
}

TEST_F(TextCtrlTest, NarrowFieldKeepsTheCaretInSight) {
  // An angle field: whenever the text is wider than the field, the caret stays 20 to 28 pixels
  // from its left edge, after typing and after a paste alike.
  GuiTextCtrl* c = focused("", GUI_TEXTCTRL_NONE, 48, 24);
  const auto caretOnScreen = [c] {
    int x = 0, baseline = 0;
    holmarkgui::detail::caretPoint(c->mChars, c->getCursor(), x, baseline);
    return x - c->mScrollX - c->mX;
  };
  type("123456789012345");
  EXPECT_GT(c->mScrollX, 0);
  EXPECT_GE(caretOnScreen(), 20);
  EXPECT_LE(caretOnScreen(), 28);
  key(SDLK_HOME);
  EXPECT_EQ(c->mScrollX, 0);
  SDL_SetClipboardText("3.14159265358979");
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_GE(caretOnScreen(), 20);
  EXPECT_LE(caretOnScreen(), 28);
  // The application then sets a short value: it is not left scrolled out of sight.
  c->setText("90");
  EXPECT_EQ(c->mScrollX, 0);
}

// ---------------------------------------------------------------------------------------------
// Bad input
// ---------------------------------------------------------------------------------------------

TEST_F(TextCtrlTest, InvalidUtf8IsKeptAndEditedBytewise) {
  GuiTextCtrl* c = focused("ab\xFF\xC3(");
  ASSERT_EQ(c->mChars.size(), 5u);
  EXPECT_EQ(c->mChars[2].codepoint, 0xFFFDu);
  EXPECT_EQ(c->mChars[3].codepoint, 0xFFFDu);
  EXPECT_EQ(c->getCursor(), 5);
  Canvas canvas;
  c->render(canvas.renderer());
  key(SDLK_LEFT);
  key(SDLK_LEFT);
  key(SDLK_BACKSPACE);  // the lone 0xFF byte
  EXPECT_EQ(c->mText, "ab\xC3(");
  key(SDLK_RIGHT, KMOD_LSHIFT);
  key(SDLK_c, KMOD_LCTRL);
  key(SDLK_DELETE);
  EXPECT_EQ(c->mText, "ab(");
  // A NUL byte inside the text: the selection is cut there.
  c->setText(std::string("x\0y", 3));
  key(SDLK_a, KMOD_LCTRL);
  EXPECT_EQ(c->getSelectedText(), "x");
}

TEST_F(TextCtrlTest, AMegabytePasteStaysUsable) {
  std::string big;
  big.reserve(1 << 20);
  for (int line = 0; big.size() < (1u << 20); ++line)
    big += "line " + std::to_string(line) + ": lorem ipsum dolor sit amet, consectetur elit\n";
  const std::vector<unsigned> modes = {GUI_TEXTCTRL_MULTILINE,
                                       GUI_TEXTCTRL_MULTILINE | GUI_TEXTCTRL_WORDWRAP,
                                       GUI_TEXTCTRL_NONE};
  for (unsigned flags : modes) {
    GuiTextCtrl* c = focused("start ", flags, 300, 200);
    ASSERT_EQ(SDL_SetClipboardText(big.c_str()), 0);
    key(SDLK_v, KMOD_LCTRL);
    const int count = static_cast<int>(countCodepoints(c->mText.data(), c->mText.size()));
    ASSERT_EQ(c->mText.size(), big.size() + 6) << flags;
    EXPECT_EQ(c->getCursor(), count) << flags;
    // The caret is in view after the paste and the widget still reacts.
    Canvas canvas;
    c->render(canvas.renderer());
    type("!");
    key(SDLK_PAGEUP);
    key(SDLK_HOME, KMOD_LSHIFT);
    key(SDLK_UP);
    click(c, 100, 60);
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(clipboard().size(), big.size() + 7) << flags;
    wheel(100, 60, 0, 5);
    c->render(canvas.renderer());
    key(SDLK_BACKSPACE);
    EXPECT_EQ(c->mText, "") << flags;
  }
}

TEST_F(TextCtrlTest, VeryLongSingleLine) {
  GuiTextCtrl* c = focused(std::string(200000, 'm'), GUI_TEXTCTRL_NONE, 200, 24);
  key(SDLK_HOME, KMOD_LCTRL);
  EXPECT_GT(c->mScrollX, 1000000);
  Canvas canvas;
  c->mCaretActive = true;
  c->mLastActivity = SDL_GetTicks();
  c->render(canvas.renderer());
  // The caret 20 pixels inside the right edge, glyphs to its left.
  EXPECT_EQ(canvas.grey(20 + 200 - 20, 30), 0);
  int darkest = 255;
  for (int y = 26; y < 36; ++y)
    for (int x = 20 + 200 - 30; x < 20 + 200 - 20; ++x)
      darkest = std::min(darkest, canvas.grey(x, y));
  EXPECT_LT(darkest, 100);
  click(c, 100, 30);
  EXPECT_GT(c->getCursor(), 190000);
  // Selected all: the visible part of the line is blue.
  key(SDLK_a, KMOD_LCTRL);
  c->render(canvas.renderer());
  EXPECT_TRUE(canvas.isBlue(22, 23));
  EXPECT_TRUE(canvas.isBlue(195, 36));
  EXPECT_FALSE(canvas.isBlue(210, 36));  // the margin right of the text end
  key(SDLK_HOME);
  EXPECT_EQ(c->mScrollX, 0);
}

}  // namespace
