// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiTextCtrl: the text entry widget, single-line or multi-line (optional word wrap), with
// read-only and password modes. The text is UTF-8; every code point is laid out with FreeType
// (kerning, tabs, line breaks, word wrap) into mChars and drawn from FreeType's grey bitmaps.
// It supports mouse and keyboard selection, the clipboard and, when multi-line, two embedded
// scroll bars and the wheel. It raises no command; mOnChange hears of text changes. Drawn
// through the window's render cache; the caret blinks only while the engine's mWindowFocused.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "GuiObject.h"
#include "GuiScrollBar.h"
#include "GuiTypes.h"
// CharMetrics and the UTF-8 helpers read_utf8_char, countCodepoints and
// utf8_char_index_to_byte_offset are declared there, together with the pure layout code.
#include "detail/GuiTextLayout.h"

// Construction flags, combined with OR.
enum GuiTextCtrlFlags : unsigned {
  GUI_TEXTCTRL_NONE = 0,       // single-line, editable
  GUI_TEXTCTRL_MULTILINE = 1,  // several lines; Return inserts a line break; scroll bars, wheel
  GUI_TEXTCTRL_READONLY = 2,   // nothing changes the text; movement, selection, copying work
  GUI_TEXTCTRL_PASSWORD = 4,   // bullets for every code point; no copy/cut; forces single-line
  GUI_TEXTCTRL_WORDWRAP = 8,   // wrap at the width; only with MULTILINE and without PASSWORD
};

class GuiTextCtrl : public GuiObject, public IEditable {
 public:
  // The first seven arguments go to GuiObject (the control always paints white). `face` is not
  // owned and has its pixel size set by its owner (normally GuiDefaultFace). `flags` are
  // GuiTextCtrlFlags. Logs one debug record per character map of the face (SDL_LogDebug,
  // "Charmap %d: platform_id = %d, encoding_id = %d").
  GuiTextCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
              FT_Face face, unsigned flags);

  // --- Overrides, in slot order --------------------------------------------------------------
  bool getValueText(std::string& out) const override;    // copies mText; true
  bool setValueText(const std::string& value) override;  // setText; true
  bool wantsMouseWheel() const override;                  // mMultiline
  bool wantsRenderCache() const override;                 // true
  const char* className() const override;                 // "GuiTextCtrl"
  // Caret activation (50 ms debounce of focus changes) and blink redraw requests.
  void update(Uint32 now) override;
  // White background, selection, glyphs of the fully visible lines, caret, scroll bars. Glyph
  // textures are retired at once (GuiRetireTexture). Toggles the caret blink.
  void render(SDL_Renderer* renderer) override;
  // Mouse, wheel, text input and keys on event.raw in window coordinates; calls mOnChange once
  // when the text changed.
  void handleEvent(GuiEvent& event) override;
  // Clears the selection (as resetSelection).
  void loseFocus() override;
  // Lays mText out again with mFace, invalidates, lays out the bars when multi-line.
  void refreshLayout() override;
  // Frees layout, text and callback; the face stays with its owner.
  ~GuiTextCtrl() override;

  // --- Text ----------------------------------------------------------------------------------
  // Replaces the text; the caret is kept (at most the new length), the selection cleared; calls
  // mOnChange when the text differs.
  void setText(const std::string& text);
  // Appends (nothing for an empty text); the caret goes to the end and is scrolled into view;
  // calls mOnChange.
  void appendText(const std::string& text);

  // --- Caret and selection -------------------------------------------------------------------
  // The caret as a code-point index.
  int getCursor() const { return mCursor; }
  // (mSelStart, mSelEnd): anchor and moving end, -1 when not set.
  std::pair<int, int> getSelection() const { return {mSelStart, mSelEnd}; }
  // A selection exists and its lower end <= index < its upper end.
  bool isIndexSelected(int index) const;
  // The selected bytes of mText after normalising; empty without a selection and in password
  // mode.
  std::string getSelectedText();
  // Erases a non-empty selection (never in password mode), caret to its start; true when
  // something was erased.
  bool deleteSelectionIfAny();
  // Orders the two ends (a missing anchor counts as 0) and recomputes their byte offsets.
  void normalizeSelection();
  // Both ends and both byte offsets to -1; invalidates.
  void resetSelection();

  // --- Scrolling -----------------------------------------------------------------------------
  // Scrolls so that the caret stays 20 pixels inside the view; clamps both offsets.
  void ensureCursorVisible();
  // Invalidates; when multi-line decides which bars are shown, clamps the offsets and lays the
  // bars out.
  void updateScrollbarsLayout();
  // max(0, contentHeight - viewHeight), rounded down to a multiple of the line height when that
  // is at least one pixel.
  int snappedMaxScrollY(int contentHeight, int viewHeight) const;
  // Scrolls towards a window point near or beyond the view's edges while a selection is dragged
  // (faster with the distance).
  void autoScrollWhileSelecting(int x, int y);

  // --- Hit testing and layout ----------------------------------------------------------------
  // Caret index for the window point (x, y); the number of code points above or below every
  // line and without entries.
  int getCharIndexAtMouse(int x, int y);
  // Caret index for the last entry `index` of a line (before a line break, before the wrapping
  // space in word-wrap mode unless it is the last entry, else after it).
  int caretAtLineEnd(int index) const;
  // (start, end) code-point indices of the word at or just before `index`; (0, 0) without
  // entries or for a negative index; (b, b) on separators reaching back to the start.
  std::pair<int, int> getWordBounds(int index);
  // Rebuilds mChars for `text` with `face` (kerning, tabs, line breaks, word wrap, password
  // bullets); invalidates and lays out the bars when multi-line.
  void updateCharPositions_FT(FT_Face face, const std::string& text);

  // --- Drawing parts -------------------------------------------------------------------------
  // Blue rectangles behind the selected entries of the drawn lines.
  void renderSelection(SDL_Renderer* renderer);
  // The shown bars (track 230, thumb 160) and the corner square when both are shown.
  void renderScrollbars(SDL_Renderer* renderer);

  // --- Fields --------------------------------------------------------------------------------
  std::vector<CharMetrics> mChars;  // one entry per code point (+1 after a final line break)
  int mCursor = 0;                  // caret, code-point index 0 .. number of code points
  int mSelStart = -1;               // selection anchor (code-point index), -1 not set
  int mSelEnd = -1;                 // selection moving end (code-point index), -1 not set
  Uint32 mLastActivity = 0;         // ticks of the last caret move or edit (set at construction)
  Uint32 mLastBlink = 0;            // ticks of the last blink toggle (set at construction)
  bool mCaretOn = true;             // the caret is in the visible phase of its blink
  Uint16 mLastKeyMod = KMOD_NONE;   // modifiers of the last key press seen (for text input)
  bool mCaretActive = false;        // the caret is shown at all
  Uint32 mCaretPendingSince = 0;    // ticks when a change of mCaretActive was first wanted; 0 none
  int mSelStartByte = -1;           // byte offset of mSelStart in mText, -1 not set
  int mSelEndByte = -1;             // byte offset of mSelEnd in mText, -1 not set
  Uint32 mLastClickTime = 0;        // ticks of the last left press on the text
  int mLastClickX = -1;             // window x of that press
  int mLastClickY = -1;             // window y of that press
  bool mWordSelected = false;       // the last press was a double click that selected a word
  int mScrollX = 0;                 // horizontal scroll offset in pixels
  int mScrollY = 0;                 // vertical scroll offset in pixels
  GuiScrollBar mVScroll{0, SCROLLBAR_MIN_THUMB};  // vertical bar (multi-line), hidden until needed
  GuiScrollBar mHScroll{1, SCROLLBAR_MIN_THUMB};  // horizontal bar (multi-line), hidden until needed
  bool mBarInteraction = false;     // the current left press began on a scroll bar
  bool mMultiline = false;          // GUI_TEXTCTRL_MULTILINE (cleared by PASSWORD)
  bool mReadOnly = false;           // GUI_TEXTCTRL_READONLY
  bool mPassword = false;           // GUI_TEXTCTRL_PASSWORD
  bool mWordWrap = false;           // GUI_TEXTCTRL_WORDWRAP with MULTILINE, without PASSWORD
  std::string mText;                // the text, UTF-8 (read directly by the application)
  std::function<void()> mOnChange;  // called when an operation changed the text; may be empty
  FT_Face mFace = nullptr;          // face for layout and drawing, not owned

 private:
  // Font quantities from mFace's size metrics, in pixels (26.6 >> 6); 0 without a face.
  int ascent() const;
  int descent() const;     // 0 or negative
  int lineHeight() const;
  // Number of code points of the text laid out last (mText).
  int codepointCount() const { return mCodepoints; }
  // Content size from the layout (see the scroll bar layout), in pixels.
  int contentWidth() const;
  int contentHeight() const;
  // mW less the vertical bar / mH less the horizontal bar while shown.
  int viewWidth() const;
  int viewHeight() const;
  // The rectangle, content and bars as the scroll arithmetic sees them.
  holmarkgui::detail::ScrollGeometry geometry() const;
  // Both ends are set and differ.
  bool hasSelection() const;
  // Sets both ends and their byte offsets (-1 clears that end).
  void setSelectionEnds(int start, int end);
  // Sets the moving end and its byte offset.
  void setSelectionEnd(int end);
  // Lays mText out with mFace (updateCharPositions_FT).
  void relayout();
  // Invalidates and, when multi-line, lays out the bars (which clamps the offsets); a single-line
  // control clamps its offsets itself.
  void scrollChanged();
  // Inserts UTF-8 text at the caret and advances it by its code points; lays out.
  void insertAtCaret(const std::string& text);
  // Offers the selected text as the X11 primary selection (not in a password field).
  void offerPrimarySelection();
  // Middle click at window point (x, y): inserts the primary selection there (line breaks
  // become blanks in a single-line field); nothing when read-only or nothing is offered.
  void pastePrimarySelectionAt(int x, int y);
  // Erases `count` code points from code-point index `index`; lays out.
  void eraseCodepoints(int index, int count);
  // "Move to p": with `extend` the selection grows from the old caret, else it is cleared.
  void moveCaretTo(int p, bool extend);
  // mLastActivity = now, mCaretOn = true.
  void restartCaret();
  // Mouse, key and text events (window coordinates from the raw event).
  void handlePress(const SDL_MouseButtonEvent& button);
  void handleMotion(const SDL_MouseMotionEvent& motion);
  void handleRelease(const SDL_MouseButtonEvent& button);
  void handleWheel(const SDL_MouseWheelEvent& wheel);
  void handleTextInput(const SDL_TextInputEvent& text);
  void handleCtrlKey(const SDL_KeyboardEvent& key);
  void handlePlainKey(const SDL_KeyboardEvent& key);
  // Up/Down and Page Up/Page Down caret steps; `extend` is Shift.
  void verticalStep(bool up, bool extend);
  void pageStep(bool up, bool extend);
  // Entries [first, last) of the lines drawn at the current offsets; false when none is drawn.
  bool drawnRange(int& first, int& last) const;
  // What render draws inside the view's clip: selection, glyphs of the drawn lines, caret.
  void renderText(SDL_Renderer* renderer);
  // The glyphs of entries [first, last) that reach into the view.
  void renderGlyphs(SDL_Renderer* renderer, int first, int last);
  // Rasterises entry i's glyph and copies it to the renderer (grey bitmaps only).
  void renderGlyph(SDL_Renderer* renderer, int i, bool selected);
  // The caret, when its line is drawn.
  void renderCaret(SDL_Renderer* renderer);

  holmarkgui::detail::FaceGlyphs mGlyphs;  // glyph metrics of the face last laid out with
  int mCodepoints = 0;                     // code points of the text last laid out
  int mContentRight = 0;                   // largest right edge of the layout (window x)
};
