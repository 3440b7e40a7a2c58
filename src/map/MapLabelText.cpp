// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/MapLabelText.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "TextRuns.h"

namespace {

// Installed faces for letters the label face lacks, by font file and face index; shared by
// the threads that draw map pictures.
struct FallbackFaces {
  // Held for the whole of a lookup or a release, so two threads never add a face for the same font
  // at once and never see one map changed without the other.
  std::mutex mutex;
  // Holds the cache's own reference to each face, which releaseMapLabelFonts drops.
  std::map<std::pair<std::string, int>, cairo_font_face_t*> faces;
  // Borrows the pointers held in faces. Many codepoints can share one face, and both maps must be
  // emptied together.
  std::map<uint32_t, cairo_font_face_t*> byCodepoint;  // null: no installed face has it
};

FallbackFaces& fallbackFaces() {
  // A function-local static is built on first use, and the language makes that first use
  // thread-safe.
  static FallbackFaces faces;
  return faces;
}

// The installed sans-serif face fontconfig ranks best for `codepoint`; null when none has it.
cairo_font_face_t* fallbackFace(uint32_t codepoint) {
  // The returned face is borrowed from the cache. Callers don't destroy it, and it stays valid
  // until releaseMapLabelFonts.
  FallbackFaces& cache = fallbackFaces();
  std::lock_guard<std::mutex> lock(cache.mutex);
  const auto known = cache.byCodepoint.find(codepoint);
  if (known != cache.byCodepoint.end()) return known->second;
  cairo_font_face_t* face = nullptr;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcCharSet* charset = FcCharSetCreate();
  FcCharSetAddChar(charset, codepoint);
  FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  int index = 0;
  FcCharSet* has = nullptr;
  // FcFontMatch returns the closest font even when that font lacks the letter, so the match counts
  // only if its own character set holds the codepoint. The file string belongs to the match, which
  // is therefore destroyed only after its last use.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
      FcCharSetHasChar(has, codepoint)) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    const auto key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
    auto found = cache.faces.find(key);
    if (found == cache.faces.end()) {
      // This pattern names just the file and index, so the cached face carries none of the other
      // properties of the match and serves every codepoint found in that font.
      FcPattern* only = FcPatternCreate();
      FcPatternAddString(only, FC_FILE, file);
      FcPatternAddInteger(only, FC_INDEX, index);
      found = cache.faces.emplace(key, cairo_ft_font_face_create_for_pattern(only)).first;
      FcPatternDestroy(only);
    }
    face = found->second;
  }
  if (match) FcPatternDestroy(match);
  FcCharSetDestroy(charset);
  FcPatternDestroy(pattern);
  // A null is stored too, so a letter that no installed face has costs one fontconfig search and
  // not one for each label.
  cache.byCodepoint.emplace(codepoint, face);
  return face;
}

// Whether the scaled font has a glyph for `codepoint`.
bool hasGlyph(cairo_scaled_font_t* font, uint32_t codepoint) {
  FT_Face face = cairo_ft_scaled_font_lock_face(font);
  if (!face) return false;
  // FreeType returns index 0 for a character the face doesn't map. The face must be unlocked again
  // on every path after a successful lock.
  const bool has = FT_Get_Char_Index(face, codepoint) != 0;
  cairo_ft_scaled_font_unlock_face(font);
  return has;
}

// A label's text shaped: glyphs per run, in visual order, with their scaled fonts.
struct ShapedRun {
  cairo_scaled_font_t* font = nullptr;  // owned
  std::vector<cairo_glyph_t> glyphs;    // positions from the text's origin
};

// The constructor does all the shaping; extents and path then only read the finished runs. An
// object lives for one call and depends on the font, size and transformation the context had when
// it was built.
class ShapedText {
 public:
  ShapedText(cairo_t* cr, const std::string& text) {
    cairo_scaled_font_t* primary = cairo_get_scaled_font(cr);
    cairo_matrix_t fontMatrix;
    cairo_matrix_t ctm;
    cairo_get_font_matrix(cr, &fontMatrix);
    cairo_get_matrix(cr, &ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_get_font_options(primary, options);
    // Font number 0 is the context's face; the others are installed faces, in `faces`.
    std::vector<cairo_scaled_font_t*> fonts{cairo_scaled_font_reference(primary)};
    // Runs parallel to fonts: the same index means the same font in both. Entry 0 is a null
    // placeholder for the context's face.
    std::vector<cairo_font_face_t*> faces{nullptr};
    // Picks the font number for one character. A neutral one, such as a space, stays with the
    // previous font if that has the glyph, so it doesn't split a run. Otherwise the context's face
    // comes first, then an installed one. With no face at all the answer is 0, and the context's
    // face shows its missing-glyph sign.
    const auto choose = [&](uint32_t codepoint, bool neutral, int previous) {
      if (neutral && previous >= 0 && hasGlyph(fonts[static_cast<size_t>(previous)], codepoint)) {
        return previous;
      }
      if (hasGlyph(primary, codepoint)) return 0;
      cairo_font_face_t* face = fallbackFace(codepoint);
      if (!face) return 0;
      // Comparing pointers is enough because the cache keeps a single face per file and index. The
      // search starts at 1 to pass over the placeholder.
      for (size_t i = 1; i < faces.size(); ++i) {
        if (faces[i] == face) return static_cast<int>(i);
      }
      faces.push_back(face);
      fonts.push_back(cairo_scaled_font_create(face, &fontMatrix, &ctm, options));
      return static_cast<int>(fonts.size() - 1);
    };
    const std::vector<holmark::TextRun> runs = holmark::visualTextRuns(text, choose);
    double x = 0;
    for (const holmark::TextRun& run : runs) {
      ShapedRun shaped;
      // Each run takes its own reference, which outlives the release of the local list at the end
      // of the constructor.
      shaped.font = cairo_scaled_font_reference(fonts[static_cast<size_t>(run.font)]);
      FT_Face face = cairo_ft_scaled_font_lock_face(shaped.font);
      // If the face can't be locked, the run is kept without glyphs; extents skips it and path
      // adds nothing for it.
      if (face) {
        hb_font_t* font = hb_ft_font_create(face, nullptr);
        hb_buffer_t* buffer = hb_buffer_create();
        // HarfBuzz gets the whole text with the run's byte range, not just the run's bytes, so it
        // sees the neighbouring letters and can choose joined forms at the run's edges.
        hb_buffer_add_utf8(buffer, text.c_str(), static_cast<int>(text.size()),
                           static_cast<unsigned>(run.begin), static_cast<int>(run.end - run.begin));
        hb_buffer_set_direction(buffer, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (!run.script.empty()) {
          hb_buffer_set_script(buffer, hb_script_from_string(run.script.c_str(), 4));
        }
        // Fills in only what is still unset, such as the script of a run without one; the
        // direction set above stays.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
          // After shaping, the codepoint field holds a glyph index. Positions come in 1/64 units,
          // so an advance of 640 moves the pen by 10. The y offset changes sign because HarfBuzz
          // counts upwards and cairo downwards.
          shaped.glyphs.push_back(cairo_glyph_t{
              infos[i].codepoint, x + positions[i].x_offset / 64.0, -positions[i].y_offset / 64.0});
          x += positions[i].x_advance / 64.0;
        }
        hb_buffer_destroy(buffer);
        // The HarfBuzz font uses the locked FreeType face, so it goes before the face is unlocked.
        hb_font_destroy(font);
        cairo_ft_scaled_font_unlock_face(shaped.font);
      }
      mRuns.push_back(std::move(shaped));
    }
    for (cairo_scaled_font_t* font : fonts) cairo_scaled_font_destroy(font);
    cairo_font_options_destroy(options);
  }
  ~ShapedText() {
    for (ShapedRun& run : mRuns) cairo_scaled_font_destroy(run.font);
  }
  // A copy would hold the same font references and release them a second time.
  ShapedText(const ShapedText&) = delete;
  ShapedText& operator=(const ShapedText&) = delete;

  // The ink box and advance of all runs, as cairo_text_extents gives them.
  void extents(cairo_text_extents_t& out) const {
    out = cairo_text_extents_t{};
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0, advance = 0;
    for (const ShapedRun& run : mRuns) {
      if (run.glyphs.empty()) continue;
      cairo_text_extents_t e;
      cairo_scaled_font_glyph_extents(run.font, run.glyphs.data(),
                                      static_cast<int>(run.glyphs.size()), &e);
      // cairo measures the advance from the run's first glyph, so that glyph's x is added: a run
      // that starts at 30 and advances 12 ends at 42.
      advance = std::max(advance, run.glyphs.front().x + e.x_advance);
      if (e.width <= 0 && e.height <= 0) continue;  // blanks only
      const double l = e.x_bearing, t = e.y_bearing;
      if (!any) {
        left = l, top = t, right = l + e.width, bottom = t + e.height;
        any = true;
      } else {
        left = std::min(left, l), top = std::min(top, t);
        right = std::max(right, l + e.width), bottom = std::max(bottom, t + e.height);
      }
    }
    // A text of blanks alone keeps a zero ink box but still reports its advance.
    if (any) {
      out.x_bearing = left;
      out.y_bearing = top;
      out.width = right - left;
      out.height = bottom - top;
    }
    out.x_advance = advance;
  }

  // Adds every run's glyph outlines with the text's origin at (x, y).
  void path(cairo_t* cr, double x, double y) const {
    cairo_save(cr);
    for (const ShapedRun& run : mRuns) {
      // Shifts a copy, so the stored glyphs stay relative to the text's origin.
      std::vector<cairo_glyph_t> glyphs = run.glyphs;
      for (cairo_glyph_t& glyph : glyphs) {
        glyph.x += x;
        glyph.y += y;
      }
      // The run's face at the context's own size and transformation.
      cairo_set_font_face(cr, cairo_scaled_font_get_font_face(run.font));
      cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
    cairo_restore(cr);  // the path stays; the face is the context's again
  }

 private:
  std::vector<ShapedRun> mRuns;
};

}  // namespace

// Uses the same textNeedsShaping test as mapLabelTextPath, so a label is measured by the same
// route that draws it. The two tests must stay alike.
void mapLabelExtents(cairo_t* cr, const std::string& text, cairo_text_extents_t& extents) {
  if (!holmark::textNeedsShaping(text)) {
    cairo_text_extents(cr, text.c_str(), &extents);
    return;
  }
  ShapedText(cr, text).extents(extents);
}

void mapLabelTextPath(cairo_t* cr, const std::string& text) {
  if (!holmark::textNeedsShaping(text)) {
    cairo_text_path(cr, text.c_str());
    return;
  }
  double x = 0;
  double y = 0;
  // cairo gives (0, 0) when the context has no current point, so the text then starts at the
  // origin.
  cairo_get_current_point(cr, &x, &y);
  ShapedText(cr, text).path(cr, x, y);
}

// Must not run while another thread is shaping a label: fallbackFace hands out borrowed faces
// after it has let go of the lock.
void releaseMapLabelFonts() {
  FallbackFaces& cache = fallbackFaces();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto& entry : cache.faces) cairo_font_face_destroy(entry.second);
  cache.faces.clear();
  // These entries point at the faces just released, so they can't be left behind.
  cache.byCodepoint.clear();
}
