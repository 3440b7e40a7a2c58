// SPDX-License-Identifier: GPL-3.0-or-later
// The widget tree: delivery, hit testing, hover, focus, capture, popups, tooltips, commands,
// deferred destruction, lookup, render caches, resizing and value texts.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GuiCairoPanel.h"
#include "GuiEngine.h"
#include "GuiTestKit.h"
#include "GuiWindow.h"

using namespace GuiTestKit;

namespace {

// Drives a live widget tree in a 400 x 300 window and checks what the widgets and the window hold
// afterwards. The fixture builds an engine and window on the dummy video driver; a test then adds
// recording widgets, feeds made-up SDL events through send or calls the window's methods directly,
// and reads back both the widgets' records and the window's focus, hover, capture, popup and
// tooltip pointers. Events must run in sequence, since a press leaves behind focus and capture
// that decide where later events go. Time-dependent behaviour is tested by passing times to update
// instead of waiting, and drawing is checked by reading pixels back. The value text tests at the
// end need no window.
constexpr SDL_Color kGrey{200, 200, 200, 255};

// What a probe saw of one delivered event.
struct Seen {
  Uint32 type;     // raw SDL event type
  int x, y;        // GuiEvent::x, y
  bool addressed;  // mEventObject was the probe
  int id;          // GuiEvent::mId
};

// A widget that records deliveries, hover and focus changes and its drawing; its behaviour is
// switched by flags.
class Probe : public GuiObject {
 public:
  Probe(int id, int x, int y, int w, int h, SDL_Color color = SDL_Color{255, 0, 0, 255})
      : GuiObject(nullptr, id, x, y, w, h, color) {}
  // Reports destruction through the caller's flag, so a test can observe deletion without touching
  // the dead widget. The flag must still exist when the probe dies.
  ~Probe() override {
    if (deleted) *deleted = true;
  }
  void handleEvent(GuiEvent& event) override {
    // An event without a raw SDL event leaves no record, because the fields below are read through
    // that pointer.
    if (!event.raw) return;
    // Copies the values instead of keeping the event, so they can be checked after delivery is
    // over. The comparison tells an event aimed at this widget from one merely passed to it.
    seen.push_back(Seen{event.raw->type, event.x, event.y, event.mEventObject == this, event.mId});
    if (destroyOnPress && event.raw->type == SDL_MOUSEBUTTONDOWN) {
      // The widget asks for its own destruction while its handler is still running. Deletion has
      // to wait until the handler has returned, as the second call already uses the same object
      // again.
      requestDestroy();
      requestDestroy();  // queued once
    }
  }
  void onMouseEnter(int localX, int localY) override {
    log.push_back("enter " + std::to_string(localX) + "," + std::to_string(localY));
  }
  void onMouseLeave() override { log.push_back("leave"); }
  void loseFocus() override { log.push_back("loseFocus"); }
  void refreshLayout() override { ++layouts; }
  bool wantsRenderCache() const override { return cached; }
  bool wantsMouseWheel() const override { return wheel; }
  void render(SDL_Renderer* renderer) override {
    // Counts real drawing calls. A frame served from the cache texture leaves the number
    // unchanged, which is how the cache tests tell a copy from a redraw.
    ++renders;
    GuiObject::render(renderer);
  }
  // Returns 0 when nothing was delivered, so a type check on an untouched probe fails instead of
  // reading from an empty vector.
  Uint32 lastType() const { return seen.empty() ? 0 : seen.back().type; }

  std::vector<Seen> seen;
  std::vector<std::string> log;
  bool* deleted = nullptr;
  bool destroyOnPress = false;
  bool cached = false;
  bool wheel = false;
  int renders = 0;
  int layouts = 0;
};

class WindowTest : public ::testing::Test {
 protected:
  // The dummy video driver has to be chosen before the engine creates a window. A failed assertion
  // here makes GoogleTest skip the test body, so the tests can use window and root without
  // checking them.
  void SetUp() override {
    useDummyVideo();
    engine = std::make_unique<RecordingEngine>();
    window = engine->createAppWindow(engine.get(), "tree", 0, 0, 400, 300, 0, kGrey);
    ASSERT_NE(window, nullptr);
    root = window->main_window;
  }
  void TearDown() override { engine.reset(); }
  // The probe is handed to the tree and the returned pointer only observes it. Coordinates are
  // relative to the window, and a later probe lies above earlier ones.
  Probe* add(int id, int x, int y, int w, int h) {
    return root->addChild(new Probe(id, x, y, w, h));
  }
  std::unique_ptr<RecordingEngine> engine;
  AppWindow* window = nullptr;
  GuiWindow* root = nullptr;
};

}  // namespace

TEST_F(WindowTest, PressGoesToTheTopmostWidgetWithLocalCoordinatesAndTakesFocusAndCapture) {
  // The two probes overlap from 50 to 109 on both axes. The press at 60,70 hits both, so the later
  // one must win, and it sees 60 - 50 = 10 and 70 - 50 = 20.
  Probe* below = add(1, 10, 10, 100, 100);
  Probe* above = add(2, 50, 50, 100, 100);
  // Adding a widget lays it out exactly once and sets its window and parent links.
  EXPECT_EQ(below->layouts, 1);
  EXPECT_EQ(above->mGuiWindow, root);
  EXPECT_EQ(above->mParent, root);

  send(window, mouseDown(window, 60, 70));
  ASSERT_EQ(above->seen.size(), 1u);
  EXPECT_TRUE(below->seen.empty());
  EXPECT_EQ(above->seen[0].x, 10);
  EXPECT_EQ(above->seen[0].y, 20);
  EXPECT_TRUE(above->seen[0].addressed);
  EXPECT_EQ(above->seen[0].id, 2);
  EXPECT_EQ(root->mFocus, above);
  EXPECT_TRUE(above->mFocused);
  EXPECT_EQ(root->mMouseCapture, above);
  // Ends the capture, so that the next press is judged by position alone.
  send(window, mouseUp(window, 60, 70));

  // A press on no widget changes nothing.
  send(window, mouseDown(window, 300, 250));
  EXPECT_EQ(root->mFocus, above);
  EXPECT_EQ(root->mMouseCapture, nullptr);

  // Hit test edges are half-open.
  HitInfo hit;
  // The first pixel of a widget belongs to it. The upper one covers 50 to 149, so 150,150 misses;
  // the same hit variable is reused to show that a miss clears the earlier result.
  EXPECT_TRUE(root->hitTestLocal(10, 10, hit));
  EXPECT_EQ(hit.object, below);
  EXPECT_FALSE(root->hitTestLocal(149 + 1, 149 + 1, hit));
  EXPECT_EQ(hit.object, nullptr);
  EXPECT_EQ(root->objectAt(149, 149), above);
  // objectAt falls back to the window itself where no child lies, and gives null only outside it:
  // a width of 400 covers x from 0 to 399.
  EXPECT_EQ(root->objectAt(300, 250), root);
  EXPECT_EQ(root->objectAt(400, 10), nullptr);
}

TEST_F(WindowTest, CaptureDeliversMotionAndTheReleaseOutsideThePressedWidget) {
  Probe* pressed = add(1, 10, 10, 50, 50);
  Probe* other = add(2, 200, 10, 50, 50);
  send(window, mouseDown(window, 20, 20));
  // This position lies over the other probe, yet the pressed one receives it with coordinates
  // relative to itself: 220 - 10 = 210, well beyond its width of 50.
  send(window, mouseMotion(window, 220, 30));
  send(window, mouseUp(window, 230, 40));
  ASSERT_EQ(pressed->seen.size(), 3u);
  EXPECT_EQ(pressed->seen[1].type, static_cast<Uint32>(SDL_MOUSEMOTION));
  EXPECT_EQ(pressed->seen[1].x, 210);
  EXPECT_EQ(pressed->seen[2].type, static_cast<Uint32>(SDL_MOUSEBUTTONUP));
  EXPECT_EQ(pressed->seen[2].x, 220);
  EXPECT_EQ(pressed->seen[2].y, 30);
  EXPECT_TRUE(other->seen.empty());
  EXPECT_EQ(root->mMouseCapture, nullptr);

  // Without a capture the next motion hovers the widget under the pointer.
  send(window, mouseMotion(window, 220, 30));
  EXPECT_EQ(root->mHover, other);
  EXPECT_EQ(other->lastType(), static_cast<Uint32>(SDL_MOUSEMOTION));

  // A release without a capture goes to the focused widget.
  send(window, mouseUp(window, 300, 200));
  EXPECT_EQ(pressed->lastType(), static_cast<Uint32>(SDL_MOUSEBUTTONUP));
  EXPECT_EQ(pressed->seen.back().x, 290);
}

TEST_F(WindowTest, HoverEntersAndLeavesWidgets) {
  Probe* a = add(1, 0, 0, 100, 100);
  Probe* b = add(2, 100, 0, 100, 100);
  // Four motions: into the first probe, within it, across to the second, then onto empty window.
  // The second step must not enter again, so each log holds one enter and one leave, while the
  // first probe still records both motions made inside it.
  send(window, mouseMotion(window, 10, 20));
  send(window, mouseMotion(window, 12, 22));
  send(window, mouseMotion(window, 150, 5));
  send(window, mouseMotion(window, 300, 200));
  EXPECT_EQ(a->log, (std::vector<std::string>{"enter 10,20", "leave"}));
  EXPECT_EQ(b->log, (std::vector<std::string>{"enter 50,5", "leave"}));
  EXPECT_EQ(a->seen.size(), 2u);
  EXPECT_EQ(a->seen[1].x, 12);
  EXPECT_EQ(root->mHover, nullptr);
  // The window keeps the pointer position in its own coordinates, also when no widget is hovered.
  EXPECT_EQ(root->mMouseX, 300);
  EXPECT_EQ(root->mMouseY, 200);

  // The pointer leaving the window ends the hover as well.
  send(window, mouseMotion(window, 10, 10));
  send(window, windowEvent(window, SDL_WINDOWEVENT_LEAVE));
  EXPECT_EQ(root->mHover, nullptr);
  EXPECT_EQ(a->log.back(), "leave");
}

TEST_F(WindowTest, KeysAndTextGoToTheFocusedWidgetOnly) {
  Probe* a = add(1, 0, 0, 50, 50);
  Probe* b = add(2, 100, 0, 50, 50);
  // With no focus set, a key press is dropped; it does not fall back to a child.
  send(window, keyDown(window, SDLK_a));
  EXPECT_TRUE(a->seen.empty());
  EXPECT_TRUE(b->seen.empty());
  root->setFocus(b);
  send(window, keyDown(window, SDLK_a));
  send(window, textInput(window, "a"));
  // An event type without special handling also goes to the focused widget, making the third
  // record. The union is zeroed first because SDL_Event starts out uninitialised.
  SDL_Event user;
  SDL_zero(user);
  user.type = SDL_USEREVENT;
  send(window, user);
  ASSERT_EQ(b->seen.size(), 3u);
  EXPECT_EQ(b->seen[1].type, static_cast<Uint32>(SDL_TEXTINPUT));
  EXPECT_TRUE(b->seen[1].addressed);
  EXPECT_TRUE(a->seen.empty());
}

TEST_F(WindowTest, FocusMovesWithLoseFocusAndFlags) {
  Probe* a = add(1, 0, 0, 50, 50);
  Probe* b = add(2, 100, 0, 50, 50);
  root->setFocus(a);
  // Cleared by hand so that a needless repaint request from focusing the same widget again would
  // show up.
  a->mDirty = false;
  root->setFocus(a);  // already focused: nothing
  EXPECT_TRUE(a->log.empty());
  EXPECT_FALSE(a->mDirty);
  root->setFocus(b);
  EXPECT_EQ(a->log, (std::vector<std::string>{"loseFocus"}));
  EXPECT_FALSE(a->mFocused);
  // Losing the focus marks the widget for redrawing, since its focused look is out of date.
  EXPECT_TRUE(a->mDirty);
  EXPECT_TRUE(b->mFocused);
  root->setFocus(nullptr);
  EXPECT_FALSE(b->mFocused);
  EXPECT_EQ(root->mFocus, nullptr);
}

TEST_F(WindowTest, WheelGoesToTheWidgetUnderThePointerThatWantsItElseToTheFocus) {
  Probe* list = add(1, 0, 0, 100, 100);
  list->wheel = true;
  Probe* label = add(2, 100, 0, 100, 100);
  Probe* field = add(3, 200, 0, 100, 100);

  struct Case {
    const char* what;
    int x, y;
    GuiObject* focus;
    Probe* expected;  // null: nobody
  };
  const Case cases[] = {
      {"over a list that is not focused", 50, 50, field, list},
      {"over a label: the focused widget", 150, 50, field, field},
      {"over nothing: the focused widget", 350, 250, field, field},
      {"over a label without focus: nobody", 150, 50, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Records pile up over the cases, so they are emptied before each one and the counts below
    // refer to a single wheel event.
    for (Probe* p : {list, label, field}) p->seen.clear();
    root->setFocus(c.focus);
    send(window, mouseWheel(window, c.x, c.y, 1));
    for (Probe* p : {list, label, field}) {
      // Checks all three probes, not just the expected one, so a wheel event delivered twice or to
      // the wrong widget fails. A null expectation matches no probe and demands zero records from
      // each.
      EXPECT_EQ(p->seen.size(), p == c.expected ? 1u : 0u) << c.what << " " << p->mId;
    }
  }
}

TEST_F(WindowTest, PressOutsidePopupsClosesThemAndReachesTheWidgetUnderThePointer) {
  Probe* button = add(1, 0, 200, 100, 50);
  bool popupDeleted = false;
  auto* popup = new Probe(50, 100, 20, 120, 100);
  popup->deleted = &popupDeleted;
  // The popup becomes a child of the window and is placed last, which puts it on top for drawing
  // and hit testing. It is also entered in the popup stack and made active.
  root->openPopup(popup);
  EXPECT_EQ(root->mActivePopup, popup);
  EXPECT_EQ(root->mChildren.back(), popup);
  ASSERT_EQ(root->mPopups.size(), 1u);

  // While the popup is active it gets keys, motion (raw) and presses inside it.
  send(window, keyDown(window, SDLK_DOWN));
  send(window, mouseMotion(window, 110, 30));
  send(window, mouseDown(window, 110, 30));
  send(window, mouseUp(window, 110, 30));
  ASSERT_EQ(popup->seen.size(), 4u);
  EXPECT_TRUE(popup->seen[0].addressed);
  EXPECT_FALSE(popup->seen[1].addressed);  // motion: the popup reads the raw position
  // The popup sits at 100,20, so the press at 110,30 arrives as 10,10. Unlike the motion before
  // it, a press is converted to local coordinates.
  EXPECT_EQ(popup->seen[2].x, 10);
  EXPECT_EQ(popup->seen[2].y, 10);
  EXPECT_EQ(popup->seen[3].type, static_cast<Uint32>(SDL_MOUSEBUTTONUP));
  EXPECT_EQ(root->mFocus, nullptr);  // presses in a popup do not move the focus

  // One press does two things: it closes the popup and is still delivered to the button below. The
  // popup is already deleted when send returns, because the destroy queue is worked off within the
  // delivery.
  send(window, mouseDown(window, 10, 210));
  EXPECT_TRUE(popupDeleted);
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_EQ(root->mActivePopup, nullptr);
  EXPECT_EQ(root->mChildren.size(), 1u);
  ASSERT_EQ(button->seen.size(), 1u);
  EXPECT_EQ(button->seen[0].type, static_cast<Uint32>(SDL_MOUSEBUTTONDOWN));
  EXPECT_EQ(root->mFocus, button);
}

TEST_F(WindowTest, PopupStackClosesFromTheTop) {
  bool firstDeleted = false;
  bool secondDeleted = false;
  // The first popup covers 0 to 99, the second 50 to 149. At 60,60 both match and the later one
  // wins; 140,140 lies in the second alone.
  auto* first = new Probe(50, 0, 0, 100, 100);
  auto* second = new Probe(51, 50, 50, 100, 100);
  first->deleted = &firstDeleted;
  second->deleted = &secondDeleted;
  root->openPopup(first);
  root->openPopup(second);
  root->openPopup(second);  // already open: stays one entry
  ASSERT_EQ(root->mPopups.size(), 2u);
  EXPECT_EQ(root->topmostPopupAt(60, 60), second);
  EXPECT_EQ(root->topmostPopupAt(10, 10), first);
  EXPECT_EQ(root->topmostPopupAt(300, 10), nullptr);
  EXPECT_TRUE(root->pointInAnyPopup(140, 140));
  EXPECT_FALSE(root->pointInAnyPopup(160, 10));

  // The popup under the pointer becomes the active one.
  send(window, mouseMotion(window, 10, 10));
  EXPECT_EQ(root->mActivePopup, first);

  // Closes what was opened after the given popup and keeps that popup itself. Closing only queues
  // the widgets, hence the explicit call that works off the queue before the flags are read.
  root->closePopupsAfter(first);
  EXPECT_EQ(root->mActivePopup, first);
  root->processDestroyQueue();
  EXPECT_TRUE(secondDeleted);
  EXPECT_FALSE(firstDeleted);
  root->closeTopPopup();
  root->processDestroyQueue();
  EXPECT_TRUE(firstDeleted);
  EXPECT_EQ(root->mActivePopup, nullptr);
  EXPECT_TRUE(root->mChildren.empty());
}

TEST_F(WindowTest, LosingWindowFocusClosesPopupsEndsHoverAndReachesEveryChild) {
  Probe* a = add(1, 0, 0, 100, 100);
  Probe* b = add(2, 200, 0, 100, 100);
  send(window, mouseMotion(window, 10, 10));
  bool popupDeleted = false;
  auto* popup = new Probe(50, 100, 100, 50, 50);
  popup->deleted = &popupDeleted;
  root->openPopup(popup);
  // The raw window event is passed to the remaining children without being addressed to any one of
  // them, so each can react by itself, whether focused or not.
  send(window, windowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_TRUE(popupDeleted);
  EXPECT_EQ(root->mHover, nullptr);
  EXPECT_EQ(a->log.back(), "leave");
  for (Probe* p : {a, b}) {
    ASSERT_FALSE(p->seen.empty());
    EXPECT_EQ(p->lastType(), static_cast<Uint32>(SDL_WINDOWEVENT));
    EXPECT_FALSE(p->seen.back().addressed);
  }
}

TEST_F(WindowTest, AReleaseThatGoesToAPopupEndsTheCaptureOfItsPress) {
  // A press opens a popup (as a combo box does); its release goes to the popup, and hovering
  // and tooltips work again afterwards.
  struct Opener : Probe {
    using Probe::Probe;
    void handleEvent(GuiEvent& event) override {
      Probe::handleEvent(event);
      if (event.raw && event.raw->type == SDL_MOUSEBUTTONDOWN) {
        // The popup opens directly below the widget, at 10,30. The release at 20,20 therefore lies
        // outside the popup and inside the opener, yet goes to the popup because that is active.
        mGuiWindow->openPopup(new Probe(50, mX, mY + mH, 100, 80));
      }
    }
  };
  auto* opener = root->addChild(new Opener(1, 10, 10, 100, 20));
  Probe* other = add(2, 250, 10, 50, 50);
  send(window, mouseDown(window, 20, 20));
  ASSERT_NE(root->mActivePopup, nullptr);
  send(window, mouseUp(window, 20, 20));
  // The press set the capture on the opener, which never sees the release. If the capture
  // survived, later motion would keep going to the opener and the hover check below would fail.
  EXPECT_EQ(root->mMouseCapture, nullptr);
  EXPECT_EQ(opener->seen.size(), 1u);
  root->closeAllPopups(true);
  root->processDestroyQueue();
  send(window, mouseMotion(window, 260, 20));
  EXPECT_EQ(root->mHover, other);
}

TEST_F(WindowTest, TooltipShowsAfterMoreThan499MsNearThePointerAndAPressDismissesIt) {
  Probe* a = add(1, 0, 0, 200, 200);
  a->setTooltip("Zoom in");
  Probe* plain = add(2, 200, 0, 100, 100);
  send(window, mouseMotion(window, 50, 60));
  // The start lies a second ahead of the real clock, and later times are counted from it, so the
  // result does not depend on how fast the test runs.
  const Uint32 t0 = SDL_GetTicks() + 1000;
  // The first update over a hovered widget only notes it and starts the waiting time. With t0 as
  // the start, 499 ms is still too early and 500 ms shows the tooltip.
  root->update(t0);
  EXPECT_EQ(root->mTooltipObject, a);
  root->update(t0 + 499);
  EXPECT_FALSE(root->mTooltipVisible);
  root->update(t0 + 500);
  EXPECT_TRUE(root->mTooltipVisible);
  root->update(t0 + 5000);
  EXPECT_TRUE(root->mTooltipVisible);

  // A press hides it, and it stays away while the pointer rests or moves on the same widget.
  send(window, mouseDown(window, 50, 60));
  EXPECT_FALSE(root->mTooltipVisible);
  root->update(t0 + 6000);  // captured: no tooltip
  EXPECT_FALSE(root->mTooltipVisible);
  send(window, mouseUp(window, 50, 60));
  // The two updates are 900 ms apart, long enough for a normal tooltip. It stays hidden because
  // the press still counts for this widget; only leaving the widget lifts that.
  root->update(t0 + 6100);
  root->update(t0 + 7000);
  EXPECT_FALSE(root->mTooltipVisible);
  send(window, mouseMotion(window, 60, 70));
  root->update(t0 + 8000);
  EXPECT_FALSE(root->mTooltipVisible);

  // A widget without a tooltip shows none; moving to it hides the other's.
  send(window, mouseMotion(window, 250, 50));
  root->update(t0 + 9000);
  root->update(t0 + 12000);
  EXPECT_FALSE(root->mTooltipVisible);
  // The hovered widget is tracked even without a tooltip text, which is what lets the return to
  // the first probe count as a new arrival.
  EXPECT_EQ(root->mTooltipObject, plain);

  // Back on the pressed widget after leaving it, the tooltip comes again after the rest.
  send(window, mouseMotion(window, 50, 60));
  // The wait starts afresh with this update, not with the motion event. At 12601 it has lasted 501
  // ms.
  root->update(t0 + 12100);
  EXPECT_FALSE(root->mTooltipVisible);
  root->update(t0 + 12601);
  EXPECT_TRUE(root->mTooltipVisible);

  // An open popup suppresses tooltips.
  send(window, mouseMotion(window, 50, 60));
  root->update(t0 + 13000);
  root->openPopup(new Probe(50, 300, 200, 50, 50));
  root->update(t0 + 14000);
  EXPECT_FALSE(root->mTooltipVisible);
  EXPECT_EQ(root->mTooltipObject, nullptr);
}

TEST_F(WindowTest, TooltipBoxIsPlacedBelowRightOfThePointerAndKeptInsideTheWindow) {
  Probe* a = add(1, 0, 0, 400, 300);
  a->setTooltip("Reset view");
  ASSERT_NE(GuiDefaultFont, nullptr);
  int tw = 0;
  int th = 0;
  TTF_SizeUTF8(GuiDefaultFont, "Reset view", &tw, &th);
  // The box adds 12 px to the text width and 6 px to its height. Sizes are measured with the
  // default font at run time, so the expected edges hold for whichever font is loaded.
  const int boxW = tw + 12;
  const int boxH = th + 6;
  struct Case {
    const char* what;
    int mx, my;
    int left, top;
  };
  // The box normally starts 14 px right of and 18 px below the pointer: 100 + 14 = 114 and 100 +
  // 18 = 118. At x = 395 it would start at 409, outside the window, so it is moved left until its
  // right edge meets the window's.
  const Case cases[] = {
      {"beside the pointer", 100, 100, 114, 118},
      {"pushed back from the right edge", 395, 100, 400 - boxW, 118},
      {"pushed back from the bottom edge", 100, 295, 114, 300 - boxH},
      {"bottom right corner", 399, 299, 400 - boxW, 300 - boxH},
  };
  for (const Case& c : cases) {
    // Sets the state that hovering and waiting would produce, so only placement and drawing are
    // tested. A fresh blue canvas per case keeps an earlier box from being mistaken for this one.
    root->mMouseX = c.mx;
    root->mMouseY = c.my;
    root->mHover = a;
    root->mTooltipObject = a;
    root->mTooltipVisible = true;
    SoftCanvas canvas(400, 300, SDL_Color{0, 0, 255, 255});
    root->renderTooltip(canvas.renderer());
    const SDL_Color outline = canvas.at(c.left, c.top);
    const SDL_Color inside = canvas.at(c.left + 1, c.top + 1);
    const SDL_Color outsideCorner = canvas.at(c.left - 1 < 0 ? 0 : c.left - 1, c.top - 1);
    EXPECT_EQ(outline.r + outline.g + outline.b, 0) << c.what;
    EXPECT_EQ(inside.r, 255) << c.what;
    // The box fill has a blue part of 225 against the canvas's 255, and full red, which the canvas
    // lacks. Together with the black outline this tells box, border and background apart.
    EXPECT_EQ(inside.b, 225) << c.what;
    EXPECT_EQ(outsideCorner.b, 255) << c.what;  // the blue canvas around the box
    // The last pixel of the box must be outline too, which proves its full width and height and
    // not just its starting corner.
    const SDL_Color farCorner = canvas.at(c.left + boxW - 1, c.top + boxH - 1);
    EXPECT_EQ(farCorner.r + farCorner.g + farCorner.b, 0) << c.what;
  }
}

TEST_F(WindowTest, ATooltipWiderThanTheWindowIsBrokenIntoLines) {
  const std::string text =
      "File not found: /home/walker/Touren/Sammlung-der-Radtouren-durch-Norddeutschland/"
      "Sommer-2023/Radtouren-2023/ride.gpx";
  Probe* a = add(1, 0, 0, 400, 300);
  a->setTooltip(text);
  ASSERT_NE(GuiDefaultFont, nullptr);
  int tw = 0;
  int th = 0;
  TTF_SizeUTF8(GuiDefaultFont, text.c_str(), &tw, &th);
  // Makes sure the text really is too wide on one line with the loaded font; otherwise the test
  // would pass or fail for the wrong reason.
  ASSERT_GT(tw, 400);
  root->mMouseX = 100;
  root->mMouseY = 20;
  root->mHover = a;
  root->mTooltipObject = a;
  root->mTooltipVisible = true;
  SoftCanvas canvas(400, 300, SDL_Color{0, 0, 255, 255});
  root->renderTooltip(canvas.renderer());
  // The box lies inside the window, as many lines high as the text needs (at least two), and
  // has ink on each of them.
  int boxLeft = -1, boxRight = -1, boxTop = -1, boxBottom = -1;
  // Finds the smallest rectangle around all pixels that are not plain canvas. Rows are visited
  // from top to bottom, so the first hit fixes the top and the latest one the bottom.
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      const SDL_Color c = canvas.at(x, y);
      if (c.b == 255 && c.r == 0) continue;  // the blue canvas
      if (boxLeft < 0 || x < boxLeft) boxLeft = x;
      boxRight = std::max(boxRight, x);
      if (boxTop < 0) boxTop = y;
      boxBottom = y;
    }
  }
  ASSERT_GE(boxLeft, 0);
  // Takes off the 6 px of vertical padding and divides by the line height. With a line height of
  // 15, for example, a box 36 px high holds (36 - 6) / 15 = 2 lines. The remainder check below
  // rejects a box that is not a whole number of lines high.
  const int lines = (boxBottom - boxTop + 1 - 6) / th;
  EXPECT_GE(lines, 2);
  EXPECT_EQ((boxBottom - boxTop + 1 - 6) % th, 0);
  EXPECT_LE(boxRight, 399);
  for (int line = 0; line < lines; ++line) {
    int ink = 0;
    // Text starts 3 px below the top of the box, half the padding. The outline columns are left
    // out, as their black pixels would count as ink even on an empty line.
    for (int y = boxTop + 3 + line * th; y < boxTop + 3 + (line + 1) * th; ++y) {
      for (int x = boxLeft + 1; x < boxRight; ++x) ink += canvas.at(x, y).b < 100;
    }
    EXPECT_GT(ink, 50) << "line " << line;
  }
}

TEST_F(WindowTest, AWidgetDestroyingItselfInItsHandlerIsDeletedAfterwards) {
  bool deleted = false;
  Probe* doomed = add(1, 0, 0, 100, 100);
  doomed->deleted = &deleted;
  doomed->destroyOnPress = true;
  send(window, mouseMotion(window, 10, 10));
  ASSERT_EQ(root->mHover, doomed);
  doomed->setTooltip("tip");
  // Makes the window's tooltip pointer refer to the widget as well. With hover set before and
  // focus and capture following from the press, four pointers refer to it when it dies, and all
  // must be cleared.
  root->update(SDL_GetTicks());
  send(window, mouseDown(window, 10, 10));
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(root->mChildren.empty());
  EXPECT_TRUE(root->mDestroyQueue.empty());
  EXPECT_EQ(root->mFocus, nullptr);
  EXPECT_EQ(root->mHover, nullptr);
  EXPECT_EQ(root->mMouseCapture, nullptr);
  EXPECT_EQ(root->mTooltipObject, nullptr);
  send(window, mouseUp(window, 10, 10));  // nobody to receive it any more
  root->update(SDL_GetTicks() + 2000);
  EXPECT_FALSE(root->mTooltipVisible);

  // A widget outside any window is not destroyed by its request.
  Probe loose(9, 0, 0, 1, 1);
  loose.requestDestroy();
  EXPECT_TRUE(root->mDestroyQueue.empty());
}

TEST_F(WindowTest, CommandsReachTheApplicationSynchronouslyUnlessAnotherWindowIsModal) {
  Probe* source = add(7, 0, 0, 10, 10);
  // The commands are checked right after the calls without pumping events, which shows that they
  // arrive synchronously and in order.
  root->dispatchCommand(GUI_CMD_IMAGE_PANEL, 7, 42, source);
  root->dispatchCommand(GUI_CMD_BUTTON, 3);
  auto commands = engine->commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].window, window);
  EXPECT_EQ(commands[0].window_id, window->id);
  EXPECT_EQ(commands[0].cmd.cmd_id, GUI_CMD_IMAGE_PANEL);
  EXPECT_EQ(commands[0].cmd.source_id, 7);
  EXPECT_EQ(commands[0].cmd.param, 42);
  EXPECT_EQ(commands[0].cmd.source, source);
  EXPECT_EQ(commands[1].cmd.source, root);  // no source given: the window

  // The dialog only stands in as a different modal window. The count stays at 2 while it is modal,
  // and rises to 3 once the sending window is the modal one itself.
  GuiWindow dialog(nullptr, -1, 0, 0, 10, 10, kGrey);
  engine->mModalWindow = &dialog;
  root->dispatchCommand(GUI_CMD_BUTTON, 3);
  EXPECT_EQ(engine->commands().size(), 2u);
  engine->mModalWindow = root;
  root->dispatchCommand(GUI_CMD_BUTTON, 3);
  EXPECT_EQ(engine->commands().size(), 3u);
  // Reset here because the engine outlives the local dialog and must not keep a pointer to it.
  engine->mModalWindow = nullptr;

  // A bare tree without an engine drops commands.
  GuiWindow bare(nullptr, -1, 0, 0, 10, 10, kGrey);
  bare.dispatchCommand(GUI_CMD_BUTTON, 1);
  EXPECT_EQ(engine->commands().size(), 3u);
}

TEST_F(WindowTest, FindByNameNeverMatchesTheEmptyName) {
  Probe* unnamed = add(1, 0, 0, 10, 10);
  Probe* named = add(2, 0, 0, 10, 10);
  named->mName = "zoom";
  root->mName = "main";
  (void)unnamed;
  struct Case {
    const char* name;
    GuiObject* expected;
  };
  // The search includes the window it starts from, and names are case-sensitive.
  const Case cases[] = {{"", nullptr}, {"zoom", named}, {"main", root}, {"Zoom", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(root->findByName(c.name), c.expected) << c.name;
  // Now the window and one probe both have empty names, and looking for an empty name must still
  // find neither.
  root->mName.clear();
  EXPECT_EQ(root->findByName(""), nullptr);
  GuiObject* owner = nullptr;
  SDL_Rect rect{};
  EXPECT_FALSE(root->findPart("arrow", owner, rect));
}

TEST_F(WindowTest, MoveAndAddChildPlaceWidgetsRelativeToTheWindow) {
  root->move(30, 40);
  Probe* a = add(1, 5, 6, 10, 10);
  EXPECT_EQ(a->mX, 35);
  EXPECT_EQ(a->mY, 46);
  // A value of -1 keeps that coordinate. The window goes from y = 40 to 100, and the child follows
  // by the same 60 px, from 46 to 106.
  root->move(-1, 100);
  EXPECT_EQ(root->mX, 30);
  EXPECT_EQ(a->mX, 35);
  EXPECT_EQ(a->mY, 106);
  // The cast gives addChild a concrete pointer type; a null child is refused and returned as null.
  EXPECT_EQ(root->addChild(static_cast<GuiObject*>(nullptr)), nullptr);
}

TEST_F(WindowTest, RenderCachesAreBuiltOnceAndRebuiltWhenDirty) {
  // Setting both flags beforehand skips the window's own check, which would turn caches off for a
  // software renderer.
  root->mCacheChecked = true;  // the software renderer of the dummy driver can cache
  root->mCacheSupported = true;
  Probe* cached = add(1, 10, 10, 40, 30);
  cached->cached = true;
  Probe* direct = add(2, 100, 10, 40, 30);

  root->render(window->renderer);
  root->render(window->renderer);
  EXPECT_EQ(cached->renders, 1);
  EXPECT_EQ(direct->renders, 2);
  ASSERT_NE(cached->mCacheTexture, nullptr);
  EXPECT_FALSE(cached->mDirty);
  ASSERT_NE(root->mScratchTexture, nullptr);

  // The cache shows what the widget drew, at its place.
  const SDL_Color inside = readPixel(window->renderer, 20, 20);
  const SDL_Color beside = readPixel(window->renderer, 60, 20);
  EXPECT_EQ(inside.r, 255);
  EXPECT_EQ(inside.g, 0);
  EXPECT_EQ(beside.r, kGrey.r);
  EXPECT_EQ(beside.g, kGrey.g);

  // Writing the field directly does not mark the widget dirty, so the cached red picture stays on
  // screen until invalidate is called.
  cached->mBackground = SDL_Color{0, 0, 255, 255};
  root->render(window->renderer);
  EXPECT_EQ(readPixel(window->renderer, 20, 20).r, 255);  // not invalidated: old picture
  cached->invalidate();
  root->render(window->renderer);
  EXPECT_EQ(cached->renders, 2);
  EXPECT_EQ(readPixel(window->renderer, 20, 20).b, 255);

  // A new size replaces the cache texture.
  SDL_Texture* old = cached->mCacheTexture;
  // The widget is not invalidated here; the mismatch between its width and that of the texture is
  // enough to force a rebuild.
  cached->mW = 60;
  root->render(window->renderer);
  EXPECT_EQ(cached->renders, 3);
  int w = 0;
  // Reads the width back from the texture instead of comparing pointers, because a new texture may
  // reuse the address of a freed one.
  SDL_QueryTexture(cached->mCacheTexture, nullptr, nullptr, &w, nullptr);
  EXPECT_EQ(w, 60);
  EXPECT_NE(old, nullptr);
}

TEST_F(WindowTest, AfterAResizeFifteenFramesAreDrawnWithoutCaches) {
  root->mCacheChecked = true;
  root->mCacheSupported = true;
  Probe* cached = add(1, 10, 10, 40, 30);
  cached->cached = true;
  root->render(window->renderer);
  ASSERT_EQ(cached->renders, 1);

  root->resize(window->renderer, 380, 280);
  cached->mW = 50;  // the application lays the widget out anew
  // One cached render before plus 15 direct ones make 16. The width change would normally rebuild
  // the cache, but the old texture stays untouched until the suspended frames are used up.
  for (int frame = 1; frame <= 15; ++frame) root->render(window->renderer);
  EXPECT_EQ(cached->renders, 16);
  int w = 0;
  SDL_QueryTexture(cached->mCacheTexture, nullptr, nullptr, &w, nullptr);
  EXPECT_EQ(w, 40);                // still the old cache
  root->render(window->renderer);  // 16th: rebuilt with the new size
  EXPECT_EQ(cached->renders, 17);
  SDL_QueryTexture(cached->mCacheTexture, nullptr, nullptr, &w, nullptr);
  EXPECT_EQ(w, 50);
  int sw = 0;
  // The scratch texture follows the new window width, not the widget's.
  SDL_QueryTexture(root->mScratchTexture, nullptr, nullptr, &sw, nullptr);
  EXPECT_EQ(sw, 380);
  root->render(window->renderer);
  EXPECT_EQ(cached->renders, 17);
}

TEST_F(WindowTest, WidgetsReachingOutsideTheWindowAreDrawnDirectly) {
  root->mCacheChecked = true;
  root->mCacheSupported = true;
  struct Case {
    int x, y, w, h;
  };
  // Each case crosses one edge of the 400 x 300 window: 380 + 40 = 420 on the right, -1 on the
  // left, 290 + 20 = 310 at the bottom and -5 at the top. One pixel outside is enough to rule out
  // the cache.
  const Case cases[] = {{380, 10, 40, 20}, {-1, 10, 40, 20}, {10, 290, 40, 20}, {10, -5, 40, 20}};
  for (const Case& c : cases) {
    Probe* p = add(1, c.x, c.y, c.w, c.h);
    p->cached = true;
    root->render(window->renderer);
    root->render(window->renderer);
    EXPECT_EQ(p->renders, 2) << c.x << "," << c.y;
    EXPECT_EQ(p->mCacheTexture, nullptr);
  }
}

TEST_F(WindowTest, SoftwareRenderersDrawWithoutCaches) {
  Probe* cached = add(1, 10, 10, 40, 30);
  cached->cached = true;
  // The cache flags are left alone here, so the first render makes the check itself and remembers
  // the answer.
  root->render(window->renderer);
  root->render(window->renderer);
  EXPECT_TRUE(root->mCacheChecked);
  EXPECT_FALSE(root->mCacheSupported);
  EXPECT_EQ(cached->renders, 2);
  EXPECT_EQ(root->mScratchTexture, nullptr);
}

TEST_F(WindowTest, ResizeKeepsTheMarginsOfStretchingCairoPanels) {
  struct Case {
    const char* what;
    bool stretchW, stretchH;
    int newW, newH;  // window size after the resize (from 400 x 300)
    int expectW, expectH;
  };
  // Stretching keeps the margins: 500 - 50 - 200 = 250 wide and 350 - 100 - 50 = 200 high. In the
  // last case 100 - 250 and 100 - 150 are negative, so both sizes are held at 1.
  const Case cases[] = {
      {"both", true, true, 500, 350, 250, 200},
      {"width only", true, false, 500, 350, 250, 150},
      {"height only", false, true, 500, 350, 150, 200},
      {"neither", false, false, 500, 350, 150, 150},
      {"shrunk below the margins: at least 1", true, true, 100, 100, 1, 1},
  };
  for (const Case& c : cases) {
    // Restores the starting size before the panel is added, since its margins are measured against
    // the window as it is before the tested resize.
    root->resize(window->renderer, 400, 300);
    // 50 px left, 200 px right margin; 100 px above, 50 px below.
    auto* panel =
        root->addChild(new GuiCairoPanel(nullptr, 1, 50, 100, 150, 150, kGrey, window->renderer));
    panel->mStretchWidth = c.stretchW;
    panel->mStretchHeight = c.stretchH;
    root->resize(window->renderer, c.newW, c.newH);
    EXPECT_EQ(panel->mW, c.expectW) << c.what;
    EXPECT_EQ(panel->mH, c.expectH) << c.what;
    EXPECT_EQ(root->mCacheSuspendFrames, 15);
    // Removes the panel, so that the next case starts without it and the resize back to 400 x 300
    // cannot act on it.
    panel->requestDestroy();
    root->processDestroyQueue();
  }
}

TEST(ValueText, BoolsNumbersAndTheirFormatting) {
  struct BoolCase {
    const char* text;
    bool ok;
    bool value;
  };
  const BoolCase bools[] = {{"1", true, true},      {"true", true, true},  {"0", true, false},
                            {"false", true, false}, {"yes", false, false}, {"on", false, false},
                            {"TRUE", false, false}, {"", false, false},    {" 1", false, false}};
  for (const BoolCase& c : bools) {
    // Starts with the opposite of the expected value, so a successful parse has to write it. On
    // failure the variable must keep what it held.
    bool value = !c.value;
    const bool unchanged = value;
    EXPECT_EQ(GuiObject::parseValue(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : unchanged) << c.text;
  }

  struct NumberCase {
    const char* text;
    bool ok;
    double value;
  };
  // The whole text has to be a number: a trailing letter or blank or a decimal comma makes it
  // fail, while exponents and a missing leading zero are accepted.
  const NumberCase numbers[] = {{"12.5", true, 12.5},  {"-3", true, -3.0},  {"1e3", true, 1000.0},
                                {"", false, 0.0},      {"abc", false, 0.0}, {"12,5", false, 0.0},
                                {"12.5x", false, 0.0}, {"7 ", false, 0.0},  {".5", true, 0.5}};
  for (const NumberCase& c : numbers) {
    // A start value that no case expects shows whether a failed parse left the variable alone.
    double value = -99.0;
    EXPECT_EQ(GuiObject::parseValue(c.text, value), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(value, c.ok ? c.value : -99.0) << c.text;
  }

  struct FormatCase {
    double value;
    const char* text;
  };
  // Numbers are written with up to 15 significant digits and without trailing zeros. One third
  // gets fifteen threes, 0.1 shows no rounding noise, and 1e20 switches to exponent form because
  // it needs more than 15 digits.
  const FormatCase formats[] = {{0.0, "0"},
                                {2.5, "2.5"},
                                {100.0, "100"},
                                {0.1, "0.1"},
                                {1e20, "1e+20"},
                                {-45.25, "-45.25"},
                                {1.0 / 3.0, "0.333333333333333"},
                                {123456789012345.0, "123456789012345"}};
  for (const FormatCase& c : formats) EXPECT_EQ(GuiObject::formatValue(c.value), c.text);
}
