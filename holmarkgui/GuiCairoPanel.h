// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiCairoPanel: a panel that the application paints with cairo (mCairo) and that uploads its
// pixel buffer into a streaming texture when drawn. When the window is resized it keeps its
// right and bottom margins (mStretchWidth, mStretchHeight). Drawn every frame (no render cache).

#include <SDL.h>
#include <cairo.h>

#include "GuiObject.h"
#include "GuiTypes.h"

class GuiCairoPanel : public GuiObject {
 public:
  // Ends by calling resize(renderer, w, h), which makes the buffer, surface, context and
  // texture.
  GuiCairoPanel(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
                SDL_Renderer* renderer);

  bool wantsRenderCache() const override;  // false
  const char* className() const override;  // "GuiCairoPanel"
  // Uploads the buffer when due (mFrameInterval, mUploadOnlyWhenChanged), then copies the
  // texture to the panel's rectangle.
  void render(SDL_Renderer* renderer) override;
  // Sets the size and replaces buffer, surface, context and texture (contents undefined until
  // painted); sets mContentChanged. A context taken before must not be used afterwards.
  void resize(SDL_Renderer* renderer, int w, int h) override;
  void handleEvent(GuiEvent& event) override;  // ignores every event
  // Keeps the right margin (mStretchWidth) and the bottom margin (mStretchHeight): resizes to
  // at least 1 x 1 when the size changes.
  void onWindowResized(SDL_Renderer* renderer, int oldW, int oldH, int w, int h) override;
  // Releases texture, context, surface and buffer.
  ~GuiCairoPanel() override;

  // mFrameInterval = 1000 / fps for a positive fps, else 0 (upload on every frame).
  void setTargetFPS(int fps);
  // True when mFrameInterval is 0 or the interval has passed since mLastUpload.
  bool needsRedraw() const;
  // Sets mContentChanged and requests a frame.
  void contentChanged();

  // --- Fields --------------------------------------------------------------------------------
  unsigned char* mPixels = nullptr;     // pixel buffer, mStride * mH bytes, not cleared
  cairo_surface_t* mSurface = nullptr;  // ARGB32 image surface over mPixels
  cairo_t* mCairo = nullptr;            // context the application draws with
  SDL_Texture* mTexture = nullptr;      // streaming texture, ARGB8888, blend mode none
  int mStride = 0;                      // cairo's stride in bytes for an ARGB32 row of width mW
  Uint32 mFrameInterval = 0;            // minimum ms between two uploads; 0 uploads every frame
  Uint32 mLastUpload = 0;               // ticks of the last upload
  bool mUploadOnlyWhenChanged = false;  // upload only after contentChanged()
  bool mContentChanged = true;          // set by resize and contentChanged()
  bool mStretchWidth = true;            // keep the right margin when the window is resized
  bool mStretchHeight = true;           // keep the bottom margin when the window is resized

 private:
  // Destroys texture, context and surface and frees the buffer (all directly); fields to null.
  void releaseCanvas();
  // Whether mFrameInterval is 0 or has passed between mLastUpload and `now` (ticks).
  bool uploadDue(Uint32 now) const;
};
