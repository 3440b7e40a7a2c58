// SPDX-License-Identifier: GPL-3.0-or-later
// The arrangement of the main window: the design size, the bands around the
// track canvas, and the arithmetic that stretches the canvas, the statistics
// graph, the information tree and the status line with the window while the
// right-hand column keeps its distance from the right edge.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Design size of the main window; every control is placed for it.
constexpr int kWindowWidth = 1100;
constexpr int kWindowHeight = 720;
// Smallest window the SDL window allows.
constexpr int kMinWindowWidth = 850;
constexpr int kMinWindowHeight = 650;
constexpr int kToolbarHeight = 42;  // toolbar band at the top; the canvas starts at this y
constexpr int kStatusHeight = 26;   // status band at the bottom
constexpr int kInfoWidth = 340;     // left band (tree); the canvas starts at this x
constexpr int kNaviWidth = 240;     // right-hand band
constexpr int kStatHeight = 130;    // height of the statistics graph
constexpr int kInfoTop = 102;       // top edge of the information tree
constexpr int kInfoMargin = 10;     // left and right margin of the tree in its band
constexpr int kStatusMargin = 8;    // left and right margin of the status line
constexpr int kStatusLineHeight = 22;  // height of the status line
// Left edge of the right-hand column at the design width (870).
constexpr int kRightColumnX = kWindowWidth - kNaviWidth + 10;

// A rectangle in window pixels.
struct LayoutRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// Where the stretching parts go in a window of a given size.
struct MainLayout {
  LayoutRect canvas;     // track canvas
  LayoutRect statistics; // statistics graph below it
  LayoutRect status;     // status line (its x and height never change)
  LayoutRect info;       // band of the information tree and the track list (only its height changes)
  LayoutRect tree;       // the information tree, the upper part of `info`
  LayoutRect trackList;  // the track list, the lower part of `info`
  int rightShift = 0;    // added to the design x of every right-hand control
};

// The layout for a window `width` x `height` pixels. Sizes never drop below 1,
// also for windows smaller than the minimum. At kWindowWidth x kWindowHeight
// it gives the rectangles the window is built with.
MainLayout computeMainLayout(int width, int height);

// The information tree's two columns share kInfoColumnsWidth pixels. The
// Parameter column starts at its design width and grows to show its widest
// label in full (in any language), as long as the Value column keeps
// kMinInfoValueWidth for its figures; longer values end in an ellipsis.
constexpr int kInfoColumnsWidth = 316;
constexpr int kParameterColumnWidth = 120;  // design width of "Parameter"
constexpr int kMinInfoValueWidth = 160;

struct InfoColumns {
  int parameter = kParameterColumnWidth;
  int value = kInfoColumnsWidth - kParameterColumnWidth;
};

// Column widths for a Parameter column whose widest cell needs `widestParameter`
// pixels (GuiTreeListCtrl::widestCell).
InfoColumns infoColumnWidths(int widestParameter);

// The window frame a window manager draws around the window's client area,
// in pixels per side (SDL_GetWindowBordersSize; all 0 without decorations).
struct WindowFrame {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// The client area that makes the framed window fill `usable` (the display's
// usable bounds, panels left out): inside by the frame on every side, never
// smaller than 1 x 1.
LayoutRect fitToScreenArea(const LayoutRect& usable, const WindowFrame& frame);

// Where a remembered window goes among the screens (their usable areas, the
// first the primary one): on the screen that holds the centre of `wanted`
// (the primary screen for none, or when `placed` is false), its size cut to
// that screen but not below the smallest window, moved inside the screen
// wherever it would stick out. With `placed` false only the size is
// remembered: the window is centred on the primary screen. No screen: `wanted`.
LayoutRect placeWindowOnScreens(const LayoutRect& wanted, bool placed,
                                const std::vector<LayoutRect>& screens);

// The main window's title: "NAME — VERSION" for the file shown (its name
// without the folder), "NAME +N — VERSION" with `more` other files shown, the
// version string alone for none.
std::string mainWindowTitle(const std::string& shownFile, const std::string& version,
                            size_t more = 0);
// Whether a client area of `width` x `height` with `frame` around it is wider
// or taller than `usable`: a window opened so would have its title bar or its
// side panels out of reach, and is fitted with fitToScreenArea instead.
bool windowExceedsScreen(int width, int height, const LayoutRect& usable,
                         const WindowFrame& frame);

// The left band's share between the information tree (above) and the track
// list (below, from listY): the list takes two fifths, at least 120 pixels
// where the band has them.
struct TrackListSplit {
  int treeHeight = 0;
  int listY = 0;
  int listHeight = 0;
};
TrackListSplit splitInfoBand(int y, int height);
