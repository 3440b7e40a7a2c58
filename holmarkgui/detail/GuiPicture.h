// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures of the image button and the image panel: blended textures made from surfaces or
// image files, and the picture such a widget owns and draws fitted into a box.

#include <string>

#include <SDL.h>

// A texture of `surface` with blend mode blend; the surface is freed in any case. `w`, `h`
// receive the picture's size. Null (w, h untouched) for a null surface or when SDL cannot make
// the texture.
SDL_Texture* GuiTextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface, int& w, int& h);

// The picture a widget shows: an owned texture, its size and the file it came from. The image
// button and the image panel derive from it as a second base, so the fields are theirs.
class GuiPicture {
 public:
  GuiPicture() = default;
  GuiPicture(const GuiPicture&) = delete;
  GuiPicture& operator=(const GuiPicture&) = delete;
  // Destroys the picture.
  ~GuiPicture() { clearImage(); }

  // Destroys the picture and clears its size and path.
  void clearImage();

  SDL_Texture* mImage = nullptr;  // the picture (owned, blend mode blend), null for none
  int mImageW = 0;                // picture width in pixels
  int mImageH = 0;                // picture height in pixels
  std::string mImagePath;         // file of the picture; empty until a file was loaded

 protected:
  // Replaces the picture by the image file at `path` (any format SDL_image reads). The old
  // picture is discarded first, so on failure (false) there is none; a null renderer fails
  // without reading the file.
  bool loadPicture(SDL_Renderer* renderer, const std::string& path);
  // Replaces the picture by `surface` (freed in any case), without a path; false when the
  // texture cannot be made.
  bool adoptPicture(SDL_Renderer* renderer, SDL_Surface* surface);
  // Draws the picture fitted into `box` keeping its aspect ratio, centred (GuiFitPicture);
  // nothing without a picture. Scaled pictures are filtered so that they stay smooth; at their
  // own size they are not.
  void drawPicture(SDL_Renderer* renderer, const SDL_Rect& box) const;
};
