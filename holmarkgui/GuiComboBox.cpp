// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiComboBox.h"

#include <algorithm>

#include <SDL_image.h>

#include "GuiComboBoxDropDown.h"
#include "GuiElision.h"
#include "GuiEngine.h"
#include "GuiWindow.h"
#include "detail/GuiDrawing.h"
#include "detail/GuiListLayout.h"

// The arrow: a 9 x 9 downward triangle, black on transparent.
const char* const g_combo_arrow_down_xpm[] = {
    "9 9 2 1",
    ". c None",
    "# c #000000",
    ".........",
    "#########",
    ".#######.",
    "..#####..",
    "...###...",
    "....#....",
    ".........",
    ".........",
    ".........",
};

std::unordered_map<SDL_Renderer*, ComboArrowTexture>& GuiComboArrowCache() {
  static std::unordered_map<SDL_Renderer*, ComboArrowTexture> cache;
  return cache;
}

namespace {

constexpr int kLabelInset = 3;  // label distance from the box's left edge, in pixels
constexpr int kLabelGap = 6;    // room kept between the label and the arrow area, in pixels
constexpr int kArrowDarken = 15;

using GuiDrawing::fill;

}  // namespace

GuiComboBox::GuiComboBox(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color fill_,
                         SDL_Color text, TTF_Font* font, int dropDownHeight)
    : GuiObject(parent, id, x, y, w, h, fill_),
      mFont(font),
      mFillColor(fill_),
      mTextColor(text),
      mDropDownHeight(dropDownHeight) {}

GuiComboBox::~GuiComboBox() {
  // The window owns and deletes an open list; it must not report back to a dead box.
  if (mDropDown) mDropDown->mOwner = nullptr;
}

bool GuiComboBox::getValueText(std::string& out) const {
  out = getSelectedLabel();
  return true;
}

bool GuiComboBox::setValueText(const std::string& value) {
  if (value.empty()) {
    setSelectedIndex(-1, false);
    return true;
  }
  for (size_t i = 0; i < mItems.size(); ++i) {
    if (mItems[i].label == value) {
      setSelectedIndex(static_cast<int>(i), true);
      return true;
    }
  }
  return false;
}

bool GuiComboBox::wantsRenderCache() const { return true; }
const char* GuiComboBox::className() const { return "GuiComboBox"; }
void GuiComboBox::refreshLayout() {}

void GuiComboBox::loseFocus() { closeDropDown(); }

// --- Items and selection ---------------------------------------------------------------------

int GuiComboBox::addItem(int id, const std::string& label) {
  mItems.push_back(Item{id, label});
  if (mSelected < 0) mSelected = 0;
  invalidate();
  return static_cast<int>(mItems.size()) - 1;
}

void GuiComboBox::clear() {
  // An open list would keep offering the old items, and a choice there would pick whatever
  // item now has that index.
  closeDropDown();
  mItems.clear();
  mSelected = -1;
  invalidate();
}

void GuiComboBox::setSelectedIndex(int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(mItems.size())) {
    mSelected = -1;
    invalidate();
    return;
  }
  mSelected = index;
  invalidate();
  if (notify && mGuiWindow) {
    mGuiWindow->dispatchCommand(GUI_CMD_COMBOBOX_CHANGED, mId,
                                mItems[static_cast<size_t>(index)].id, this);
  }
}

void GuiComboBox::setSelectedId(int id, bool notify) {
  for (size_t i = 0; i < mItems.size(); ++i) {
    if (mItems[i].id == id) {
      setSelectedIndex(static_cast<int>(i), notify);
      return;
    }
  }
}

int GuiComboBox::getSelectedIndex() const { return mSelected; }

const GuiComboBox::Item* GuiComboBox::selectedItem() const {
  if (mSelected < 0 || mSelected >= static_cast<int>(mItems.size())) return nullptr;
  return &mItems[static_cast<size_t>(mSelected)];
}

int GuiComboBox::getSelectedId() const {
  const Item* item = selectedItem();
  return item ? item->id : -1;
}

std::string GuiComboBox::getSelectedLabel() const {
  const Item* item = selectedItem();
  return item ? item->label : std::string();
}

// --- The drop-down list ----------------------------------------------------------------------

void GuiComboBox::openDropDown() {
  if (mDropDown || !mGuiWindow || mItems.empty()) return;
  auto* list = new GuiComboBoxDropDown(nullptr, mId, 0, 0, mW, mDropDownHeight, mFillColor, mFont);
  list->mOwner = this;
  list->mTextColor = mTextColor;
  for (const Item& item : mItems) list->addItem(item.id, item.label);
  // A short list is no taller than its rows: no empty box below them. It opens below the box
  // when it fits there, else on the side with more room, cut to that room, so that its last
  // row can always be reached.
  const int wanted = std::max(1, list->fittingHeight(mDropDownHeight));
  const GuiListLayout::DropDownPlace place = GuiListLayout::placeDropDown(
      mY - mGuiWindow->mY, mH, wanted, mGuiWindow->mH);
  list->mH = place.h == wanted ? wanted : std::max(1, list->fittingHeight(place.h));
  // Placed in window coordinates; addChild adds the window's own position again, so it is
  // handed the position relative to the window.
  list->mX = mX - mGuiWindow->mX;
  list->mY = place.above ? place.y + (place.h - list->mH) : place.y;
  list->refreshLayout();
  list->setSelectedIndex(mSelected);
  mGuiWindow->addChild(list);
  mGuiWindow->openPopup(list);
  list->mFocused = true;
  mDropDown = list;
  mDropDownOpen = true;
  invalidate();
}

void GuiComboBox::closeDropDown(bool) {
  if (!mDropDownOpen && !mDropDown) return;
  GuiComboBoxDropDown* list = mDropDown;
  mDropDown = nullptr;
  mDropDownOpen = false;
  if (list) {
    list->mOwner = nullptr;
    list->closeSelf();
  }
  invalidate();
}

void GuiComboBox::onDropDownSelected(int index) {
  setSelectedIndex(index, true);
  closeDropDown();
}

// --- Events ----------------------------------------------------------------------------------

void GuiComboBox::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  const SDL_Event& e = *event.raw;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    if (e.button.button != SDL_BUTTON_LEFT) return;
    if (containsPoint(e.button.x, e.button.y)) {
      mFocused = true;
      // An open list is closed by a press on the box. A list the window closed because of
      // this very press (it lay outside the list) stays closed; one the window closed earlier
      // (an outside click, focus loss) leaves only a stale flag, and the press opens it again.
      const bool closedByThisPress = mDropDownOpen && !mDropDown && mGuiWindow &&
                                     mGuiWindow->mPressClosedPopups;
      if (mDropDown) {
        closeDropDown();
      } else if (closedByThisPress) {
        mDropDownOpen = false;
      } else {
        mDropDownOpen = false;
        openDropDown();
      }
    } else {
      mFocused = false;
    }
    return;
  }
  if (e.type == SDL_KEYDOWN && mFocused) {
    // While the list is really open the keys go to it; a key seen here with the flag still set
    // means the window closed the list on its own (focus loss), so the box is closed.
    if (mDropDownOpen && !mDropDown) mDropDownOpen = false;
    const SDL_Keycode key = e.key.keysym.sym;
    if (key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_DOWN) {
      if (!mDropDownOpen) openDropDown();
    } else if (key == SDLK_UP) {
      if (!mDropDownOpen && mSelected > 0) setSelectedIndex(mSelected - 1, true);
    }
  }
}

// --- Drawing ---------------------------------------------------------------------------------

const ComboArrowTexture& GuiComboBox::arrowFor(SDL_Renderer* renderer) {
  static const bool hooked = (GuiAddRendererDestroyedHook(&GuiComboBox::ReleaseArrowTexture), true);
  (void)hooked;
  auto& cache = GuiComboArrowCache();
  auto found = cache.find(renderer);
  if (found != cache.end()) return found->second;
  ComboArrowTexture& entry = cache[renderer];  // a failure stays cached: not tried again
  SDL_Surface* surface = IMG_ReadXPMFromArray(const_cast<char**>(g_combo_arrow_down_xpm));
  if (!surface) {
    SDL_Log("IMG_ReadXPMFromArray failed: %s", IMG_GetError());
    return entry;
  }
  entry.w = surface->w;
  entry.h = surface->h;
  entry.texture = SDL_CreateTextureFromSurface(renderer, surface);
  if (!entry.texture) {
    SDL_Log("SDL_CreateTextureFromSurface failed: %s", SDL_GetError());
  } else {
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
  }
  SDL_FreeSurface(surface);
  return entry;
}

void GuiComboBox::ReleaseArrowTexture(SDL_Renderer* renderer) {
  auto& cache = GuiComboArrowCache();
  auto found = cache.find(renderer);
  if (found == cache.end()) return;
  if (found->second.texture) SDL_DestroyTexture(found->second.texture);
  cache.erase(found);
}

void GuiComboBox::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  const SDL_Rect box{mX, mY, mW, mH};
  fill(renderer, box, mFillColor);
  SDL_SetRenderDrawColor(renderer, mBorderColor.r, mBorderColor.g, mBorderColor.b,
                         mBorderColor.a);
  SDL_RenderDrawRect(renderer, &box);

  const std::string label = getSelectedLabel();
  const int labelRoom = mW - mArrowWidth - kLabelGap;
  if (!label.empty() && labelRoom > 0) {
    // A label wider than its room is shortened, never cut, and whole in the tooltip unless the
    // application gave the box a tooltip of its own.
    const std::string shown = GuiElision::elide(mFont, label, labelRoom);
    if (mTooltip.empty() || mTooltipIsLabel) {
      mTooltipIsLabel = shown != label;
      mTooltip = mTooltipIsLabel ? label : std::string();
    }
    GuiDrawing::drawLine(mTextCache, renderer, mFont, shown, mTextColor, mX + kLabelInset, mY, mH,
                         labelRoom);
  } else if (mTooltipIsLabel) {
    mTooltip.clear();
    mTooltipIsLabel = false;
  }
  mTextCache.sweep();

  // The arrow area keeps the box's one-pixel outline around it.
  const int areaX = mX + mW - mArrowWidth;
  fill(renderer, SDL_Rect{areaX, mY + 1, mArrowWidth - 1, mH - 2},
       GuiListLayout::darken(mFillColor, kArrowDarken));
  SDL_SetRenderDrawColor(renderer, mBorderColor.r, mBorderColor.g, mBorderColor.b,
                         mBorderColor.a);
  SDL_RenderDrawLine(renderer, areaX, mY, areaX, mY + mH - 1);

  const ComboArrowTexture& arrow = arrowFor(renderer);
  SDL_Rect dst;
  if (arrow.texture &&
      GuiListLayout::arrowRect(areaX, mY, mW, mH, mArrowWidth, arrow.w, arrow.h, dst)) {
    SDL_RenderCopy(renderer, arrow.texture, nullptr, &dst);
  }
}
