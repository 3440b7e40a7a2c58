#include "GuiImagePanel.h"

#include <SDL_image.h>

#include "GuiWindow.h"
#include "detail/GuiPictureFit.h"

GuiImagePanel::GuiImagePanel(GuiObject* parent, int id, int x, int y, int w, int h,
                             SDL_Color background)
    : GuiObject(parent, id, x, y, w, h, background) {
  mBackground.a = 0;
}

GuiImagePanel::~GuiImagePanel() { clearImage(); }

const char* GuiImagePanel::className() const { return "GuiImagePanel"; }

bool GuiImagePanel::loadPNG(SDL_Renderer* renderer, const std::string& path) {
  clearImage();
  if (!renderer) return false;
  SDL_Surface* surface = IMG_Load(path.c_str());
  if (!surface) return false;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  if (!texture) {
    SDL_FreeSurface(surface);
    return false;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  mImage = texture;
  mImageW = surface->w;
  mImageH = surface->h;
  mImagePath = path;
  SDL_FreeSurface(surface);
  invalidate();
  return true;
}

void GuiImagePanel::clearImage() {
  if (mImage) SDL_DestroyTexture(mImage);
  mImage = nullptr;
  mImageW = mImageH = 0;
  mImagePath.clear();
}

void GuiImagePanel::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  if (mBackground.a != 0) {
    SDL_SetRenderDrawColor(renderer, mBackground.r, mBackground.g, mBackground.b, mBackground.a);
    const SDL_Rect rect{mX, mY, mW, mH};
    SDL_RenderFillRect(renderer, &rect);
  }
  if (!mImage) return;
  const SDL_Rect dst = GuiFitPicture(mImageW, mImageH, mX, mY, mW, mH);
  if (dst.w <= 0 || dst.h <= 0) return;
  const bool scaled = dst.w != mImageW || dst.h != mImageH;
  SDL_SetTextureScaleMode(mImage, scaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_RenderCopy(renderer, mImage, nullptr, &dst);
}

void GuiImagePanel::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  if (event.raw->type != SDL_MOUSEBUTTONDOWN) return;
  if (mGuiWindow) mGuiWindow->dispatchCommand(GUI_CMD_IMAGE_PANEL, mId, 0, this);
}
