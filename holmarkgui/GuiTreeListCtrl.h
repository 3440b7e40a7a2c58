// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiTreeListCtrl: a multi-column tree list with a header, expandable rows and item paths. It
// scrolls like the list; a press on a row's expander toggles it (GUI_CMD_TREELIST_EXPANDED), a
// press elsewhere on the row selects it (GUI_CMD_TREELIST_SELECTED); both commands carry
// source_id = mId and param = the item's id. A text too wide for its cell ends in "…"; while the
// pointer rests on it, the tree's tooltip is that text in full. Drawn through the window's
// render cache.

#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiObject.h"
#include "GuiScrollBar.h"
#include "GuiTypes.h"
#include "detail/GuiListScrolling.h"
#include "detail/GuiTextCache.h"

class GuiTreeListCtrl : public GuiObject {
 public:
  struct Column {
    std::string title;  // header text (UTF-8), may be empty
    int width = 0;      // width in pixels
  };

  // Items are addressed by their index in mItems, which never changes until clear().
  struct Item {
    int id = 0;                      // application id
    std::vector<std::string> cells;  // one text per column (UTF-8)
    int parent = -1;                 // index of the parent item, -1 for a top-level item
    std::vector<int> children;       // child indices in insertion order
    bool expanded = true;            // children are shown
    int depth = 0;                   // 0 for top-level items, parent's depth + 1 otherwise
    // Drawn in the first column before its text: a check box (-1 none, 0 clear,
    // 1 checked) and a square of the mark's colour (none while its alpha is 0).
    int check = -1;
    SDL_Color mark{0, 0, 0, 0};
  };

  // mRowColor = background; `font` is not owned (null: row height 20).
  GuiTreeListCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
                  TTF_Font* font);

  // Path of the selected item (itemPath), empty when none; true.
  bool getValueText(std::string& out) const override;
  // Empty text clears the selection (no command); else expands the ancestors of the first item
  // whose path equals the text (with notification) and selects it with notification; false
  // when no path matches.
  bool setValueText(const std::string& value) override;
  bool wantsMouseWheel() const override;   // true
  bool wantsRenderCache() const override;  // true
  const char* className() const override;  // "GuiTreeListCtrl"
  // Background, header, visible rows with expanders and grid lines, scroll bars.
  void render(SDL_Renderer* renderer) override;
  // Wheel, presses (expander, row or scroll bar), thumb drags, releases, and the pointer's
  // motion for the tooltip of a cut text; raw events only.
  void handleEvent(GuiEvent& event) override;
  // Row height from the font and the scroll bar layout.
  void refreshLayout() override;

  // Appends a column; returns its index.
  int addColumn(const std::string& title, int width);
  // Sets a column's width (an invalid index is ignored); lays out and invalidates.
  void setColumnWidth(int index, int width);
  // Appends an item under `parentIndex` (outside the item range: top level), expanded; rebuilds
  // the visible rows, lays out, invalidates. Returns the new index.
  int addItem(int parentIndex, int id, const std::vector<std::string>& cells);
  // Removes all items, the selection and the scroll offsets; the columns stay.
  void clear();
  // Selects `index` (scrolled into view when in a visible row) and with `notify` raises
  // GUI_CMD_TREELIST_SELECTED, also when already selected. An invalid index clears the
  // selection without a command.
  void setSelectedIndex(int index, bool notify);
  // Expands or collapses `index`; nothing for an invalid index or an unchanged state. With
  // `notify` raises GUI_CMD_TREELIST_EXPANDED.
  void setExpanded(int index, bool expanded, bool notify);
  // Whether item `index` is expanded; false for an invalid index.
  bool isExpanded(int index) const;
  // The column at `index`, null outside the columns.
  const Column* getColumn(int index) const;
  // Width in pixels that column `index` needs to show its title and every item's text in full
  // (insets, and in the first column the indentation and the expander); 0 for an invalid index.
  int widestCell(int index) const;
  // Sum of the column widths in pixels.
  int totalColumnsWidth() const;
  // The item at `index`, null outside the items.
  const Item* getItem(int index) const;
  // The selected item, null for none.
  const Item* getSelectedItem() const;
  // Selected index, -1 for none.
  int getSelectedIndex() const { return mSelected; }
  // Id of the selected item, -1 for none.
  int getSelectedId() const;
  // Item index shown in visible row `row`, -1 outside the visible rows.
  int getItemIndexAtRow(int row) const;
  // First-column texts from the top-level ancestor down to the item, joined with "/", every
  // "/" and "\" inside a text preceded by "\"; empty for an invalid index.
  std::string itemPath(int index) const;
  // Scrolls so that the selected row (when visible) is fully in view; lays out, invalidates.
  void ensureSelectionVisible();
  // Visible row under the window point (x, y) inside the view area below the header, -1 none.
  int hitTestRow(int x, int y) const;
  // Whether window x lies on the expander of `item` (only for items with children and only when
  // the tree has columns).
  bool hitTestTwisty(int x, int item) const;
  // True when window x lies on the check box of item `item` (one that has one).
  bool hitTestCheck(int x, int item) const;
  static constexpr int kMarkSize = 10;   // check box and colour square, pixels
  static constexpr int kMarkSpace = 14;  // room each takes before the text, pixels
  // mVisibleRows = depth-first walk over mRoots in insertion order, into expanded items only.
  void rebuildVisibleOrder();
  // Row height from the font: line skip + 4, else font height + 4, else 24.
  void updateMetrics();
  // Decides which bars are shown, clamps the scroll offsets and lays the bars out.
  void updateScrollbarsLayout();
  // The full text of the cell under the window point (x, y) when it is too wide for its cell
  // (drawn cut, ending in "…"); empty otherwise.
  std::string cutTextAt(int x, int y) const;

  // --- Fields --------------------------------------------------------------------------------
  std::vector<Column> mColumns;                    // columns, left to right
  std::vector<Item> mItems;                        // every item in insertion order
  std::vector<int> mRoots;                         // top-level item indices in insertion order
  std::vector<int> mVisibleRows;                   // item index shown in each row
  SDL_Color mRowColor;                             // row and widget background
  SDL_Color mTextColor{0, 0, 0, 255};              // text
  SDL_Color mSelectedColor{0, 120, 215, 255};      // selected row background
  SDL_Color mSelectedTextColor{255, 255, 255, 255};  // selected row text
  SDL_Color mHeaderColor{225, 225, 225, 255};      // header background
  SDL_Color mHeaderTextColor{0, 0, 0, 255};        // header text
  SDL_Color mGridColor{210, 210, 210, 255};        // column separators and header bottom line
  SDL_Color mTwistyColor{90, 90, 90, 255};         // expander outline and strokes
  TTF_Font* mFont;                                 // text font, not owned
  int mRowHeight = 20;                             // row height in pixels (from the font when set)
  int mScrollX = 0;                                // horizontal scroll offset in pixels
  int mScrollY = 0;                                // vertical scroll offset in pixels
  GuiScrollBar mVScroll{0, kListScrollBarMinThumb};  // vertical bar, hidden until needed
  GuiScrollBar mHScroll{1, kListScrollBarMinThumb};  // horizontal bar, hidden until needed
  int mSelected = -1;                              // selected item index, -1 for none
  int mRenderedRows = 0;                           // rows drawn by the last render (diagnostics, tests)
  std::string mOwnTooltip;                         // the tooltip set before a cut text replaced it
  bool mShowingCutText = false;                    // mTooltip holds a cut text in full

 protected:
  // Height of the header: one row height with columns, else 0.
  int headerHeight() const;
  // Height of all visible rows in pixels.
  int contentHeight() const;
  // The widget's width less the vertical bar when shown.
  int viewWidth() const;
  // The widget's height less the header and the horizontal bar when shown.
  int viewHeight() const;
  // The area the rows are drawn in: below the header, less the shown bars.
  SDL_Rect viewRect() const;
  // Expands or collapses with notification after a press on the expander of visible row `row`,
  // else selects the row's item with notification.
  void pressRow(int row, int x);
  // The scroll offsets and bars bound for the shared scrolling code.
  GuiListScrolling scrolling() { return {mScrollX, mScrollY, mVScroll, mHScroll}; }
  // Lays the bars out again (which clamps the offsets) and invalidates.
  void layoutChanged();

 private:
  // Puts a just appended item into mVisibleRows as rebuildVisibleOrder() would, in O(depth) when
  // the item ends up last (the usual case while a tree is filled in order).
  void appendVisible(int index);
  // Header, visible rows and column lines, clipped to their areas (render's middle part);
  // `view` is viewRect().
  void renderHeaderAndRows(SDL_Renderer* renderer, const SDL_Rect& view);

  GuiTextCache mTextCache;  // the header's and rows' text lines as drawn last
};
