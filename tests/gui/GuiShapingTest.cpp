// SPDX-License-Identifier: GPL-3.0-or-later
// Right-to-left and complex scripts in the toolkit's text lines: the runs come in the visual
// order FriBidi gives for the same text, and each run is shaped as HarfBuzz shapes it with the
// same font file (joined Arabic letters, Devanagari conjuncts), both run directly here.

#include <SDL.h>
#include <SDL_ttf.h>
#include <fribidi.h>
#include <ft2build.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>

#include "GuiEngine.h"
#include "GuiTestKit.h"
#include "detail/GuiFontFallback.h"
#include "detail/GuiTextTexture.h"

namespace {

using namespace GuiTestKit;

const std::string kHebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
const std::string kArabic =
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84"
    "\xD9\x85";
const std::string kDevanagari =
    "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87";
const std::string kThai =
    "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5";

std::vector<Uint32> decode(const std::string& text) {
  std::vector<Uint32> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    Uint32 cp = length == 1 ? b : b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(length);
  }
  return out;
}

// The text's code points in visual order as FriBidi reorders the paragraph (its direction
// taken from the first strong character).
std::vector<Uint32> fribidiVisual(const std::string& text) {
  std::vector<FriBidiChar> logical;
  for (Uint32 cp : decode(text)) logical.push_back(cp);
  const FriBidiStrIndex n = static_cast<FriBidiStrIndex>(logical.size());
  std::vector<FriBidiCharType> types(logical.size());
  std::vector<FriBidiBracketType> brackets(logical.size());
  std::vector<FriBidiLevel> levels(logical.size());
  fribidi_get_bidi_types(logical.data(), n, types.data());
  fribidi_get_bracket_types(logical.data(), n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  EXPECT_NE(fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                                levels.data()),
            0);
  std::vector<FriBidiChar> visual = logical;
  EXPECT_NE(
      fribidi_reorder_line(0, types.data(), n, 0, direction, levels.data(), visual.data(), nullptr),
      0);
  return std::vector<Uint32>(visual.begin(), visual.end());
}

// The runs' code points in the order the toolkit draws them (a right-to-left run's reversed).
std::vector<Uint32> toolkitVisual(const std::string& text) {
  std::vector<Uint32> out;
  for (const GuiFontFallback::Run& run : GuiFontFallback::runsOf(GuiDefaultFont, text)) {
    std::vector<Uint32> cps = decode(text.substr(run.begin, run.end - run.begin));
    if (run.rightToLeft) std::reverse(cps.begin(), cps.end());
    out.insert(out.end(), cps.begin(), cps.end());
  }
  return out;
}

// Glyph ids and the width HarfBuzz gives `text` in one direction and script with the face at
// `file`, `pixels` high, hinted as SDL_ttf loads its glyphs.
struct Shaped {
  std::vector<unsigned> glyphs;
  int width = 0;
};
Shaped shapeDirectly(const std::string& file, int pixels, const std::string& text, bool rtl,
                     const char* script) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  Shaped shaped;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    FT_Set_Char_Size(face, 0, pixels * 64, 0, 0);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_string(script, -1));
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    int advance = 0;
    for (unsigned i = 0; i < count; ++i) {
      shaped.glyphs.push_back(infos[i].codepoint);
      advance += positions[i].x_advance;
    }
    shaped.width = (advance + 32) / 64;
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return shaped;
}

class ShapingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useDummyVideo();
    engine = std::make_unique<RecordingEngine>();
    ASSERT_NE(GuiDefaultFont, nullptr);
  }
  void TearDown() override { engine.reset(); }
  std::unique_ptr<RecordingEngine> engine;
};

TEST_F(ShapingTest, RunsComeInTheVisualOrderOfTheBidiAlgorithm) {
  const std::vector<std::string> texts = {
      kHebrew,
      kArabic,
      "Tour " + kHebrew + " 12 km",
      kHebrew + " (GPX 1.1) " + kArabic,
      kArabic + " 2023",
      "Gr\xC3\xBCntal " + kDevanagari + " " + kThai,
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(toolkitVisual(text), fribidiVisual(text)) << text;
  }
  // A right-to-left paragraph is one run per script and font, each right to left.
  for (const GuiFontFallback::Run& run : GuiFontFallback::runsOf(GuiDefaultFont, kHebrew)) {
    EXPECT_TRUE(run.rightToLeft);
    EXPECT_EQ(run.script, "Hebr");
  }
}

TEST_F(ShapingTest, EveryRunIsShapedAsHarfBuzzShapesIt) {
  struct Case {
    std::string text;
    bool rtl;
    const char* script;
  };
  const std::vector<Case> cases = {
      {kArabic, true, "Arab"},
      {kHebrew, true, "Hebr"},
      {kDevanagari, false, "Deva"},
      {kThai, false, "Thai"},
  };
  for (const Case& c : cases) {
    const std::vector<GuiFontFallback::Run> runs = GuiFontFallback::runsOf(GuiDefaultFont, c.text);
    ASSERT_FALSE(runs.empty());
    const GuiFontFallback::FontFile& file = GuiFontFallback::fileFor(decode(c.text)[0]);
    if (file.file.empty()) {
      ADD_FAILURE() << "no installed font for " << c.script;
      continue;
    }
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GuiFontFallback::measure(GuiDefaultFont, c.text, width, height));
    const Shaped shaped = shapeDirectly(file.file, 14, c.text, c.rtl, c.script);
    const Shaped unshaped = shapeDirectly(file.file, 14, c.text, false, "Zzzz");
    // SDL_ttf measures the glyphs' boxes, HarfBuzz their advances: a pixel or two apart.
    EXPECT_NEAR(width, shaped.width, 2) << c.script;
    // Where shaping changes the width (joined Arabic letters), the text was shaped.
    if (std::abs(unshaped.width - shaped.width) > 4) {
      EXPECT_GT(std::abs(width - unshaped.width), 2) << c.script;
    }
    // Every run is one script in one direction, told to the font that draws it.
    for (const GuiFontFallback::Run& run : runs) {
      EXPECT_EQ(run.rightToLeft, c.rtl) << c.script;
      EXPECT_EQ(run.script, c.script) << c.script;
    }
  }
}

}  // namespace
