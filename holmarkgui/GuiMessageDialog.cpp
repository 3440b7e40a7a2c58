// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiMessageDialog.h"

#include <algorithm>
#include <utility>

#include "GuiButton.h"
#include "GuiEngine.h"
#include "GuiLabel.h"
#include "GuiTranslation.h"

namespace {

// Stacks wrapped text lines as one label each and puts a row of buttons in the bottom right
// corner. The static preferredHeight and the constructor wrap through the same wrapLines at the
// same text width, so a dialog created with that height has room for its text above the buttons.
// The action and Cancel buttons are placed leftwards from the one before them, which is why
// makeQuestion widens OK before it adds them. Keys are turned into accept or cancel in handleEvent
// before the window sees them.
constexpr int kMargin = 16;       // around the texts
constexpr int kLineHeight = 20;   // one line of GuiDefaultFont
constexpr int kGap = 10;          // between explanation and detail
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 26;

// A label in a colour of its own (the detail's grey).
class TintedLabel : public GuiLabel {
 public:
  TintedLabel(int x, int y, int w, int h, SDL_Color background, std::string text,
              SDL_Color colour)
      : GuiLabel(nullptr, -1, x, y, w, h, background, std::move(text), GuiDefaultFont,
                 GUI_LABEL_LEFT),
        mColour(colour) {}

 protected:
  SDL_Color textColor() const override { return mColour; }

 private:
  SDL_Color mColour;
};

// A failed measurement counts as too wide, so the text then breaks at each blank instead of
// running past the edge.
bool fits(TTF_Font* font, const std::string& text, int width) {
  int w = 0;
  int h = 0;
  return TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 && w <= width;
}

// Takes line counts, not pixels. Two explanation lines and one detail line give 40 + 10 + 20 = 70;
// without detail the gap goes too, leaving 40.
int textHeight(size_t explanation, size_t detail) {
  return static_cast<int>(explanation) * kLineHeight +
         (detail > 0 ? kGap + static_cast<int>(detail) * kLineHeight : 0);
}

}  // namespace

// Fills each line greedily, word by word. The result holds at least one line, an empty one for an
// empty text, so callers that want no line must test for that themselves.
std::vector<std::string> GuiMessageDialog::wrapLines(TTF_Font* font, const std::string& text,
                                                     int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    // find returns npos after the last line break; min turns it into the text's end.
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string paragraph = text.substr(start, end - start);
    if (!font) {
      lines.push_back(paragraph);
    } else {
      std::string line;
      size_t word = 0;
      while (word < paragraph.size()) {
        const size_t blank = std::min(paragraph.find(' ', word), paragraph.size());
        const std::string next = paragraph.substr(word, blank - word);
        const std::string joined = line.empty() ? next : line + " " + next;
        // An empty line takes its word unmeasured. That keeps a single overlong word whole and
        // avoids pushing an empty line before it.
        if (!line.empty() && !fits(font, joined, width)) {
          lines.push_back(line);
          line = next;
        } else {
          line = joined;
        }
        word = blank + 1;
      }
      // The last line is still pending here. For an empty paragraph it is empty, which keeps blank
      // lines between paragraphs.
      lines.push_back(line);
    }
    if (end >= text.size()) break;
    start = end + 1;
  }
  // Blank lines at the end say nothing.
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

int GuiMessageDialog::preferredHeight(const std::string& explanation, const std::string& detail,
                                      int width) {
  const int textWidth = width - 2 * kMargin;
  const size_t lines = wrapLines(GuiDefaultFont, explanation, textWidth).size();
  // wrapLines would return one line for an empty detail and add 30 pixels of gap and line, hence
  // the test; the constructor makes the same one.
  const size_t details = detail.empty() ? 0 : wrapLines(GuiDefaultFont, detail, textWidth).size();
  // For two explanation lines and one detail line this is 16 + 70 + 16 + 26 + 16 = 144. The
  // constructor then puts the button at 144 - 16 - 26 = 102, one margin below the text's end at
  // 86.
  return kMargin + textHeight(lines, details) + kMargin + kButtonHeight + kMargin;
}

GuiMessageDialog::GuiMessageDialog(AppWindow* window, int id, int x, int y, int w, int h,
                                   SDL_Color background, const std::string& explanation,
                                   const std::string& detail)
    : GuiDialog(window, id, x, y, w, h, background) {
  const int textWidth = w - 2 * kMargin;
  mExplanationLines = wrapLines(GuiDefaultFont, explanation, textWidth);
  if (!detail.empty()) mDetailLines = wrapLines(GuiDefaultFont, detail, textWidth);
  int lineY = kMargin;
  for (const std::string& line : mExplanationLines) {
    addChild(new TintedLabel(kMargin, lineY, textWidth, kLineHeight, background, line,
                             SDL_Color{0, 0, 0, 255}));
    lineY += kLineHeight;
  }
  if (!mDetailLines.empty()) lineY += kGap;
  for (const std::string& line : mDetailLines) {
    addChild(new TintedLabel(kMargin, lineY, textWidth, kLineHeight, background, line,
                             SDL_Color{70, 70, 70, 255}));
    lineY += kLineHeight;
  }
  // addChild takes ownership, so mOkButton and the other button members are plain references that
  // must not be deleted here.
  mOkButton = addChild(new GuiButton(nullptr, 1, w - kMargin - kButtonWidth,
                                     h - kMargin - kButtonHeight, kButtonWidth, kButtonHeight,
                                     SDL_Color{192, 192, 192, 255}, GuiTr("OK"), GuiDefaultFont,
                                     0));
  mOkButton->mName = "ok";
}

GuiMessageDialog::~GuiMessageDialog() = default;

const char* GuiMessageDialog::className() const { return "GuiMessageDialog"; }

GuiButton* GuiMessageDialog::addActionButton(const std::string& label) {
  // A second call keeps the first button and ignores the new label.
  if (mActionButton) return mActionButton;
  int width = kButtonWidth;
  int textWidth = 0;
  int textHeight = 0;
  if (GuiDefaultFont && TTF_SizeUTF8(GuiDefaultFont, label.c_str(), &textWidth, &textHeight) == 0)
    width = std::max(width, textWidth + 2 * kMargin);
  // Half a margin separates the buttons. In a dialog 400 wide OK starts at 284, so a button 100
  // wide starts at 284 - 8 - 100 = 176.
  mActionButton = addChild(new GuiButton(nullptr, 2, mOkButton->mX - kMargin / 2 - width,
                                         mOkButton->mY, width, kButtonHeight,
                                         SDL_Color{192, 192, 192, 255}, label, GuiDefaultFont,
                                         0));
  mActionButton->mName = "action";
  return mActionButton;
}

void GuiMessageDialog::makeQuestion(const std::string& accept, const std::string& action,
                                    const std::string& cancel) {
  if (mCancelButton) return;
  mOkButton->mLabel = accept;
  if (GuiDefaultFont) {
    int textWidth = 0;
    int textHeight = 0;
    if (TTF_SizeUTF8(GuiDefaultFont, accept.c_str(), &textWidth, &textHeight) == 0 &&
        textWidth + 2 * kMargin > mOkButton->mW) {
      const int width = textWidth + 2 * kMargin;
      // Grows OK to the left so that its right edge stays put: a 90 pixel label needs 122, which
      // moves the left edge by 22. mW must change last, as both shifts are computed from the old
      // width.
      mOkButton->mX -= width - mOkButton->mW;
      mOkButton->mRelX -= width - mOkButton->mW;
      mOkButton->mW = width;
    }
  }
  addActionButton(action);
  int width = kButtonWidth;
  int textWidth = 0;
  int textHeight = 0;
  if (GuiDefaultFont && TTF_SizeUTF8(GuiDefaultFont, cancel.c_str(), &textWidth, &textHeight) == 0)
    width = std::max(width, textWidth + 2 * kMargin);
  mCancelButton = addChild(new GuiButton(nullptr, 0, mActionButton->mX - kMargin / 2 - width,
                                         mOkButton->mY, width, kButtonHeight,
                                         SDL_Color{192, 192, 192, 255}, cancel, GuiDefaultFont,
                                         0));
  mCancelButton->mName = "cancel";
}

void GuiMessageDialog::onCommand(GuiEvent& event) {
  // Only the action button is answered here; source ids 0 and 1 pass without effect.
  if (event.type == GE_Command && event.cmd.cmd_id == GUI_CMD_BUTTON && event.cmd.source_id == 2)
    closeModal(ModalResult::Yes);
}

void GuiMessageDialog::handleEvent(GuiEvent& event) {
  const SDL_Event* raw = event.type == GE_RawSDL ? event.raw : nullptr;
  if (raw && raw->type == SDL_KEYDOWN) {
    const SDL_Keycode key = raw->key.keysym.sym;
    // Must come before the test below, which also matches Escape and would accept a question the
    // user meant to cancel.
    if (key == SDLK_ESCAPE && mCancelButton) {
      onCancel();
      return;
    }
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE) {
      onAccept();
      return;
    }
  }
  GuiWindow::handleEvent(event);
}
