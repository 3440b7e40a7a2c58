// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiComboBoxDropDown.h"

#include <algorithm>

#include "GuiComboBox.h"
#include "GuiWindow.h"

// Popup list of a combo box: it extends the plain list control with keyboard highlighting, closing
// and an outline. Keys move only the list's own selection; Return or a press on another row passes
// the index to mOwner, which raises the command. Closing goes through the owner while one is
// attached, otherwise straight to the window's popup stack.
GuiComboBoxDropDown::GuiComboBoxDropDown(GuiObject* parent, int id, int x, int y, int w, int h,
                                         SDL_Color background, TTF_Font* font)
    : GuiListCtrl(parent, id, x, y, w, h, background, font) {}

GuiComboBoxDropDown::~GuiComboBoxDropDown() {
  // An owner that already points to a different list keeps its pointer.
  if (mOwner && mOwner->mDropDown == this) mOwner->mDropDown = nullptr;
}

const char* GuiComboBoxDropDown::className() const { return "GuiComboBoxDropDown"; }

void GuiComboBoxDropDown::closeSelf() {
  if (!mGuiWindow) return;
  const auto& popups = mGuiWindow->mPopups;
  // A list that has already left the window's popups must not close another popup in its place.
  if (std::find(popups.begin(), popups.end(), this) == popups.end()) return;
  // closeTopPopup acts on the topmost popup, so those above this one go first.
  mGuiWindow->closePopupsAfter(this);
  mGuiWindow->closeTopPopup();
}

void GuiComboBoxDropDown::closeList() {
  if (mOwner) {
    mOwner->closeDropDown();
  } else {
    closeSelf();
  }
}

void GuiComboBoxDropDown::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  const SDL_Event& e = *event.raw;
  if (e.type == SDL_KEYDOWN) {
    const SDL_Keycode key = e.key.keysym.sym;
    const int last = static_cast<int>(mItems.size()) - 1;
    // A page keeps one row of overlap: a 100 pixel view with 20 pixel rows moves 4. The inner max
    // prevents division by zero.
    const int page = std::max(1, viewHeight() / std::max(1, mRowHeight) - 1);
    const int from = mSelected;
    int to = from;
    switch (key) {
      case SDLK_UP: to = from < 0 ? last : from - 1; break;
      case SDLK_DOWN: to = from + 1; break;
      case SDLK_PAGEUP: to = from < 0 ? 0 : from - page; break;
      case SDLK_PAGEDOWN: to = from + page; break;
      case SDLK_HOME: to = 0; break;
      case SDLK_END: to = last; break;
      default: break;
    }
    // An empty list has last = -1, which would give clamp an invalid range.
    if (to != from && last >= 0) {
      // The highlight moves; nothing is chosen until Return.
      setSelectedIndex(std::clamp(to, 0, last));
      return;
    }
    if (key == SDLK_ESCAPE) {
      closeList();
    } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
      // Applied before closing, because the window may delete this list then.
      if (mOwner && mSelected >= 0) mOwner->setSelectedIndex(mSelected, true);
      closeList();
    }
    return;
  }
  if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
    const int before = mSelected;
    GuiListCtrl::handleEvent(event);
    // Pressing the row already selected leaves the list open.
    if (mSelected >= 0 && mSelected != before) {
      if (mOwner) {
        mOwner->onDropDownSelected(mSelected);
      } else {
        closeSelf();
      }
    }
    return;
  }
  GuiListCtrl::handleEvent(event);
}

void GuiComboBoxDropDown::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  GuiListCtrl::render(renderer);
  const SDL_Color border = mOwner ? mOwner->mBorderColor : SDL_Color{80, 80, 80, 255};
  SDL_SetRenderDrawColor(renderer, border.r, border.g, border.b, border.a);
  const SDL_Rect outline{mX, mY, mW, mH};
  SDL_RenderDrawRect(renderer, &outline);
}
