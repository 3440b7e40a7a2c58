// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiWindow: the widget that fills one AppWindow and holds the others in a flat list. It
// delivers SDL events to its widgets (keyboard to the focused one, mouse to the one under the
// pointer or to the one that captured the mouse, everything to the active popup while one is
// open), tracks hover, focus and capture, opens and closes popups, shows tooltips, raises
// commands towards the application's onEvent, deletes widgets only between events and draws
// them each frame through per-widget render caches.

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <SDL.h>

#include "GuiObject.h"
#include "GuiTypes.h"
#include "detail/GuiTextTexture.h"

class GuiEngine;

class GuiWindow : public GuiObject {
 public:
  // A root widget (null parent) for `window`, mEngine = window->gui_engine. `window` may be
  // null (a bare widget tree, as tests build it): then there is no engine, commands are dropped
  // and nothing is drawn through caches.
  GuiWindow(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background);

  // --- Overrides, in slot order --------------------------------------------------------------
  // This window when its own name matches, else the first child whose findByName succeeds.
  GuiObject* findByName(const std::string& name) override;
  // Asks the popups from the top down, then the children in list order; first success wins.
  bool findPart(const std::string& part, GuiObject*& owner, SDL_Rect& rect) override;
  // The hit child's own objectAt, or this window for a point inside it on no child, or null.
  GuiObject* objectAt(int x, int y) override;
  const char* className() const override;  // "GuiWindow"
  // Updates every child, then the tooltip state; requests a frame when its visibility changed.
  void update(Uint32 now) override;
  // Background, children (through their caches where possible), tooltip.
  void render(SDL_Renderer* renderer) override;
  // Sets the size, tells every child (onWindowResized: stretching cairo panels keep their
  // right/bottom margins), and suspends render caching for the next 15 frames.
  void resize(SDL_Renderer* renderer, int w, int h) override;
  // Routes one GE_RawSDL event (window coordinates) to the widgets; always ends with
  // processDestroyQueue().
  void handleEvent(GuiEvent& event) override;
  // Deletes every child in list order, retires the scratch texture, then (base) its own cache.
  ~GuiWindow() override;

  // --- Widget tree ---------------------------------------------------------------------------
  // Takes ownership of `child` (null is ignored and returned): sets its mParent and mGuiWindow
  // to this window, adds the window's position to its mX, mY, calls its refreshLayout() and
  // appends it to mChildren. Returns `child`.
  GuiObject* addChild(GuiObject* child);
  // The same, returning the child with its own type.
  template <class T>
  T* addChild(T* child) {
    static_assert(std::is_base_of<GuiObject, T>::value, "addChild takes widgets");
    addChild(static_cast<GuiObject*>(child));
    return child;
  }
  // Moves the window (-1 keeps a coordinate); every child's mX, mY become the window's position
  // plus its mRelX, mRelY.
  void move(int x, int y);
  // Hit test of the children from the last (topmost) to the first; fills `hit` with the child
  // and the point relative to its corner. False (hit.object null) when no child contains it.
  bool hitTestLocal(int x, int y, HitInfo& hit) const;

  // --- Focus, capture, popups ----------------------------------------------------------------
  // Gives `object` (null: nobody) the keyboard focus; the old holder gets loseFocus(). Updates
  // the engine's mFocusedEditable. Nothing happens when `object` already has the focus.
  void setFocus(GuiObject* object);
  // Clears the mouse capture and hands the former captor a synthetic left-button release at
  // (-1, -1). Called by the engine when a modal dialog opens.
  void cancelMouseCapture();
  // Opens `popup` on top (null is ignored): stops SDL text input, adds it as a child unless it
  // is one, pushes it on mPopups and makes it the active popup. The window owns it.
  void openPopup(GuiObject* popup);
  // Pops the top popup and requestDestroy()s it; the new top (or null) becomes active. When no
  // popup is left, SDL text input is restarted (it was stopped while a popup was open). The
  // flag is not used.
  void closeTopPopup(bool unused = false);
  // Closes popups until none is left and restarts SDL text input. The flag is not used (text
  // input always comes back once no popup is open).
  void closeAllPopups(bool unused);
  // Whether a popup (a combo box's list) is open: it takes the keys until it closes, so an
  // application asks this before it treats a key as a shortcut.
  bool hasOpenPopup() const;
  // Whether the engine has a modal dialog other than this window: events are then dropped here.
  bool blockedByModal() const;
  // Closes popups from the top until `popup` is the top one.
  void closePopupsAfter(GuiObject* popup);
  // Topmost open popup containing the window point (x, y), or null.
  GuiObject* topmostPopupAt(int x, int y) const;
  // Whether any open popup contains the window point (x, y).
  bool pointInAnyPopup(int x, int y) const;

  // --- Commands and destruction --------------------------------------------------------------
  // Builds a GE_Command event (source: this window when null) and calls the engine's onEvent
  // synchronously. Dropped while the engine has a modal window other than this one, and
  // without an engine or AppWindow.
  void dispatchCommand(int cmdId, int sourceId, gui_param param = 0, GuiObject* source = nullptr);
  // Queues `object` for deletion at the end of the current handleEvent (no duplicates).
  void enqueueDestroy(GuiObject* object);
  // Deletes the queued widgets in order, first clearing focus, hover, capture, active popup and
  // the engine's mFocusedEditable where they point at them; then empties the queue.
  void processDestroyQueue();

  // --- Tooltips ------------------------------------------------------------------------------
  // update(now) without the children.
  void updateTooltip(Uint32 now);
  // Decides the tooltip target and visibility (shown after more than 499 ms of rest; none for
  // a target pressed since the pointer came to it).
  void updateTooltipState(Uint32 now);
  // Draws the tooltip box near the pointer, kept inside the window (a text wider than the
  // window broken into lines, GuiElision::wrap); needs GuiDefaultFont.
  void renderTooltip(SDL_Renderer* renderer);

  // --- Fields --------------------------------------------------------------------------------
  std::vector<GuiObject*> mChildren;      // widgets in drawing order (later ones on top); owned
  std::vector<GuiObject*> mDestroyQueue;  // widgets to delete after the current event
  AppWindow* mAppWindow;                  // the window record this widget fills (may be null)
  GuiObject* mFocus = nullptr;            // widget with keyboard focus
  GuiObject* mMouseCapture = nullptr;     // widget that got the last press; gets motion and release
  GuiObject* mHover = nullptr;            // widget under the pointer
  std::vector<GuiObject*> mPopups;        // stack of open popups, the top last
  GuiObject* mActivePopup = nullptr;      // popup that receives events (top, or the one under the pointer)
  GuiEngine* mEngine;                     // owning engine (the AppWindow's gui_engine), may be null
  SDL_Texture* mScratchTexture = nullptr; // window-sized render target for refreshing caches
  bool mCacheChecked = false;             // the renderer was asked whether caching is possible
  bool mCacheSupported = true;            // render caching is possible (not a software renderer)
  int mCacheSuspendFrames = 0;            // frames still drawn without caches (15 after resize)
  GuiObject* mTooltipObject = nullptr;    // widget whose tooltip is pending or shown
  Uint32 mTooltipSince = 0;               // ticks when mTooltipObject became the target (or last press)
  bool mTooltipVisible = false;           // the tooltip is drawn
  GuiObject* mTooltipDismissed = nullptr; // tooltip target pressed: no tooltip until it is left
  int mMouseX = 0;                        // last pointer x seen in a motion event (window coordinates)
  int mMouseY = 0;                        // last pointer y seen in a motion event
  // The press being handled closed the open popups before it reached a widget (a press on a
  // combo box whose list was open closes the list and must not open it again).
  bool mPressClosedPopups = false;

 private:
  // Sets event.mEventObject/mId to `object` and calls its handleEvent.
  void deliver(GuiObject* object, GuiEvent& event);
  // As deliver, with event.x/y = raw mouse position minus the widget's corner.
  void deliverLocal(GuiObject* object, GuiEvent& event);
  // Ends the hover: onMouseLeave(), invalidate and clear mHover.
  void endHover();
  // The parts of handleEvent, one per kind of SDL event.
  void handleButtonDown(GuiEvent& event);
  void handleButtonUp(GuiEvent& event);
  void handleMotion(GuiEvent& event);
  void handleWheel(GuiEvent& event);
  void handleWindowEvent(GuiEvent& event);
  // Draws one child through its render cache (falls back to a direct render when a texture
  // cannot be made or the child is not entirely inside the window).
  void renderCached(SDL_Renderer* renderer, GuiObject* child);
  // Makes sure mScratchTexture exists with the window's size; false when it cannot be made.
  bool ensureScratchTexture(SDL_Renderer* renderer);

  GuiTextTexture mTooltipText;  // the tooltip's (first) line as drawn last, kept until it changes
  std::vector<std::unique_ptr<GuiTextTexture>> mTooltipMoreLines;  // its further lines
};
