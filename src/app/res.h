// SPDX-License-Identifier: GPL-3.0-or-later
// Texts compiled into the viewer.
#pragma once

#include <cstddef>

// The built-in sample track, a GPX 1.0 text, followed by a NUL that
// sample_gpx_size does not count. Shown when the viewer starts without a file.
extern const unsigned char sample_gpx[];
extern const size_t sample_gpx_size;
