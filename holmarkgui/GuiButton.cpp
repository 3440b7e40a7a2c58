// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiButton.h"

#include <cstdio>
#include <utility>

#include "GuiEngine.h"
#include "GuiWindow.h"

namespace {

// Axis-aligned lines of one colour, collected and drawn as one batch of filled rectangles so
// that every renderer lights exactly the end points given (both included).
class LineBatch {
 public:
  // Both ends count, so x1 = 2 and x2 = 5 give a width of 4. The array has room for eight lines
  // and the count is not checked, so draw must run before a ninth is added; it empties the batch
  // for the next colour.
  void horizontal(int x1, int x2, int y) { mRects[mCount++] = SDL_Rect{x1, y, x2 - x1 + 1, 1}; }
  void vertical(int x, int y1, int y2) { mRects[mCount++] = SDL_Rect{x, y1, 1, y2 - y1 + 1}; }
  void draw(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b) {
    SDL_SetRenderDrawColor(renderer, r, g, b, 255);
    SDL_RenderFillRects(renderer, mRects, mCount);
    mCount = 0;
  }

 private:
  SDL_Rect mRects[8];
  int mCount = 0;
};

}  // namespace

GuiButton::GuiButton(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
                     std::string label, TTF_Font* font, int flags)
    : GuiObject(parent, id, x, y, w, h, background),
      mLabel(std::move(label)),
      mFlags(flags),
      mFont(font) {
  mBackground.a = 0;
}

bool GuiButton::getValueText(std::string& out) const {
  if (!isToggle()) return false;
  return getPressedValue(out);
}

bool GuiButton::setValueText(const std::string& value) {
  if (!isToggle()) return false;
  return setPressedValue(value);
}

bool GuiButton::wantsRenderCache() const { return true; }

const char* GuiButton::className() const { return "GuiButton"; }

void GuiButton::update(Uint32 now) {
  if (isToggle() || (mFlags & GUI_BUTTON_REPEAT) == 0 || !mPressed) return;
  // Unsigned subtraction stays correct when the tick counter wraps: a press at 0xFFFFFFF0 seen at
  // 0x10 is 32 ms old. With the default 400 and 60, a press at 1000 repeats at 1400 at the
  // earliest and then not before 1460.
  if (static_cast<Uint32>(now - mPressTime) >= mRepeatDelay &&
      static_cast<Uint32>(now - mLastRepeat) >= mRepeatInterval) {
    mLastRepeat = now;
    mRepeated = true;
    raiseCommand();
  }
  // The next repeat needs a frame even when nothing else moves.
  if (!mPressed) return;
  const Uint32 first = mPressTime + mRepeatDelay;
  const Uint32 next = mLastRepeat + mRepeatInterval;
  // Picks the later of the two times, since both conditions above must hold. Right after a press
  // at 1000 they are 1400 and 1060, so the frame is asked for 1400. The signed difference keeps
  // the order right across a wrap of the counter.
  GuiEngine::requestFrameAt(static_cast<Sint32>(next - first) > 0 ? next : first);
}

void GuiButton::renderFrame(SDL_Renderer* renderer) {
  if (!renderer) return;
  const int X = mX;
  const int Y = mY;
  const int W = mW;
  const int H = mH;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  LineBatch lines;
  // Two-pixel black outline with cut corners; the outer lines lie one pixel beyond the widget.
  lines.horizontal(X + 1, X + W - 1, Y);
  lines.horizontal(X, X + W, Y + 1);
  lines.horizontal(X, X + W, Y + H - 1);
  lines.horizontal(X + 1, X + W - 1, Y + H);
  lines.vertical(X, Y + 1, Y + H - 1);
  lines.vertical(X + 1, Y + 1, Y + H - 1);
  lines.vertical(X + W, Y + 1, Y + H - 1);
  lines.vertical(X + W - 1, Y + 1, Y + H - 1);
  lines.draw(renderer, 0, 0, 0);

  if (mBackground.a != 0) {
    SDL_SetRenderDrawColor(renderer, mBackground.r, mBackground.g, mBackground.b, mBackground.a);
    // Fills exactly what the outline leaves free: with X = 0 and W = 20 the outline takes columns
    // 0, 1, 19 and 20, and the fill covers 2 to 18, which is W - 3 = 17 columns.
    const SDL_Rect fill{X + 2, Y + 2, W - 3, H - 3};
    SDL_RenderFillRect(renderer, &fill);
    return;
  }
  // Pressed, both edges get the same grey, which flattens the bevel; released, white at the top
  // left and mid-grey at the bottom right make the button look raised.
  const Uint8 light = mPressed ? 192 : 255;
  const Uint8 dark = mPressed ? 192 : 128;
  // The line ends are staggered by one pixel so that the light and dark edges meet along a
  // diagonal at the corners without overlapping.
  lines.horizontal(X + 2, X + W - 3, Y + 2);
  lines.horizontal(X + 2, X + W - 4, Y + 3);
  lines.vertical(X + 2, Y + 2, Y + H - 3);
  lines.vertical(X + 3, Y + 2, Y + H - 4);
  lines.draw(renderer, light, light, light);
  lines.horizontal(X + 2, X + W - 3, Y + H - 2);
  lines.horizontal(X + 3, X + W - 3, Y + H - 3);
  lines.vertical(X + W - 2, Y + 2, Y + H - 2);
  lines.vertical(X + W - 3, Y + 3, Y + H - 2);
  lines.draw(renderer, dark, dark, dark);
}

void GuiButton::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  renderFrame(renderer);
  if (!mFont || mLabel.empty()) return;
  int tw = 0;
  int th = 0;
  SDL_Texture* caption =
      mCaptionTexture.get(renderer, mFont, mLabel, SDL_Color{0, 0, 0, 255}, tw, th);
  if (!caption) return;
  // A caption larger than the button gives a negative offset and sticks out on both sides; it is
  // not clipped or shortened here.
  const SDL_Rect dst{mX + (mW - tw) / 2, mY + (mH - th) / 2 + (mPressed ? 1 : 0), tw, th};
  SDL_RenderCopy(renderer, caption, nullptr, &dst);
}

void GuiButton::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  const SDL_Event& raw = *event.raw;
  if (raw.type == SDL_MOUSEBUTTONDOWN) {
    if (isToggle()) {
      togglePress();
      return;
    }
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "BUTTON DOWN");
    mPressed = true;
    mRepeated = false;
    // Starting mLastRepeat at the press time lets the delay alone decide the first repeat while
    // the interval is the shorter of the two.
    mPressTime = mLastRepeat = GuiEngine::ticks();
    invalidate();
    // Listeners of a push button hear of the press only; the release below changes mPressed
    // without calling them.
    notifyListeners();
  } else if (raw.type == SDL_MOUSEBUTTONUP && !isToggle()) {
    const bool wasPressed = mPressed;
    mPressed = false;
    invalidate();
    // After an auto-repeat the command has already been raised, so the release must not add
    // another.
    if (!wasPressed || mRepeated) return;  // a release without its press is no click
    const int x = raw.button.x;
    const int y = raw.button.y;
    // The comparisons are strict, so the border pixels do not count: mX = 10 and mW = 20 accept x
    // from 11 to 29. Releasing elsewhere cancels the click.
    if (x > mX && x < mX + mW && y > mY && y < mY + mH) raiseCommand();
  }
}

void GuiButton::setBackgroundColor(SDL_Color color) {
  mBackground = color;
  invalidate();
}

bool GuiButton::getPressedValue(std::string& out) const {
  out = mPressed ? "1" : "0";
  return true;
}

bool GuiButton::setPressedValue(const std::string& value) {
  bool pressed = false;
  if (!parseValue(value, pressed)) return false;
  // Stopping here when nothing changes also keeps a listener that writes the same value back from
  // starting an endless round of notifications.
  if (pressed == mPressed) return true;
  mPressed = pressed;
  invalidate();
  notifyListeners();
  return true;
}

void GuiButton::togglePress() {
  SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "BUTTON DOWN");
  // Flipped before the listeners run, so they are given the new state.
  mPressed = !mPressed;
  invalidate();
  notifyListeners();
}

void GuiButton::notifyListeners() {
  // A copy, so that a listener may add listeners (or groups) without invalidating the loop.
  const std::vector<Listener> listeners = mListeners;
  for (const Listener& listener : listeners) {
    // Empty functions are skipped because calling one throws. mPressed is read anew for each call,
    // so a listener that changes it affects what the later ones receive.
    if (listener) listener(this, mPressed);
  }
}

void GuiButton::raiseCommand() {
  // A button without a window drops the command silently.
  if (mGuiWindow) mGuiWindow->dispatchCommand(GUI_CMD_BUTTON, mId, 0, this);
}
