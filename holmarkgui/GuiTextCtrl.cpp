// SPDX-License-Identifier: GPL-3.0-or-later
// GuiTextCtrl: the text entry widget. The layout, UTF-8 and scroll arithmetic live in
// detail/GuiTextLayout.{h,cpp}; this file holds the widget's state changes, event handling and
// drawing.
//
// Index of this file:
//   [SECTION] Construction and overrides
//   [SECTION] Font and geometry
//   [SECTION] Text
//   [SECTION] Selection
//   [SECTION] Scrolling
//   [SECTION] Layout and hit testing
//   [SECTION] Events
//   [SECTION] Caret
//   [SECTION] Drawing
#include "GuiTextCtrl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "GuiEngine.h"
#include "GuiWindow.h"
#include "detail/GuiDrawing.h"
#include "detail/GuiFontFallback.h"

using namespace holmarkgui::detail;

namespace {

// Keeps a UTF-8 string in mText and makes it an editable, selectable and scrollable field. After a
// text change relayout() rebuilds mChars, whose positions ignore scrolling; hit testing adds
// mScrollX and mScrollY to a mouse point and drawing subtracts them. Caret and selection are
// codepoint indices, so edits convert them to byte offsets first. Input enters through
// handleEvent(), which passes it to a handler and reports a changed text once at the end. update()
// decides whether the caret is active and which frames it needs, while render() flips its blink
// state.
constexpr SDL_Color kWhite{255, 255, 255, 255};
constexpr SDL_Color kSelectionBlue{0, 0, 255, 255};
constexpr SDL_Color kCaretBlack{0, 0, 0, 255};
constexpr SDL_Color kBarTrack{230, 230, 230, 255};
constexpr SDL_Color kBarThumb{160, 160, 160, 255};
constexpr Uint32 kDoubleClickMs = 399;   // presses at most this far apart form a double click
constexpr int kDoubleClickSlop = 3;      // ... and at most this many pixels apart on each axis
constexpr Uint32 kCaretSolidMs = 1000;   // the caret stays solid this long after input
constexpr Uint32 kBlinkPhaseMs = 500;    // then blinks with phases this long
constexpr Uint32 kCaretDebounceMs = 50;  // focus changes shorter than this leave the caret alone
constexpr int kHorizontalStep = 40;      // wheel and track steps sideways, in pixels
constexpr int kFallbackWheelStep = 16;   // wheel step without a usable line height
// Glyphs further right than this beyond the view end the drawing of their line: pen positions
// only grow along a line, less kerning and bitmap offsets of a few pixels.
constexpr int kCullSlack = 256;

using GuiDrawing::fill;

}  // namespace

// -----------------------------------------------------------------------------------------------
// [SECTION] Construction and overrides
// -----------------------------------------------------------------------------------------------

GuiTextCtrl::GuiTextCtrl(GuiObject* parent, int id, int x, int y, int w, int h,
                         SDL_Color background, FT_Face face, unsigned flags)
    : GuiObject(parent, id, x, y, w, h, background), mFace(face) {
  mPassword = (flags & GUI_TEXTCTRL_PASSWORD) != 0;
  // A password field is single-line whatever else the flags ask for, and word wrap counts only in
  // a multi-line field, so mMultiline has to be settled before mWordWrap.
  mMultiline = (flags & GUI_TEXTCTRL_MULTILINE) != 0 && !mPassword;
  mReadOnly = (flags & GUI_TEXTCTRL_READONLY) != 0;
  mWordWrap = (flags & GUI_TEXTCTRL_WORDWRAP) != 0 && mMultiline;
  if (mFace != nullptr) {
    for (int i = 0; i < mFace->num_charmaps; ++i) {
      SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Charmap %d: platform_id = %d, encoding_id = %d", i,
                  mFace->charmaps[i]->platform_id, mFace->charmaps[i]->encoding_id);
    }
  }
  const Uint32 now = GuiEngine::ticks();
  mLastActivity = now;
  mLastBlink = now;
  // Gives mChars, the codepoint count and the scroll state their first values, which the other
  // methods read without checking whether a layout has happened.
  relayout();
}

GuiTextCtrl::~GuiTextCtrl() = default;

bool GuiTextCtrl::getValueText(std::string& out) const {
  out = mText;
  return true;
}

// Goes through setText(), so a differing value notifies mOnChange. mReadOnly is not consulted: it
// limits the user's input, not the program.
bool GuiTextCtrl::setValueText(const std::string& value) {
  setText(value);
  return true;
}

bool GuiTextCtrl::wantsMouseWheel() const { return mMultiline; }

bool GuiTextCtrl::wantsRenderCache() const { return true; }

const char* GuiTextCtrl::className() const { return "GuiTextCtrl"; }

void GuiTextCtrl::loseFocus() { resetSelection(); }

void GuiTextCtrl::refreshLayout() { relayout(); }

// -----------------------------------------------------------------------------------------------
// [SECTION] Font and geometry
// -----------------------------------------------------------------------------------------------

int GuiTextCtrl::ascent() const { return fontMetricsOf(mFace).ascent; }
int GuiTextCtrl::descent() const { return fontMetricsOf(mFace).descent; }
int GuiTextCtrl::lineHeight() const { return fontMetricsOf(mFace).lineHeight; }

// mContentRight is a window coordinate, so mX comes off to leave a width measured from the
// widget's left edge.
int GuiTextCtrl::contentWidth() const {
  return mChars.empty() ? 0 : std::max(0, mContentRight - mX);
}

int GuiTextCtrl::contentHeight() const { return contentHeightOf(mChars, descent(), mY); }

int GuiTextCtrl::viewWidth() const { return mW - (mVScroll.visible ? SCROLLBAR_THICKNESS : 0); }

int GuiTextCtrl::viewHeight() const { return mH - (mHScroll.visible ? SCROLLBAR_THICKNESS : 0); }

// Takes a snapshot for the scroll arithmetic. It copies the bars' visible flags as they are now,
// so a caller that changes them must do so before asking for the geometry.
ScrollGeometry GuiTextCtrl::geometry() const {
  ScrollGeometry g;
  g.x = mX;
  g.y = mY;
  g.w = mW;
  g.h = mH;
  g.lineHeight = lineHeight();
  g.contentWidth = contentWidth();
  g.contentHeight = contentHeight();
  g.vBar = mVScroll.visible;
  g.hBar = mHScroll.visible;
  g.wordWrap = mWordWrap;
  return g;
}

// -----------------------------------------------------------------------------------------------
// [SECTION] Text
// -----------------------------------------------------------------------------------------------

void GuiTextCtrl::setText(const std::string& text) {
  // Compared before the assignment, since afterwards the two are equal. The layout is rebuilt
  // either way, but only a real difference reaches mOnChange.
  const bool differs = text != mText;
  mText = text;
  relayout();
  // The caret keeps its index where the new text is long enough. From index 10, setting "abc" puts
  // it at 3.
  mCursor = std::min(mCursor, codepointCount());
  // Old ends would point into text that is gone, and their byte offsets with them.
  setSelectionEnds(-1, -1);
  if (differs && mOnChange) mOnChange();
}

// Unlike setText(), this moves the caret to the end and scrolls it into view, so a growing log
// follows its newest line.
void GuiTextCtrl::appendText(const std::string& text) {
  if (text.empty()) return;
  mText += text;
  relayout();
  mCursor = codepointCount();
  setSelectionEnds(-1, -1);
  ensureCursorVisible();
  if (mOnChange) mOnChange();
}

// Does not call mOnChange itself; for user input handleEvent() compares the text afterwards.
// Callers remove or reset the selection, as its ends are not shifted here.
void GuiTextCtrl::insertAtCaret(const std::string& text) {
  mCursor = std::clamp(mCursor, 0, codepointCount());
  // The caret counts codepoints but the string is cut by bytes: in "né" caret 2 is byte 3, because
  // the é takes two bytes.
  const size_t at = utf8_char_index_to_byte_offset(mText, static_cast<size_t>(mCursor));
  mText.insert(at, text);
  mCursor += static_cast<int>(countCodepoints(text.data(), text.size()));
  relayout();
  // The caret was advanced by the count of the inserted piece alone; this holds it to the count of
  // the whole text, which relayout() has just renewed.
  mCursor = std::min(mCursor, codepointCount());
}

// Leaves caret and selection to the caller. Backspace passes the index before the caret and then
// steps back, while Delete passes the caret itself and stays.
void GuiTextCtrl::eraseCodepoints(int index, int count) {
  if (index < 0 || count <= 0) return;
  const size_t from = utf8_char_index_to_byte_offset(mText, static_cast<size_t>(index));
  const size_t to = utf8_char_index_to_byte_offset(mText, static_cast<size_t>(index + count));
  mText.erase(from, to - from);
  relayout();
}

// -----------------------------------------------------------------------------------------------
// [SECTION] Selection
// -----------------------------------------------------------------------------------------------

bool GuiTextCtrl::hasSelection() const {
  // An end of -1 means no selection. Two equal ends are a bare anchor, as a plain click leaves
  // behind, and do not count as one either.
  return mSelStart >= 0 && mSelEnd >= 0 && mSelStart != mSelEnd;
}

bool GuiTextCtrl::isIndexSelected(int index) const {
  if (!hasSelection()) return false;
  // The ends may stand in either order while a drag or Shift+arrow runs backwards. The higher one
  // is exclusive: ends 7 and 3 select indices 3 to 6.
  return std::min(mSelStart, mSelEnd) <= index && index < std::max(mSelStart, mSelEnd);
}

// Stores each end twice, as codepoint index and as byte offset. The offsets are worked out from
// mText as it is now, so any change of the text makes them stale until the ends are set again.
void GuiTextCtrl::setSelectionEnds(int start, int end) {
  mSelStart = start;
  mSelStartByte = start < 0 ? -1
                            : static_cast<int>(utf8_char_index_to_byte_offset(
                                  mText, static_cast<size_t>(start)));
  setSelectionEnd(end);
}

// Moves the free end and leaves the anchor in mSelStart alone, which is what dragging and
// Shift+arrows need.
void GuiTextCtrl::setSelectionEnd(int end) {
  mSelEnd = end;
  mSelEndByte =
      end < 0 ? -1
              : static_cast<int>(utf8_char_index_to_byte_offset(mText, static_cast<size_t>(end)));
}

// Puts the lower end first, so 7 and 3 become 3 and 7. A missing end counts as 0: start 5 with end
// -1 becomes 0 and 5. Which end was the anchor is lost by this.
void GuiTextCtrl::normalizeSelection() {
  int start = mSelStart;
  int end = mSelEnd;
  if (start < 0) {
    if (end < 0) return;
    start = 0;
  } else {
    end = std::max(end, 0);
    if (end < start) std::swap(start, end);
  }
  setSelectionEnds(start, end);
  invalidate();
}

// Not a pure read: it also puts the selection ends in order. A password field yields nothing,
// which keeps its text out of the clipboard and the primary selection.
std::string GuiTextCtrl::getSelectedText() {
  if (mPassword) return {};
  normalizeSelection();
  if (!hasSelection()) return {};
  const size_t from = static_cast<size_t>(mSelStartByte);
  const size_t to = std::min(static_cast<size_t>(mSelEndByte), mText.size());
  if (from >= to) return {};
  std::string selected = mText.substr(from, to - from);
  // Callers pass the result on as a C string, which would end at the first NUL anyway.
  const size_t nul = selected.find('\0');
  if (nul != std::string::npos) selected.resize(nul);
  return selected;
}

bool GuiTextCtrl::deleteSelectionIfAny() {
  // Works on the selection's byte range itself, not on getSelectedText(), which a password
  // field keeps empty: selecting a password and typing replaces it as in any other field.
  normalizeSelection();
  if (!hasSelection()) return false;
  const size_t from = static_cast<size_t>(std::max(mSelStartByte, 0));
  const size_t to = std::min(static_cast<size_t>(std::max(mSelEndByte, 0)), mText.size());
  if (from >= to) return false;
  mText.erase(from, to - from);
  // After normalizeSelection() mSelStart is the lower end, the place where the text closes up. It
  // has to be read before resetSelection() sets it to -1.
  mCursor = mSelStart;
  relayout();
  mCursor = std::min(mCursor, codepointCount());
  resetSelection();
  return true;
}

void GuiTextCtrl::offerPrimarySelection() {
  // X11 users paste what they last selected with the middle button.
  if (mPassword) return;
  const std::string selected = getSelectedText();
  if (!selected.empty()) SDL_SetPrimarySelectionText(selected.c_str());
}

// Does nothing in a read-only field or when there is no primary selection to paste.
void GuiTextCtrl::pastePrimarySelectionAt(int x, int y) {
  if (mReadOnly || !SDL_HasPrimarySelectionText()) return;
  char* primary = SDL_GetPrimarySelectionText();
  if (primary == nullptr) return;
  // Copied first, so SDL's buffer can be freed before any of the returns below.
  std::string pasted(primary);
  SDL_free(primary);
  if (pasted.empty()) return;
  if (!mMultiline) {
    // Each line break character becomes one space, so "a\r\nb" turns into "a", two spaces and "b".
    std::replace_if(pasted.begin(), pasted.end(), [](char c) { return c == '\n' || c == '\r'; },
                    ' ');
  }
  // Inserted where the pointer is, as X11 programs do; a selection stays as it is.
  mCursor = getCharIndexAtMouse(x, y);
  resetSelection();
  insertAtCaret(pasted);
  ensureCursorVisible();
  restartCaret();
  invalidate();
}

void GuiTextCtrl::resetSelection() {
  setSelectionEnds(-1, -1);
  invalidate();
}

// With `extend` the first step anchors both ends at the old caret, and later steps move only the
// free end. From caret 4, Shift+Right gives 4 and 5, and two Shift+Left after it give 4 and 3.
// Without `extend` any selection is dropped.
void GuiTextCtrl::moveCaretTo(int p, bool extend) {
  if (extend) {
    // Must come before mCursor changes, because the old caret position becomes the anchor.
    if (mSelStart < 0 || mSelEnd < 0) setSelectionEnds(mCursor, mCursor);
    mCursor = p;
    setSelectionEnd(p);
  } else {
    mCursor = p;
    setSelectionEnds(-1, -1);
  }
}

// -----------------------------------------------------------------------------------------------
// [SECTION] Scrolling
// -----------------------------------------------------------------------------------------------

int GuiTextCtrl::snappedMaxScrollY(int contentHeightPx, int viewHeightPx) const {
  return snappedMaxScroll(contentHeightPx, viewHeightPx, lineHeight());
}

// Brings bars and offsets in line with the content. The order matters: decide which bars show,
// take the geometry with those flags, clamp the offsets to it, and only then place the thumbs from
// the clamped offsets. Callers may therefore leave mScrollX and mScrollY out of range before the
// call.
void GuiTextCtrl::updateScrollbarsLayout() {
  invalidate();
  if (!mMultiline) return;
  const BarsShown bars = barsFor(contentWidth(), contentHeight(), mW, mH, mWordWrap);
  mVScroll.visible = bars.vertical;
  mHScroll.visible = bars.horizontal;
  // A bar that vanishes during a drag must let go, or handleMotion() would go on scrolling with
  // it.
  if (!mVScroll.visible) mVScroll.dragging = false;
  if (!mHScroll.visible) mHScroll.dragging = false;
  const ScrollGeometry g = geometry();
  clampScroll(g, mScrollX, mScrollY);
  const int viewW = g.viewWidth();
  const int viewH = g.viewHeight();
  mVScroll.layout(mX + viewW, mY, SCROLLBAR_THICKNESS, viewH, g.contentHeight, viewH, mScrollY,
                  g.maxScrollY());
  mHScroll.layout(mX, mY + viewH, viewW, SCROLLBAR_THICKNESS, g.scrollExtentX(), viewW,
                  mScrollX, -1);
}

void GuiTextCtrl::scrollChanged() {
  invalidate();
  if (mMultiline) {
    updateScrollbarsLayout();
  } else {
    // A single-line field has no bar layout to clamp its offsets: without this, a shorter text
    // set into a scrolled field would be drawn scrolled out of sight.
    clampScroll(geometry(), mScrollX, mScrollY);
  }
}

void GuiTextCtrl::ensureCursorVisible() {
  // Without laid-out characters or a usable line height there is no caret position to scroll to.
  if (mChars.empty() || lineHeight() < 1) return;
  int x = 0, baseline = 0;
  caretPoint(mChars, mCursor, x, baseline);
  // The line box starts at the baseline less the ascent and kLineBoxLift, the same top edge that
  // the drawing code uses.
  scrollCaretIntoView(geometry(), x, baseline - ascent() - kLineBoxLift, mScrollX, mScrollY);
  scrollChanged();
}

// While a selection is dragged this lets the text scroll along. A false result means there is
// nothing to redo.
void GuiTextCtrl::autoScrollWhileSelecting(int x, int y) {
  if (!autoScrollOffsets(geometry(), x, y, mScrollX, mScrollY)) return;
  invalidate();
  if (mMultiline) updateScrollbarsLayout();
}

// -----------------------------------------------------------------------------------------------
// [SECTION] Layout and hit testing
// -----------------------------------------------------------------------------------------------

void GuiTextCtrl::updateCharPositions_FT(FT_Face face, const std::string& text) {
  mGlyphs.setFace(face);
  const FontMetrics font = fontMetricsOf(face);
  LayoutParams p;
  // Positions start at the widget's corner plus the inset and leave the scroll offsets out, so
  // scrolling needs no new layout.
  p.originX = mX + kTextInset;
  p.firstBaseline = mY + kTextInset + font.ascent;
  p.lineHeight = font.lineHeight;
  // Never less than one pixel, so that the wrap limit stays to the right of the line start in a
  // very narrow widget.
  p.wrapLimit = mX + kTextInset + std::max(1, mW - kWrapReserve);
  p.wordWrap = mWordWrap;
  p.password = mPassword;
  layoutText(text, p, mGlyphs, mChars);
  mCodepoints = static_cast<int>(countCodepoints(text.data(), text.size()));
  mContentRight = largestRightEdge(mChars, mX);
  // Comes last because it clamps the offsets against the content size, which is read from mChars
  // and mContentRight.
  scrollChanged();
}

// Has to follow each change of mText, since mChars, the codepoint count and the scroll limits all
// come from the layout.
void GuiTextCtrl::relayout() { updateCharPositions_FT(mFace, mText); }

// Adds the scroll offsets to turn a window point into a layout position: x 50 in a field scrolled
// by 120 looks for the character at 170.
int GuiTextCtrl::getCharIndexAtMouse(int x, int y) {
  return charIndexAt(mChars, fontMetricsOf(mFace), x + mScrollX, y + mScrollY, mWordWrap,
                     codepointCount());
}

int GuiTextCtrl::caretAtLineEnd(int index) const {
  // The name is qualified because the member of the same name hides the free function.
  return holmarkgui::detail::caretAtLineEnd(mChars, index, mWordWrap);
}

std::pair<int, int> GuiTextCtrl::getWordBounds(int index) { return wordBounds(mChars, index); }

// -----------------------------------------------------------------------------------------------
// [SECTION] Events
// -----------------------------------------------------------------------------------------------

void GuiTextCtrl::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || event.raw == nullptr) return;
  // Only a listener needs the copy that tells whether this event changed the text.
  const bool listening = static_cast<bool>(mOnChange);
  const std::string before = listening ? mText : std::string();
  const SDL_Event& e = *event.raw;
  switch (e.type) {
    case SDL_MOUSEWHEEL:
      handleWheel(e.wheel);
      break;
    case SDL_MOUSEBUTTONDOWN:
      handlePress(e.button);
      break;
    case SDL_MOUSEMOTION:
      handleMotion(e.motion);
      break;
    case SDL_MOUSEBUTTONUP:
      handleRelease(e.button);
      break;
    case SDL_TEXTINPUT:
      handleTextInput(e.text);
      break;
    case SDL_KEYDOWN:
      // Kept even without focus. handleTextInput() needs the modifiers of the key press that
      // produced a text, which arrives as a separate event.
      mLastKeyMod = e.key.keysym.mod;
      if (!mFocused) break;
      if ((e.key.keysym.mod & KMOD_CTRL) != 0)
        handleCtrlKey(e.key);
      else
        handlePlainKey(e.key);
      break;
    default:  // composition (SDL_TEXTEDITING) is not shown; everything else is not ours
      break;
  }
  // One call per event at most, even if the event both deleted a selection and inserted text.
  // Pasting a word over the same word leaves the text equal and tells nobody.
  if (listening && mOnChange && mText != before) mOnChange();
}

void GuiTextCtrl::handleWheel(const SDL_MouseWheelEvent& wheel) {
  if (!mMultiline) return;
  const int lh = lineHeight();
  // A positive wheel.y scrolls towards the top: with a line height of 16, wheel.y -3 adds 48
  // pixels. The offset may leave its range here, and updateScrollbarsLayout() clamps it.
  mScrollY -= wheel.y * (lh >= 1 ? lh : kFallbackWheelStep);
  if (wheel.x != 0)
    mScrollX -= wheel.x * kHorizontalStep;
  else if ((SDL_GetModState() & KMOD_SHIFT) != 0)
    mScrollX -= wheel.y * kHorizontalStep;
  updateScrollbarsLayout();
}

void GuiTextCtrl::handlePress(const SDL_MouseButtonEvent& button) {
  if (button.button == SDL_BUTTON_MIDDLE) {
    mFocused = true;
    pastePrimarySelectionAt(button.x, button.y);
    return;
  }
  // Only the left button selects; the right one leaves text and selection alone.
  if (button.button != SDL_BUTTON_LEFT) return;
  const int x = button.x;
  const int y = button.y;
  // update() compares this pointer with the widget to decide whether the caret is active, so
  // setting mFocused alone would not make it blink.
  if (mGuiWindow != nullptr && mGuiWindow->mEngine != nullptr)
    mGuiWindow->mEngine->mFocusedEditable = this;
  mFocused = true;

  // The bars are tried before the text, and each thumb before its track, so that grabbing the
  // thumb is not taken for a page click.
  if (mVScroll.visible) {
    if (mVScroll.hitTestThumb(x, y)) {
      mBarInteraction = true;
      mVScroll.beginDrag(y);
      return;
    }
    if (mVScroll.hitTestTrack(x, y)) {
      mBarInteraction = true;
      // Whole lines, as every other vertical scroll: only whole lines are drawn, so an offset
      // between two lines would leave a blank band at the top.
      const int lh = lineHeight();
      // The page is one line shorter than the view, so a line of context stays visible. With a
      // view of 200 and lines of 16 the page is 184, which from the top snaps down to 176, or 11
      // lines.
      mScrollY = snapDown(mVScroll.pageClick(y, mScrollY, std::max(1, viewHeight() - lh)), lh);
      updateScrollbarsLayout();
      return;
    }
  }
  if (mHScroll.visible) {
    if (mHScroll.hitTestThumb(x, y)) {
      mBarInteraction = true;
      mHScroll.beginDrag(x);
      return;
    }
    if (mHScroll.hitTestTrack(x, y)) {
      mBarInteraction = true;
      const int viewW = viewWidth();
      // Keeps 40 pixels of the old view: a view of 300 moves by 260. A view no wider than the step
      // still moves by 1.
      const int page = viewW > kHorizontalStep ? viewW - kHorizontalStep : 1;
      mScrollX = mHScroll.pageClick(x, mScrollX, page);
      updateScrollbarsLayout();
      return;
    }
  }

  // A press on the text; SDL's own click count is not used.
  mBarInteraction = false;
  const Uint32 now = GuiEngine::ticks();
  // The unsigned difference stays right when the tick counter wraps. After a press at 1000 a
  // second one at 1399 makes a double click, one at 1400 does not.
  const bool doubleClick = now - mLastClickTime <= kDoubleClickMs &&
                           std::abs(x - mLastClickX) <= kDoubleClickSlop &&
                           std::abs(y - mLastClickY) <= kDoubleClickSlop;
  // Recorded for a double click too, so a third quick press on the spot selects the word again.
  mLastClickTime = now;
  mLastClickX = x;
  mLastClickY = y;
  const int index = getCharIndexAtMouse(x, y);
  if (doubleClick) {
    const auto [start, end] = getWordBounds(index);
    setSelectionEnds(start, end);
    mCursor = end;
    // Tells handleRelease() to keep the word as it is, instead of moving the end to wherever the
    // pointer is let go.
    mWordSelected = true;
    restartCaret();
    normalizeSelection();
  } else {
    // Two equal ends select nothing yet, but they set the anchor that handleMotion() extends from.
    setSelectionEnds(index, index);
    mCursor = index;
    mWordSelected = false;
    restartCaret();
  }
  invalidate();
}

void GuiTextCtrl::handleMotion(const SDL_MouseMotionEvent& motion) {
  const int x = motion.x;
  const int y = motion.y;
  if (mVScroll.dragging) {
    const int lh = lineHeight();
    const int content = contentHeight();
    const int track = mVScroll.track.h;
    // The range ends on a whole line, like the offset itself. With content 500, track 200 and
    // lines of 16, the 300 pixels left over become 288.
    const int maxScroll = snapDown(std::max(0, content - track), lh);
    mScrollY = snapDown(mVScroll.dragTo(y, content, track, maxScroll), lh);
    updateScrollbarsLayout();
  } else if (mHScroll.dragging) {
    mScrollX = mHScroll.dragTo(x, geometry().scrollExtentX(), mHScroll.track.w, -1);
    updateScrollbarsLayout();
  } else if (mFocused && !mBarInteraction && (motion.state & SDL_BUTTON_LMASK) != 0) {
    // Extending a selection; the caret itself moves on the release. A press that began on a
    // scroll bar never selects text.
    autoScrollWhileSelecting(x, y);
    // Looked up after the auto-scroll, because the index under the pointer depends on the offsets
    // it may have just changed.
    setSelectionEnd(getCharIndexAtMouse(x, y));
    restartCaret();
    invalidate();
  }
}

void GuiTextCtrl::handleRelease(const SDL_MouseButtonEvent& button) {
  // Only the left button selects: a right or middle release must not stretch a selection from
  // wherever the last left press left it.
  if (button.button != SDL_BUTTON_LEFT) return;
  // Cleared before the checks below, so the release ends a drag wherever the pointer is.
  mVScroll.dragging = false;
  mHScroll.dragging = false;
  if (mBarInteraction) {
    mBarInteraction = false;
    return;
  }
  if (mWordSelected) {
    mWordSelected = false;  // the double-clicked word stays selected
    offerPrimarySelection();
    return;
  }
  setSelectionEnd(getCharIndexAtMouse(button.x, button.y));
  normalizeSelection();
  // After normalizing, mSelEnd is the higher index, so a drag from 7 back to 3 leaves the caret at
  // 7. After a plain click both ends are equal and the caret stays put.
  mCursor = mSelEnd;
  offerPrimarySelection();
  invalidate();
}

void GuiTextCtrl::handleTextInput(const SDL_TextInputEvent& text) {
  // Text typed with Ctrl held is not inserted. Ctrl must have been held at the
  // key press that produced the text, not only now: the loop handles one event
  // per pass, so by now the next key of a quickly typed "x Ctrl+V" may already
  // hold Ctrl down, and the "x" must not be lost.
  const bool ctrlAtKey = (mLastKeyMod & KMOD_CTRL) != 0;
  const bool ctrlNow = (SDL_GetModState() & KMOD_CTRL) != 0;
  if (!mFocused || mReadOnly || (ctrlAtKey && ctrlNow)) return;
  // Typing replaces the selection; without one this does nothing.
  deleteSelectionIfAny();
  insertAtCaret(text.text);
  ensureCursorVisible();
  // A plain click leaves an anchor with two equal ends. If it stayed, the next Shift+arrow would
  // select from the old click position instead of from the caret.
  resetSelection();
  restartCaret();
}

void GuiTextCtrl::handleCtrlKey(const SDL_KeyboardEvent& key) {
  invalidate();
  const int lh = lineHeight();
  switch (key.keysym.sym) {
    case SDLK_a:
      if (!mText.empty()) {
        setSelectionEnds(0, codepointCount());
        mCursor = codepointCount();
      }
      break;
    case SDLK_c: {
      const std::string selected = getSelectedText();
      // With nothing selected the clipboard keeps what it holds. In a password field
      // getSelectedText() is empty as well, so neither copy nor cut has any effect.
      if (!selected.empty()) SDL_SetClipboardText(selected.c_str());
      break;
    }
    case SDLK_x: {
      if (mReadOnly) break;
      const std::string selected = getSelectedText();
      if (!selected.empty()) {
        SDL_SetClipboardText(selected.c_str());
        deleteSelectionIfAny();
      }
      break;
    }
    case SDLK_v: {
      if (mReadOnly) break;
      char* clip = SDL_GetClipboardText();
      if (clip == nullptr) break;
      std::string pasted(clip);
      SDL_free(clip);
      if (pasted.empty()) break;
      // Only after the checks above, so that an empty clipboard does not cost the user the
      // selected text.
      deleteSelectionIfAny();
      if (!mMultiline) {
        std::replace_if(pasted.begin(), pasted.end(),
                        [](char c) { return c == '\n' || c == '\r'; }, ' ');
      }
      insertAtCaret(pasted);
      resetSelection();
      // Like every other insertion, keep the caret in view.
      ensureCursorVisible();
      break;
    }
    // Scrolls back to the caret without moving it.
    case SDLK_HOME:
      ensureCursorVisible();
      break;
    case SDLK_END:  // back to the top-left corner; the caret stays where it is
      mScrollX = 0;
      mScrollY = 0;
      scrollChanged();
      break;
    case SDLK_RIGHT:
      // May run past the content by a pixel; scrollChanged() clamps it.
      mScrollX += 1;
      scrollChanged();
      break;
    case SDLK_LEFT:
      mScrollX = std::max(0, mScrollX - 1);
      scrollChanged();
      break;
    case SDLK_DOWN:
      // Without a usable line height there is no step to take, and the key does nothing.
      if (lh >= 1) {
        mScrollY = snapDown(std::min(mScrollY + lh, std::max(0, contentHeight() - mH)), lh);
        scrollChanged();
      }
      break;
    case SDLK_UP:
      if (lh >= 1) {
        mScrollY = snapDown(std::max(0, mScrollY - lh), lh);
        scrollChanged();
      }
      break;
    default:
      break;
  }
}

void GuiTextCtrl::handlePlainKey(const SDL_KeyboardEvent& key) {
  invalidate();
  const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
  const bool entries = !mChars.empty();
  switch (key.keysym.sym) {
    case SDLK_BACKSPACE:
      if (mReadOnly) break;
      // With a selection Backspace removes just that, not the character before it as well.
      if (deleteSelectionIfAny()) break;
      if (mCursor >= 1) {
        eraseCodepoints(mCursor - 1, 1);
        // The caret has to step back before ensureCursorVisible(), which scrolls to where mCursor
        // points.
        mCursor -= 1;
        ensureCursorVisible();
        resetSelection();
      }
      break;
    // Tab enters a tab character here, in single-line fields too, and does not move the focus.
    case SDLK_TAB:
      if (mReadOnly) break;
      deleteSelectionIfAny();
      insertAtCaret("\t");
      resetSelection();
      ensureCursorVisible();
      break;
    case SDLK_RETURN:
      if (!mMultiline || mReadOnly) break;
      deleteSelectionIfAny();
      insertAtCaret("\n");
      resetSelection();  // an edit ends any anchored selection, as for Tab
      ensureCursorVisible();
      break;
    case SDLK_DELETE:
      if (mReadOnly) break;
      // The caret index stays the same, as the text behind it moves up. At the end of the text
      // there is nothing to erase.
      if (!deleteSelectionIfAny() && mCursor < codepointCount()) {
        eraseCodepoints(mCursor, 1);
        resetSelection();
      }
      ensureCursorVisible();
      break;
    case SDLK_HOME:
      if (!entries) break;
      moveCaretTo(lineHomeIndex(mChars, mCursor), shift);
      ensureCursorVisible();
      break;
    case SDLK_END:
      if (!entries) break;
      moveCaretTo(lineEndIndex(mChars, mCursor, mWordWrap, codepointCount()), shift);
      ensureCursorVisible();
      break;
    case SDLK_LEFT:
      // At index 0 the caret cannot move, but the call still drops a selection when Shift is not
      // held.
      moveCaretTo(mCursor > 0 ? mCursor - 1 : mCursor, shift);
      ensureCursorVisible();
      break;
    case SDLK_RIGHT:
      if (mCursor < codepointCount()) moveCaretTo(mCursor + 1, shift);
      ensureCursorVisible();
      break;
    case SDLK_UP:
    case SDLK_DOWN:
      if (entries) verticalStep(key.keysym.sym == SDLK_UP, shift);
      break;
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
      if (entries && lineHeight() >= 1) pageStep(key.keysym.sym == SDLK_PAGEUP, shift);
      break;
    default:
      break;
  }
  // Runs for each plain key, so the caret stays solid while the user moves or types.
  restartCaret();
}

// Looks for the character nearest to the caret's x on the line one line height away. The x is
// taken afresh at each step, so passing through a short line loses the earlier column. If there is
// no such line the caret stays.
void GuiTextCtrl::verticalStep(bool up, bool extend) {
  const int lh = lineHeight();
  int x = 0, baseline = 0;
  caretPoint(mChars, mCursor, x, baseline);
  const int target = nearestOnLine(mChars, up ? baseline - lh : baseline + lh, x);
  if (target >= 0) {
    moveCaretTo(target, extend);
    restartCaret();
  }
  // A caret behind the last character has no entry of its own, so the last one stands in: with 5
  // entries, caret 5 uses entry 4.
  const int ref = std::min(mCursor, static_cast<int>(mChars.size()) - 1);
  const int top = mChars[static_cast<size_t>(ref)].baseline - ascent();
  if (up) {
    // Scrolls one line early when the caret's line comes within 19 pixels of the top edge. With mY
    // 0, top 48, offset 32 and lines of 16, the line is 16 below the edge, so the offset drops to
    // 16.
    if (mY + 19 >= top - mScrollY) mScrollY = snapDown(std::max(0, mScrollY - lh), lh);
  } else {
    if (top + lh - mScrollY >= mY + mH - 19)
      mScrollY = snapDown(std::min(mScrollY + lh, std::max(0, contentHeight() - mH)), lh);
  }
  ensureCursorVisible();
}

// Moves the caret and the view by the same whole number of lines, so the caret keeps its height in
// the view unless a limit stops one of them.
void GuiTextCtrl::pageStep(bool up, bool extend) {
  const int lh = lineHeight();
  const int step = pageLines(mH, lh) * lh;
  int x = 0, baseline = 0;
  caretPoint(mChars, mCursor, x, baseline);
  int target = nearestOnLine(mChars, up ? baseline - step : baseline + step, x);
  // A page beyond the first or last line goes to the very start or end of the text.
  if (target < 0) target = up ? 0 : codepointCount();
  moveCaretTo(target, extend);
  mScrollY = snapDown(std::clamp(up ? mScrollY - step : mScrollY + step, 0,
                                 std::max(0, contentHeight() - mH)),
                      lh);
  ensureCursorVisible();
  restartCaret();
}

// -----------------------------------------------------------------------------------------------
// [SECTION] Caret
// -----------------------------------------------------------------------------------------------

void GuiTextCtrl::restartCaret() {
  // Starts the solid period over, so the caret does not vanish right after input.
  mLastActivity = GuiEngine::ticks();
  mCaretOn = true;
}

// Follows the engine's focus with a delay: a change must last 50 ms before the caret reacts. Focus
// lost at 1000 and back at 1030 changes nothing; still gone at 1050, the caret goes off. The rest
// of the method asks for the frames that blinking needs.
void GuiTextCtrl::update(Uint32 now) {
  if (mGuiWindow == nullptr || mGuiWindow->mEngine == nullptr) return;
  const GuiEngine* engine = mGuiWindow->mEngine;
  const bool wanted =
      engine->mFocusedEditable == static_cast<IEditable*>(this) && engine->mWindowFocused;
  if (wanted == mCaretActive) {
    mCaretPendingSince = 0;
  } else if (mCaretPendingSince == 0) {
    // 0 stands for no change pending, so a change seen at tick 0 is stored as 1.
    mCaretPendingSince = now != 0 ? now : 1;
  } else if (now - mCaretPendingSince >= kCaretDebounceMs) {
    mCaretActive = wanted;
    mCaretPendingSince = 0;
    if (mCaretActive) {
      mCaretOn = true;
      mLastBlink = now;
      // Dated back by the solid period, so blinking starts at once. Activated at 5000, the caret
      // shows until its first flip at 5500 instead of staying solid for a second.
      mLastActivity = now - kCaretSolidMs;
    }
    invalidate();
  }
  // Timers ask only for times still ahead: an overdue change has invalidated already.
  const auto frameAt = [now](Uint32 due) {
    // The signed difference still tells ahead from overdue when the tick counter wraps between the
    // two times.
    if (static_cast<Sint32>(due - now) > 0) GuiEngine::requestFrameAt(due);
  };
  if (mCaretPendingSince != 0) frameAt(mCaretPendingSince + kCaretDebounceMs);
  // No caret is drawn while text is selected, so no frames are asked for.
  if (mCaretActive && !hasSelection()) {
    const bool solid = now - mLastActivity < kCaretSolidMs;
    // Only marks the widget for drawing; the flip itself happens in render(), under the same time
    // limits.
    if ((!solid && now - mLastBlink >= kBlinkPhaseMs) || (solid && !mCaretOn)) invalidate();
    // The next blink (or the end of the solid second after input) needs a frame.
    frameAt(solid ? mLastActivity + kCaretSolidMs : mLastBlink + kBlinkPhaseMs);
  }
}

// -----------------------------------------------------------------------------------------------
// [SECTION] Drawing
// -----------------------------------------------------------------------------------------------

bool GuiTextCtrl::drawnRange(int& first, int& last) const {
  // Finds the half-open range of mChars entries whose lines are drawn. For an empty text it
  // returns false with the range 0 to 0, which renderText() tells apart from text lying out of
  // view.
  first = last = 0;
  if (mChars.empty()) return false;
  const FontMetrics font = fontMetricsOf(mFace);
  const int lift = font.ascent + kLineBoxLift;
  const int firstBaseline = mChars.front().baseline;
  const int viewH = viewHeight();
  const auto drawn = [&](int baseline) {
    return lineDrawn(baseline - lift - mY, font.lineHeight, mScrollY, viewH,
                     baseline == firstBaseline);
  };
  // Lines whose box top is at or below the view's top (or the first line, unscrolled).
  int i = mScrollY == 0 ? 0 : firstAtOrBelow(mChars, mY + mScrollY + lift);
  const int n = static_cast<int>(mChars.size());
  if (i >= n || !drawn(mChars[static_cast<size_t>(i)].baseline)) return false;
  first = i;
  int lastBaseline = mChars[static_cast<size_t>(i)].baseline;
  bool lineOk = true;
  for (; i < n; ++i) {
    const int b = mChars[static_cast<size_t>(i)].baseline;
    // Entries of one line share a baseline, so the test runs once per line and not per character.
    if (b != lastBaseline) {
      lastBaseline = b;
      lineOk = drawn(b);
    }
    if (!lineOk) break;
  }
  last = i;
  return true;
}

void GuiTextCtrl::renderSelection(SDL_Renderer* renderer) {
  if (!hasSelection()) return;
  int first = 0, last = 0;
  if (!drawnRange(first, last)) return;
  // Cuts the selection to the drawn lines: selecting 2 to 50 with 10 to 30 drawn fills 10 to 29.
  const int lo = std::max(std::min(mSelStart, mSelEnd), first);
  const int hi = std::min({std::max(mSelStart, mSelEnd), last, static_cast<int>(mChars.size())});
  const int lift = ascent() + kLineBoxLift;
  const int lh = lineHeight();
  const int viewRight = mX + viewWidth();
  for (int i = lo; i < hi; ++i) {
    const CharMetrics& c = mChars[static_cast<size_t>(i)];
    const int right = rightEdge(mChars, i);
    if (c.x - mScrollX >= viewRight || right - mScrollX <= mX) continue;  // clipped anyway
    // At least one pixel wide, so an entry without any width still shows as selected.
    fill(renderer,
         SDL_Rect{c.x - mScrollX, c.baseline - mScrollY - lift, std::max(1, right - c.x), lh},
         kSelectionBlue);
  }
}

// Renders one character with FreeType and copies it through a surface into a texture. Whatever
// cannot be loaded or has no pixels, such as a space, is left out without an error.
void GuiTextCtrl::renderGlyph(SDL_Renderer* renderer, int i, bool selected) {
  const CharMetrics& c = mChars[static_cast<size_t>(i)];
  const FT_Face face = GuiFontFallback::faceFor(mFace, c.codepoint);
  // Glyph indices belong to one face, so the lookup must use the face chosen above, which may
  // differ from mFace.
  const FT_UInt index = FT_Get_Char_Index(face, c.codepoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // The copy below reads one byte per pixel, which holds for the gray format only.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return;
  const int w = static_cast<int>(bitmap.width);
  const int h = static_cast<int>(bitmap.rows);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
  if (surface == nullptr) return;
  // White on the blue selection, black elsewhere. The glyph's coverage goes into the alpha value,
  // which smooths the edges over either background.
  const Uint8 shade = selected ? 255 : 0;
  const int pitch = bitmap.pitch;
  for (int row = 0; row < h; ++row) {
    // A negative pitch means the rows are stored bottom-up.
    const unsigned char* src =
        pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                   : bitmap.buffer + static_cast<ptrdiff_t>(h - 1 - row) * -pitch;
    auto* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                          static_cast<ptrdiff_t>(row) * surface->pitch);
    for (int col = 0; col < w; ++col)
      dst[col] = SDL_MapRGBA(surface->format, shade, shade, shade, src[col]);
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  // Freed before the check, so a failed texture does not leak the surface.
  SDL_FreeSurface(surface);
  if (texture == nullptr) return;
  // bitmap_top is the distance from the baseline up to the first row: baseline 40 and bitmap_top
  // 12 put the glyph's top at 28, before scrolling and the lift.
  const SDL_Rect dst{c.x - mScrollX, c.baseline - mScrollY - slot->bitmap_top - kLineBoxLift, w,
                     h};
  SDL_RenderCopy(renderer, texture, nullptr, &dst);
  GuiRetireTexture(renderer, texture);
}

void GuiTextCtrl::render(SDL_Renderer* renderer) {
  if (renderer == nullptr) return;
  const Uint32 now = GuiEngine::ticks();
  // Blink: solid for a second after input, then 500 ms phases.
  if (now - mLastActivity >= kCaretSolidMs) {
    // Flips once however late the frame comes, and counts the next phase from now.
    if (now - mLastBlink >= kBlinkPhaseMs) {
      mLastBlink = now;
      mCaretOn = !mCaretOn;
    }
  } else {
    mCaretOn = true;
  }

  fill(renderer, SDL_Rect{mX, mY, mW, mH}, kWhite);
  {
    // The inner scope ends the clipping before the scroll bars are drawn, as they lie outside the
    // text area.
    GuiDrawing::ClipGuard clip(renderer);
    clip.clip(SDL_Rect{mX, mY, viewWidth(), viewHeight()});
    renderText(renderer);
  }
  if (mMultiline) renderScrollbars(renderer);
}

void GuiTextCtrl::renderText(SDL_Renderer* renderer) {
  int first = 0, last = 0;
  if (!drawnRange(first, last) && !mChars.empty()) return;  // no line lies wholly in the view
  // Painted in this order so the glyphs lie on top of the selection and the caret on top of both.
  if (mFocused) renderSelection(renderer);
  if (mFace != nullptr) renderGlyphs(renderer, first, last);
  if (mCaretActive && !hasSelection() && mCaretOn) renderCaret(renderer);
}

void GuiTextCtrl::renderGlyphs(SDL_Renderer* renderer, int first, int last) {
  const int viewRight = mX + viewWidth();
  int lineBaseline = 0;
  bool skipLine = false;
  for (int i = first; i < last; ++i) {
    const CharMetrics& c = mChars[static_cast<size_t>(i)];
    if (c.baseline != lineBaseline) {
      lineBaseline = c.baseline;
      skipLine = false;
    }
    // Tabs and line breaks take up room in the layout but have no glyph to draw.
    if (skipLine || c.codepoint == '\t' || c.codepoint == '\n') continue;
    const int left = c.x - mScrollX;
    if (left >= viewRight + kCullSlack) {
      // Nothing further along this line reaches into the view: go to the next line.
      skipLine = true;
      continue;
    }
    // Leaves out just this glyph. With the view ending at 300, one at 310 is skipped while the
    // line goes on, and one at 556 ends the line above.
    if (left >= viewRight || rightEdge(mChars, i) - mScrollX <= mX) continue;
    renderGlyph(renderer, i, isIndexSelected(i));
  }
}

void GuiTextCtrl::renderCaret(SDL_Renderer* renderer) {
  const int lh = lineHeight();
  const int viewH = viewHeight();
  // Where the caret goes in an empty text, at the position the first character would take.
  int x = mX + kTextInset;
  int y = mY + kTextInset;
  bool lineShown = lineDrawn(kTextInset - kLineBoxLift, lh, mScrollY, viewH, true);
  if (!mChars.empty()) {
    int baseline = 0;
    caretPoint(mChars, mCursor, x, baseline);
    y = baseline - ascent();
    // The caret index may equal the number of entries, so it is held to the last one before the
    // lookup.
    const int ref = std::min(std::max(mCursor, 0), static_cast<int>(mChars.size()) - 1);
    const int refBaseline = mChars[static_cast<size_t>(ref)].baseline;
    lineShown = lineDrawn(refBaseline - ascent() - kLineBoxLift - mY, lh, mScrollY, viewH,
                          refBaseline == mChars.front().baseline);
  }
  // Follows the same rule as the text, so the caret does not show on a line that is itself left
  // out.
  if (lineShown) {
    fill(renderer, SDL_Rect{x - mScrollX, y - mScrollY - kLineBoxLift, kCaretWidth, lh},
         kCaretBlack);
  }
}

void GuiTextCtrl::renderScrollbars(SDL_Renderer* renderer) {
  if (mVScroll.visible) mVScroll.render(renderer, kBarTrack, kBarThumb);
  if (mHScroll.visible) mHScroll.render(renderer, kBarTrack, kBarThumb);
  // Each bar stops short of the other, which leaves a square in the corner that neither of them
  // paints.
  if (mVScroll.visible && mHScroll.visible)
    fill(renderer,
         SDL_Rect{mVScroll.track.x, mHScroll.track.y, SCROLLBAR_THICKNESS, SCROLLBAR_THICKNESS},
         kBarTrack);
}
