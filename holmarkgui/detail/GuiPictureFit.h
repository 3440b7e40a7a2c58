// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Layout arithmetic of the picture widgets, free of SDL state so that tests call it directly.

#include <SDL.h>

// Where a picture of iw x ih pixels goes when it is fitted into the box (boxX, boxY, boxW,
// boxH) keeping its aspect ratio, scaled up or down and centred (truncating division): the
// scale is min(boxH / ih, boxW / iw), each side at least 1 pixel. A rectangle of size 0 at the
// box's corner when a size is not positive.
inline SDL_Rect GuiFitPicture(int iw, int ih, int boxX, int boxY, int boxW, int boxH) {
  if (iw <= 0 || ih <= 0 || boxW <= 0 || boxH <= 0) return SDL_Rect{boxX, boxY, 0, 0};
  const double sy = static_cast<double>(boxH) / ih;
  const double sx = static_cast<double>(boxW) / iw;
  const double scale = sy < sx ? sy : sx;
  int dw = static_cast<int>(iw * scale);
  int dh = static_cast<int>(ih * scale);
  if (dw < 1) dw = 1;
  if (dh < 1) dh = 1;
  return SDL_Rect{boxX + (boxW - dw) / 2, boxY + (boxH - dh) / 2, dw, dh};
}
