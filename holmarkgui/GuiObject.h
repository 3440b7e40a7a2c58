// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiObject: the base class of every widget. A widget is created with `new` and a null parent
// and handed to GuiWindow::addChild, which takes ownership. All positions are window
// coordinates; rectangles are half-open (mX <= x < mX + mW, mY <= y < mY + mH).

#include <string>

#include <SDL.h>

#include "GuiTypes.h"

class GuiWindow;

class GuiObject {
 public:
  // Stores the arguments: mX, mRelX = x; mY, mRelY = y; mW = w; mH = h; mParent = parent;
  // mId = id; mBackground = background. The widget has no window until addChild.
  GuiObject(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background);
  GuiObject(const GuiObject&) = delete;
  GuiObject& operator=(const GuiObject&) = delete;

  // --- Virtual interface, in slot order ---------------------------------------------------

  // Widget whose tooltip is shown while the pointer rests on this one; the base returns this.
  virtual GuiObject* tooltipTarget();
  // This widget when `name` is not empty and equals mName, else null.
  virtual GuiObject* findByName(const std::string& name);
  // Rectangle of a named sub-part in window coordinates; the base has none (false).
  virtual bool partRect(const std::string& part, SDL_Rect& rect) const;
  // If partRect succeeds: owner = this and true; else false.
  virtual bool findPart(const std::string& part, GuiObject*& owner, SDL_Rect& rect);
  // The widget's user-visible value as text; false when it has none (the base).
  virtual bool getValueText(std::string& out) const;
  // Sets the value from text; false when the text does not apply (the base: always false).
  virtual bool setValueText(const std::string& value);
  // This widget if (x, y) (window coordinates) lies inside it, else null.
  virtual GuiObject* objectAt(int x, int y);
  // Whether the widget scrolls with the mouse wheel while it is under the pointer.
  virtual bool wantsMouseWheel() const;
  // Widget that takes a wheel event at (x, y): this when wantsMouseWheel(), else null.
  virtual GuiObject* wheelTargetAt(int x, int y);
  // Whether the window may draw this widget through a render cache texture.
  virtual bool wantsRenderCache() const;
  // The class's own name, exactly ("GuiObject", "GuiButton", ...).
  virtual const char* className() const;
  // Called once per frame with GuiEngine::ticks(); time-driven widgets animate or repeat here.
  virtual void update(Uint32 now);
  // Draws the widget in window coordinates; the base fills its rectangle with mBackground.
  virtual void render(SDL_Renderer* renderer);
  // Sets mW, mH (renderer: the window's, for widgets that own textures).
  virtual void resize(SDL_Renderer* renderer, int w, int h);
  // Reacts to an event delivered by the window; every widget supplies it.
  virtual void handleEvent(GuiEvent& event) = 0;
  // The pointer entered the widget at (localX, localY) relative to its corner.
  virtual void onMouseEnter(int localX, int localY);
  // The pointer left the widget.
  virtual void onMouseLeave();
  // The widget lost the keyboard focus (text control drops its selection, combo box closes).
  virtual void loseFocus();
  // Recomputes internal layout after a move or resize; the base does nothing.
  virtual void refreshLayout();
  // The window (the parent) went from oldW x oldH to w x h pixels; a child that follows the
  // window's size resizes itself here. The base does nothing.
  virtual void onWindowResized(SDL_Renderer* renderer, int oldW, int oldH, int w, int h);
  // Retires mCacheTexture (GuiRetireTexture) when the widget has a window whose AppWindow has
  // a renderer; otherwise destroys it directly.
  virtual ~GuiObject();

  // --- Non-virtual operations --------------------------------------------------------------

  // Sets mDirty and requests a frame (GuiEngine::requestFrame). Call whenever the look changes.
  void invalidate();
  // Hands the widget to its window's enqueueDestroy (deleted at the end of the window's
  // current handleEvent); a widget without a window is not destroyed.
  void requestDestroy();
  // Sets mTooltip (UTF-8; empty means none).
  void setTooltip(const std::string& text);
  // True when the window point (x, y) lies in the widget's half-open rectangle.
  bool containsPoint(int x, int y) const {
    return x >= mX && x < mX + mW && y >= mY && y < mY + mH;
  }

  // Reads exactly "1"/"true" (true) or "0"/"false" (false); false for any other text, with
  // `value` unchanged.
  static bool parseValue(const std::string& text, bool& value);
  // Reads a number in the classic locale; false for an empty text, a failed read or anything
  // after the number, with `value` unchanged.
  static bool parseValue(const std::string& text, double& value);
  // Writes a number in the classic locale, 15 significant digits, general notation.
  static std::string formatValue(double value);

  // --- Fields ------------------------------------------------------------------------------
  int mX;                        // left edge in window coordinates (hit tests and drawing)
  int mY;                        // top edge in window coordinates
  int mRelX;                     // left edge relative to the holding window (GuiWindow::move)
  int mRelY;                     // top edge relative to the holding window
  int mW;                        // width in pixels
  int mH;                        // height in pixels
  GuiObject* mParent;            // holding window once added; null for a root window
  GuiWindow* mGuiWindow = nullptr;  // window that holds the widget (set by addChild)
  int mId;                       // application id; -1 for widgets that raise nothing of interest
  SDL_Color mBackground;         // fill colour
  bool mFocused = false;         // the widget has keyboard focus
  std::string mTooltip;          // tooltip text (UTF-8); empty means none
  std::string mName;             // name under which findByName finds the widget; assigned directly
  SDL_Texture* mCacheTexture = nullptr;  // render cache, owned by the window's drawing code
  bool mDirty = true;            // the render cache must be redrawn
  // Not drawn and not hit by the pointer: a page of a GuiTabBar whose tab is not selected.
  bool mHidden = false;
};
