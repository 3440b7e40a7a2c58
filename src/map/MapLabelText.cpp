#include "map/MapLabelText.h"

#include <hb.h>
#include <fribidi.h>
#include <pango/pangocairo.h>

namespace {

// Scripts cairo's own text calls draw right: one glyph per character, left to right.
bool plainScript(hb_script_t script) {
  return script == HB_SCRIPT_LATIN || script == HB_SCRIPT_GREEK || script == HB_SCRIPT_CYRILLIC ||
         script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
         script == HB_SCRIPT_UNKNOWN || script == HB_SCRIPT_HAN || script == HB_SCRIPT_HIRAGANA ||
         script == HB_SCRIPT_KATAKANA || script == HB_SCRIPT_HANGUL;
}

// The next code point of valid UTF-8 at `pos`, which moves past it.
hb_codepoint_t next(const std::string& text, size_t& pos) {
  const unsigned char b = static_cast<unsigned char>(text[pos]);
  const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  hb_codepoint_t cp = length == 1 ? b : b & (0xFFu >> (length + 1));
  for (int k = 1; k < length && pos + k < text.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  }
  pos += static_cast<size_t>(length);
  return cp;
}

// A Pango layout of `text` in the context's font: "Sans" at its size in pixels.
PangoLayout* layoutFor(cairo_t* cr, const std::string& text) {
  cairo_matrix_t matrix;
  cairo_get_font_matrix(cr, &matrix);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, matrix.yy * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

}  // namespace

bool mapLabelNeedsLayout(const std::string& text) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const hb_codepoint_t cp = next(text, pos);
    if (FRIBIDI_IS_RTL(fribidi_get_bidi_type(cp))) return true;
    if (!plainScript(hb_unicode_script(unicode, cp))) return true;
  }
  return false;
}

void mapLabelExtents(cairo_t* cr, const std::string& text, cairo_text_extents_t& extents) {
  if (!mapLabelNeedsLayout(text)) {
    cairo_text_extents(cr, text.c_str(), &extents);
    return;
  }
  PangoLayout* layout = layoutFor(cr, text);
  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_get_extents(layout, &ink, &logical);
  const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  extents.x_bearing = static_cast<double>(ink.x) / PANGO_SCALE;
  extents.y_bearing = static_cast<double>(ink.y) / PANGO_SCALE - baseline;
  extents.width = static_cast<double>(ink.width) / PANGO_SCALE;
  extents.height = static_cast<double>(ink.height) / PANGO_SCALE;
  extents.x_advance = static_cast<double>(logical.width) / PANGO_SCALE;
  extents.y_advance = 0;
  g_object_unref(layout);
}

void mapLabelTextPath(cairo_t* cr, const std::string& text) {
  if (!mapLabelNeedsLayout(text)) {
    cairo_text_path(cr, text.c_str());
    return;
  }
  PangoLayout* layout = layoutFor(cr, text);
  double x = 0;
  double y = 0;
  cairo_get_current_point(cr, &x, &y);
  const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_move_to(cr, x, y - baseline);  // Pango places the layout's top left corner
  pango_cairo_layout_path(cr, layout);
  g_object_unref(layout);
}

void releaseMapLabelFonts() { pango_cairo_font_map_set_default(nullptr); }
