// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiObject.h"

#include <locale>
#include <sstream>

#include "GuiEngine.h"
#include "GuiWindow.h"

// Supplies the defaults a widget starts from: a filled rectangle that has no value, ignores the
// wheel and is not cached, plus text conversion for values. Subclasses override what they need,
// and call invalidate when their look changes so that it gets drawn again.
GuiObject::GuiObject(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background)
    : mX(x),
      mY(y),
      mRelX(x),
      mRelY(y),
      mW(w),
      mH(h),
      mParent(parent),
      mId(id),
      mBackground(background) {}

GuiObject::~GuiObject() {
  if (!mCacheTexture) return;
  // Each link may be missing, for instance in a widget that was never added to a window, so the
  // chain is tested step by step.
  SDL_Renderer* renderer =
      mGuiWindow && mGuiWindow->mAppWindow ? mGuiWindow->mAppWindow->renderer : nullptr;
  GuiRetireTexture(renderer, mCacheTexture);  // destroys at once without a renderer
  mCacheTexture = nullptr;
}

GuiObject* GuiObject::tooltipTarget() { return this; }

GuiObject* GuiObject::findByName(const std::string& name) {
  // The empty test keeps a search for an empty name from matching every unnamed widget.
  return !name.empty() && name == mName ? this : nullptr;
}

bool GuiObject::partRect(const std::string& /*part*/, SDL_Rect& /*rect*/) const { return false; }

bool GuiObject::findPart(const std::string& part, GuiObject*& owner, SDL_Rect& rect) {
  if (!partRect(part, rect)) return false;
  owner = this;
  return true;
}

bool GuiObject::getValueText(std::string& /*out*/) const { return false; }

bool GuiObject::setValueText(const std::string& /*value*/) { return false; }

GuiObject* GuiObject::objectAt(int x, int y) { return containsPoint(x, y) ? this : nullptr; }

bool GuiObject::wantsMouseWheel() const { return false; }

// The point is not tested here, so the caller must already know that it lies in the widget.
GuiObject* GuiObject::wheelTargetAt(int /*x*/, int /*y*/) {
  return wantsMouseWheel() ? this : nullptr;
}

bool GuiObject::wantsRenderCache() const { return false; }

const char* GuiObject::className() const { return "GuiObject"; }

void GuiObject::update(Uint32 /*now*/) {}

void GuiObject::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  SDL_SetRenderDrawColor(renderer, mBackground.r, mBackground.g, mBackground.b, mBackground.a);
  const SDL_Rect rect{mX, mY, mW, mH};
  SDL_RenderFillRect(renderer, &rect);
}

void GuiObject::resize(SDL_Renderer* /*renderer*/, int w, int h) {
  mW = w;
  mH = h;
}

void GuiObject::onMouseEnter(int /*localX*/, int /*localY*/) {}

void GuiObject::onMouseLeave() {}

void GuiObject::loseFocus() {}

void GuiObject::refreshLayout() {}

void GuiObject::onWindowResized(SDL_Renderer* /*renderer*/, int /*oldW*/, int /*oldH*/,
                                int /*w*/, int /*h*/) {}

// The flag marks the cached picture as stale and the request gets a frame drawn; either alone
// could leave the old look on screen.
void GuiObject::invalidate() {
  mDirty = true;
  GuiEngine::requestFrame();
}

void GuiObject::requestDestroy() {
  if (mGuiWindow) mGuiWindow->enqueueDestroy(this);
}

void GuiObject::setTooltip(const std::string& text) { mTooltip = text; }

bool GuiObject::parseValue(const std::string& text, bool& value) {
  if (text == "1" || text == "true") {
    value = true;
    return true;
  }
  if (text == "0" || text == "false") {
    value = false;
    return true;
  }
  return false;
}

bool GuiObject::parseValue(const std::string& text, double& value) {
  if (text.empty()) return false;
  std::istringstream in(text);
  // Keeps the decimal point a point whatever the global locale is; formatValue does the same, so
  // its output can be read back.
  in.imbue(std::locale::classic());
  double read = 0.0;
  in >> read;
  // Must precede the peek, which itself sets the fail state when the number ended at the end of
  // the text.
  if (in.fail()) return false;
  // "1.5 2" and even "1.5" with a trailing blank are refused, while leading blanks are skipped by
  // the read.
  if (in.peek() != std::char_traits<char>::eof()) return false;  // something follows
  value = read;
  return true;
}

std::string GuiObject::formatValue(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  // The default of 6 digits would turn 1234567.5 into 1.23457e+06; 17 would show 0.1 as
  // 0.10000000000000001.
  out.precision(15);
  out << value;
  return out.str();
}
