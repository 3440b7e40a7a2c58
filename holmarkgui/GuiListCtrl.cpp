// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiListCtrl.h"

#include <algorithm>
#include <utility>

#include "detail/GuiDrawing.h"
#include "detail/GuiListLayout.h"
#include "detail/GuiTextFit.h"

namespace {

// Shows a scrollable column of rows, each with an optional icon and a detail at the right, and
// turns presses into a selection. Adding or clearing items just marks the layout dirty; the bars
// are placed later, by the next draw, press, wheel turn or selection. mSelected is the current row
// and mChosen the set that counts with multiple selection, so both are updated together. Events
// and drawing share the scroll offsets, which keeps the row hit the same as the row seen.
constexpr int kTextInset = 4;  // label distance from the row's left edge, in pixels

}  // namespace

GuiListCtrl::GuiListCtrl(GuiObject* parent, int id, int x, int y, int w, int h,
                         SDL_Color background, TTF_Font* font)
    : GuiObject(parent, id, x, y, w, h, background), mRowColor(background), mFont(font) {
  updateMetrics();
}

bool GuiListCtrl::getValueText(std::string& out) const {
  const Item* item = getSelectedItem();
  out = item ? item->label : std::string();
  return true;
}

bool GuiListCtrl::setValueText(const std::string& value) {
  if (value.empty()) {
    setSelectedIndex(-1);
    return true;
  }
  // With duplicate labels the first one wins; without a match the selection stays as it was.
  for (size_t i = 0; i < mItems.size(); ++i) {
    if (mItems[i].label == value) {
      setSelectedIndex(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

bool GuiListCtrl::wantsMouseWheel() const { return true; }
bool GuiListCtrl::wantsRenderCache() const { return true; }
const char* GuiListCtrl::className() const { return "GuiListCtrl"; }

void GuiListCtrl::refreshLayout() {
  updateMetrics();
  mWidestValid = false;  // the font or the labels may have changed
  layoutChanged();
}

int GuiListCtrl::addItem(int id, const std::string& label) {
  Item item;
  item.id = id;
  item.label = label;
  mItems.push_back(std::move(item));
  // While the cached width is valid, measuring the new label is enough, which spares a rescan per
  // added row: with a widest of 120, a label of 90 changes nothing and one of 150 raises it. The
  // count must follow, or contentWidth would reject the cache.
  if (mWidestValid && mWidestFont == mFont) {
    int w = 0;
    if (GuiTextFit::measure(mFont, label, w)) mWidest = std::max(mWidest, w);
    mWidestCount = mItems.size();
  }
  mLayoutDirty = true;
  invalidate();
  return static_cast<int>(mItems.size()) - 1;
}

void GuiListCtrl::clear() {
  mItems.clear();
  mSelected = -1;
  mChosen.only(-1);
  mScrollX = 0;
  mScrollY = 0;
  mWidestValid = false;
  mLayoutDirty = true;
  invalidate();
}

void GuiListCtrl::setSelectedIndex(int index) {
  // An index out of range clears the selection; it is not clamped to the nearest row.
  if (index < 0 || index >= static_cast<int>(mItems.size())) {
    mSelected = -1;
  } else {
    mSelected = index;
    ensureSelectionVisible();
  }
  mChosen.only(mSelected);
  invalidate();
}

std::vector<int> GuiListCtrl::getChosenIndices() const {
  if (!mMultipleSelection) return mSelected >= 0 ? std::vector<int>{mSelected} : std::vector<int>{};
  std::vector<int> rows;
  // Rows past the end of the list are left out, so callers can index the items with the result.
  for (int row : mChosen.rows())
    if (row < static_cast<int>(mItems.size())) rows.push_back(row);
  return rows;
}

bool GuiListCtrl::isChosen(int index) const {
  return mMultipleSelection ? mChosen.contains(index) : index == mSelected;
}

const GuiListCtrl::Item* GuiListCtrl::getItem(int index) const {
  if (index < 0 || index >= static_cast<int>(mItems.size())) return nullptr;
  return &mItems[static_cast<size_t>(index)];
}

const GuiListCtrl::Item* GuiListCtrl::getSelectedItem() const { return getItem(mSelected); }

int GuiListCtrl::getSelectedId() const {
  const Item* item = getSelectedItem();
  return item ? item->id : -1;
}

void GuiListCtrl::ensureSelectionVisible() {
  if (mSelected < 0 || mSelected >= static_cast<int>(mItems.size()) || mRowHeight <= 0) return;
  if (mLayoutDirty) updateScrollbarsLayout();  // the view height depends on the bars
  if (scrolling().showRow(mSelected, mRowHeight, viewHeight())) layoutChanged();
}

int GuiListCtrl::hitTestItemIndex(int x, int y) const {
  return GuiListLayout::rowAt(viewRect(), x, y, mScrollY, mRowHeight, mItems.size());
}

void GuiListCtrl::updateMetrics() {
  if (!mFont) return;
  // Row height comes from the font, so after mFont changes refreshLayout must run; without a font
  // the height is left unchanged.
  mRowHeight = GuiListLayout::rowHeightFromMetrics(TTF_FontLineSkip(mFont), TTF_FontHeight(mFont));
}

void GuiListCtrl::updateScrollbarsLayout() {
  scrolling().layout(mX, mY, mW, mH, contentWidth(), contentHeight());
  mLayoutDirty = false;
}

void GuiListCtrl::layoutChanged() {
  updateScrollbarsLayout();
  invalidate();
}

int GuiListCtrl::contentHeight() const {
  return GuiListLayout::rowsHeight(mRowHeight, mItems.size());
}

int GuiListCtrl::fittingHeight(int maxHeight) const {
  const long long rows = contentHeight();
  // A horizontal bar takes its thickness from the rows' space, so it is added when the labels are
  // wider than the list. Five rows of 20 need 100, plus the bar if there is one; a maxHeight of 80
  // caps either at 80. The sum is made in long long so that it cannot overflow.
  const long long needed = rows + (contentWidth() > mW ? kListScrollBarThickness : 0);
  return static_cast<int>(std::min<long long>(needed, maxHeight));
}

int GuiListCtrl::contentWidth() const {
  if (!mFont) return 0;
  // A label edited in place changes neither the font nor the count, so this test misses it;
  // refreshLayout drops the cache for that case.
  if (!mWidestValid || mWidestFont != mFont || mWidestCount != mItems.size()) {
    int widest = 0;
    for (const Item& item : mItems) {
      int w = 0;
      if (GuiTextFit::measure(mFont, item.label, w)) widest = std::max(widest, w);
    }
    mWidest = widest;
    mWidestFont = mFont;
    mWidestCount = mItems.size();
    mWidestValid = true;
  }
  return mWidest;
}

// The vertical bar narrows the view and the horizontal one lowers it, hence the crossed pairing
// with viewHeight.
int GuiListCtrl::viewWidth() const { return GuiListScrolling::viewSize(mW, mVScroll); }

int GuiListCtrl::viewHeight() const { return GuiListScrolling::viewSize(mH, mHScroll); }

SDL_Rect GuiListCtrl::viewRect() const { return SDL_Rect{mX, mY, viewWidth(), viewHeight()}; }

// --- Events ----------------------------------------------------------------------------------

void GuiListCtrl::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  const SDL_Event& e = *event.raw;
  // The bars' positions must be current before a press or the wheel is judged by them.
  if (mLayoutDirty && (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEWHEEL)) {
    updateScrollbarsLayout();
  }
  if (e.type == SDL_MOUSEBUTTONDOWN) mFocused = true;
  switch (scrolling().mouse(e, mRowHeight, contentWidth(), contentHeight())) {
    case GuiListScrolling::Outcome::Scrolled:
      layoutChanged();
      break;
    case GuiListScrolling::Outcome::Content: {
      const int index = hitTestItemIndex(e.button.x, e.button.y);
      // A press that hits no row keeps the selection.
      if (index < 0) break;
      const SDL_Keymod mod = SDL_GetModState();
      if (mMultipleSelection && (mod & (KMOD_CTRL | KMOD_SHIFT)) != 0) {
        // Set directly, because setSelectedIndex would reduce the chosen rows to this one. It
        // comes before ensureSelectionVisible, which reads it.
        mSelected = index;
        ensureSelectionVisible();
        mChosen.click(index, (mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0);
        invalidate();
      } else {
        setSelectedIndex(index);
      }
      break;
    }
    default:
      break;
  }
}

// --- Drawing ---------------------------------------------------------------------------------

namespace {

// A file (a page with a folded corner) or a folder (a tab over a body), drawn with rectangles
// in a 14 x 13 box at (x, centre of the row).
void drawIcon(SDL_Renderer* renderer, int icon, int x, int top, int height) {
  // The icon is placed around the row's middle: a row at top 40 and 20 high has its middle at 50,
  // and the page spans 44 to 56.
  const int middle = top + height / 2;
  if (icon == GuiListCtrl::kIconFolder) {
    const SDL_Color tab{214, 168, 64, 255};
    const SDL_Color body{236, 196, 96, 255};
    GuiDrawing::fill(renderer, SDL_Rect{x, middle - 6, 6, 3}, tab);
    GuiDrawing::fill(renderer, SDL_Rect{x, middle - 4, 14, 10}, body);
    GuiDrawing::fill(renderer, SDL_Rect{x, middle - 4, 14, 1}, tab);
  } else if (icon == GuiListCtrl::kIconFile) {
    const SDL_Color line{110, 116, 124, 255};
    const SDL_Color paper{252, 252, 252, 255};
    GuiDrawing::fill(renderer, SDL_Rect{x + 2, middle - 6, 10, 13}, line);
    GuiDrawing::fill(renderer, SDL_Rect{x + 3, middle - 5, 8, 11}, paper);
    GuiDrawing::fill(renderer, SDL_Rect{x + 8, middle - 6, 4, 4}, line);  // the folded corner
    for (int row = 0; row < 3; ++row)
      GuiDrawing::fill(renderer, SDL_Rect{x + 5, middle - 1 + 2 * row, 4, 1}, line);
  }
}

}  // namespace

void GuiListCtrl::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  GuiDrawing::fill(renderer, SDL_Rect{mX, mY, mW, mH}, mRowColor);
  // Must come before viewRect, whose size depends on which bars are shown.
  if (mLayoutDirty) updateScrollbarsLayout();
  const SDL_Rect view = viewRect();
  mRenderedRows = 0;
  {
    GuiDrawing::ClipGuard guard(renderer);
    guard.clip(view);
    const GuiListLayout::RowRange rows =
        GuiListLayout::visibleRows(mScrollY, mRowHeight, view.h, static_cast<int>(mItems.size()));
    bool icons = false;
    // One item with an icon indents every label, so that names line up. The whole list is checked,
    // not just the visible rows, or labels would shift sideways while scrolling.
    for (const Item& item : mItems) icons = icons || item.icon != kIconNone;
    for (int i = rows.first; i < rows.last; ++i) {
      // With mY 100, rows of 20 and a scroll of 30, row 2 starts at 110; row 1 starts at 90 and is
      // cut by the clip.
      const int top = mY + i * mRowHeight - mScrollY;
      const bool selected = isChosen(i);
      const Item& item = mItems[static_cast<size_t>(i)];
      GuiDrawing::fill(renderer, SDL_Rect{mX, top, view.w, mRowHeight},
                       selected ? mSelectedColor : mRowColor);
      const int left = mX - mScrollX + kTextInset;
      if (item.icon != kIconNone) drawIcon(renderer, item.icon, left, top, mRowHeight);
      GuiDrawing::drawLine(mTextCache, renderer, mFont, item.label,
                           selected ? mSelectedTextColor : mTextColor,
                           left + (icons ? kIconWidth : 0), top, mRowHeight);
      int detailWidth = 0;
      if (!item.detail.empty() && GuiTextFit::measure(mFont, item.detail, detailWidth)) {
        // Placed from the view's right edge without mScrollX, so the detail stays put while the
        // label scrolls sideways. In a view 300 wide, a detail of 80 starts at 212 and leaves 8
        // pixels free.
        GuiDrawing::drawLine(mTextCache, renderer, mFont, item.detail,
                             selected ? mSelectedTextColor : SDL_Color{96, 96, 96, 255},
                             mX + view.w - detailWidth - 2 * kTextInset, top, mRowHeight);
      }
      ++mRenderedRows;
    }
  }
  mTextCache.sweep();
  // Drawn after the clipped block has ended, since the bars lie outside the view.
  scrolling().render(renderer, view);
}
