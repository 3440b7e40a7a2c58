#include "GuiListCtrl.h"

#include <algorithm>
#include <climits>

#include "GuiWindow.h"
#include "detail/GuiListLayout.h"
#include "detail/GuiListText.h"

namespace {

constexpr int kBar = kListScrollBarThickness;
constexpr SDL_Color kBarTrackColor{230, 230, 230, 255};
constexpr SDL_Color kBarThumbColor{160, 160, 160, 255};
constexpr int kTextInset = 4;       // label distance from the row's left edge, in pixels
constexpr int kWheelColumn = 40;    // horizontal wheel step, in pixels
constexpr int kWheelRowFallback = 16;

void fill(SDL_Renderer* renderer, const SDL_Rect& rect, SDL_Color c) {
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
  SDL_RenderFillRect(renderer, &rect);
}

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
  updateScrollbarsLayout();
  invalidate();
}

int GuiListCtrl::addItem(int id, const std::string& label) {
  mItems.push_back(Item{id, label});
  if (mWidestValid && mWidestFont == mFont) {
    int w = 0;
    if (GuiListText::measure(mFont, label, w)) mWidest = std::max(mWidest, w);
    mWidestCount = mItems.size();
  }
  mLayoutDirty = true;
  invalidate();
  return static_cast<int>(mItems.size()) - 1;
}

void GuiListCtrl::clear() {
  mItems.clear();
  mSelected = -1;
  mScrollX = 0;
  mScrollY = 0;
  mWidestValid = false;
  mLayoutDirty = true;
  invalidate();
}

void GuiListCtrl::setSelectedIndex(int index) {
  if (index < 0 || index >= static_cast<int>(mItems.size())) {
    mSelected = -1;
  } else {
    mSelected = index;
    ensureSelectionVisible();
  }
  invalidate();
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

void GuiListCtrl::scrollToTop() {
  mScrollY = 0;
  updateScrollbarsLayout();
  invalidate();
}

void GuiListCtrl::ensureSelectionVisible() {
  if (mSelected < 0 || mSelected >= static_cast<int>(mItems.size()) || mRowHeight <= 0) return;
  if (mLayoutDirty) updateScrollbarsLayout();  // the view height depends on the bars
  const int vh = viewHeight();
  if (vh <= 0) return;
  const long long top = static_cast<long long>(mSelected) * mRowHeight;
  if (top > INT_MAX - mRowHeight) return;
  mScrollY = GuiListLayout::scrollToShowRow(mScrollY, static_cast<int>(top), mRowHeight, vh);
  updateScrollbarsLayout();
  invalidate();
}

int GuiListCtrl::hitTestItemIndex(int x, int y) const {
  if (mRowHeight <= 0) return -1;
  if (x < mX || x >= mX + viewWidth() || y < mY || y >= mY + viewHeight()) return -1;
  const long long row = (static_cast<long long>(y) - mY + mScrollY) / mRowHeight;
  return row < static_cast<long long>(mItems.size()) ? static_cast<int>(row) : -1;
}

void GuiListCtrl::updateMetrics() {
  if (!mFont) return;
  mRowHeight = GuiListLayout::rowHeightFromMetrics(TTF_FontLineSkip(mFont), TTF_FontHeight(mFont));
}

void GuiListCtrl::updateScrollbarsLayout() {
  const int contentH = contentHeight();
  const int contentW = contentWidth();
  const GuiListLayout::BarChoice bars =
      GuiListLayout::chooseBars(contentW, contentH, mW, mH, kBar);
  mVScroll.visible = bars.vertical;
  mHScroll.visible = bars.horizontal;
  if (!mVScroll.visible) mVScroll.dragging = false;
  if (!mHScroll.visible) mHScroll.dragging = false;
  const int vw = viewWidth();
  const int vh = viewHeight();
  mScrollY = GuiListLayout::clampScroll(mScrollY, contentH, vh);
  mScrollX = GuiListLayout::clampScroll(mScrollX, contentW, vw);
  mVScroll.layout(mX + vw, mY, kBar, vh, contentH, vh, mScrollY, -1);
  mHScroll.layout(mX, mY + vh, vw, kBar, contentW, vw, mScrollX, -1);
  mLayoutDirty = false;
}

int GuiListCtrl::contentHeight() const {
  const long long h = static_cast<long long>(mRowHeight) * static_cast<long long>(mItems.size());
  return static_cast<int>(std::min<long long>(h, INT_MAX));
}

int GuiListCtrl::fittingHeight(int maxHeight) const {
  const long long rows = contentHeight();
  const long long needed = rows + (contentWidth() > mW ? kBar : 0);
  return static_cast<int>(std::min<long long>(needed, maxHeight));
}

int GuiListCtrl::contentWidth() const {
  if (!mFont) return 0;
  if (!mWidestValid || mWidestFont != mFont || mWidestCount != mItems.size()) {
    int widest = 0;
    for (const Item& item : mItems) {
      int w = 0;
      if (GuiListText::measure(mFont, item.label, w)) widest = std::max(widest, w);
    }
    mWidest = widest;
    mWidestFont = mFont;
    mWidestCount = mItems.size();
    mWidestValid = true;
  }
  return mWidest;
}

int GuiListCtrl::viewWidth() const { return std::max(0, mW - (mVScroll.visible ? kBar : 0)); }

int GuiListCtrl::viewHeight() const { return std::max(0, mH - (mHScroll.visible ? kBar : 0)); }

// --- Events ----------------------------------------------------------------------------------

void GuiListCtrl::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  const SDL_Event& e = *event.raw;
  switch (e.type) {
    case SDL_MOUSEWHEEL:
      if (mLayoutDirty) updateScrollbarsLayout();
      handleWheel(e.wheel);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (mLayoutDirty) updateScrollbarsLayout();
      mFocused = true;
      handlePress(e.button.x, e.button.y);
      break;
    case SDL_MOUSEMOTION:
      handleMotion(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONUP:
      mVScroll.dragging = false;
      mHScroll.dragging = false;
      break;
    default:
      break;
  }
}

void GuiListCtrl::handleWheel(const SDL_MouseWheelEvent& wheel) {
  int wx = wheel.x;
  int wy = wheel.y;
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
    wx = -wx;
    wy = -wy;
  }
  const int step = mRowHeight > 0 ? mRowHeight : kWheelRowFallback;
  mScrollY -= wy * step;
  if (wx != 0) {
    mScrollX -= wx * kWheelColumn;
  } else if (wy != 0 && (SDL_GetModState() & KMOD_SHIFT)) {
    mScrollX -= wy * kWheelColumn;
  }
  updateScrollbarsLayout();
  invalidate();
}

void GuiListCtrl::handlePress(int x, int y) {
  if (mVScroll.visible && mVScroll.hitTestThumb(x, y)) {
    mVScroll.beginDrag(y);
  } else if (mVScroll.visible && mVScroll.hitTestTrack(x, y)) {
    mScrollY = mVScroll.pageClick(y, mScrollY, std::max(1, mVScroll.track.h - mRowHeight));
    updateScrollbarsLayout();
    invalidate();
  } else if (mHScroll.visible && mHScroll.hitTestThumb(x, y)) {
    mHScroll.beginDrag(x);
  } else if (mHScroll.visible && mHScroll.hitTestTrack(x, y)) {
    const int page = mHScroll.track.w > kWheelColumn ? mHScroll.track.w - kWheelColumn : 1;
    mScrollX = mHScroll.pageClick(x, mScrollX, page);
    updateScrollbarsLayout();
    invalidate();
  } else {
    const int index = hitTestItemIndex(x, y);
    if (index >= 0) {
      mSelected = index;
      ensureSelectionVisible();
      invalidate();
    }
  }
}

void GuiListCtrl::handleMotion(int x, int y) {
  if (!mVScroll.dragging && !mHScroll.dragging) return;
  if (mVScroll.dragging) mScrollY = mVScroll.dragTo(y, contentHeight(), mVScroll.track.h, -1);
  if (mHScroll.dragging) mScrollX = mHScroll.dragTo(x, contentWidth(), mHScroll.track.w, -1);
  updateScrollbarsLayout();
  invalidate();
}

// --- Drawing ---------------------------------------------------------------------------------

void GuiListCtrl::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  fill(renderer, SDL_Rect{mX, mY, mW, mH}, mRowColor);
  if (mLayoutDirty) updateScrollbarsLayout();
  const int vw = viewWidth();
  const int vh = viewHeight();
  mRenderedRows = 0;
  {
    GuiListText::ClipGuard guard(renderer);
    guard.clip(SDL_Rect{mX, mY, vw, vh});
    const GuiListLayout::RowRange rows = GuiListLayout::visibleRows(
        mScrollY, mRowHeight, vh, static_cast<int>(mItems.size()));
    for (int i = rows.first; i < rows.last; ++i) {
      const int top = mY + i * mRowHeight - mScrollY;
      const bool selected = i == mSelected;
      fill(renderer, SDL_Rect{mX, top, vw, mRowHeight}, selected ? mSelectedColor : mRowColor);
      GuiListText::drawLine(renderer, mFont, mItems[static_cast<size_t>(i)].label,
                            selected ? mSelectedTextColor : mTextColor,
                            mX - mScrollX + kTextInset, top, mRowHeight);
      ++mRenderedRows;
    }
  }
  if (mVScroll.visible) mVScroll.render(renderer, kBarTrackColor, kBarThumbColor);
  if (mHScroll.visible) mHScroll.render(renderer, kBarTrackColor, kBarThumbColor);
  if (mVScroll.visible && mHScroll.visible) {
    fill(renderer, SDL_Rect{mX + vw, mY + vh, kBar, kBar}, kBarTrackColor);
  }
}
