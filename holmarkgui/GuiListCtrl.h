// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiListCtrl: a scrollable single-column list of labelled items with one selected row. It
// scrolls with the wheel, thumb dragging and track clicks; a press on a row selects it. With
// mMultipleSelection set, Ctrl and Shift presses choose several rows (GuiListSelection), the
// selected row being the one pressed last. It raises no command and ignores the keyboard.
// Drawn through the window's render cache.

#include <cstddef>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiObject.h"
#include "GuiScrollBar.h"
#include "GuiTypes.h"
#include "detail/GuiListScrolling.h"
#include "detail/GuiListSelection.h"
#include "detail/GuiTextCache.h"

class GuiListCtrl : public GuiObject {
 public:
  struct Item {
    int id = 0;          // application id
    std::string label;   // text shown (UTF-8)
    std::string detail;  // shown right-aligned at the row's right edge (size, date); may be empty
    int icon = 0;        // kIconNone, kIconFile or kIconFolder, drawn before the label
  };
  static constexpr int kIconNone = 0;
  static constexpr int kIconFile = 1;
  static constexpr int kIconFolder = 2;
  static constexpr int kIconWidth = 18;  // what an icon takes before the label, in pixels

  // mRowColor = background; `font` is not owned (null: row height 20, content width 0).
  GuiListCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
              TTF_Font* font);

  // Label of the selected item (empty when none); true.
  bool getValueText(std::string& out) const override;
  // Empty text clears the selection; else selects the first item with exactly that label and
  // scrolls it into view (no command); false when none matches.
  bool setValueText(const std::string& value) override;
  bool wantsMouseWheel() const override;   // true
  bool wantsRenderCache() const override;  // true
  const char* className() const override;  // "GuiListCtrl"
  // Background, visible rows (selected row highlighted), scroll bars.
  void render(SDL_Renderer* renderer) override;
  // Wheel, presses (row selection or scroll bar), thumb drags, releases; raw events only.
  void handleEvent(GuiEvent& event) override;
  // Row height from the font and the scroll bar layout.
  void refreshLayout() override;

  // Appends an item, sets mLayoutDirty, invalidates; returns its index.
  int addItem(int id, const std::string& label);
  // Removes all items, the selection and both scroll offsets.
  void clear();
  // Selects `index` and scrolls it into view; an index outside the items clears the selection.
  void setSelectedIndex(int index);
  // Selected index, -1 for none.
  int getSelectedIndex() const { return mSelected; }
  // The chosen rows in ascending order: with mMultipleSelection those Ctrl and Shift presses
  // chose, else the selected row alone (none when nothing is selected).
  std::vector<int> getChosenIndices() const;
  // Whether row `index` is drawn as chosen.
  bool isChosen(int index) const;
  // The item at `index`, null outside the items.
  const Item* getItem(int index) const;
  // The selected item, null for none.
  const Item* getSelectedItem() const;
  // Id of the selected item, -1 for none.
  int getSelectedId() const;
  // Scrolls so that the selected row is fully visible; lays out and invalidates.
  void ensureSelectionVisible();
  // Index of the item under the window point (x, y) inside the view area, -1 for none.
  int hitTestItemIndex(int x, int y) const;
  // Row height from the font: line skip + 4, else font height + 4, else 24.
  void updateMetrics();
  // Decides which bars are shown, clamps the scroll offsets and lays the bars out.
  void updateScrollbarsLayout();

  // --- Fields --------------------------------------------------------------------------------
  bool mLayoutDirty = true;                 // bars are laid out before the next drawing
  std::vector<Item> mItems;                 // entries, row i shows mItems[i]
  SDL_Color mRowColor;                      // row and widget background
  SDL_Color mTextColor{0, 0, 0, 255};       // text
  SDL_Color mSelectedColor{0, 120, 215, 255};      // selected row background
  SDL_Color mSelectedTextColor{255, 255, 255, 255};  // selected row text
  TTF_Font* mFont;                          // text font, not owned
  int mRowHeight = 20;                      // row height in pixels (from the font when set)
  int mScrollX = 0;                         // horizontal scroll offset in pixels
  int mScrollY = 0;                         // vertical scroll offset in pixels
  GuiScrollBar mVScroll{0, kListScrollBarMinThumb};  // vertical bar, hidden until needed
  GuiScrollBar mHScroll{1, kListScrollBarMinThumb};  // horizontal bar, hidden until needed
  int mSelected = -1;                       // selected index, -1 for none
  bool mMultipleSelection = false;          // Ctrl and Shift presses choose several rows
  int mRenderedRows = 0;                    // rows drawn by the last render (diagnostics, tests)

  // The height, at most `maxHeight`, that shows every row without a vertical bar (with the
  // horizontal bar a too wide label needs); `maxHeight` when the rows need more.
  int fittingHeight(int maxHeight) const;

 protected:
  // Height of all rows in pixels.
  int contentHeight() const;
  // Widest label measured with the font, in pixels (0 without a font).
  int contentWidth() const;
  // The widget's width less the vertical bar when shown.
  int viewWidth() const;
  // The widget's height less the horizontal bar when shown.
  int viewHeight() const;
  // The area the rows are drawn in: the widget less the shown bars.
  SDL_Rect viewRect() const;
  // The scroll offsets and bars bound for the shared scrolling code.
  GuiListScrolling scrolling() { return {mScrollX, mScrollY, mVScroll, mHScroll}; }
  // Lays the bars out again (which clamps the offsets) and invalidates.
  void layoutChanged();

 private:
  // Width of the widest label, measured once per font and item list (addItem extends it, clear
  // and refreshLayout drop it). Call refreshLayout() after editing mItems directly.
  mutable int mWidest = 0;
  mutable size_t mWidestCount = 0;
  mutable TTF_Font* mWidestFont = nullptr;
  mutable bool mWidestValid = false;
  GuiTextCache mTextCache;  // the rows' text lines as drawn last
  GuiListSelection mChosen;  // the rows chosen with mMultipleSelection
};
