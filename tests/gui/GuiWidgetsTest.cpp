// SPDX-License-Identifier: GPL-3.0-or-later
// The simple widgets: push, toggle and repeat buttons, radio groups, check boxes, labels with
// eliding, image buttons and panels, cairo panels; their drawing is checked on pixels.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_image.h>
#include <gtest/gtest.h>

#include "GuiButton.h"
#include "GuiButtonGroup.h"
#include "GuiCairoPanel.h"
#include "GuiCheckBox.h"
#include "GuiEngine.h"
#include "GuiImageButton.h"
#include "GuiImagePanel.h"
#include "GuiLabel.h"
#include "GuiTabBar.h"
#include "GuiTestKit.h"
#include "GuiWindow.h"
#include "ScratchFolder.h"
#include "detail/GuiPictureFit.h"

using namespace GuiTestKit;
namespace fs = std::filesystem;

namespace {

// Also the level the pixel probes expect wherever a widget paints nothing: 200 outside the cut
// corners of a button, beside a check box, around a picture.
constexpr SDL_Color kGrey{200, 200, 200, 255};
constexpr SDL_Color kNone{0, 0, 0, 0};
// One character but three bytes in UTF-8, so code that strips it from a string has to use size()
// and not 1.
const std::string kEllipsis = "\xE2\x80\xA6";

// Bounding box of the pixels in `area` of a canvas that satisfy `match`; w = 0 when none do.
template <class Match>
SDL_Rect boundsOf(const SoftCanvas& canvas, SDL_Rect area, Match match) {
  // The minima start past the far edge and the maxima at -1, so the first match sets all four. A
  // single match at (5, 7) ends as {5, 7, 1, 1}.
  int minX = area.x + area.w;
  int minY = area.y + area.h;
  int maxX = -1;
  int maxY = -1;
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      if (!match(canvas.at(x, y))) continue;
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
  }
  // Still -1 means that no pixel matched. This works because the areas passed in start at
  // coordinates of 0 or more; a match at a negative x would look like no match.
  if (maxX < 0) return SDL_Rect{0, 0, 0, 0};
  // The maxima are inclusive, hence the + 1: matches in columns 14 to 45 give a width of 32.
  return SDL_Rect{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

// Grey 128, the shaded side of the bevel, is just not dark. The faint edge pixels of smoothed text
// do not count either, so a box of dark pixels can be a little smaller than the measured text, and
// the caption tests compare with ranges.
bool isDark(SDL_Color c) { return c.r < 128 && c.g < 128 && c.b < 128; }
bool isRed(SDL_Color c) { return c.r > 200 && c.g < 60 && c.b < 60; }

// Writes a w x h PNG of one colour; returns its path.
std::string writePng(const fs::path& dir, const char* name, int w, int h, SDL_Color color) {
  // The surface has an alpha channel, so the alpha of `color` reaches the file as well.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, color.r, color.g, color.b, color.a));
  const std::string path = (dir / name).string();
  IMG_SavePNG(surface, path.c_str());
  SDL_FreeSurface(surface);
  return path;
}

// Gives each test its own engine with one 400 x 300 window and the default font. Widgets are
// either added to `root`, to receive events through the window, or built on the stack and rendered
// straight to a SoftCanvas.
class WidgetTest : public ::testing::Test {
 protected:
  // The font is read only once the engine and the window exist. A failed ASSERT here keeps the
  // test body from running, so tests can use `window`, `root` and `font` without checking them
  // again.
  void SetUp() override {
    useDummyVideo();
    engine = std::make_unique<RecordingEngine>();
    window = engine->createAppWindow(engine.get(), "widgets", 0, 0, 400, 300, 0, kGrey);
    ASSERT_NE(window, nullptr);
    root = window->main_window;
    font = GuiDefaultFont;
    ASSERT_NE(font, nullptr);
  }
  // Members are destroyed in reverse order of declaration, which would remove `tempDir` before the
  // engine. The explicit reset makes the engine go first, while the scratch folder still exists.
  // `window` and `root` must not be used after it.
  void TearDown() override {
    engine.reset();
  }
  // Every button made here has the id 100, so where a test has several of them only the `source`
  // pointer tells their commands apart. The default place is 10,10 with 40 x 20 pixels, whose
  // middle (30, 20) is where the tests press.
  GuiButton* button(int flags, int x = 10, int y = 10, int w = 40, int h = 20) {
    return root->addChild(new GuiButton(nullptr, 100, x, y, w, h, kGrey, "OK", font, flags));
  }
  fs::path temp() {
    if (!tempDir) tempDir.emplace("gui-widgets");
    return tempDir->dir;
  }
  // Measures with the font the widgets are given, so expected widths follow that font and need no
  // fixed pixel numbers.
  int textWidth(const std::string& text) const {
    int w = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, nullptr);
    return w;
  }
  std::unique_ptr<RecordingEngine> engine;
  AppWindow* window = nullptr;
  GuiWindow* root = nullptr;
  TTF_Font* font = nullptr;
  std::optional<ScratchFolder> tempDir;  // made on first use
};

}  // namespace

// A release clicks for x from 11 to 49 and y from 11 to 29: the first column and row of the button
// are excluded, the last ones (49 and 29) are included.
TEST_F(WidgetTest, PushButtonActsOnAReleaseStrictlyInsideItself) {
  GuiButton* b = button(0);  // 10,10 40 x 20
  EXPECT_EQ(b->mBackground.a, 0);
  struct Case {
    const char* what;
    int x, y;
    bool clicks;
  };
  const Case cases[] = {
      {"left edge pixel", 10, 20, false},
      {"one pixel inside the left edge", 11, 20, true},
      {"last pixel on the right", 49, 20, true},
      {"right of the button", 50, 20, false},
      {"top edge pixel", 30, 10, false},
      {"one pixel below the top edge", 30, 11, true},
      {"last row", 30, 29, true},
      {"below the button", 30, 30, false},
      {"far outside", 300, 200, false},
  };
  // The press is the same in each round and only the release moves. Clearing the records first
  // makes the command count belong to this case alone.
  for (const Case& c : cases) {
    engine->records.clear();
    send(window, mouseDown(window, 30, 20));
    EXPECT_TRUE(b->mPressed) << c.what;
    send(window, mouseUp(window, c.x, c.y));
    // The button must let go even when the release is far outside, at (300, 200), so the release
    // has to reach it there too.
    EXPECT_FALSE(b->mPressed) << c.what;
    const auto commands = engine->commands();
    // An ASSERT, because commands[0] is read below and must exist.
    ASSERT_EQ(commands.size(), c.clicks ? 1u : 0u) << c.what;
    if (c.clicks) {
      EXPECT_EQ(commands[0].cmd.cmd_id, GUI_CMD_BUTTON);
      EXPECT_EQ(commands[0].cmd.source_id, 100);
      EXPECT_EQ(commands[0].cmd.param, 0);
      EXPECT_EQ(commands[0].cmd.source, b);
    }
  }
  // A release that arrives without its press (the focused widget gets stray releases) is no
  // click.
  engine->records.clear();
  // Focus is what brings the release to the button here, since no press came before it.
  root->setFocus(b);
  send(window, mouseUp(window, 30, 20));
  EXPECT_TRUE(engine->commands().empty());
}

TEST_F(WidgetTest, EveryPressLogsButtonDownAsADebugRecord) {
  // The trace is a debug record of the SDL log, never a line on standard output.
  GuiButton* push = button(0, 10, 10);
  GuiButton* toggle = button(GUI_BUTTON_TOGGLE, 100, 10);
  auto* check =
      root->addChild(new GuiCheckBox(nullptr, 3, 200, 10, 100, 20, kGrey, "Map", font, 0));
  (void)push;
  (void)toggle;
  (void)check;
  // Capturing starts after the widgets have been made, so the three records expected below are
  // those of the three clicks.
  GuiTestKit::LogRecords log;
  click(window, 20, 20);
  click(window, 110, 20);
  // A right click on purpose: a check box takes presses of any mouse button, and they are logged
  // as well.
  click(window, 205, 15, SDL_BUTTON_RIGHT);
  EXPECT_EQ(log.finish(), "");
  ASSERT_EQ(log.records.size(), 3u);
  for (const auto& r : log.records) {
    EXPECT_EQ(r.text, "BUTTON DOWN");
    EXPECT_EQ(r.priority, SDL_LOG_PRIORITY_DEBUG);
  }
}

// With a delay of 400 and an interval of 60 the first command comes at 400, and the next is due at
// 460 but waits for the frame at 464. Each interval counts from the frame that last fired: after
// 592 the next is due at 652 and fires at 656. A fixed schedule of 400 + 60 n would have fired at
// 640 instead.
TEST_F(WidgetTest, HeldRepeatButtonFiresAfterTheDelayThenAtTheIntervalAndNotOnRelease) {
  struct Case {
    Uint32 delay, interval;
    std::vector<Uint32> expected;  // ms after the press, with 16 ms frames over 1000 ms
  };
  const Case cases[] = {
      {400, 60, {400, 464, 528, 592, 656, 720, 784, 848, 912, 976}},
      {350, 80, {352, 432, 512, 592, 672, 752, 832, 912, 992}},
  };
  for (const Case& c : cases) {
    GuiButton* b = button(GUI_BUTTON_REPEAT);
    b->mRepeatDelay = c.delay;
    b->mRepeatInterval = c.interval;
    engine->records.clear();
    send(window, mouseDown(window, 30, 20));
    const Uint32 start = 5000;
    // Set after the press, so that whatever times the press itself stored are replaced and every
    // update below is measured from 5000.
    b->mPressTime = b->mLastRepeat = start;  // the test drives the clock
    std::vector<Uint32> fired;
    for (Uint32 t = 0; t <= 1000; t += 16) {
      // Comparing the count before and after one update finds the frames that fired; `fired` gets
      // the time since the press, not the absolute tick.
      const size_t before = engine->commands().size();
      root->update(start + t);
      if (engine->commands().size() > before) fired.push_back(t);
    }
    EXPECT_EQ(fired, c.expected) << c.delay;
    EXPECT_TRUE(b->mRepeated);
    // The count at the end of the hold. The release must not add the usual click after repeats
    // have fired, and a late update must not go on repeating.
    const size_t held = engine->commands().size();
    send(window, mouseUp(window, 30, 20));
    EXPECT_EQ(engine->commands().size(), held);  // the release adds none
    root->update(start + 2000);
    EXPECT_EQ(engine->commands().size(), held);  // released: no more repeats
    // The button has to be gone before the next round puts another one in the same place.
    // Processing the queue by hand completes the removal, so `b` must not be used after that.
    b->requestDestroy();
    root->processDestroyQueue();
  }

  // A short click raises exactly one command, on the release.
  GuiButton* b = button(GUI_BUTTON_REPEAT);
  engine->records.clear();
  send(window, mouseDown(window, 30, 20));
  // Here the delay is the button's own default, and the test needs it to be longer than the 200 ms
  // of the update below. No repeat has fired then, so the release counts as a normal click.
  b->mPressTime = b->mLastRepeat = 5000;
  root->update(5000 + 200);
  EXPECT_TRUE(engine->commands().empty());
  send(window, mouseUp(window, 30, 20));
  EXPECT_EQ(engine->commands().size(), 1u);
}

// The two clicks are two presses and two releases, yet only two reports arrive, one per press,
// each with the state after the flip.
TEST_F(WidgetTest, ToggleButtonFlipsOnPressReportsToListenersAndRaisesNoCommand) {
  GuiButton* t = button(GUI_BUTTON_TOGGLE);
  std::vector<bool> reported;
  t->mListeners.push_back([&](GuiButton* source, bool pressed) {
    EXPECT_EQ(source, t);
    reported.push_back(pressed);
  });
  click(window, 30, 20);
  EXPECT_TRUE(t->mPressed);
  click(window, 30, 20);
  EXPECT_FALSE(t->mPressed);
  EXPECT_EQ(reported, (std::vector<bool>{true, false}));
  EXPECT_TRUE(engine->commands().empty());
}

TEST_F(WidgetTest, ValueTextsOfButtonsCheckBoxesAndLabels) {
  GuiButton* push = button(0, 10, 10);
  GuiButton* toggle = button(GUI_BUTTON_TOGGLE, 100, 10);
  auto* check =
      root->addChild(new GuiCheckBox(nullptr, 3, 200, 10, 100, 20, kGrey, "Map", font, 0));
  auto* label = root->addChild(new GuiLabel(nullptr, 4, 10, 100, 100, 20, kGrey, "abc", font, 0));
  int calls = 0;
  // The cast gives both list elements the type GuiButton*, without which the loop's list would
  // have no common type. Both widgets share one counter, which is reset for each of them below.
  for (GuiButton* b : {toggle, static_cast<GuiButton*>(check)}) {
    b->mListeners.push_back([&](GuiButton*, bool) { ++calls; });
  }

  std::string out;
  // A push button has no value to read or set through the text interface, and the refused "1" must
  // not press it. Its state can still be read with getPressedValue.
  EXPECT_FALSE(push->getValueText(out));
  EXPECT_FALSE(push->setValueText("1"));
  EXPECT_FALSE(push->mPressed);
  EXPECT_TRUE(push->getPressedValue(out));
  EXPECT_EQ(out, "0");

  struct Case {
    const char* text;
    bool ok;
    const char* after;
    int calls;  // listener calls so far
  };
  // The rows run in order on one widget, so `after` and `calls` build on the rows before. The
  // second "true" is accepted but changes nothing, so the listener count stays at 1; "0" then
  // releases the widget and makes it 2. Refused texts such as "yes" leave both the state and the
  // count alone.
  const Case cases[] = {
      {"true", true, "1", 1},  {"true", true, "1", 1}, {"1", true, "1", 1},
      {"yes", false, "1", 1},  {"on", false, "1", 1},  {"0", true, "0", 2},
      {"false", true, "0", 2}, {"1", true, "1", 3},
  };
  for (GuiButton* b : {toggle, static_cast<GuiButton*>(check)}) {
    calls = 0;
    // Written straight to the field, which runs no listener, so each widget starts the table
    // released with a count of 0.
    b->mPressed = false;
    for (const Case& c : cases) {
      EXPECT_EQ(b->setValueText(c.text), c.ok) << b->className() << " " << c.text;
      ASSERT_TRUE(b->getValueText(out));
      EXPECT_EQ(out, c.after) << b->className() << " " << c.text;
      EXPECT_EQ(calls, c.calls) << b->className() << " " << c.text;
    }
  }

  EXPECT_TRUE(label->getValueText(out));
  EXPECT_EQ(out, "abc");
  EXPECT_TRUE(label->setValueText("/tmp/x.gpx"));
  EXPECT_EQ(label->mText, "/tmp/x.gpx");
  EXPECT_STREQ(check->className(), "GuiCheckBox");
  EXPECT_STREQ(label->className(), "GuiLabel");
  EXPECT_STREQ(push->className(), "GuiButton");
}

// At most one member is pressed, but none is allowed too: the group starts without a selection and
// can return to that state.
TEST_F(WidgetTest, RadioGroupKeepsOneMemberPressed) {
  GuiButtonGroup group;
  GuiButton* a = button(GUI_BUTTON_TOGGLE, 10, 10);
  GuiButton* b = button(GUI_BUTTON_TOGGLE, 60, 10);
  GuiButton* c = button(GUI_BUTTON_TOGGLE, 110, 10);
  for (GuiButton* member : {a, b, c}) group.add(member);
  // A null member is ignored, and the size stays at 3.
  group.add(nullptr);
  EXPECT_EQ(group.mButtons.size(), 3u);
  EXPECT_EQ(group.getSelected(), nullptr);

  // The buttons are 40 wide and start at x = 10, 60 and 110, so a click at x = 70 hits `b` and one
  // at x = 120 hits `c`.
  click(window, 70, 20);
  EXPECT_EQ(group.getSelected(), b);
  click(window, 120, 20);
  EXPECT_EQ(group.getSelected(), c);
  EXPECT_FALSE(b->mPressed);
  // Cleared by hand, so that a true value after the click can only come from the group's handling
  // of that click.
  a->mDirty = false;
  click(window, 120, 20);  // a toggle press on the selected member releases it
  EXPECT_EQ(group.getSelected(), nullptr);
  EXPECT_TRUE(a->mDirty);  // every other member is cleared and invalidated

  EXPECT_TRUE(a->setValueText("1"));  // value changes reach the group as well
  click(window, 70, 20);
  EXPECT_EQ(group.getSelected(), b);
  EXPECT_FALSE(a->mPressed);
}

TEST_F(WidgetTest, CheckBoxTogglesOnEveryButtonAndIgnoresReleases) {
  auto* check =
      root->addChild(new GuiCheckBox(nullptr, 3, 10, 10, 120, 20, kGrey, "Height", font, 0));
  EXPECT_TRUE(check->isToggle());
  std::vector<bool> reported;
  check->mListeners.push_back([&](GuiButton*, bool pressed) { reported.push_back(pressed); });
  struct Case {
    Uint8 button;
    bool checked;
  };
  // The rows share one check box, and each press flips what the row before left behind, so
  // `checked` alternates and the order of the rows matters.
  const Case cases[] = {{SDL_BUTTON_LEFT, true},
                        {SDL_BUTTON_RIGHT, false},
                        {SDL_BUTTON_MIDDLE, true},
                        {SDL_BUTTON_X1, false}};
  for (const Case& c : cases) {
    send(window, mouseDown(window, 15, 15, c.button));
    send(window, mouseUp(window, 300, 200, c.button));  // ignored, wherever it is
    EXPECT_EQ(check->mPressed, c.checked) << int(c.button);
  }
  // Four presses and four releases gave four reports, so no release was counted.
  EXPECT_EQ(reported, (std::vector<bool>{true, false, true, false}));
  EXPECT_TRUE(engine->commands().empty());
}

// The outline reaches column X + W and row Y + H, one pixel beyond the W x H rectangle, so this 40
// x 20 button covers 41 x 21 pixels. The four outermost corner pixels stay unpainted.
TEST_F(WidgetTest, ButtonFrameIsTheOutlineWithCutCornersAndTheBevel) {
  const int X = 10;
  const int Y = 10;
  const int W = 40;
  const int H = 20;
  // The caption is empty so that no text covers the probes inside the button.
  GuiButton b(nullptr, 1, X, Y, W, H, kGrey, "", font, 0);
  struct Probe {
    int x, y;
    int up;    // grey level not pressed
    int down;  // grey level pressed
  };
  // Going inwards, the first rows probe the outline and its corners (black, or 200 where a corner
  // is cut), then the bevel, then the plain middle. The bevel is two pixels wide, light (255) at
  // the top and left, dark (128) at the bottom and right, and 192 all round while pressed. The
  // sides meet on a diagonal: on row Y + 2 the light part ends at X + W - 3 and the dark part
  // begins at X + W - 2.
  const Probe probes[] = {
      {X + 1, Y, 0, 0},
      {X + W - 1, Y, 0, 0},
      {X, Y, 200, 200},
      {X + W, Y, 200, 200},
      {X, Y + H, 200, 200},
      {X + W, Y + H, 200, 200},
      {X, Y + 1, 0, 0},
      {X + W, Y + 1, 0, 0},
      {X + 1, Y + H, 0, 0},
      {X + W, Y + H - 1, 0, 0},
      {X + 1, Y + 5, 0, 0},
      {X + W - 1, Y + 5, 0, 0},
      {X + 5, Y + H - 1, 0, 0},
      {X + 2, Y + 2, 255, 192},
      {X + W - 3, Y + 2, 255, 192},
      {X + 5, Y + 3, 255, 192},
      {X + 2, Y + H - 3, 255, 192},
      {X + 3, Y + 5, 255, 192},
      {X + 2, Y + H - 2, 128, 192},
      {X + W - 2, Y + H - 2, 128, 192},
      {X + W - 2, Y + 2, 128, 192},
      {X + W - 3, Y + 3, 128, 192},
      {X + 3, Y + H - 3, 128, 192},
      {X + 10, Y + 10, 200, 200},
      {X + 4, Y + 4, 200, 200},
  };
  for (bool pressed : {false, true}) {
    b.mPressed = pressed;
    // A new canvas for each state, so pixels drawn for the other one cannot satisfy a probe.
    SoftCanvas canvas(100, 60);
    b.render(canvas.renderer());
    for (const Probe& p : probes) {
      EXPECT_EQ(canvas.grey(p.x, p.y), pressed ? p.down : p.up)
          << "(" << p.x - X << ", " << p.y - Y << ") pressed " << pressed;
    }
  }

  // A visible colour replaces the bevel by a flat fill of (X + 2, Y + 2, W - 3, H - 3).
  b.setBackgroundColor(SDL_Color{0, 128, 0, 255});
  // The button is still pressed from the last round of the loop, so this is the fill of a pressed
  // button.
  SoftCanvas canvas(100, 60);
  b.render(canvas.renderer());
  // In numbers the fill is {12, 12, 37, 17}. Its last column is 48, and column 49 must still show
  // the black outline, which the last check of this test confirms.
  const SDL_Rect fill =
      boundsOf(canvas, SDL_Rect{0, 0, 100, 60}, [](SDL_Color c) { return c.g == 128 && c.r == 0; });
  EXPECT_EQ(fill.x, X + 2);
  EXPECT_EQ(fill.y, Y + 2);
  EXPECT_EQ(fill.w, W - 3);
  EXPECT_EQ(fill.h, H - 3);
  EXPECT_EQ(canvas.grey(X + W - 1, Y + 5), 0);
}

TEST_F(WidgetTest, ButtonCaptionIsCentredAndMovesDownWhilePressed) {
  int tw = 0;
  int th = 0;
  TTF_SizeUTF8(font, "Open", &tw, &th);
  SDL_Rect up{};
  for (bool pressed : {false, true}) {
    SoftCanvas canvas(200, 100);
    GuiButton b(nullptr, 1, 10, 10, 120, 40, kGrey, "Open", font, 0);
    b.mPressed = pressed;
    b.render(canvas.renderer());
    // The button's area less four pixels on each side, which leaves out the outline and bevel. The
    // black outline would otherwise count as text.
    const SDL_Rect inner{14, 14, 112, 32};
    const SDL_Rect ink = boundsOf(canvas, inner, isDark);
    ASSERT_GT(ink.w, 0);
    // The same whole-number halving as the widget's own centring is assumed here; the visible text
    // must lie within the measured text box placed at this point.
    const int x0 = 10 + (120 - tw) / 2;
    const int y0 = 10 + (40 - th) / 2 + (pressed ? 1 : 0);
    EXPECT_GE(ink.x, x0);
    EXPECT_LE(ink.x + ink.w, x0 + tw);
    EXPECT_GE(ink.y, y0);
    EXPECT_LE(ink.y + ink.h, y0 + th);
    // The unpressed state is drawn first and its box is kept. The pressed caption must then lie
    // exactly one row lower, with the same x.
    if (!pressed) {
      up = ink;
    } else {
      EXPECT_EQ(ink.y, up.y + 1);
      EXPECT_EQ(ink.x, up.x);
    }
  }
}

// The box is 16 x 16 pixels at the widget's top left corner, whatever the widget's height (30
// here): a black frame two pixels thick around a white inside from 2 to 13. The cross follows both
// diagonals, so (7, 7) lies on one, (7, 8) and (13, 2), whose offsets add up to 15, on the other,
// while (7, 2) and (2, 7) stay white.
TEST_F(WidgetTest, CheckBoxDrawsTheBoxTheCrossAndTheCaption) {
  const int X = 10;
  const int Y = 10;
  struct Probe {
    int x, y;
    int unchecked;
    int checked;
  };
  const Probe probes[] = {
      {X, Y, 0, 0},
      {X + 15, Y + 15, 0, 0},
      {X + 15, Y, 0, 0},
      {X, Y + 15, 0, 0},
      {X + 1, Y + 1, 0, 0},
      {X + 14, Y + 14, 0, 0},
      {X + 2, Y + 2, 255, 0},
      {X + 13, Y + 13, 255, 0},
      {X + 7, Y + 7, 255, 0},
      {X + 7, Y + 8, 255, 0},
      {X + 7, Y + 2, 255, 255},
      {X + 2, Y + 7, 255, 255},
      {X + 13, Y + 2, 255, 0},
      {X + 16, Y + 5, 200, 200},
      {X + 5, Y + 16, 200, 200},
  };
  for (bool checked : {false, true}) {
    SoftCanvas canvas(200, 60);
    GuiCheckBox check(nullptr, 1, X, Y, 150, 30, kGrey, "Waypoints", font, 0);
    check.mPressed = checked;
    check.render(canvas.renderer());
    for (const Probe& p : probes) {
      EXPECT_EQ(canvas.grey(p.x, p.y), checked ? p.checked : p.unchecked)
          << "(" << p.x - X << ", " << p.y - Y << ") checked " << checked;
    }
    // The caption starts 25 pixels right of the box's corner, at its top.
    int tw = 0;
    int th = 0;
    TTF_SizeUTF8(font, "Waypoints", &tw, &th);
    // The search starts at X + 17, to the right of the box, whose black frame would otherwise be
    // taken for the caption.
    const SDL_Rect ink = boundsOf(canvas, SDL_Rect{X + 17, Y, 150, 40}, isDark);
    ASSERT_GT(ink.w, 0);
    EXPECT_GE(ink.x, X + 25);
    // Two pixels of slack for the empty space a font may leave before its first glyph.
    EXPECT_LE(ink.x, X + 27);
    EXPECT_GE(ink.y, Y);
    EXPECT_LE(ink.y + ink.h, Y + th);
  }
}

TEST_F(WidgetTest, LabelsDrawOnlyTheirTextLeftAlignedOrCentred) {
  struct Case {
    int flags;
    bool left;
  };
  for (const Case& c : {Case{GUI_LABEL_LEFT, true}, Case{0, false}}) {
    SoftCanvas canvas(300, 80);
    GuiLabel label(nullptr, 1, 20, 10, 200, 40, SDL_Color{255, 0, 0, 255}, "Distance", font,
                   c.flags);
    label.render(canvas.renderer());
    int tw = 0;
    int th = 0;
    TTF_SizeUTF8(font, "Distance", &tw, &th);
    // Only the horizontal place depends on the flag. In both cases the text is centred vertically
    // in the label's 40 rows.
    const int x0 = c.left ? 20 : 20 + (200 - tw) / 2;
    const int y0 = 10 + (40 - th) / 2;
    const SDL_Rect ink = boundsOf(canvas, SDL_Rect{0, 0, 300, 80}, isDark);
    ASSERT_GT(ink.w, 0);
    EXPECT_GE(ink.x, x0);
    EXPECT_LE(ink.x, x0 + 2);  // the first glyph's bearing
    EXPECT_LE(ink.x + ink.w, x0 + tw);
    EXPECT_GE(ink.y, y0);
    EXPECT_LE(ink.y + ink.h, y0 + th);
    // The background colour is not painted.
    EXPECT_EQ(boundsOf(canvas, SDL_Rect{0, 0, 300, 80}, isRed).w, 0);
  }
}

// Elision drops the start of a path. When the cut falls inside a directory name it moves on to the
// next separator: room for "23/alps/long-tour.gpx" after the ellipsis shows only
// "/alps/long-tour.gpx". With no separator left in the tail, or only one at its very end, the tail
// is kept as it fits, since cutting at a final separator would leave nothing to read.
TEST_F(WidgetTest, ElidedLabelsKeepTheTailAndCutAtPathSeparators) {
  struct Case {
    const char* what;
    std::string text;
    std::string widthOf;  // the label is exactly as wide as this text (empty: see `width`)
    int width;
    std::string expected;
  };
  const std::string path = "/home/walker/tracks/2023/alps/long-tour.gpx";
  const std::string windows = "C:\\Users\\walker\\tracks\\alps\\long-tour.gpx";
  const std::vector<Case> cases = {
      {"fits", path, path, 0, path},
      {"cut exactly at a separator", path, kEllipsis + "/alps/long-tour.gpx", 0,
       kEllipsis + "/alps/long-tour.gpx"},
      {"cut inside a directory moves on to its end", path, kEllipsis + "23/alps/long-tour.gpx", 0,
       kEllipsis + "/alps/long-tour.gpx"},
      {"backslashes count as separators", windows, kEllipsis + "ks\\alps\\long-tour.gpx", 0,
       kEllipsis + "\\alps\\long-tour.gpx"},
      {"cut inside the file name keeps its tail", path, kEllipsis + "tour.gpx", 0,
       kEllipsis + "tour.gpx"},
      {"a trailing separator is not a cut", "/aaaaaaaaaaaaaaaa/bbbbbbbb/", kEllipsis + "bbbb/", 0,
       kEllipsis + "bbbb/"},
      {"narrower than the ellipsis and a character", path, "", 4, kEllipsis},
      {"zero width", "abc", "", 0, kEllipsis},
      {"empty text stays empty", "", "", 0, ""},
  };
  for (const Case& c : cases) {
    // Taking the width from a text puts the limit exactly where the case needs it, with any font.
    // The "fits" case is as wide as its own text, so an exact fit must not be elided.
    const int width = c.widthOf.empty() ? c.width : textWidth(c.widthOf);
    GuiLabel label(nullptr, 1, 0, 0, width, 20, kNone, c.text, font, GUI_LABEL_ELIDE);
    EXPECT_EQ(label.displayText(), c.expected) << c.what;
  }

  // Multi-byte characters are never cut in half.
  const std::string umlauts =
      "/Wanderungen/Gr\xC3\xBC"
      "nt\xC3\xA4l/\xC3\x9C"
      "berg\xC3\xA4nge.gpx";
  // Each width is smaller than the whole text, so an ellipsis has to appear in every round.
  for (int width = 5; width < textWidth(umlauts); width += 3) {
    GuiLabel label(nullptr, 1, 0, 0, width, 20, kNone, umlauts, font, GUI_LABEL_ELIDE);
    const std::string shown = label.displayText();
    ASSERT_EQ(shown.compare(0, kEllipsis.size(), kEllipsis), 0) << width;
    const std::string tail = shown.substr(kEllipsis.size());
    // In UTF-8 every byte after the first of a character has 10 as its top two bits. A cut through
    // C3 BC would leave a tail that starts with BC, and BC & C0 is 80. An empty tail, left when
    // only the ellipsis is shown, passes.
    ASSERT_NE(tail.empty() ? 0 : static_cast<unsigned char>(tail[0]) & 0xC0, 0x80) << width;
    // What follows the ellipsis must be the unchanged end of the original text.
    EXPECT_EQ(umlauts.compare(umlauts.size() - tail.size(), tail.size(), tail), 0) << width;
  }
}

TEST_F(WidgetTest, ElisionIsRecomputedOnlyWhenTextOrWidthChange) {
  const std::string path = "/home/walker/tracks/alps/long-tour.gpx";
  GuiLabel label(nullptr, 1, 0, 0, textWidth(kEllipsis + "/long-tour.gpx"), 20, kNone, path, font,
                 GUI_LABEL_ELIDE);
  EXPECT_EQ(label.displayText(), kEllipsis + "/long-tour.gpx");
  // The width the cached text was made for is kept beside it, and a different mW makes the cache
  // stale.
  EXPECT_EQ(label.mElideWidth, label.mW);
  label.mElideText = "cached";  // proves the cache is used while nothing changes
  EXPECT_EQ(label.displayText(), "cached");
  // Changing the field directly is enough, because displayText() compares the width and the text
  // on each call.
  label.mW = textWidth(path);
  EXPECT_EQ(label.displayText(), path);
  label.mText = "/x.gpx";
  EXPECT_EQ(label.displayText(), "/x.gpx");
  // Without the flag the text comes back whole, even at a width of 10 pixels, and the cached text
  // plays no part.
  label.mFlags = 0;
  label.mText = path;
  label.mW = 10;
  EXPECT_EQ(label.displayText(), path);  // no eliding without the flag
}

// This text has no path separators and so loses its end instead of its start, and the cut falls
// between words: the room for "The map could not be" shows "The map could not" and the ellipsis.
TEST_F(WidgetTest, ElidedLabelsShowTheWholeTextAsTooltipUnlessTheyHaveTheirOwn) {
  const std::string sentence = "The map could not be read because the file ends early";
  GuiLabel label(nullptr, 1, 0, 0, textWidth("The map could not be"), 20, kNone, sentence, font,
                 GUI_LABEL_ELIDE | GUI_LABEL_LEFT);
  // The tooltip is brought up to date in update(), so each change of the text below is followed by
  // one before the tooltip is checked.
  label.update(0);
  EXPECT_EQ(label.displayText(), "The map could not" + kEllipsis);
  EXPECT_EQ(label.mTooltip, sentence);
  label.mText = "Ready";  // fits again: the tooltip goes with the elision
  label.update(0);
  EXPECT_EQ(label.mTooltip, "");
  // A tooltip set this way belongs to the caller: update() keeps it even though the text is elided
  // again.
  label.setTooltip("Status of the last action");
  label.mText = sentence;
  label.update(0);
  EXPECT_EQ(label.displayText(), "The map could not" + kEllipsis);
  EXPECT_EQ(label.mTooltip, "Status of the last action");
}

// Two pages in one place: the tab bar shows the selected tab's page and hides the other, which
// the window then neither hits nor draws.
TEST_F(WidgetTest, TabBarShowsTheSelectedTabsPage) {
  GuiButton* figures = button(0, 10, 60, 120, 40);
  GuiButton* splits = button(0, 10, 60, 120, 40);
  auto* bar = root->addChild(new GuiTabBar(nullptr, -1, 10, 30, 200, 24, kGrey, font));
  std::vector<int> told;
  // The listener is attached before the tabs are added. The first tab is selected as it is added,
  // but `told` still starts with the 1 of the first press, so that first selection is not
  // reported.
  bar->mListeners.push_back([&](GuiTabBar* source, int index) {
    EXPECT_EQ(source, bar);
    told.push_back(index);
  });
  EXPECT_EQ(bar->getSelectedIndex(), -1);
  EXPECT_EQ(bar->addTab("Figures", figures), 0);
  EXPECT_EQ(bar->addTab("Splits", splits), 1);
  EXPECT_EQ(bar->getSelectedIndex(), 0);
  EXPECT_FALSE(figures->mHidden);
  EXPECT_TRUE(splits->mHidden);
  // Both pages cover (50, 80), so the hit test shows which one is visible.
  EXPECT_EQ(root->objectAt(50, 80), figures);

  // Each tab as wide as its text with a margin, side by side from the bar's left edge.
  const SDL_Rect first = bar->tabRect(0);
  const SDL_Rect second = bar->tabRect(1);
  EXPECT_EQ(first.x, 10);
  EXPECT_EQ(first.w, textWidth("Figures") + 20);
  EXPECT_EQ(second.x, first.x + first.w + 2);
  EXPECT_EQ(second.w, textWidth("Splits") + 20);
  SDL_Rect part{};
  ASSERT_TRUE(bar->partRect("tab:1", part));
  EXPECT_EQ(part.x, second.x);
  // In turn: an index past the last tab, a negative one, no number at all, text after the number,
  // and a wrong prefix.
  for (const char* bad : {"tab:2", "tab:-1", "tab:", "tab:1x", "tabs"})
    EXPECT_FALSE(bar->partRect(bad, part)) << bad;

  // `told` lists all reports up to and including the row, so the rows depend on their order. A
  // press on the selected tab or on the empty part of the bar leaves it as it was.
  const struct {
    const char* what;
    int x, y;
    int selected;
    std::vector<int> told;
  } presses[] = {
      {"the second tab", second.x + 5, 40, 1, {1}},
      {"the second tab again", second.x + 10, 45, 1, {1}},
      {"the bar past the tabs", 205, 40, 1, {1}},
      {"the first tab", first.x + 2, 33, 0, {1, 0}},
      {"the second tab once more", second.x + second.w - 2, 50, 1, {1, 0, 1}},
  };
  for (const auto& p : presses) {
    click(window, p.x, p.y);
    EXPECT_EQ(bar->getSelectedIndex(), p.selected) << p.what;
    EXPECT_EQ(told, p.told) << p.what;
  }
  EXPECT_TRUE(figures->mHidden);
  EXPECT_FALSE(splits->mHidden);
  EXPECT_EQ(root->objectAt(50, 80), splits);
  std::string value;
  ASSERT_TRUE(bar->getValueText(value));
  EXPECT_EQ(value, "Splits");

  // Out of range, or the tab already selected: nothing happens.
  bar->setSelectedIndex(5, true);
  // The second argument asks for the listeners to be told, yet an index that is out of range or
  // already selected tells them nothing, and three reports remain.
  bar->setSelectedIndex(-1, true);
  bar->setSelectedIndex(1, true);
  EXPECT_EQ(told.size(), 3u);
  EXPECT_FALSE(bar->setValueText("Laps"));
  // Setting the value selects the tab with that label and does report it, as the fourth entry. The
  // quiet change back to tab 1 below still switches the pages but adds no entry.
  EXPECT_TRUE(bar->setValueText("Figures"));
  EXPECT_EQ(told.back(), 0);
  bar->setSelectedIndex(1, false);  // quietly
  EXPECT_EQ(told.size(), 4u);
  EXPECT_TRUE(figures->mHidden);

  // Labels too wide for the bar: tabs of equal width within it.
  bar->setTabLabel(0, "A label far too wide for a bar of two hundred pixels");
  // Tabs normally have the width of their own text. Once they no longer fit, even the short
  // "Splits" gets the same width as the long label, and the last tab must end inside the bar.
  EXPECT_EQ(bar->tabRect(0).w, bar->tabRect(1).w);
  EXPECT_LE(bar->tabRect(1).x + bar->tabRect(1).w, bar->mX + bar->mW);
  EXPECT_STREQ(bar->className(), "GuiTabBar");
}

TEST_F(WidgetTest, TabBarDrawsTheSelectedTabRaised) {
  auto* bar = root->addChild(new GuiTabBar(nullptr, -1, 10, 10, 200, 24, kGrey, font));
  // A tab may have no page, in which case selecting it only changes the bar.
  bar->addTab("One", nullptr);
  bar->addTab("Two", nullptr);
  SoftCanvas canvas(400, 300);
  // Three pixels from the tab's left edge lies within the margin before the text, so the fill is
  // read and not a letter.
  auto tabFill = [&](int index, int dy) {
    const SDL_Rect r = bar->tabRect(index);
    return canvas.at(r.x + 3, r.y + dy);  // left of the label
  };
  auto same = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  // Both rounds draw on the same canvas. In the second round the top rows above tab 0 must be grey
  // again although the first round filled them, so render() has to repaint the bar's background.
  for (int selected : {0, 1}) {
    bar->setSelectedIndex(selected, false);
    bar->render(canvas.renderer());
    const int other = 1 - selected;
    EXPECT_TRUE(same(tabFill(selected, 12), bar->mSelectedColor)) << selected;
    EXPECT_TRUE(same(tabFill(other, 12), bar->mTabColor)) << selected;
    // The selected tab reaches the bar's top; the other starts two pixels lower.
    EXPECT_TRUE(same(tabFill(selected, 1), bar->mSelectedColor)) << selected;
    EXPECT_TRUE(same(tabFill(other, 1), kGrey)) << selected;
  }
}

TEST(PictureFit, FitsKeepingTheAspectRatioCentred) {
  struct Case {
    const char* what;
    int iw, ih, bx, by, bw, bh;
    SDL_Rect expected;
  };
  // In the first row the width limits the size: 32 wide gives 50 * 32 / 100 = 16 high, and half of
  // the remaining 16 rows moves y from 14 to 22. The 1000 x 1 picture would shrink to nothing and
  // is held at one row, at y = (10 - 1) / 2 = 4. With a missing size or a negative box, the result
  // is the box's corner with no width or height.
  const Case cases[] = {
      {"100 x 50 into a 40 x 40 button's inner box", 100, 50, 14, 14, 32, 32, {14, 22, 32, 16}},
      {"same size", 48, 48, 4, 4, 48, 48, {4, 4, 48, 48}},
      {"scaled up", 10, 10, 0, 0, 32, 64, {0, 16, 32, 32}},
      {"tall picture", 20, 100, 0, 0, 50, 50, {20, 0, 10, 50}},
      {"tiny result stays one pixel", 1000, 1, 0, 0, 10, 10, {0, 4, 10, 1}},
      {"no picture width", 0, 10, 3, 4, 10, 10, {3, 4, 0, 0}},
      {"no box", 10, 10, 3, 4, 0, 10, {3, 4, 0, 0}},
      {"negative box", 10, 10, 3, 4, 5, -2, {3, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    const SDL_Rect r = GuiFitPicture(c.iw, c.ih, c.bx, c.by, c.bw, c.bh);
    EXPECT_EQ(r.x, c.expected.x) << c.what;
    EXPECT_EQ(r.y, c.expected.y) << c.what;
    EXPECT_EQ(r.w, c.expected.w) << c.what;
    EXPECT_EQ(r.h, c.expected.h) << c.what;
  }
}

TEST_F(WidgetTest, ImageButtonShowsTheDefaultPictureUntilItsOwnIsLoaded) {
  // Declared before the button, so it is destroyed after it: the button's textures are made by
  // this canvas's renderer and must not outlive it.
  SoftCanvas canvas(200, 100);
  GuiImageButton b(nullptr, 5, 10, 10, 40, 40, kGrey, canvas.renderer(), 0);
  EXPECT_NE(b.mImage, nullptr);
  // The size of the picture itself, not of its drawing: 48 x 48 is larger than this 40 x 40
  // button.
  EXPECT_EQ(b.mImageW, 48);
  EXPECT_EQ(b.mImageH, 48);
  EXPECT_TRUE(b.mImagePath.empty());
  EXPECT_FALSE(b.wantsRenderCache());
  EXPECT_STREQ(b.className(), "GuiImageButton");

  // A missing file leaves only the bevel.
  EXPECT_FALSE(b.loadPNG(canvas.renderer(), "/nonexistent/picture.png"));
  // A failed load also drops the picture that was there before, here the default one.
  EXPECT_EQ(b.mImage, nullptr);
  EXPECT_EQ(b.mImageW, 0);
  b.render(canvas.renderer());
  EXPECT_EQ(canvas.grey(30, 30), 200);
  EXPECT_EQ(canvas.grey(12, 12), 255);

  // A 100 x 50 picture in the 40 x 40 button is drawn 32 x 16 at (X + 4, Y + 12), smoothly.
  const std::string file = writePng(temp(), "wide.png", 100, 50, SDL_Color{255, 0, 0, 255});
  ASSERT_TRUE(b.loadPNG(canvas.renderer(), file));
  EXPECT_EQ(b.mImagePath, file);
  EXPECT_EQ(b.mImageW, 100);
  for (bool pressed : {false, true}) {
    b.mPressed = pressed;
    SoftCanvas shot(200, 100);
    // A texture can be drawn only by the renderer that made it, so the picture is loaded again for
    // each new canvas.
    ASSERT_TRUE(b.loadPNG(shot.renderer(), file));
    b.render(shot.renderer());
    const SDL_Rect red = boundsOf(shot, SDL_Rect{0, 0, 200, 100}, isRed);
    EXPECT_EQ(red.x, 14) << pressed;
    // The picture moves down by one row while pressed, as a caption does.
    EXPECT_EQ(red.y, 22 + (pressed ? 1 : 0)) << pressed;
    EXPECT_EQ(red.w, 32) << pressed;
    EXPECT_EQ(red.h, 16) << pressed;
    // Starts as the other mode, so linear can only come from the query.
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    SDL_GetTextureScaleMode(b.mImage, &mode);
    EXPECT_EQ(mode, SDL_ScaleModeLinear);
    b.clearImage();  // this texture belongs to the canvas that goes now
  }
  EXPECT_TRUE(b.mImagePath.empty());
}

TEST_F(WidgetTest, ImagePanelRaisesItsCommandOnAnyPress) {
  auto* panel = root->addChild(new GuiImagePanel(nullptr, 77, 10, 10, 100, 50, kGrey));
  EXPECT_EQ(panel->mBackground.a, 0);
  EXPECT_EQ(panel->mImage, nullptr);
  // Two presses, one of them with the right button, and one release: two commands show that the
  // press raises the command and the release adds none.
  send(window, mouseDown(window, 20, 20, SDL_BUTTON_RIGHT));
  send(window, mouseUp(window, 20, 20, SDL_BUTTON_RIGHT));
  send(window, mouseDown(window, 20, 20));
  const auto commands = engine->commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].cmd.cmd_id, GUI_CMD_IMAGE_PANEL);
  EXPECT_EQ(commands[0].cmd.source_id, 77);
  EXPECT_EQ(commands[0].cmd.source, panel);

  // The picture fills the panel's height, centred; without a visible colour nothing else is
  // painted.
  SoftCanvas canvas(200, 100);
  const std::string file = writePng(temp(), "square.png", 20, 20, SDL_Color{255, 0, 0, 255});
  ASSERT_TRUE(panel->loadPNG(canvas.renderer(), file));
  panel->render(canvas.renderer());
  const SDL_Rect red = boundsOf(canvas, SDL_Rect{0, 0, 200, 100}, isRed);
  // The 20 x 20 picture grows to the panel's height of 50, and half of the 50 columns left over
  // moves x from 10 to 35.
  EXPECT_EQ(red.x, 35);
  EXPECT_EQ(red.y, 10);
  EXPECT_EQ(red.w, 50);
  EXPECT_EQ(red.h, 50);
  EXPECT_EQ(canvas.grey(15, 15), 200);
  // The panel belongs to the window and outlives this local canvas, so the texture made by the
  // canvas's renderer has to be released before the test ends. The failing load that follows
  // creates no new one.
  panel->clearImage();
  EXPECT_FALSE(panel->loadPNG(canvas.renderer(), (temp() / "missing.png").string()));
}

TEST_F(WidgetTest, CairoPanelUploadsWhenDueAndWhenChanged) {
  auto* panel =
      root->addChild(new GuiCairoPanel(nullptr, 1, 10, 10, 50, 40, kGrey, window->renderer));
  ASSERT_NE(panel->mCairo, nullptr);
  ASSERT_NE(panel->mTexture, nullptr);
  // Cairo decides the length of a row, and the panel must use cairo's value when it passes the
  // pixels on.
  EXPECT_EQ(panel->mStride, cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, 50));
  EXPECT_TRUE(panel->mContentChanged);
  // Draws straight to the panel's cairo surface without telling the panel, so each test step
  // chooses whether to report the change.
  auto paint = [&](double r, double g, double b) {
    cairo_set_source_rgb(panel->mCairo, r, g, b);
    cairo_paint(panel->mCairo);
  };
  // Renders one frame and reads a pixel inside the panel, which shows what has been uploaded to
  // the texture, not what the cairo surface holds.
  auto shown = [&]() {
    panel->render(window->renderer);
    return readPixel(window->renderer, 30, 30);
  };

  paint(1, 0, 0);
  EXPECT_EQ(shown().r, 255);  // defaults: upload on every frame
  EXPECT_FALSE(panel->mContentChanged);

  // From here on a repaint alone is not enough: blue stays unseen until contentChanged() is
  // called.
  panel->mUploadOnlyWhenChanged = true;
  paint(0, 0, 1);
  EXPECT_EQ(shown().r, 255);  // not reported as changed: the old picture
  panel->contentChanged();
  EXPECT_EQ(shown().b, 255);

  panel->setTargetFPS(1);  // at most one upload a second
  EXPECT_EQ(panel->mFrameInterval, 1000u);
  // Makes the last upload appear to be just now, so the next one is not due for a second. The
  // checks up to the next change of mLastUpload have to run within that time.
  panel->mLastUpload = SDL_GetTicks();
  EXPECT_FALSE(panel->needsRedraw());
  paint(0, 1, 0);
  panel->contentChanged();
  EXPECT_EQ(shown().b, 255);
  // Moves the last upload a full interval back in place of waiting. The green reported earlier was
  // held back but not lost: it appears now without another contentChanged().
  panel->mLastUpload = SDL_GetTicks() - 1000;
  EXPECT_TRUE(panel->needsRedraw());
  EXPECT_EQ(shown().g, 255);

  struct Fps {
    int fps;
    Uint32 interval;
  };
  // The interval is 1000 / fps in whole milliseconds: 60 gives 16, 30 gives 33, and 2000 rounds
  // down to 0. Zero and negative rates give 0 too, with no division by zero.
  for (const Fps& f : {Fps{60, 16}, Fps{30, 33}, Fps{0, 0}, Fps{-5, 0}, Fps{2000, 0}}) {
    panel->setTargetFPS(f.fps);
    EXPECT_EQ(panel->mFrameInterval, f.interval) << f.fps;
  }

  // Cleared by hand, so that the flag can only be set again by resize().
  panel->mContentChanged = false;
  panel->resize(window->renderer, 80, 60);
  EXPECT_EQ(panel->mW, 80);
  EXPECT_TRUE(panel->mContentChanged);
  // The surface, its stride and the texture must all follow the new width together, because the
  // pixels are copied from one to the other.
  EXPECT_EQ(cairo_image_surface_get_width(panel->mSurface), 80);
  EXPECT_EQ(panel->mStride, cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, 80));
  int tw = 0;
  SDL_QueryTexture(panel->mTexture, nullptr, nullptr, &tw, nullptr);
  EXPECT_EQ(tw, 80);
}
