#include "detail/GuiFontFallback.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb.h>

#include "GuiTypes.h"
#include "detail/GuiTextLayout.h"

namespace GuiFontFallback {

namespace {

constexpr int kUnknownPointSize = 14;
constexpr Uint32 kReplacement = 0xFFFD;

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
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  for (int i = 0; sorted && i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetHasChar(has, codepoint)) {
      continue;
    }
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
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

// The code point at `pos` and its length; false for a byte that starts no valid sequence.
bool decode(const std::string& text, size_t pos, Uint32& codepoint, size_t& length) {
  unsigned long value = 0;
  const int used = read_utf8_char(text.data() + pos, text.size() - pos, &value);
  length = used > 0 ? static_cast<size_t>(used) : 1;
  codepoint = static_cast<Uint32>(value);
  // A broken sequence reads as one U+FFFD byte; a real U+FFFD takes three.
  return !(codepoint == kReplacement && length == 1);
}

}  // namespace

const FontFile& fileFor(Uint32 codepoint) {
  State& s = state();
  auto found = s.files.find(codepoint);
  if (found == s.files.end()) found = s.files.emplace(codepoint, lookUp(codepoint)).first;
  return found->second;
}

void rememberPointSize(TTF_Font* font, int points) {
  if (font) state().pointSizes[font] = points;
}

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

// Scripts a font shapes well enough without being told (no joining, no reordering, no marks
// that change the letters); text in them keeps the font's defaults, so it draws as it did.
bool plainScript(hb_script_t script) {
  return script == HB_SCRIPT_LATIN || script == HB_SCRIPT_GREEK || script == HB_SCRIPT_CYRILLIC ||
         script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
         script == HB_SCRIPT_UNKNOWN || script == HB_SCRIPT_HAN || script == HB_SCRIPT_HIRAGANA ||
         script == HB_SCRIPT_KATAKANA || script == HB_SCRIPT_HANGUL;
}

bool neutralScript(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
         script == HB_SCRIPT_UNKNOWN;
}

std::string scriptTag(hb_script_t script) {
  if (plainScript(script)) return std::string();
  const hb_tag_t tag = hb_script_to_iso15924_tag(script);
  return std::string{static_cast<char>(tag >> 24), static_cast<char>((tag >> 16) & 0xFF),
                     static_cast<char>((tag >> 8) & 0xFF), static_cast<char>(tag & 0xFF)};
}

// One code point of the text: where it starts, its bidi level, script and font.
struct Char {
  size_t begin = 0;
  size_t end = 0;
  FriBidiChar codepoint = 0;
  bool valid = true;
  FriBidiLevel level = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
  TTF_Font* font = nullptr;
};

// Sets the font up for the run, and back to its defaults when the object goes.
class RunShaping {
 public:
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
  std::vector<Char> chars;
  for (size_t pos = 0; pos < text.size();) {
    Char c;
    Uint32 codepoint = 0;
    size_t length = 1;
    c.valid = decode(text, pos, codepoint, length);
    c.begin = pos;
    c.end = pos + length;
    c.codepoint = c.valid ? codepoint : kReplacement;
    chars.push_back(c);
    pos += length;
  }
  const FriBidiStrIndex n = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<FriBidiChar> codepoints(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) codepoints[i] = chars[i].codepoint;
  // Bidi levels of the paragraph; all 0 (left to right) when FriBidi fails.
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size(), 0);
  fribidi_get_bidi_types(codepoints.data(), n, types.data());
  fribidi_get_bracket_types(codepoints.data(), n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                          levels.data()) == 0) {
    std::fill(levels.begin(), levels.end(), 0);
  }
  // Scripts: blanks, digits, punctuation and marks take the script of the letters around them.
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (size_t i = 0; i < chars.size(); ++i) {
    chars[i].level = levels[i];
    chars[i].script = hb_unicode_script(unicode, chars[i].codepoint);
  }
  hb_script_t last = HB_SCRIPT_COMMON;
  for (Char& c : chars) {
    if (neutralScript(c.script)) {
      c.script = last;
    } else {
      last = c.script;
    }
  }
  last = HB_SCRIPT_COMMON;
  for (auto c = chars.rbegin(); c != chars.rend(); ++c) {
    if (c->script == HB_SCRIPT_COMMON) {
      c->script = last;
    } else {
      last = c->script;
    }
  }
  // Fonts: a neutral character stays with the font before it when that font has it, so that
  // blanks and marks do not split a run of another script.
  for (size_t i = 0; i < chars.size(); ++i) {
    Char& c = chars[i];
    if (!c.valid) {
      c.font = i == 0 ? primary : chars[i - 1].font;
      continue;
    }
    const hb_script_t own = hb_unicode_script(unicode, c.codepoint);
    if (i > 0 && neutralScript(own) && chars[i - 1].font != primary &&
        TTF_GlyphIsProvided32(chars[i - 1].font, c.codepoint)) {
      c.font = chars[i - 1].font;
    } else {
      c.font = fontFor(primary, c.codepoint);
    }
  }
  // Runs in logical order, with their levels.
  std::vector<FriBidiLevel> runLevels;
  for (const Char& c : chars) {
    const std::string script = scriptTag(c.script);
    const bool rightToLeft = (c.level & 1) != 0;
    if (!runs.empty() && runs.back().font == c.font && runLevels.back() == c.level &&
        runs.back().script == script) {
      runs.back().end = c.end;
    } else {
      runs.push_back(Run{c.begin, c.end, c.font, rightToLeft, script});
      runLevels.push_back(c.level);
    }
  }
  // Visual order: from the highest level down to the lowest odd one, every stretch of runs at
  // that level or above is reversed.
  int highest = 0;
  int lowestOdd = 1000;
  for (FriBidiLevel level : runLevels) {
    highest = std::max(highest, static_cast<int>(level));
    if (level & 1) lowestOdd = std::min(lowestOdd, static_cast<int>(level));
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < runs.size();) {
      if (runLevels[i] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runLevels[j] >= level) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                   runs.begin() + static_cast<std::ptrdiff_t>(j));
      std::reverse(runLevels.begin() + static_cast<std::ptrdiff_t>(i),
                   runLevels.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return runs;
}

bool measureRun(const std::string& text, const Run& run, int& w) {
  w = 0;
  RunShaping shaping(run);
  return TTF_SizeUTF8(run.font, text.substr(run.begin, run.end - run.begin).c_str(), &w,
                      nullptr) == 0;
}

SDL_Surface* renderRun(const std::string& text, const Run& run, SDL_Color color) {
  RunShaping shaping(run);
  return TTF_RenderUTF8_Blended(run.font, text.substr(run.begin, run.end - run.begin).c_str(),
                                color);
}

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
