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

// Converts with iconv from `encoding`; false when iconv does not know it.
bool convert(const char* encoding, const char* data, size_t size, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  out.reserve(size + size / 2 + 16);
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  char buffer[4096];
  while (inLeft > 0) {
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t result = iconv(cd, &in, &inLeft, &to, &toLeft);
    out.append(buffer, static_cast<size_t>(to - buffer));
    if (result != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // A byte that is no character here, or a character cut off at the end:
    // marked with the replacement character, and the reading goes on.
    out.append(kReplacement);
    if (errno != EILSEQ) break;
    ++in;
    --inLeft;
  }
  iconv_close(cd);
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

}  // namespace

size_t EncodingHeadSize() { return kDeclarationReach; }

bool NamesOtherEncoding(const char* head, size_t size) {
  size_t skip = 0;
  return !sourceEncoding(head, size, skip).empty();
}

bool DecodeToUtf8(const char* data, size_t size, std::string& utf8) {
  size_t skip = 0;
  const std::string encoding = sourceEncoding(data, size, skip);
  if (encoding.empty()) return false;
  std::string converted;
  if (!convert(encoding.c_str(), data + skip, size - skip, converted)) {
    HM_WARN("Unknown encoding \"%s\", read as UTF-8", encoding.c_str());
    return false;
  }
  HM_INFO("Converted the text from %s to UTF-8", encoding.c_str());
  size_t begin = 0, end = 0;
  if (findDeclaredEncoding(converted.substr(0, std::min(converted.size(), kDeclarationReach)),
                           begin, end))
    converted.replace(begin, end - begin, "UTF-8");
  utf8.swap(converted);
  return true;
}
