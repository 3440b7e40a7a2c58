// SPDX-License-Identifier: GPL-3.0-or-later
#include "detail/GuiFontFallback.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <fontconfig/fontconfig.h>

#include "GuiTypes.h"
#include "TextRuns.h"

namespace GuiFontFallback {

namespace {

// Resolves code points to installed font files through fontconfig and turns a line of text into
// per-font runs that can be measured or rendered. A lookup goes from code point to file to an open
// font or face, and each step is kept in the one shared state, failures included. Splitting a text
// feeds both measuring and rendering, so widths and pixels come from the same runs. Point sizes
// have to be registered before a fallback is picked, since they are part of its cache key.
// releaseAll ends the life of everything handed out.
constexpr int kUnknownPointSize = 14;

// Owns the fallback fonts and faces it holds; the keys of pointSizes are only borrowed handles. A
// null value in fonts or faces records a failed open. Fonts are keyed by points and faces by
// pixels, so the two maps cannot share entries.
struct State {
  std::unordered_map<Uint32, FontFile> files;                     // code point -> font file
  std::unordered_map<TTF_Font*, int> pointSizes;                  // fonts told about
  std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts;   // (file, index, points)
  std::map<std::tuple<std::string, int, int>, FT_Face> faces;     // (file, index, pixels)
  bool fontconfigStarted = false;
};

State& state() {
  static State s;
  return s;
}

// Asks fontconfig for the best sans-serif face that has `codepoint`.
FontFile lookUp(Uint32 codepoint) {
  // Returned with an empty file name when fontconfig cannot start or no face qualifies; fileFor
  // stores that answer too, so the search is not repeated.
  FontFile found;
  State& s = state();
  if (!s.fontconfigStarted) {
    if (!FcInit()) return found;
    s.fontconfigStarted = true;
  }
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  if (!pattern || !wanted) {
    if (pattern) FcPatternDestroy(pattern);
    if (wanted) FcCharSetDestroy(wanted);
    return found;
  }
  FcCharSetAddChar(wanted, codepoint);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to come before the sort: they apply the configured aliases and fill in
  // the defaults that fontconfig ranks by.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  for (int i = 0; sorted && i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    FcBool scalable = FcFalse;
    // The sort ranks by overall closeness, so a high-ranked face may still lack the character. The
    // loop therefore checks each face and takes the first that really has it.
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetHasChar(has, codepoint)) {
      continue;
    }
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // The string belongs to the font set, so it is copied here before the set is destroyed below.
    found.file = reinterpret_cast<const char*>(file);
    found.index = index;
    break;
  }
  if (sorted) FcFontSetDestroy(sorted);
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return found;
}

int pointSizeOf(TTF_Font* font) {
  const auto& sizes = state().pointSizes;
  const auto found = sizes.find(font);
  return found == sizes.end() ? kUnknownPointSize : found->second;
}


}  // namespace

// The reference points into the map. Later insertions do not move it, but releaseAll invalidates
// it.
const FontFile& fileFor(Uint32 codepoint) {
  State& s = state();
  auto found = s.files.find(codepoint);
  if (found == s.files.end()) found = s.files.emplace(codepoint, lookUp(codepoint)).first;
  return found->second;
}

void rememberPointSize(TTF_Font* font, int points) {
  if (font) state().pointSizes[font] = points;
}

// Code points found in the same file share one open font per size: two Cyrillic letters at 18
// points open it once, and a primary of 12 points adds a second entry. The result is owned by the
// cache, so callers must not close it.
TTF_Font* fontFor(TTF_Font* primary, Uint32 codepoint) {
  if (!primary || TTF_GlyphIsProvided32(primary, codepoint)) return primary;
  const FontFile& file = fileFor(codepoint);
  if (file.file.empty()) return primary;
  const int points = pointSizeOf(primary);
  State& s = state();
  const auto key = std::make_tuple(file.file, file.index, points);
  auto found = s.fonts.find(key);
  if (found == s.fonts.end()) {
    TTF_Font* font = TTF_OpenFontIndex(file.file.c_str(), points, file.index);
    found = s.fonts.emplace(key, font).first;  // a failure is remembered: not tried again
  }
  return found->second ? found->second : primary;
}

FT_Face faceFor(FT_Face primary, Uint32 codepoint) {
  // FreeType reports a missing character as glyph index 0.
  if (!primary || !ft || FT_Get_Char_Index(primary, codepoint) != 0) return primary;
  const FontFile& file = fileFor(codepoint);
  if (file.file.empty()) return primary;
  const int pixels = primary->size ? primary->size->metrics.y_ppem : kUnknownPointSize;
  State& s = state();
  const auto key = std::make_tuple(file.file, file.index, pixels);
  auto found = s.faces.find(key);
  if (found == s.faces.end()) {
    FT_Face face = nullptr;
    if (FT_New_Face(ft, file.file.c_str(), file.index, &face) != 0) {
      // A face without a Unicode map, or one that refuses the pixel size, is closed at once and
      // remembered as null, so later calls fall back to the primary.
      face = nullptr;
    } else if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 ||
               FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) {
      FT_Done_Face(face);
      face = nullptr;
    }
    found = s.faces.emplace(key, face).first;
  }
  return found->second ? found->second : primary;
}

namespace {

// Sets the font up for the run, and back to its defaults when the object goes.
class RunShaping {
 public:
  // Direction and script are settings of the font itself, and cached fonts are shared between
  // texts, so they must not outlast the run. A left-to-right run without a script touches nothing.
  explicit RunShaping(const Run& run)
      : mFont(run.font), mActive(run.font && (run.rightToLeft || !run.script.empty())) {
    if (!mActive) return;
    TTF_SetFontDirection(mFont, run.rightToLeft ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    if (!run.script.empty()) TTF_SetFontScriptName(mFont, run.script.c_str());
  }
  ~RunShaping() {
    if (!mActive) return;
    TTF_SetFontDirection(mFont, TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(mFont, "Zzzz");  // unknown: the default of a font just opened
  }
  RunShaping(const RunShaping&) = delete;
  RunShaping& operator=(const RunShaping&) = delete;

 private:
  TTF_Font* mFont;
  bool mActive;
};

}  // namespace

std::vector<Run> runsOf(TTF_Font* primary, const std::string& text) {
  std::vector<Run> runs;
  if (text.empty()) return runs;
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !primary) {
    runs.push_back(Run{0, text.size(), primary, false, std::string()});
    return runs;
  }
  // Font numbers are indices into `fonts`. A neutral character (blank, mark) stays with the
  // fallback font before it when that font has it, so that it does not split the run.
  std::vector<TTF_Font*> fonts{primary};
  const auto numberOf = [&fonts](TTF_Font* font) {
    const auto found = std::find(fonts.begin(), fonts.end(), font);
    if (found != fonts.end()) return static_cast<int>(found - fonts.begin());
    fonts.push_back(font);
    return static_cast<int>(fonts.size() - 1);
  };
  // If the primary has the blank but not the Cyrillic letters around it, the first letter gets
  // number 1 and the blank keeps 1, giving one run instead of three.
  const auto choose = [&](uint32_t codepoint, bool neutral, int previous) {
    if (neutral && previous > 0 &&
        TTF_GlyphIsProvided32(fonts[static_cast<size_t>(previous)], codepoint)) {
      return previous;
    }
    return numberOf(fontFor(primary, codepoint));
  };
  for (const holmark::TextRun& run : holmark::visualTextRuns(text, choose)) {
    runs.push_back(
        Run{run.begin, run.end, fonts[static_cast<size_t>(run.font)], run.rightToLeft, run.script});
  }
  return runs;
}

bool measureRun(const std::string& text, const Run& run, int& w) {
  w = 0;
  // Must stay alive across the SDL_ttf call; its destructor resets the font after the result is
  // computed.
  RunShaping shaping(run);
  return TTF_SizeUTF8(run.font, text.substr(run.begin, run.end - run.begin).c_str(), &w,
                      nullptr) == 0;
}

SDL_Surface* renderRun(const std::string& text, const Run& run, SDL_Color color) {
  RunShaping shaping(run);
  return TTF_RenderUTF8_Blended(run.font, text.substr(run.begin, run.end - run.begin).c_str(),
                                color);
}

// Empty text succeeds with width 0 and the primary's line height. Otherwise run widths add up, so
// 30 and 12 give 42; on failure w holds only the sum so far.
bool measure(TTF_Font* primary, const std::string& text, int& w, int& h) {
  w = 0;
  h = primary ? TTF_FontHeight(primary) : 0;
  if (!primary) return false;
  for (const Run& run : runsOf(primary, text)) {
    int runW = 0;
    if (!measureRun(text, run, runW)) return false;
    w += runW;
  }
  return true;
}

SDL_Surface* renderBlended(TTF_Font* primary, const std::string& text, SDL_Color color) {
  if (!primary || text.empty()) return nullptr;
  const std::vector<Run> runs = runsOf(primary, text);
  if (runs.size() == 1 && runs[0].font == primary && !runs[0].rightToLeft &&
      runs[0].script.empty()) {
    return TTF_RenderUTF8_Blended(primary, text.c_str(), color);
  }
  std::vector<SDL_Surface*> pieces;
  int width = 0;
  for (const Run& run : runs) {
    SDL_Surface* piece = renderRun(text, run, color);
    // Failed runs are stored as null to keep pieces and runs index-aligned; they take no width.
    pieces.push_back(piece);
    if (piece) width += piece->w;
  }
  const int height = TTF_FontHeight(primary);
  SDL_Surface* line =
      width > 0 && height > 0
          ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)
          : nullptr;
  if (line) {
    SDL_FillRect(line, nullptr, SDL_MapRGBA(line->format, color.r, color.g, color.b, 0));
    int x = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      SDL_Surface* piece = pieces[i];
      if (!piece) continue;
      // Baselines meet: a face with a taller ascent sits higher by the difference.
      SDL_Rect to{x, TTF_FontAscent(primary) - TTF_FontAscent(runs[i].font), piece->w, piece->h};
      // Copies the piece's pixels with their alpha instead of blending them into the transparent
      // line.
      SDL_SetSurfaceBlendMode(piece, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(piece, nullptr, line, &to);
      x += piece->w;
    }
  }
  for (SDL_Surface* piece : pieces) {
    if (piece) SDL_FreeSurface(piece);
  }
  return line;
}

// Has to run while the FreeType library is still alive, because faces are closed through it.
// Registered point sizes go as well, so fonts used afterwards must be registered again.
void releaseAll() {
  State& s = state();
  for (auto& entry : s.fonts) {
    if (entry.second && TTF_WasInit()) TTF_CloseFont(entry.second);
  }
  for (auto& entry : s.faces) {
    if (entry.second) FT_Done_Face(entry.second);
  }
  s.fonts.clear();
  s.faces.clear();
  s.files.clear();
  s.pointSizes.clear();
}

}  // namespace GuiFontFallback
