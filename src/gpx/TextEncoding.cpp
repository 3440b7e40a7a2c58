// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "holmark.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr size_t kDeclarationReach = 1024;     // how far the XML declaration is looked for

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isUtf8Name(const std::string& name) {
  const std::string n = lowered(name);
  return n == "utf-8" || n == "utf8" || n == "us-ascii" || n == "ascii";
}

// A declaration read byte by byte as ASCII cannot be in an encoding of two or
// four bytes per character: a file that says so (without a byte order mark)
// is in fact 8-bit, and is read as UTF-8 rather than turned into garbage.
bool isWideName(const std::string& name) {
  const std::string n = lowered(name);
  for (const char* wide : {"utf-16", "utf16", "utf-32", "utf32", "ucs-2", "ucs2", "ucs-4", "ucs4",
                           "unicode"})
    if (n.compare(0, std::strlen(wide), wide) == 0) return true;
  return false;
}

// Where the value of the encoding attribute of the XML declaration at the
// start of `text` lies: [begin, end). False without a declaration or without
// an encoding in it.
bool findDeclaredEncoding(const std::string& text, size_t& begin, size_t& end) {
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  if (text.compare(start, 5, "<?xml") != 0) return false;
  const size_t close = text.find("?>", start);
  if (close == std::string::npos) return false;
  const std::string declaration = text.substr(0, close);
  size_t at = declaration.find("encoding", start + 5);
  if (at == std::string::npos) return false;
  at += 8;
  while (at < close && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= close || text[at] != '=') return false;
  ++at;
  while (at < close && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= close || (text[at] != '"' && text[at] != '\'')) return false;
  const char quote = text[at];
  const size_t valueEnd = text.find(quote, at + 1);
  if (valueEnd == std::string::npos || valueEnd > close) return false;
  begin = at + 1;
  end = valueEnd;
  return true;
}

// The encoding to convert the text at `data` from (empty to read it as it
// is) and the bytes of a byte order mark before it.
std::string sourceEncoding(const char* data, size_t size, size_t& skip) {
  skip = 0;
  if (!data) return {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    skip = 2;
    return "UTF-16LE";
  }
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    skip = 2;
    return "UTF-16BE";
  }
  size_t begin = 0, end = 0;
  const std::string head(data, std::min(size, kDeclarationReach));
  if (!findDeclaredEncoding(head, begin, end)) return {};
  std::string encoding = head.substr(begin, end - begin);
  if (encoding.empty() || isUtf8Name(encoding) || isWideName(encoding)) return {};
  return encoding;
}

// Puts "UTF-8" in place of the encoding that the XML declaration at the
// start of `text` names.
void renameDeclaredEncoding(std::string& text) {
  size_t begin = 0, end = 0;
  if (findDeclaredEncoding(text.substr(0, std::min(text.size(), kDeclarationReach)), begin, end))
    text.replace(begin, end - begin, "UTF-8");
}

}  // namespace

Utf8Decoder::~Utf8Decoder() {
  if (mConverter) iconv_close(static_cast<iconv_t>(mConverter));
}

bool Utf8Decoder::start(const char* head, size_t size) {
  size_t skip = 0;
  const std::string encoding = sourceEncoding(head, size, skip);
  if (encoding.empty()) return false;
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    mUnknown = encoding;
    return false;
  }
  if (mConverter) iconv_close(static_cast<iconv_t>(mConverter));
  mConverter = converter;
  mSkip = skip;
  mPending.clear();
  mHead.clear();
  mHeadDone = false;
  HM_INFO("Converted the text from %s to UTF-8", encoding.c_str());
  return true;
}

void Utf8Decoder::convert(const char* data, size_t size, bool last, std::string& out) {
  const size_t skip = std::min(mSkip, size);
  data += skip;
  size -= skip;
  mSkip -= skip;
  // The bytes of a character cut off at the end of the previous piece come first.
  std::string joined;
  if (!mPending.empty()) {
    joined = mPending + std::string(data, size);
    mPending.clear();
    data = joined.data();
    size = joined.size();
  }
  std::string& to = mHeadDone ? out : mHead;
  const size_t start = to.size();
  to.reserve(start + size + size / 2 + 16);
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  char buffer[4096];
  while (inLeft > 0) {
    char* next = buffer;
    size_t nextLeft = sizeof buffer;
    const size_t result = iconv(static_cast<iconv_t>(mConverter), &in, &inLeft, &next, &nextLeft);
    to.append(buffer, static_cast<size_t>(next - buffer));
    if (result != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL && !last) {
      mPending.assign(in, inLeft);  // the rest of it comes with the next piece
      break;
    }
    // A byte that is no character here, or a character cut off at the end:
    // marked with the replacement character, and the reading goes on.
    to.append(kReplacement);
    if (errno != EILSEQ) break;
    ++in;
    --inLeft;
  }
  // The declaration is renamed once enough of the text is converted.
  if (!mHeadDone && (last || mHead.size() >= kDeclarationReach)) {
    renameDeclaredEncoding(mHead);
    out.append(mHead);
    std::string().swap(mHead);
    mHeadDone = true;
  }
}

size_t encodingHeadSize() { return kDeclarationReach; }

bool namesOtherEncoding(const char* head, size_t size) {
  size_t skip = 0;
  return !sourceEncoding(head, size, skip).empty();
}

bool decodeToUtf8(const char* data, size_t size, std::string& utf8) {
  Utf8Decoder decoder;
  if (!decoder.start(data, size)) {
    if (!decoder.unknownEncoding().empty())
      HM_WARN("Unknown encoding \"%s\", read as UTF-8", decoder.unknownEncoding().c_str());
    return false;
  }
  std::string converted;
  decoder.convert(data, size, true, converted);
  utf8.swap(converted);
  return true;
}
