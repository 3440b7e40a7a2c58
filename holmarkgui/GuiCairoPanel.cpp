// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiCairoPanel.h"

#include <algorithm>
#include <cstdlib>

#include "GuiEngine.h"

// Connects cairo drawing to an SDL texture through one block of memory. The application paints
// with the context and calls contentChanged, which asks for a frame; render then uploads the
// pixels, no more often than the frame interval allows, and copies the texture to the window. A
// resize replaces the whole canvas, so the panel has to be painted again afterwards.
GuiCairoPanel::GuiCairoPanel(GuiObject* parent, int id, int x, int y, int w, int h,
                             SDL_Color background, SDL_Renderer* renderer)
    : GuiObject(parent, id, x, y, w, h, background) {
  GuiCairoPanel::resize(renderer, w, h);
}

GuiCairoPanel::~GuiCairoPanel() { releaseCanvas(); }

bool GuiCairoPanel::wantsRenderCache() const { return false; }

const char* GuiCairoPanel::className() const { return "GuiCairoPanel"; }

void GuiCairoPanel::handleEvent(GuiEvent& /*event*/) {}

void GuiCairoPanel::releaseCanvas() {
  if (mTexture) SDL_DestroyTexture(mTexture);
  // The context uses the surface and the surface points into mPixels without owning it, so the
  // buffer is freed last. The fields are nulled so that a second release does nothing.
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) cairo_surface_destroy(mSurface);
  std::free(mPixels);
  mTexture = nullptr;
  mCairo = nullptr;
  mSurface = nullptr;
  mPixels = nullptr;
}

void GuiCairoPanel::onWindowResized(SDL_Renderer* renderer, int oldW, int oldH, int w, int h) {
  if (!mStretchWidth && !mStretchHeight) return;
  int newW = mW;
  int newH = mH;
  // The bracket is the old right margin. In a window going from 800 to 1000 wide, a panel at 100
  // with width 600 has a margin of 100 and becomes 1000 - 100 - 100 = 800 wide.
  if (mStretchWidth) newW = std::max(1, w - mX - (oldW - (mX + mW)));
  if (mStretchHeight) newH = std::max(1, h - mY - (oldH - (mY + mH)));
  if (newW != mW || newH != mH) resize(renderer, newW, newH);
}

void GuiCairoPanel::resize(SDL_Renderer* renderer, int w, int h) {
  mW = w;
  mH = h;
  releaseCanvas();
  mContentChanged = true;
  // An empty size leaves no canvas: mCairo stays null, which painting code must expect, and render
  // returns early.
  if (w < 1 || h < 1) {
    mStride = 0;
    return;
  }
  mStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  // Zero-filled, so that a panel shown before its first painting is transparent black rather
  // than leftover memory.
  mPixels = static_cast<unsigned char*>(
      std::calloc(static_cast<size_t>(mStride) * static_cast<size_t>(h), 1));
  if (!mPixels) return;
  mSurface = cairo_image_surface_create_for_data(mPixels, CAIRO_FORMAT_ARGB32, w, h, mStride);
  mCairo = cairo_create(mSurface);
  if (renderer) {
    mTexture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    // Without blending the panel replaces whatever lies below it, transparent pixels included.
    if (mTexture) SDL_SetTextureBlendMode(mTexture, SDL_BLENDMODE_NONE);
  }
}

void GuiCairoPanel::render(SDL_Renderer* renderer) {
  if (!renderer || !mTexture) return;
  const Uint32 now = GuiEngine::ticks();
  if (uploadDue(now) && (mContentChanged || !mUploadOnlyWhenChanged)) {
    // Cairo must finish pending drawing before the pixels are read behind its back.
    cairo_surface_flush(mSurface);
    SDL_UpdateTexture(mTexture, nullptr, mPixels, mStride);
    mContentChanged = false;
    mLastUpload = now;
  } else if (mContentChanged) {
    // With an interval of 40 and an upload at 1000, a change drawn at 1010 asks for a frame at
    // 1040; until then the old texture is shown.
    GuiEngine::requestFrameAt(mLastUpload + mFrameInterval);  // the upload held back
  }
  const SDL_Rect dst{mX, mY, mW, mH};
  SDL_RenderCopy(renderer, mTexture, nullptr, &dst);
}

void GuiCairoPanel::setTargetFPS(int fps) {
  // Integer division rounds down: 60 fps gives 16 ms, and more than 1000 fps gives 0, which means
  // no limit.
  mFrameInterval = fps > 0 ? static_cast<Uint32>(1000 / fps) : 0;
}

bool GuiCairoPanel::needsRedraw() const { return uploadDue(GuiEngine::ticks()); }

bool GuiCairoPanel::uploadDue(Uint32 now) const {
  return mFrameInterval == 0 || static_cast<Uint32>(now - mLastUpload) >= mFrameInterval;
}

void GuiCairoPanel::contentChanged() {
  mContentChanged = true;
  GuiEngine::requestFrame();
}
