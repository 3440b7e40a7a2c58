// SPDX-License-Identifier: GPL-3.0-or-later
// Layout of long texts in the text control: the cost per code point must stay flat from 16 K
// to 1 M code points (a 1 MB paste), with and without word wrap. The peer is the same layout
// loading every glyph from FreeType anew instead of through the per-code-point cache.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "detail/GuiTextLayout.h"

namespace {

using namespace holmarkgui::detail;

struct Face {
  Face() {
    FT_Init_FreeType(&library);
    FT_New_Face(library, TARNVIK_VERA_TTF, 0, &face);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    FT_Set_Pixel_Sizes(face, 0, 14);
  }
  ~Face() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

Face& vera() {
  static Face f;
  return f;
}

// Lines of prose with line breaks, about `bytes` long.
std::string prose(size_t bytes) {
  std::string text;
  text.reserve(bytes + 100);
  for (int line = 0; text.size() < bytes; ++line)
    text += "line " + std::to_string(line) + ": Höhenweg über den Grat, lorem ipsum dolor sit\n";
  text.resize(bytes);
  return text;
}

// The glyph source without a cache: one FreeType load per code point, one kerning query per
// pair.
struct UncachedGlyphs {
  FT_Face face;
  GlyphMetrics scratch;
  const GlyphMetrics& glyph(Uint32 cp) {
    scratch = GlyphMetrics{};
    scratch.index = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, scratch.index, FT_LOAD_RENDER) == 0) {
      scratch.advance = static_cast<int>(face->glyph->advance.x >> 6);
      scratch.left = face->glyph->bitmap_left;
      scratch.width = std::max(scratch.advance, static_cast<int>(face->glyph->bitmap.width));
    }
    return scratch;
  }
  bool hasKerning() const { return FT_HAS_KERNING(face); }
  int kerning(FT_UInt l, FT_UInt r) const {
    FT_Vector v{0, 0};
    FT_Get_Kerning(face, l, r, FT_KERNING_DEFAULT, &v);
    return static_cast<int>(v.x >> 6);
  }
};

LayoutParams params(bool wrap) {
  LayoutParams p;
  p.originX = 5;
  p.firstBaseline = 18;
  p.lineHeight = 16;
  p.wrapLimit = 5 + 400 - 22;
  p.wordWrap = wrap;
  return p;
}

template <class Glyphs>
void run(benchmark::State& state, Glyphs& glyphs, bool wrap) {
  const std::string text = prose(static_cast<size_t>(state.range(0)));
  std::vector<CharMetrics> out;
  for (auto _ : state) {
    layoutText(text, params(wrap), glyphs, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(out.size()));
  state.SetComplexityN(state.range(0));
}

void BM_LayoutCached(benchmark::State& state) {
  FaceGlyphs glyphs;
  glyphs.setFace(vera().face);
  run(state, glyphs, false);
}
void BM_LayoutCachedWrapped(benchmark::State& state) {
  FaceGlyphs glyphs;
  glyphs.setFace(vera().face);
  run(state, glyphs, true);
}
void BM_LayoutUncached(benchmark::State& state) {
  UncachedGlyphs glyphs{vera().face, {}};
  run(state, glyphs, false);
}

BENCHMARK(BM_LayoutCached)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutCachedWrapped)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutUncached)->Arg(1 << 14)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
