// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiTreeListCtrl.h"

// Index of this file:
//   [SECTION] Construction, value text, structure
//   [SECTION] Selection, expansion, paths
//   [SECTION] Layout and hit tests
//   [SECTION] Events
//   [SECTION] Drawing

#include <algorithm>
#include <climits>

#include "GuiWindow.h"
#include "detail/GuiDrawing.h"
#include "detail/GuiListLayout.h"
#include "detail/GuiTextFit.h"

namespace {

// First-column text starts at kTextInset + depth * kIndent + kTwistySpace from the column's left
// edge: 4 + 32 + 16 = 52 pixels at depth 2.
constexpr int kTextInset = 4;     // text distance from the cell's left edge, in pixels
constexpr int kIndent = 16;       // indentation per tree level, in pixels
constexpr int kTwistySize = 8;    // expander square, in pixels
constexpr int kTwistySpace = 16;  // room taken by the expander column, in pixels

using GuiDrawing::fill;

// Both end points are drawn, so callers pass the last pixel, start + length - 1. The renderer's
// draw colour stays changed afterwards.
void line(SDL_Renderer* renderer, int x1, int y1, int x2, int y2, SDL_Color c) {
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
  SDL_RenderDrawLine(renderer, x1, y1, x2, y2);
}

// SDL may leave a partial or negative-sized result when the rectangles do not overlap, so that
// case is reset to an empty rectangle.
SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect out{0, 0, 0, 0};
  if (!SDL_IntersectRect(&a, &b, &out)) out = SDL_Rect{0, 0, 0, 0};
  return out;
}

}  // namespace

// --- [SECTION] Construction, value text, structure --------------------------------------------

GuiTreeListCtrl::GuiTreeListCtrl(GuiObject* parent, int id, int x, int y, int w, int h,
                                 SDL_Color background, TTF_Font* font)
    : GuiObject(parent, id, x, y, w, h, background), mRowColor(background), mFont(font) {
  // The row height comes first: the scroll bar layout derives the header and content heights from
  // it.
  updateMetrics();
  updateScrollbarsLayout();
}

// Paths need not be unique: siblings with the same first cell share one, and setValueText() then
// picks the item added first.
bool GuiTreeListCtrl::getValueText(std::string& out) const {
  out = mSelected >= 0 ? itemPath(mSelected) : std::string();
  return true;
}

bool GuiTreeListCtrl::setValueText(const std::string& value) {
  if (value.empty()) {
    setSelectedIndex(-1, false);
    return true;
  }
  for (size_t i = 0; i < mItems.size(); ++i) {
    const int index = static_cast<int>(i);
    if (itemPath(index) != value) continue;
    std::vector<int> ancestors;
    // Collected from the parent upwards and expanded in reverse, outermost first. This must
    // precede the selection, since ensureSelectionVisible() can scroll only to an item that has a
    // row. Ancestors already expanded raise no command.
    for (int p = mItems[i].parent; p >= 0; p = mItems[static_cast<size_t>(p)].parent) {
      ancestors.push_back(p);
    }
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) setExpanded(*it, true, true);
    setSelectedIndex(index, true);
    return true;
  }
  return false;
}

bool GuiTreeListCtrl::wantsMouseWheel() const { return true; }
bool GuiTreeListCtrl::wantsRenderCache() const { return true; }
const char* GuiTreeListCtrl::className() const { return "GuiTreeListCtrl"; }

void GuiTreeListCtrl::refreshLayout() {
  updateMetrics();
  layoutChanged();
}

// The first column also makes the header appear, which takes one row height from the view, so the
// layout is needed even for width 0.
int GuiTreeListCtrl::addColumn(const std::string& title, int width) {
  mColumns.push_back(Column{title, std::max(0, width)});
  layoutChanged();
  return static_cast<int>(mColumns.size()) - 1;
}

void GuiTreeListCtrl::setColumnWidth(int index, int width) {
  if (index < 0 || index >= static_cast<int>(mColumns.size())) return;
  mColumns[static_cast<size_t>(index)].width = std::max(0, width);
  layoutChanged();
}

// A parent must already exist, so its index is smaller than its child's. This rules out cycles,
// and the walks along `parent` in this class rely on it to end at -1.
int GuiTreeListCtrl::addItem(int parentIndex, int id, const std::vector<std::string>& cells) {
  const int index = static_cast<int>(mItems.size());
  const bool hasParent = parentIndex >= 0 && parentIndex < index;
  Item item;
  item.id = id;
  item.cells = cells;
  item.parent = hasParent ? parentIndex : -1;
  item.depth = hasParent ? mItems[static_cast<size_t>(parentIndex)].depth + 1 : 0;
  mItems.push_back(std::move(item));
  // The parent is looked up again by index because push_back may have moved the items in memory.
  if (hasParent) {
    mItems[static_cast<size_t>(parentIndex)].children.push_back(index);
  } else {
    mRoots.push_back(index);
  }
  appendVisible(index);
  layoutChanged();
  return index;
}

void GuiTreeListCtrl::appendVisible(int index) {
  // The same result as rebuildVisibleOrder(), without walking the whole tree for every item a
  // caller appends: a new item is the last child of its parent, so when its parent's visible
  // subtree ends the visible rows, the item simply follows.
  const Item& item = mItems[static_cast<size_t>(index)];
  // A new top-level item is the last root, so its row comes after all others, whatever is
  // expanded.
  if (item.parent < 0) {
    mVisibleRows.push_back(index);
    return;
  }
  for (int p = item.parent; p >= 0; p = mItems[static_cast<size_t>(p)].parent) {
    if (!mItems[static_cast<size_t>(p)].expanded) return;  // hidden below a collapsed ancestor
  }
  if (!mVisibleRows.empty()) {
    // Climbs from the last row's item: meeting the new item's parent proves that the parent's
    // subtree ends the rows. With rows A, A1, B, a child of B is appended at once, while a child
    // of A belongs before B and needs the full rebuild.
    for (int q = mVisibleRows.back(); q >= 0; q = mItems[static_cast<size_t>(q)].parent) {
      if (q == item.parent) {
        mVisibleRows.push_back(index);
        return;
      }
    }
  }
  rebuildVisibleOrder();
}

// Indices start at 0 again after this, so any index a caller kept no longer names the same item.
void GuiTreeListCtrl::clear() {
  mItems.clear();
  mRoots.clear();
  mVisibleRows.clear();
  mSelected = -1;
  mScrollX = 0;
  mScrollY = 0;
  layoutChanged();
}

void GuiTreeListCtrl::rebuildVisibleOrder() {
  mVisibleRows.clear();
  // Explicit stack instead of recursion: a very deep tree must not exhaust the call stack.
  std::vector<int> stack(mRoots.rbegin(), mRoots.rend());
  while (!stack.empty()) {
    const int index = stack.back();
    stack.pop_back();
    mVisibleRows.push_back(index);
    const Item& item = mItems[static_cast<size_t>(index)];
    // Children go on the stack in reverse so that the first one is popped first. With roots 0 and
    // 3 and children 1 and 2 under 0, the stack goes from 3,0 to 3,2,1 and the rows become 0, 1,
    // 2, 3.
    if (item.expanded) stack.insert(stack.end(), item.children.rbegin(), item.children.rend());
  }
}

// --- [SECTION] Selection, expansion, paths ----------------------------------------------------

void GuiTreeListCtrl::setSelectedIndex(int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(mItems.size())) {
    mSelected = -1;
    invalidate();
    return;
  }
  // Set before the call below, which reads mSelected. The invalidate() after it is still needed,
  // because that call redraws only when it had to scroll.
  mSelected = index;
  ensureSelectionVisible();
  invalidate();
  if (notify && mGuiWindow) {
    mGuiWindow->dispatchCommand(GUI_CMD_TREELIST_SELECTED, mId,
                                mItems[static_cast<size_t>(index)].id, this);
  }
}

void GuiTreeListCtrl::setExpanded(int index, bool expanded, bool notify) {
  if (index < 0 || index >= static_cast<int>(mItems.size())) return;
  Item& item = mItems[static_cast<size_t>(index)];
  // Stops a repeated call from rebuilding the rows and raising a command for nothing.
  if (item.expanded == expanded) return;
  // The selection is left alone: a selected item hidden by collapsing an ancestor stays selected
  // and merely has no row.
  item.expanded = expanded;
  rebuildVisibleOrder();
  layoutChanged();
  if (notify && mGuiWindow) {
    mGuiWindow->dispatchCommand(GUI_CMD_TREELIST_EXPANDED, mId, item.id, this);
  }
}

bool GuiTreeListCtrl::isExpanded(int index) const {
  const Item* item = getItem(index);
  return item && item->expanded;
}

const GuiTreeListCtrl::Column* GuiTreeListCtrl::getColumn(int index) const {
  if (index < 0 || index >= static_cast<int>(mColumns.size())) return nullptr;
  return &mColumns[static_cast<size_t>(index)];
}

// Counts items hidden below collapsed ancestors too, so expanding them later needs no wider
// column. A 50 pixel text at depth 2 in the first column needs 50 + 32 + 16 + 8 = 106, which
// leaves exactly 50 pixels of room in cutTextAt() and the drawing.
int GuiTreeListCtrl::widestCell(int index) const {
  const Column* column = getColumn(index);
  if (!column) return 0;
  int width = 0;
  int widest = GuiTextFit::measure(mFont, column->title, width) ? width : 0;
  for (const Item& item : mItems) {
    if (static_cast<size_t>(index) >= item.cells.size()) continue;
    if (!GuiTextFit::measure(mFont, item.cells[static_cast<size_t>(index)], width)) continue;
    if (index == 0) width += item.depth * kIndent + kTwistySpace;
    widest = std::max(widest, width);
  }
  return widest + 2 * kTextInset;
}

int GuiTreeListCtrl::totalColumnsWidth() const {
  // Summed in a wider type and capped, because many wide columns could overflow an int.
  long long total = 0;
  for (const Column& c : mColumns) total += c.width;
  return static_cast<int>(std::min<long long>(total, INT_MAX));
}

const GuiTreeListCtrl::Item* GuiTreeListCtrl::getItem(int index) const {
  if (index < 0 || index >= static_cast<int>(mItems.size())) return nullptr;
  return &mItems[static_cast<size_t>(index)];
}

const GuiTreeListCtrl::Item* GuiTreeListCtrl::getSelectedItem() const { return getItem(mSelected); }

int GuiTreeListCtrl::getSelectedId() const {
  const Item* item = getSelectedItem();
  return item ? item->id : -1;
}

int GuiTreeListCtrl::getItemIndexAtRow(int row) const {
  if (row < 0 || row >= static_cast<int>(mVisibleRows.size())) return -1;
  return mVisibleRows[static_cast<size_t>(row)];
}

std::string GuiTreeListCtrl::itemPath(int index) const {
  if (!getItem(index)) return std::string();
  std::vector<int> chain;
  for (int p = index; p >= 0; p = mItems[static_cast<size_t>(p)].parent) chain.push_back(p);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Item& item = mItems[static_cast<size_t>(*it)];
    if (it != chain.rbegin()) path += '/';
    // An item without cells adds an empty component but keeps its separator: below "A" its path is
    // "A/".
    if (!item.cells.empty()) path += GuiListLayout::escapePathComponent(item.cells.front());
  }
  return path;
}

void GuiTreeListCtrl::ensureSelectionVisible() {
  if (!getItem(mSelected) || mRowHeight <= 0) return;
  const auto it = std::find(mVisibleRows.begin(), mVisibleRows.end(), mSelected);
  // A selection below a collapsed ancestor has no row to scroll to; the ancestors are not expanded
  // here.
  if (it == mVisibleRows.end()) return;
  const int row = static_cast<int>(it - mVisibleRows.begin());
  if (scrolling().showRow(row, mRowHeight, viewHeight())) layoutChanged();
}

// --- [SECTION] Layout and hit tests -----------------------------------------------------------

void GuiTreeListCtrl::updateMetrics() {
  // Without a font the row height keeps its current value, initially 20.
  if (!mFont) return;
  mRowHeight = GuiListLayout::rowHeightFromMetrics(TTF_FontLineSkip(mFont), TTF_FontHeight(mFont));
}

// The header stays out of the scrolled area, so mScrollY counts from the first row's top. Has to
// run after any change to the row height, the columns or the visible rows.
void GuiTreeListCtrl::updateScrollbarsLayout() {
  const int header = headerHeight();
  scrolling().layout(mX, mY + header, mW, mH - header, totalColumnsWidth(), contentHeight());
}

void GuiTreeListCtrl::layoutChanged() {
  updateScrollbarsLayout();
  invalidate();
}

int GuiTreeListCtrl::headerHeight() const { return mColumns.empty() ? 0 : mRowHeight; }

int GuiTreeListCtrl::contentHeight() const {
  return GuiListLayout::rowsHeight(mRowHeight, mVisibleRows.size());
}

// Depends on the bar state left by the last updateScrollbarsLayout(), as viewHeight() does, so the
// layout must be current before either is used.
int GuiTreeListCtrl::viewWidth() const { return GuiListScrolling::viewSize(mW, mVScroll); }

int GuiTreeListCtrl::viewHeight() const {
  return GuiListScrolling::viewSize(mH - headerHeight(), mHScroll);
}

SDL_Rect GuiTreeListCtrl::viewRect() const {
  return SDL_Rect{mX, mY + headerHeight(), viewWidth(), viewHeight()};
}

int GuiTreeListCtrl::hitTestRow(int x, int y) const {
  return GuiListLayout::rowAt(viewRect(), x, y, mScrollY, mRowHeight, mVisibleRows.size());
}

bool GuiTreeListCtrl::hitTestCheck(int x, int item) const {
  if (item < 0 || static_cast<size_t>(item) >= mItems.size()) return false;
  const Item& it = mItems[static_cast<size_t>(item)];
  if (it.check < 0) return false;
  const int left = mX - mScrollX + kTextInset + it.depth * kIndent + kTwistySpace;
  return x >= left - 2 && x < left + kMarkSize + 2;
}

// Checks x only; the caller has already found the row from y. The left edge must match the box in
// renderHeaderAndRows(): with mX 10, depth 1 and no scrolling it is 10 + 16 + 4 = 30, and pixels
// 30 to 37 hit.
bool GuiTreeListCtrl::hitTestTwisty(int x, int item) const {
  const Item* it = getItem(item);
  if (!it || it->children.empty() || mColumns.empty()) return false;
  const int tx = mX + it->depth * kIndent - mScrollX + kTextInset;
  return x >= tx && x <= tx + kTwistySize - 1;
}

std::string GuiTreeListCtrl::cutTextAt(int x, int y) const {
  // A point outside the rows gives row -1, which maps to item -1 and ends in the empty result.
  const int index = getItemIndexAtRow(hitTestRow(x, y));
  if (index < 0 || mColumns.empty()) return std::string();
  const Item& item = mItems[static_cast<size_t>(index)];
  int columnX = mX - mScrollX;
  for (size_t c = 0; c < mColumns.size() && c < item.cells.size(); ++c) {
    const int width = mColumns[c].width;
    if (x >= columnX && x < columnX + width) {
      // The room the drawing gives the text (renderHeaderAndRows).
      const int textX =
          columnX + kTextInset + (c == 0 ? item.depth * kIndent + kTwistySpace : 0);
      // In a first column 100 wide at depth 1 the text starts at 4 + 16 + 16 = 36, leaving 100 - 4
      // - 36 = 60 pixels; a text of exactly 60 is not cut.
      const int room = columnX + width - kTextInset - textX;
      int textWidth = 0;
      if (GuiTextFit::measure(mFont, item.cells[c], textWidth) && textWidth > room) {
        return item.cells[c];
      }
      return std::string();
    }
    columnX += width;
  }
  return std::string();
}

// Toggling does not select: a press on the expander leaves the selection where it was.
void GuiTreeListCtrl::pressRow(int row, int x) {
  const int index = getItemIndexAtRow(row);
  if (index < 0) return;
  if (hitTestTwisty(x, index)) {
    setExpanded(index, !mItems[static_cast<size_t>(index)].expanded, true);
  } else {
    setSelectedIndex(index, true);
  }
}

// --- [SECTION] Events -------------------------------------------------------------------------

void GuiTreeListCtrl::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  const SDL_Event& e = *event.raw;
  if (e.type == SDL_MOUSEBUTTONDOWN) mFocused = true;
  if (e.type == SDL_MOUSEMOTION) {
    // A cut text under the pointer becomes the tooltip; elsewhere the tree's own comes back.
    const std::string cut = cutTextAt(e.motion.x, e.motion.y);
    if (!cut.empty()) {
      // Saved only on entering the cut state. Moving straight from one cut cell to another would
      // otherwise store the first cell's text as the tree's own tooltip.
      if (!mShowingCutText) mOwnTooltip = mTooltip;
      mShowingCutText = true;
      mTooltip = cut;
    } else if (mShowingCutText) {
      mShowingCutText = false;
      mTooltip = mOwnTooltip;
    }
  }
  switch (scrolling().mouse(e, mRowHeight, totalColumnsWidth(), contentHeight())) {
    case GuiListScrolling::Outcome::Scrolled:
      // The layout clamps the new offsets to the content before the redraw.
      layoutChanged();
      break;
    case GuiListScrolling::Outcome::Content: {
      // Reads the button member of the event, so the Content outcome must stand for a button press
      // and no other event type.
      const int row = hitTestRow(e.button.x, e.button.y);
      if (row >= 0) pressRow(row, e.button.x);
      break;
    }
    default:
      break;
  }
}

// --- [SECTION] Drawing ------------------------------------------------------------------------

void GuiTreeListCtrl::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  fill(renderer, SDL_Rect{mX, mY, mW, mH}, mRowColor);
  const SDL_Rect view = viewRect();
  renderHeaderAndRows(renderer, view);
  mTextCache.sweep();
  // Drawn after the rows' clip guard has gone out of scope, since the bars lie outside the view
  // rectangle.
  scrolling().render(renderer, view);
}

void GuiTreeListCtrl::renderHeaderAndRows(SDL_Renderer* renderer, const SDL_Rect& view) {
  const int vw = view.w;
  const int vh = view.h;
  GuiDrawing::ClipGuard guard(renderer);
  if (!mColumns.empty()) {
    guard.clip(SDL_Rect{mX, mY, vw, mRowHeight});
    fill(renderer, SDL_Rect{mX, mY, vw, mRowHeight}, mHeaderColor);
    int cx = mX - mScrollX;
    for (const Column& column : mColumns) {
      GuiDrawing::drawLine(mTextCache, renderer, mFont, column.title, mHeaderTextColor, cx + kTextInset, mY,
                           mRowHeight);
      cx += column.width;
      line(renderer, cx - 1, mY, cx - 1, mY + mRowHeight - 1, mGridColor);
    }
    line(renderer, mX, mY + mRowHeight - 1, mX + vw - 1, mY + mRowHeight - 1, mGridColor);
  }

  mRenderedRows = 0;
  const GuiListLayout::RowRange rows = GuiListLayout::visibleRows(
      mScrollY, mRowHeight, vh, static_cast<int>(mVisibleRows.size()));
  for (int r = rows.first; r < rows.last; ++r) {
    const Item& item = mItems[static_cast<size_t>(mVisibleRows[static_cast<size_t>(r)])];
    const bool selected = mVisibleRows[static_cast<size_t>(r)] == mSelected;
    const int top = view.y + r * mRowHeight - mScrollY;
    guard.clip(view);
    fill(renderer, SDL_Rect{mX, top, vw, mRowHeight}, selected ? mSelectedColor : mRowColor);
    const SDL_Color textColor = selected ? mSelectedTextColor : mTextColor;
    const size_t passes = mColumns.empty() ? 1 : mColumns.size();
    int columnX = mX - mScrollX;
    for (size_t c = 0; c < passes; ++c) {
      const int width = mColumns.empty() ? vw + mScrollX : mColumns[c].width;
      // The cell is the column's own span cut to the view, so that a scrolled column's text
      // never runs into its neighbour.
      const SDL_Rect cell = intersect(SDL_Rect{columnX, top, width, mRowHeight}, view);
      int textX = columnX + kTextInset;
      guard.clip(cell);
      if (c == 0) {
        textX += item.depth * kIndent;
        if (!item.children.empty()) {
          const int cy = top + (mRowHeight - kTwistySize) / 2;
          const SDL_Rect box{textX, cy, kTwistySize, kTwistySize};
          // On the selection's background the grey expander would all but vanish.
          const SDL_Color twisty = selected ? mSelectedTextColor : mTwistyColor;
          SDL_SetRenderDrawColor(renderer, twisty.r, twisty.g, twisty.b, twisty.a);
          SDL_RenderDrawRect(renderer, &box);
          SDL_RenderDrawLine(renderer, textX + 2, cy + 4, textX + 6, cy + 4);
          if (!item.expanded) SDL_RenderDrawLine(renderer, textX + 4, cy + 2, textX + 4, cy + 6);
        }
        textX += kTwistySpace;
        const int my = top + (mRowHeight - kMarkSize) / 2;
        if (item.check >= 0) {
          const SDL_Rect box{textX, my, kMarkSize, kMarkSize};
          SDL_SetRenderDrawColor(renderer, textColor.r, textColor.g, textColor.b, textColor.a);
          SDL_RenderDrawRect(renderer, &box);
          if (item.check > 0) {
            SDL_RenderDrawLine(renderer, textX + 2, my + 2, textX + kMarkSize - 3, my + kMarkSize - 3);
            SDL_RenderDrawLine(renderer, textX + kMarkSize - 3, my + 2, textX + 2, my + kMarkSize - 3);
          }
          textX += kMarkSpace;
        }
        if (item.mark.a > 0) {
          const SDL_Rect square{textX, my, kMarkSize, kMarkSize};
          fill(renderer, square, item.mark);
          textX += kMarkSpace;
        }
      }
      if (c < item.cells.size()) {
        const std::string& text = item.cells[c];
        const int room = columnX + width - kTextInset - textX;
        GuiDrawing::drawLine(mTextCache, renderer, mFont,
                             mColumns.empty() ? text : GuiTextFit::elideBack(mFont, text, room),
                             textColor, textX, top, mRowHeight);
      }
      columnX += width;
    }
    ++mRenderedRows;
  }
  guard.clip(view);
  int edge = mX - mScrollX;
  for (const Column& column : mColumns) {
    edge += column.width;
    line(renderer, edge - 1, view.y, edge - 1, view.y + vh - 1, mGridColor);
  }
}
