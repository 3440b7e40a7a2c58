// SPDX-License-Identifier: GPL-3.0-or-later
// Scroll bar arithmetic: thumb layout, drags, track clicks and hit tests.

#include "GuiScrollBar.h"

#include <gtest/gtest.h>

namespace {

// One row of the layout table: the numbers handed to layout() and the thumb rectangle that must
// come out, with `what` naming the row when a check fails.
struct LayoutCase {
  const char* what;
  int orientation;
  SDL_Rect track;
  // A maxScroll of -1 makes the bar take content - view as its range. An explicit value replaces
  // that: position 10 of 20 puts the thumb halfway along its 50 pixels of travel, at y 25.
  int content, view, pos, maxScroll;
  SDL_Rect thumb;
};

// Thumb length is track * view / content, at least 16; its offset is pos / maximum of the travel,
// which is track minus thumb. In the horizontal row 86 * 86 / 300 = 24.7 gives 25, and 107 / 214
// of the remaining 61 is 30.5, drawn at 31.
TEST(GuiScrollBar, LayoutPlacesThumbByViewShareAndPosition) {
  const LayoutCase cases[] = {
      {"half shown, top", 0, {100, 0, 14, 100}, 200, 100, 0, -1, {100, 0, 14, 50}},
      {"half shown, middle", 0, {100, 0, 14, 100}, 200, 100, 50, -1, {100, 25, 14, 50}},
      {"half shown, end", 0, {100, 0, 14, 100}, 200, 100, 100, -1, {100, 50, 14, 50}},
      {"minimum thumb at the end", 0, {0, 0, 14, 100}, 10000, 100, 9900, -1, {0, 84, 14, 16}},
      {"no content: full track", 0, {0, 0, 14, 100}, 0, 100, 0, -1, {0, 0, 14, 100}},
      {"content shorter than view: thumb longer than track", 0, {0, 5, 14, 100}, 50, 100, 0,
       -1, {0, 5, 14, 200}},
      {"horizontal, halves round away from zero", 1, {0, 86, 86, 14}, 300, 86, 107, -1,
       {31, 86, 25, 14}},
      {"explicit maximum", 0, {0, 0, 14, 100}, 200, 100, 10, 20, {0, 25, 14, 50}},
      {"explicit maximum of 0 counts as 1", 0, {0, 0, 14, 100}, 200, 100, 0, 0, {0, 0, 14, 50}},
      {"length rounds half away", 1, {0, 0, 101, 14}, 202, 101, 0, -1, {0, 0, 51, 14}},
      {"offset past the maximum stays on the track", 0, {0, 0, 14, 100}, 200, 100, 500, -1,
       {0, 50, 14, 50}},
  };
  for (const LayoutCase& c : cases) {
    // The second argument is the shortest thumb allowed: 100 of 10000 would give 1 pixel, so 16 is
    // used and 84 pixels of travel remain.
    GuiScrollBar bar(c.orientation, 16);
    bar.layout(c.track.x, c.track.y, c.track.w, c.track.h, c.content, c.view, c.pos,
               c.maxScroll);
    EXPECT_EQ(bar.track.x, c.track.x) << c.what;
    EXPECT_EQ(bar.track.h, c.track.h) << c.what;
    EXPECT_EQ(bar.thumb.x, c.thumb.x) << c.what;
    EXPECT_EQ(bar.thumb.y, c.thumb.y) << c.what;
    EXPECT_EQ(bar.thumb.w, c.thumb.w) << c.what;
    EXPECT_EQ(bar.thumb.h, c.thumb.h) << c.what;
    EXPECT_FALSE(bar.visible) << c.what << ": layout leaves visibility to the owner";
  }
}

struct DragCase {
  const char* what;
  int content, view;  // laid out on a vertical track (0, 0, 14, 100) at position 0
  // Only the difference of the two matters, so grabbing at 40 and moving to 45 is 5 pixels of
  // thumb travel, wherever on the thumb the press was.
  int grab, to;       // mouse y at beginDrag and at dragTo
  int expected;
};

// The mouse distance is scaled by scroll range over thumb travel and clamped to the range. With
// the minimum thumb, 1 pixel of 84 over a range of 9900 is 117.9, so 118. A thumb longer than its
// track has no travel to divide by and must yield 0.
TEST(GuiScrollBar, DragMapsThumbTravelToScrollRange) {
  const DragCase cases[] = {
      {"quarter of the travel", 200, 100, 10, 35, 50},
      {"past the end clamps", 200, 100, 10, 200, 100},
      {"before the start clamps", 200, 100, 10, -50, 0},
      {"grab offset is kept", 200, 100, 40, 45, 10},
      {"minimum thumb, rounded", 10000, 100, 0, 1, 118},
      {"thumb longer than track cannot move", 50, 100, 0, 60, 0},
  };
  for (const DragCase& c : cases) {
    GuiScrollBar bar(0, 16);
    bar.layout(0, 0, 14, 100, c.content, c.view, 0, -1);
    bar.beginDrag(c.grab);
    EXPECT_TRUE(bar.dragging);
    EXPECT_EQ(bar.dragStart, c.grab);
    EXPECT_EQ(bar.dragThumbStart, 0);
    // Content, view and maximum are passed again and match the layout() call, since the expected
    // values assume the same range and thumb length.
    EXPECT_EQ(bar.dragTo(c.to, c.content, c.view, -1), c.expected) << c.what;
  }
}

// The track starts at x 20 here, so dragThumbStart is a window coordinate and the track's start
// has to be subtracted before scaling.
TEST(GuiScrollBar, HorizontalDragUsesXAndThumbStart) {
  GuiScrollBar bar(1, 16);
  bar.layout(20, 200, 200, 14, 400, 200, 100, -1);  // thumb 100 long at x 70
  ASSERT_EQ(bar.thumb.x, 70);
  bar.beginDrag(100);
  EXPECT_EQ(bar.dragThumbStart, 70);
  EXPECT_EQ(bar.dragTo(150, 400, 200, -1), 200);  // thumb start 120 = end of travel
  EXPECT_EQ(bar.dragTo(90, 400, 200, -1), 80);    // thumb start 60 -> 40 / 100 * 200
}

// The laid-out thumb decides the direction, while the result is computed from the `pos` argument.
// The second row therefore passes 200 although the bar was laid out at 50.
TEST(GuiScrollBar, PageClickDependsOnSideOfThumb) {
  GuiScrollBar bar(0, 16);
  bar.layout(0, 0, 14, 100, 200, 100, 50, -1);  // thumb y 25 .. 74
  ASSERT_EQ(bar.thumb.y, 25);
  ASSERT_EQ(bar.thumb.h, 50);
  const struct {
    int mouse, pos, page, expected;
  } cases[] = {
      {10, 50, 90, 0},    // before the thumb, not below 0
      {10, 200, 90, 110}, // before the thumb
      {24, 50, 10, 40},   // last pixel before the thumb
      {25, 50, 90, 50},   // on the thumb's first pixel
      {74, 50, 90, 50},   // on the thumb's last pixel
      {75, 50, 90, 140},  // first pixel beyond: the caller clamps the upper end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bar.pageClick(c.mouse, c.pos, c.page), c.expected) << "mouse " << c.mouse;
  }
}

// The first pixel of a rectangle belongs to it and the one at start plus size does not: x 114 and
// y 110 miss the track, y 60 misses the thumb. A point on the thumb also hits the track, so the
// track test alone cannot tell the two apart.
TEST(GuiScrollBar, HitTestsAreHalfOpen) {
  GuiScrollBar bar(0, 16);
  bar.layout(100, 10, 14, 100, 200, 100, 0, -1);  // thumb (100, 10, 14, 50)
  const struct {
    int x, y;
    bool track, thumb;
  } cases[] = {
      {100, 10, true, true},   {113, 59, true, true},    {114, 10, false, false},
      {100, 60, true, false},  {100, 109, true, false},  {100, 110, false, false},
      {99, 20, false, false},  {105, 9, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bar.hitTestTrack(c.x, c.y), c.track) << c.x << "," << c.y;
    EXPECT_EQ(bar.hitTestThumb(c.x, c.y), c.thumb) << c.x << "," << c.y;
  }
}

TEST(GuiScrollBar, RenderFillsTrackAndThumb) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 40, 120, 32, SDL_PIXELFORMAT_RGBA8888);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr);
  // Black ground makes every pixel the bar leaves alone read as 0 in the checks outside it.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  GuiScrollBar bar(0, 16);
  bar.layout(10, 10, 14, 100, 200, 100, 100, -1);  // thumb y 60 .. 109
  // layout() left `visible` false, yet drawing is expected: render() does not consult the flag, so
  // an owner has to check it before calling.
  bar.render(renderer, SDL_Color{230, 230, 230, 255}, SDL_Color{160, 160, 160, 255});
  // SDL may queue draw commands; presenting runs them, so the surface holds the result before its
  // pixels are read.
  SDL_RenderPresent(renderer);
  auto red = [surface](int x, int y) {
    // The pitch is in bytes and a pixel takes 4, hence the division to index by Uint32.
    const Uint32 p = static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x];
    Uint8 r, g, b, a;
    SDL_GetRGBA(p, surface->format, &r, &g, &b, &a);
    return int(r);
  };
  EXPECT_EQ(red(10, 10), 230);   // track above the thumb
  EXPECT_EQ(red(23, 59), 230);
  EXPECT_EQ(red(10, 60), 160);   // thumb
  EXPECT_EQ(red(23, 109), 160);
  EXPECT_EQ(red(24, 60), 0);     // right of the bar
  EXPECT_EQ(red(10, 110), 0);    // below the bar
  // The software renderer draws into the surface, so it goes first.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

}  // namespace
