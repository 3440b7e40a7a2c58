// SPDX-License-Identifier: GPL-3.0-or-later
// Characters the default font (Bitstream Vera Sans) lacks, such as Greek and Cyrillic, are
// measured and drawn with an installed face that has them (DejaVu Sans here), in the labels'
// text lines and in the text control. Expected figures come from DejaVu Sans and Vera opened
// directly, piece by piece.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "GuiEngine.h"
#include "GuiTestKit.h"
#include "GuiTextCtrl.h"
#include "GuiWindow.h"
#include "detail/GuiTextFit.h"
#include "detail/GuiTextTexture.h"

namespace {

using namespace GuiTestKit;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    useDummyVideo();
    engine = std::make_unique<RecordingEngine>();
    ASSERT_NE(GuiDefaultFont, nullptr);
    dejavu = TTF_OpenFont(kDejaVu, 14);
    ASSERT_NE(dejavu, nullptr);
  }
  void TearDown() override {
    if (dejavu) TTF_CloseFont(dejavu);
    engine.reset();
  }
  static int width(TTF_Font* font, const std::string& text) {
    int w = 0;
    EXPECT_EQ(TTF_SizeUTF8(font, text.c_str(), &w, nullptr), 0);
    return w;
  }
  // Sum of the alpha channel of `text` drawn by `font` (or by the toolkit when null).
  static long ink(TTF_Font* font, const std::string& text) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{0, 0, 0, 255});
    if (!s) return -1;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    long sum = 0;
    for (int y = 0; y < rgba->h; ++y) {
      const Uint8* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
      for (int x = 0; x < rgba->w; ++x) sum += row[x * 4 + 3];
    }
    SDL_FreeSurface(rgba);
    return sum;
  }
  std::unique_ptr<RecordingEngine> engine;
  TTF_Font* dejavu = nullptr;
};

TEST_F(FontFallbackTest, LettersTheDefaultFontLacksAreMeasuredWithTheFallbackFace) {
  TTF_Font* vera = GuiDefaultFont;
  ASSERT_FALSE(TTF_GlyphIsProvided32(vera, 0x3B8)) << "Vera has no theta: nothing to test";
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, bool>> pieces;  // (text, drawn by DejaVu)
  };
  const std::vector<Case> cases = {
      {"\xCE\xB8", {{"\xCE\xB8", true}}},  // θ
      {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", {{"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", true}}},  // Αθήνα
      {"\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C", {{"\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C", true}}},  // Жизнь
      {"Ab \xCE\xB8" "c", {{"Ab ", false}, {"\xCE\xB8", true}, {"c", false}}},
      {"\xCE\xA9 \xCE\xB8", {{"\xCE\xA9 ", false}, {"\xCE\xB8", true}}},  // Vera's own Ω
      {"Plain ASCII", {{"Plain ASCII", false}}},
      {"Caf\xC3\xA9", {{"Caf\xC3\xA9", false}}},  // é is Vera's own
  };
  for (const Case& c : cases) {
    int expected = 0;
    for (const auto& [piece, fallback] : c.pieces) expected += width(fallback ? dejavu : vera, piece);
    int measured = 0;
    ASSERT_TRUE(GuiTextFit::measure(vera, c.text, measured)) << c.text;
    EXPECT_EQ(measured, expected) << c.text;
  }
}

TEST_F(FontFallbackTest, TextLinesDrawTheFallbackGlyphs) {
  // The drawn line holds the ink of DejaVu's letters, not Vera's empty boxes.
  const std::string cyrillic = "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C";  // Жизнь
  SoftCanvas canvas(200, 40, SDL_Color{255, 255, 255, 255});
  int w = 0;
  int h = 0;
  SDL_Texture* texture =
      GuiRenderText(canvas.renderer(), GuiDefaultFont, cyrillic, SDL_Color{0, 0, 0, 255}, w, h);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(w, width(dejavu, cyrillic));
  EXPECT_EQ(h, TTF_FontHeight(GuiDefaultFont));
  const SDL_Rect dst{0, 0, w, h};
  SDL_RenderCopy(canvas.renderer(), texture, nullptr, &dst);
  SDL_DestroyTexture(texture);
  long drawn = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) drawn += 255 - canvas.at(x, y).r;
  }
  const long reference = ink(dejavu, cyrillic);
  EXPECT_NEAR(static_cast<double>(drawn), static_cast<double>(reference), reference * 0.03);
  EXPECT_NE(w, width(GuiDefaultFont, cyrillic)) << "Vera's boxes would be as wide";
}

TEST_F(FontFallbackTest, TextControlLaysOutAndDrawsFallbackGlyphs) {
  AppWindow* window =
      engine->createAppWindow(engine.get(), "text", 0, 0, 300, 60, 0, SDL_Color{200, 200, 200, 255});
  ASSERT_NE(window, nullptr);
  auto* field = window->main_window->addChild(new GuiTextCtrl(
      nullptr, 1, 10, 10, 280, 24, SDL_Color{255, 255, 255, 255}, GuiDefaultFace, 0));
  field->setText("\xD0\x96\xD0\x96" "A");  // ЖЖA
  ASSERT_EQ(field->mChars.size(), 3u);
  // DejaVu's advance for Ж at 14 pixels, read with SDL_ttf from the file itself.
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  ASSERT_EQ(TTF_GlyphMetrics32(dejavu, 0x416, &minx, &maxx, &miny, &maxy, &advance), 0);
  EXPECT_EQ(field->mChars[1].x - field->mChars[0].x, advance);
  EXPECT_EQ(field->mChars[2].x - field->mChars[1].x, advance);
}

}  // namespace
