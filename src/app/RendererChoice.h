// SPDX-License-Identifier: GPL-3.0-or-later
// Which SDL renderer the viewer draws with by default on this machine.
#pragma once

#include <string>

// True when `devices` (normally /dev) holds a graphics device OpenGL could
// draw on: a DRM node (dri/card*, dri/renderD*) or an NVIDIA device
// (nvidia0, nvidiactl). Without one, OpenGL is a software rasteriser too.
bool hasGraphicsDevice(const std::string& devices = "/dev");

// On a machine without a graphics device, makes SDL's software renderer
// with the window surface handed to X directly the default: OpenGL through
// a software rasteriser (Mesa's llvmpipe) costs the viewer about 100 MB more
// and a core's worth of threads composing every frame, for the same pixels.
// Only defaults: SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the
// environment still choose. Call before SDL starts its video subsystem.
void chooseRendererDefaults();
