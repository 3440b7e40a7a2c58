// SPDX-License-Identifier: GPL-3.0-or-later
// Releases cairo's and fontconfig's process-wide caches after the last test,
// so that the leak checker of sanitizer builds reports only what the tests
// themselves leave behind (the font caches live until the process ends).
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "map/MapLabelText.h"

namespace {

class ReleaseFontCaches : public ::testing::Environment {
 public:
  void TearDown() override {
    releaseMapLabelFonts();  // Pango's fonts hold cairo's
    cairo_debug_reset_static_data();
    FcFini();
  }
};

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontCaches);

}  // namespace
