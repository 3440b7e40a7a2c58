#pragma once
// Pictures of the image button and the image panel: blended textures made from surfaces or
// image files, and drawing them fitted into a box.

#include <string>

#include <SDL.h>

namespace GuiPicture {

// A texture of `surface` with blend mode blend; the surface is freed in any case. `w`, `h`
// receive the picture's size. Null (w, h untouched) for a null surface or when SDL cannot make
// the texture.
SDL_Texture* fromSurface(SDL_Renderer* renderer, SDL_Surface* surface, int& w, int& h);

// The image file at `path` (any format SDL_image reads) as fromSurface makes it. Null, without
// reading the file, for a null renderer; null when the file cannot be read.
SDL_Texture* load(SDL_Renderer* renderer, const std::string& path, int& w, int& h);

// Draws a w x h picture fitted into `box` keeping its aspect ratio, centred (GuiFitPicture).
// Scaled pictures are filtered so that they stay smooth; at their own size they are not.
void draw(SDL_Renderer* renderer, SDL_Texture* picture, int w, int h, const SDL_Rect& box);

}  // namespace GuiPicture
