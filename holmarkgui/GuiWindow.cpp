// SPDX-License-Identifier: GPL-3.0-or-later
// GuiWindow: the root widget of one AppWindow.
//
// Index of this file
// [SECTION] Construction, lookup and the widget tree
// [SECTION] Event delivery
// [SECTION] Focus, capture and popups
// [SECTION] Commands and deferred destruction
// [SECTION] Tooltips
// [SECTION] Drawing and render caches
// [SECTION] Resizing

#include "GuiWindow.h"

#include <algorithm>
#include <memory>

#include "GuiElision.h"
#include "GuiEngine.h"
#include "detail/GuiFontFallback.h"

namespace {

// The pointer position carried by a mouse event, in window coordinates; false for other events.
bool mousePosition(const SDL_Event& event, int& x, int& y) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      x = event.motion.x;
      y = event.motion.y;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      x = event.button.x;
      y = event.button.y;
      return true;
    case SDL_MOUSEWHEEL:
      x = event.wheel.mouseX;
      y = event.wheel.mouseY;
      return true;
    default:
      return false;
  }
}

// Width and height of a texture; 0 x 0 for null.
void textureSize(SDL_Texture* texture, int& w, int& h) {
  w = 0;
  h = 0;
  if (texture) SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Construction, lookup and the widget tree
// ---------------------------------------------------------------------------------------------

GuiWindow::GuiWindow(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background)
    : GuiObject(nullptr, id, x, y, w, h, background),
      mAppWindow(window),
      mEngine(window ? window->gui_engine : nullptr) {}

GuiWindow::~GuiWindow() {
  std::vector<GuiObject*> children;
  children.swap(mChildren);
  mDestroyQueue.clear();
  mPopups.clear();
  mFocus = mMouseCapture = mHover = mActivePopup = mTooltipObject = nullptr;
  for (GuiObject* child : children) delete child;
  SDL_Renderer* renderer = mAppWindow ? mAppWindow->renderer : nullptr;
  GuiRetireTexture(renderer, mScratchTexture);
  mScratchTexture = nullptr;
  // A root window has no holding window, so the base would destroy its cache directly.
  GuiRetireTexture(renderer, mCacheTexture);
  mCacheTexture = nullptr;
}

const char* GuiWindow::className() const { return "GuiWindow"; }

GuiObject* GuiWindow::findByName(const std::string& name) {
  if (name.empty()) return nullptr;
  if (name == mName) return this;
  for (GuiObject* child : mChildren) {
    if (GuiObject* found = child->findByName(name)) return found;
  }
  return nullptr;
}

bool GuiWindow::findPart(const std::string& part, GuiObject*& owner, SDL_Rect& rect) {
  for (auto it = mPopups.rbegin(); it != mPopups.rend(); ++it) {
    if ((*it)->findPart(part, owner, rect)) return true;
  }
  for (GuiObject* child : mChildren) {
    if (child->findPart(part, owner, rect)) return true;
  }
  return false;
}

GuiObject* GuiWindow::objectAt(int x, int y) {
  HitInfo hit;
  if (hitTestLocal(x, y, hit)) return hit.object->objectAt(x, y);
  return containsPoint(x, y) ? this : nullptr;
}

GuiObject* GuiWindow::addChild(GuiObject* child) {
  if (!child) return nullptr;
  child->mParent = this;
  child->mGuiWindow = this;
  child->mX += mX;
  child->mY += mY;
  child->refreshLayout();
  mChildren.push_back(child);
  return child;
}

void GuiWindow::move(int x, int y) {
  if (x != -1) mX = x;
  if (y != -1) mY = y;
  for (GuiObject* child : mChildren) {
    child->mX = mX + child->mRelX;
    child->mY = mY + child->mRelY;
  }
}

bool GuiWindow::hitTestLocal(int x, int y, HitInfo& hit) const {
  for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it) {
    GuiObject* child = *it;
    if (!child->mHidden && child->containsPoint(x, y)) {
      hit.object = child;
      hit.localX = x - child->mX;
      hit.localY = y - child->mY;
      return true;
    }
  }
  hit = HitInfo{};
  return false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Event delivery
// ---------------------------------------------------------------------------------------------

void GuiWindow::deliver(GuiObject* object, GuiEvent& event) {
  event.mEventObject = object;
  event.mId = object->mId;
  object->handleEvent(event);
}

void GuiWindow::deliverLocal(GuiObject* object, GuiEvent& event) {
  int x = 0;
  int y = 0;
  if (event.raw && mousePosition(*event.raw, x, y)) {
    event.x = x - object->mX;
    event.y = y - object->mY;
  }
  deliver(object, event);
}

void GuiWindow::endHover() {
  GuiObject* hover = mHover;
  mHover = nullptr;
  if (hover) {
    hover->onMouseLeave();
    hover->invalidate();
  }
}

bool GuiWindow::blockedByModal() const {
  return mEngine && mEngine->mModalWindow && mEngine->mModalWindow != this;
}

bool GuiWindow::hasOpenPopup() const { return mActivePopup != nullptr || !mPopups.empty(); }

void GuiWindow::handleEvent(GuiEvent& event) {
  if (event.type == GE_RawSDL && event.raw && blockedByModal()) {
    // Behind an open modal dialog nothing changes: presses, keys, text and the wheel are
    // dropped; the pointer only ends a hover, and window events are still heard.
    const Uint32 type = event.raw->type;
    if (type == SDL_WINDOWEVENT) {
      handleWindowEvent(event);
    } else if (type == SDL_MOUSEMOTION) {
      endHover();
    }
    processDestroyQueue();
    return;
  }
  if (event.type == GE_RawSDL && event.raw) {
    mPressClosedPopups = false;
    switch (event.raw->type) {
      case SDL_MOUSEBUTTONDOWN:
        handleButtonDown(event);
        break;
      case SDL_MOUSEBUTTONUP:
        handleButtonUp(event);
        break;
      case SDL_MOUSEMOTION:
        handleMotion(event);
        break;
      case SDL_MOUSEWHEEL:
        handleWheel(event);
        break;
      case SDL_WINDOWEVENT:
        handleWindowEvent(event);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTEDITING:
      case SDL_TEXTINPUT:
        // The keyboard belongs to an open popup (a combo box's list takes Escape and Return).
        if (GuiObject* target = mActivePopup ? mActivePopup : mFocus) deliver(target, event);
        break;
      default:
        if (mFocus) deliver(mFocus, event);
        break;
    }
  }
  processDestroyQueue();
}

void GuiWindow::handleButtonDown(GuiEvent& event) {
  // A press closes the popups it misses, then goes to the popup that is still active or to the
  // widget under the pointer, which takes the focus and the capture.
  // The tooltip goes and stays away while the pointer stays on what was pressed.
  mTooltipVisible = false;
  mTooltipSince = GuiEngine::ticks();
  mTooltipDismissed = mHover ? mHover->tooltipTarget() : nullptr;
  const int x = event.raw->button.x;
  const int y = event.raw->button.y;
  if (!mPopups.empty() && !pointInAnyPopup(x, y)) {
    closeAllPopups(true);
    processDestroyQueue();
    mPressClosedPopups = true;  // the widget under the pointer learns that this press closed them
  }
  if (mActivePopup) {
    deliverLocal(mActivePopup, event);
    return;
  }
  HitInfo hit;
  if (hitTestLocal(x, y, hit)) {
    setFocus(hit.object);
    mMouseCapture = hit.object;
    deliverLocal(hit.object, event);
  }
}

void GuiWindow::handleButtonUp(GuiEvent& event) {
  // The release goes to the active popup, else to the captor, else to the focused widget. The
  // capture ends first, so that work the release starts (a modal dialog opening) does not hand
  // the same widget a second, synthetic release.
  GuiObject* target = mActivePopup ? mActivePopup : mMouseCapture ? mMouseCapture : mFocus;
  mMouseCapture = nullptr;
  if (target) deliverLocal(target, event);
}

void GuiWindow::handleMotion(GuiEvent& event) {
  mMouseX = event.raw->motion.x;
  mMouseY = event.raw->motion.y;
  // The popup under the pointer becomes the active one; while a popup is active it gets every
  // motion, with the raw position (no local coordinates).
  if (GuiObject* under = topmostPopupAt(mMouseX, mMouseY)) mActivePopup = under;
  if (mActivePopup) {
    mActivePopup->handleEvent(event);
    return;
  }
  if (mMouseCapture) {
    deliverLocal(mMouseCapture, event);
    return;
  }
  HitInfo hit;
  if (!hitTestLocal(mMouseX, mMouseY, hit)) {
    endHover();
  } else if (hit.object == mHover) {
    deliverLocal(mHover, event);
  } else {
    endHover();
    mHover = hit.object;
    mHover->onMouseEnter(hit.localX, hit.localY);
    mHover->invalidate();
    deliverLocal(mHover, event);
  }
}

void GuiWindow::handleWheel(GuiEvent& event) {
  if (mActivePopup) {
    deliver(mActivePopup, event);
    return;
  }
  // The widget under the pointer takes the wheel when it wants it, else the focused one.
  const int x = event.raw->wheel.mouseX;
  const int y = event.raw->wheel.mouseY;
  HitInfo hit;
  GuiObject* target = hitTestLocal(x, y, hit) ? hit.object->wheelTargetAt(x, y) : nullptr;
  if (target) {
    deliverLocal(target, event);
  } else if (mFocus) {
    deliver(mFocus, event);
  }
}

void GuiWindow::handleWindowEvent(GuiEvent& event) {
  // Losing the focus (or the pointer) closes popups and ends the hover, so no tooltip appears
  // for a widget the pointer has left. Every child hears of window events.
  const Uint8 what = event.raw->window.event;
  if (what == SDL_WINDOWEVENT_FOCUS_LOST) {
    closeAllPopups(true);
    endHover();
  } else if (what == SDL_WINDOWEVENT_LEAVE) {
    endHover();
  }
  const std::vector<GuiObject*> children = mChildren;
  for (GuiObject* child : children) child->handleEvent(event);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Focus, capture and popups
// ---------------------------------------------------------------------------------------------

void GuiWindow::setFocus(GuiObject* object) {
  if (object == mFocus) return;
  GuiObject* old = mFocus;
  if (old) {
    old->mFocused = false;
    old->loseFocus();
    old->invalidate();
  }
  for (GuiObject* child : mChildren) child->mFocused = false;
  mFocus = object;
  if (object) {
    object->mFocused = true;
    object->invalidate();
  }
  if (mEngine) mEngine->mFocusedEditable = dynamic_cast<IEditable*>(object);
}

void GuiWindow::cancelMouseCapture() {
  GuiObject* captor = mMouseCapture;
  mMouseCapture = nullptr;
  if (!captor) return;
  SDL_Event release;
  SDL_zero(release);
  release.type = SDL_MOUSEBUTTONUP;
  release.button.windowID = mAppWindow ? mAppWindow->id : 0;
  release.button.button = SDL_BUTTON_LEFT;
  release.button.state = SDL_RELEASED;
  release.button.clicks = 0;
  release.button.x = -1;
  release.button.y = -1;
  GuiEvent event;
  event.type = GE_RawSDL;
  event.window_id = 0;
  event.raw = &release;
  captor->handleEvent(event);
}

void GuiWindow::openPopup(GuiObject* popup) {
  if (!popup) return;
  SDL_StopTextInput();
  popup->mParent = this;
  if (std::find(mChildren.begin(), mChildren.end(), popup) == mChildren.end()) addChild(popup);
  if (std::find(mPopups.begin(), mPopups.end(), popup) == mPopups.end()) mPopups.push_back(popup);
  mActivePopup = popup;
}

void GuiWindow::closeTopPopup(bool /*unused*/) {
  if (!mPopups.empty()) {
    GuiObject* top = mPopups.back();
    mPopups.pop_back();
    top->requestDestroy();
  }
  mActivePopup = mPopups.empty() ? nullptr : mPopups.back();
  // However the last popup closed (a choice, Escape, Return, a press elsewhere), typing goes
  // to the focused text control again.
  if (mPopups.empty()) SDL_StartTextInput();
}

void GuiWindow::closeAllPopups(bool /*unused*/) {
  while (!mPopups.empty()) closeTopPopup();
  mActivePopup = nullptr;
  SDL_StartTextInput();
}

void GuiWindow::closePopupsAfter(GuiObject* popup) {
  while (!mPopups.empty() && mPopups.back() != popup) closeTopPopup();
}

GuiObject* GuiWindow::topmostPopupAt(int x, int y) const {
  for (auto it = mPopups.rbegin(); it != mPopups.rend(); ++it) {
    if ((*it)->containsPoint(x, y)) return *it;
  }
  return nullptr;
}

bool GuiWindow::pointInAnyPopup(int x, int y) const { return topmostPopupAt(x, y) != nullptr; }

// ---------------------------------------------------------------------------------------------
// [SECTION] Commands and deferred destruction
// ---------------------------------------------------------------------------------------------

void GuiWindow::dispatchCommand(int cmdId, int sourceId, gui_param param, GuiObject* source) {
  if (!mEngine || !mAppWindow) return;
  if (mEngine->mModalWindow && mEngine->mModalWindow != this) return;
  GuiEvent event;
  event.type = GE_Command;
  event.window_id = mAppWindow->id;
  event.cmd.cmd_id = cmdId;
  event.cmd.source_id = sourceId;
  event.cmd.param = param;
  event.cmd.source = source ? source : this;
  event.raw = nullptr;
  mEngine->onEvent(mAppWindow, event);
}

void GuiWindow::enqueueDestroy(GuiObject* object) {
  if (!object) return;
  if (std::find(mDestroyQueue.begin(), mDestroyQueue.end(), object) != mDestroyQueue.end()) return;
  mDestroyQueue.push_back(object);
}

void GuiWindow::processDestroyQueue() {
  // Destructors may queue further widgets; those are deleted in the same call.
  while (!mDestroyQueue.empty()) {
    std::vector<GuiObject*> queue;
    queue.swap(mDestroyQueue);
    for (GuiObject* object : queue) {
      if (mFocus == object) mFocus = nullptr;
      if (mMouseCapture == object) mMouseCapture = nullptr;
      if (mTooltipDismissed == object) mTooltipDismissed = nullptr;
      if (mHover == object || mTooltipObject == object) {
        // A tooltip target may be a part of the hovered widget: forget it with the widget.
        mTooltipObject = nullptr;
        mTooltipVisible = false;
      }
      if (mHover == object) mHover = nullptr;
      if (mActivePopup == object) mActivePopup = nullptr;
      const bool wasPopup = std::find(mPopups.begin(), mPopups.end(), object) != mPopups.end();
      mPopups.erase(std::remove(mPopups.begin(), mPopups.end(), object), mPopups.end());
      if (wasPopup && mPopups.empty()) SDL_StartTextInput();
      if (mEngine) {
        IEditable* editable = dynamic_cast<IEditable*>(object);
        if (editable && mEngine->mFocusedEditable == editable) mEngine->mFocusedEditable = nullptr;
        if (editable && mEngine->mSavedEditable == editable) mEngine->mSavedEditable = nullptr;
      }
      mChildren.erase(std::remove(mChildren.begin(), mChildren.end(), object), mChildren.end());
      delete object;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Tooltips
// ---------------------------------------------------------------------------------------------

void GuiWindow::update(Uint32 now) {
  const std::vector<GuiObject*> children = mChildren;
  for (GuiObject* child : children) child->update(now);
  updateTooltip(now);
}

void GuiWindow::updateTooltip(Uint32 now) {
  const bool wasVisible = mTooltipVisible;
  updateTooltipState(now);
  if (mTooltipVisible != wasVisible) GuiEngine::requestFrame();
}

void GuiWindow::updateTooltipState(Uint32 now) {
  if (!mHover) mTooltipDismissed = nullptr;
  if (!mHover || !mPopups.empty() || mActivePopup || mMouseCapture) {
    if (mTooltipObject) {
      mTooltipObject = nullptr;
      mTooltipSince = now;
    }
    mTooltipVisible = false;
    return;
  }
  GuiObject* target = mHover->tooltipTarget();
  if (target != mTooltipDismissed) mTooltipDismissed = nullptr;
  if (target && target == mTooltipDismissed) {
    mTooltipObject = target;
    mTooltipVisible = false;
    return;
  }
  if (target != mTooltipObject) {
    mTooltipObject = target;
    mTooltipSince = now;
    mTooltipVisible = false;
  }
  if (!target || target->mTooltip.empty()) {
    mTooltipVisible = false;
    return;
  }
  if (static_cast<Uint32>(now - mTooltipSince) > 499) {
    mTooltipVisible = true;
  } else {
    GuiEngine::requestFrameAt(mTooltipSince + 500);  // the frame that shows it
  }
}

void GuiWindow::renderTooltip(SDL_Renderer* renderer) {
  if (!renderer || !mTooltipVisible || !mTooltipObject || mTooltipObject->mTooltip.empty() ||
      !GuiDefaultFont) {
    return;
  }
  // A text wider than the window is broken into lines, so that none of it is cut off.
  const std::vector<std::string> lines =
      GuiElision::wrap(GuiDefaultFont, mTooltipObject->mTooltip, std::max(1, mW - 12));
  int tw = 0;
  int lineH = 0;
  for (const std::string& line : lines) {
    int w = 0;
    if (!GuiFontFallback::measure(GuiDefaultFont, line, w, lineH)) return;
    tw = std::max(tw, w);
  }
  const int boxW = tw + 12;
  const int boxH = lineH * static_cast<int>(lines.size()) + 6;
  int left = mMouseX + 14;
  if (left + boxW > mW) left = mW - boxW;
  int top = mMouseY + 18;
  if (top + boxH > mH) top = mH - boxH;
  left = std::max(left, 0);
  top = std::max(top, 0);
  const SDL_Rect box{left, top, boxW, boxH};
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 255, 255, 225, 255);
  SDL_RenderFillRect(renderer, &box);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderDrawRect(renderer, &box);
  while (mTooltipMoreLines.size() + 1 < lines.size()) {
    mTooltipMoreLines.push_back(std::make_unique<GuiTextTexture>());
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    GuiTextTexture& texture = i == 0 ? mTooltipText : *mTooltipMoreLines[i - 1];
    texture.draw(renderer, GuiDefaultFont, lines[i], SDL_Color{0, 0, 0, 255}, left + 6,
                 top + 3 + lineH * static_cast<int>(i));
  }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Drawing and render caches
// ---------------------------------------------------------------------------------------------

bool GuiWindow::ensureScratchTexture(SDL_Renderer* renderer) {
  int w = 0;
  int h = 0;
  textureSize(mScratchTexture, w, h);
  if (mScratchTexture && (w != mW || h != mH)) {
    GuiRetireTexture(renderer, mScratchTexture);
    mScratchTexture = nullptr;
  }
  if (!mScratchTexture && mW > 0 && mH > 0) {
    mScratchTexture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, mW, mH);
    if (mScratchTexture) SDL_SetTextureBlendMode(mScratchTexture, SDL_BLENDMODE_NONE);
  }
  return mScratchTexture != nullptr;
}

void GuiWindow::renderCached(SDL_Renderer* renderer, GuiObject* child) {
  if (child->mX < 0 || child->mY < 0 || child->mX + child->mW > mW || child->mY + child->mH > mH ||
      child->mW <= 0 || child->mH <= 0) {
    child->render(renderer);
    return;
  }
  int w = 0;
  int h = 0;
  textureSize(child->mCacheTexture, w, h);
  if (child->mCacheTexture && (w != child->mW || h != child->mH)) {
    GuiRetireTexture(renderer, child->mCacheTexture);
    child->mCacheTexture = nullptr;
  }
  if (!child->mCacheTexture) {
    child->mCacheTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888,
                                             SDL_TEXTUREACCESS_TARGET, child->mW, child->mH);
    if (!child->mCacheTexture) {
      child->render(renderer);  // tried again next frame
      return;
    }
    SDL_SetTextureBlendMode(child->mCacheTexture, SDL_BLENDMODE_BLEND);
    child->mDirty = true;
  }
  const SDL_Rect rect{child->mX, child->mY, child->mW, child->mH};
  if (child->mDirty) {
    // The widget draws in window coordinates into the window-sized scratch target; its
    // rectangle is then copied into its own cache texture.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    if (SDL_SetRenderTarget(renderer, mScratchTexture) != 0) {
      SDL_SetRenderTarget(renderer, previous);
      child->render(renderer);
      return;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderFillRect(renderer, &rect);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    child->render(renderer);
    SDL_SetRenderTarget(renderer, child->mCacheTexture);
    SDL_RenderCopy(renderer, mScratchTexture, &rect, nullptr);
    SDL_SetRenderTarget(renderer, previous);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    child->mDirty = false;
  }
  SDL_RenderCopy(renderer, child->mCacheTexture, nullptr, &rect);
}

void GuiWindow::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, mBackground.r, mBackground.g, mBackground.b, mBackground.a);
  SDL_RenderFillRect(renderer, nullptr);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

  if (!mCacheChecked) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
      mCacheSupported = (info.flags & SDL_RENDERER_SOFTWARE) == 0 &&
                        (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    } else {
      mCacheSupported = true;
    }
    mCacheChecked = true;
  }
  bool useCache = false;
  if (mCacheSuspendFrames > 0) {
    --mCacheSuspendFrames;
  } else {
    useCache = mCacheSupported && mAppWindow != nullptr;
  }
  if (useCache && !ensureScratchTexture(renderer)) useCache = false;

  for (GuiObject* child : mChildren) {
    if (child->mHidden) continue;
    if (useCache && child->wantsRenderCache()) {
      renderCached(renderer, child);
    } else {
      child->render(renderer);
    }
  }
  renderTooltip(renderer);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Resizing
// ---------------------------------------------------------------------------------------------

void GuiWindow::resize(SDL_Renderer* renderer, int w, int h) {
  const int oldW = mW;
  const int oldH = mH;
  mW = w;
  mH = h;
  for (GuiObject* child : mChildren) child->onWindowResized(renderer, oldW, oldH, w, h);
  mCacheSuspendFrames = 15;
}
