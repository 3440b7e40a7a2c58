// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiScrollBar: the scroll bar record embedded in the lists, the tree list and the text control
// (not a widget). It lays out its track and thumb for a content and view size, draws them, hit
// tests them and turns thumb drags and track clicks into scroll offsets. All coordinates are
// window coordinates; rectangles are half-open.

#include <SDL.h>

// Thickness and minimum thumb length of the text control's bars, in pixels.
inline constexpr int SCROLLBAR_THICKNESS = 12;
inline constexpr int SCROLLBAR_MIN_THUMB = 20;
// Thickness and minimum thumb length of the bars of the list and the tree list, in pixels.
inline constexpr int kListScrollBarThickness = 14;
inline constexpr int kListScrollBarMinThumb = 16;

struct GuiScrollBar {
  // A hidden bar of the given orientation (0 vertical, 1 horizontal).
  explicit GuiScrollBar(int orientation_ = 0, int minThumb_ = kListScrollBarMinThumb)
      : orientation(orientation_), minThumb(minThumb_) {}

  // Track = (x, y, w, h); thumb length = round(L * viewSize / contentSize) (factor 1 for a
  // non-positive contentSize), at least minThumb; offset from scrollPos / maxScroll. A negative
  // maxScroll means contentSize - viewSize. Does not change `visible`.
  void layout(int x, int y, int w, int h, int contentSize, int viewSize, int scrollPos,
              int maxScroll);
  // Fills the track with `trackColor` and the thumb with `thumbColor`.
  void render(SDL_Renderer* renderer, SDL_Color trackColor, SDL_Color thumbColor) const;
  // Whether (x, y) lies in the thumb.
  bool hitTestThumb(int x, int y) const;
  // Whether (x, y) lies in the track.
  bool hitTestTrack(int x, int y) const;
  // Starts a thumb drag at the mouse coordinate along the bar.
  void beginDrag(int mouse);
  // Scroll offset for the mouse coordinate of a drag, in [0, max(0, M)] (M = maxScroll, or
  // contentSize - viewSize when negative).
  int dragTo(int mouse, int contentSize, int viewSize, int maxScroll) const;
  // Scroll offset after a track click: max(0, pos - page) before the thumb, pos + page beyond
  // it, pos on it. The caller clamps the upper end.
  int pageClick(int mouse, int scrollPos, int page) const;

  bool visible = false;    // the bar is shown (set by its owner's layout)
  int orientation;         // 0 vertical, 1 horizontal
  int minThumb;            // minimum thumb length in pixels
  SDL_Rect track{0, 0, 0, 0};  // the whole bar
  SDL_Rect thumb{0, 0, 0, 0};  // the draggable part
  bool dragging = false;   // a thumb drag is in progress
  int dragStart = 0;       // mouse coordinate along the bar when the drag began
  int dragThumbStart = 0;  // thumb start along the bar when the drag began
};
