// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiElision.h"

#include "detail/GuiFontFallback.h"

namespace GuiElision {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool continuesSequence(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool fits(const Measure& measure, const std::string& text, int width) {
  int w = 0;
  return measure(text, w) && w <= width;
}

// The longest beginning of `text` followed by "…" that fits; after a whole word when the
// beginning that fits has a blank in it. Empty when not even "…" and one character fit.
std::string cutEnd(const std::string& text, int width, const Measure& measure) {
  std::vector<size_t> cuts;  // character boundaries after the first character
  for (size_t i = 1; i < text.size(); ++i) {
    if (!continuesSequence(text[i])) cuts.push_back(i);
  }
  auto candidate = [&](size_t cut) {
    std::string head = text.substr(0, cut);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head + kEllipsis;
  };
  // Bisection over the boundaries: the width grows with the length.
  size_t low = 0;
  size_t high = cuts.size();
  size_t best = 0;  // cuts[best - 1] is the longest that fits; 0 none
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (fits(measure, candidate(cuts[mid]), width)) {
      best = mid + 1;
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (best == 0) return std::string();
  const size_t cut = cuts[best - 1];
  // Back to the end of the last whole word, when there is one before the cut and the cut is
  // not already at a word's end.
  if (text[cut] != ' ') {
    const size_t blank = text.rfind(' ', cut - 1);
    if (blank != std::string::npos) {
      std::string head = text.substr(0, blank);
      while (!head.empty() && head.back() == ' ') head.pop_back();
      if (!head.empty()) return head + kEllipsis;
    }
  }
  return candidate(cut);
}

// prefix + "…" + the longest tail of `path` that fits + suffix; empty when none fits.
std::string cutPathFront(const std::string& prefix, const std::string& path,
                         const std::string& suffix, int width, const Measure& measure) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (continuesSequence(path[i])) continue;
    if (!fits(measure, prefix + kEllipsis + path.substr(i) + suffix, width)) continue;
    size_t start = i;
    for (size_t s = i; s + 1 < path.size(); ++s) {
      if (isSeparator(path[s])) {
        start = s;
        break;
      }
    }
    return prefix + kEllipsis + path.substr(start) + suffix;
  }
  return std::string();
}

}  // namespace

bool findPath(const std::string& text, size_t& begin, size_t& end) {
  bool found = false;
  size_t word = 0;
  while (word < text.size()) {
    if (text[word] == ' ') {
      ++word;
      continue;
    }
    size_t wordEnd = text.find(' ', word);
    if (wordEnd == std::string::npos) wordEnd = text.size();
    bool hasSeparator = false;
    for (size_t i = word; i < wordEnd; ++i) hasSeparator = hasSeparator || isSeparator(text[i]);
    if (hasSeparator) {
      if (!found) begin = word;
      end = wordEnd;
      found = true;
    }
    word = wordEnd;
  }
  return found;
}

std::string elide(const std::string& text, int width, const Measure& measure) {
  int measured = 0;
  // A text that cannot be measured (broken UTF-8) is left to the drawing, which skips it.
  if (text.empty() || !measure(text, measured) || measured <= width) return text;
  size_t begin = 0;
  size_t end = 0;
  if (findPath(text, begin, end)) {
    std::string shown = cutPathFront(text.substr(0, begin), text.substr(begin, end - begin),
                                     text.substr(end), width, measure);
    if (!shown.empty()) return shown;
    // A text that starts with its path has no words to keep instead.
    if (begin == 0) return kEllipsis;
  }
  std::string shown = cutEnd(text, width, measure);
  return shown.empty() ? std::string(kEllipsis) : shown;
}

std::string elideHeadBeforeTail(const std::string& head, const std::string& tail, int width,
                                const Measure& measure) {
  if (fits(measure, head + tail, width)) return head + tail;
  std::string shortened = head;
  while (!shortened.empty()) {
    // One whole UTF-8 sequence off the end.
    size_t cut = shortened.size() - 1;
    while (cut > 0 && continuesSequence(shortened[cut])) --cut;
    shortened.erase(cut);
    if (fits(measure, shortened + kEllipsis + tail, width)) return shortened + kEllipsis + tail;
  }
  return kEllipsis + tail;
}

std::vector<std::string> wrap(const std::string& text, int width, const Measure& measure) {
  int measured = 0;
  if (!measure(text, measured) || measured <= width) return {text};
  std::vector<std::string> lines;
  std::string line;
  // A piece too wide for a line alone: its longest beginning that fits goes on a line of its
  // own, ending after a separator where one lets it, else between characters.
  const auto breakLong = [&](std::string piece) {
    while (!fits(measure, piece, width)) {
      size_t cut = 0;
      for (size_t i = 1; i < piece.size(); ++i) {
        if (continuesSequence(piece[i])) continue;
        if (!fits(measure, piece.substr(0, i), width)) break;
        cut = i;
      }
      if (cut == 0) {  // not even one character fits: one a line
        cut = 1;
        while (cut < piece.size() && continuesSequence(piece[cut])) ++cut;
      }
      const size_t separator = piece.find_last_of("/\\", cut - 1);
      if (separator != std::string::npos && separator > 0) cut = separator + 1;
      lines.push_back(piece.substr(0, cut));
      piece.erase(0, cut);
    }
    return piece;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (fits(measure, candidate, width)) {
      line = candidate;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line = breakLong(word);
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

namespace {
Measure fontMeasure(TTF_Font* font) {
  return [font](const std::string& text, int& width) {
    width = 0;
    if (text.empty()) return true;
    int height = 0;
    return GuiFontFallback::measure(font, text, width, height);
  };
}
}  // namespace

std::string elideMiddle(const std::string& name, int width, const Measure& measure) {
  int whole = 0;
  if (!measure(name, whole) || whole <= width) return name;
  // Code point starts, to cut between characters.
  std::vector<size_t> starts;
  for (size_t i = 0; i < name.size(); ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
  const size_t count = starts.size();
  const size_t dot = name.rfind('.');
  size_t extension = 0;  // code points of the extension with its dot
  if (dot != std::string::npos && dot > 0)
    for (size_t start : starts) extension += start >= dot;
  auto piece = [&](size_t first, size_t last) {  // code points [first, last)
    const size_t begin = first < count ? starts[first] : name.size();
    const size_t end = last < count ? starts[last] : name.size();
    return name.substr(begin, end - begin);
  };
  for (size_t kept = count - 1; kept > 0; --kept) {
    size_t tail = std::max(kept * 2 / 5, std::min(extension, kept));
    const size_t head = kept - tail;
    const std::string candidate = piece(0, head) + kEllipsis + piece(count - tail, count);
    int w = 0;
    if (measure(candidate, w) && w <= width) return candidate;
  }
  return kEllipsis;
}

std::string elideMiddle(TTF_Font* font, const std::string& name, int width) {
  if (!font) return name;
  return elideMiddle(name, width, fontMeasure(font));
}

std::string elide(TTF_Font* font, const std::string& text, int width) {
  if (!font) return text;
  return elide(text, width, fontMeasure(font));
}

std::string elideHeadBeforeTail(TTF_Font* font, const std::string& head, const std::string& tail,
                                int width) {
  if (!font) return head + tail;
  return elideHeadBeforeTail(head, tail, width, fontMeasure(font));
}

}  // namespace GuiElision

namespace GuiElision {

std::vector<std::string> wrap(TTF_Font* font, const std::string& text, int width) {
  if (!font) return {text};
  return wrap(text, width, fontMeasure(font));
}

}  // namespace GuiElision
