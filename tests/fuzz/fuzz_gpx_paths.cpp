// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: for every text the direct GPX reader takes, the cleaning
// path builds the same document. Texts with NUL bytes (UTF-16 after a byte
// order mark) are compared as files, since the cleaning path reads texts in
// memory only up to their first NUL.
//
// The direct reader takes only well-formed UTF-8, which byte-wise mutations
// rarely make of a character beyond ASCII; one mutation in four therefore
// puts such a character, well encoded, in place of a byte, half of those
// into an element's name (start and end tag alike): a name that is almost
// that of a GPX element shows whether both paths read names alike.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GpxDump.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxDirectReader.h"
#include "QuietGpxReader.h"

namespace {

// A file of this process for the texts compared as files.
const std::string& scratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_gpx_paths-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(scratchFile().c_str()); });
    return std::string(name);
  }();
  return path;
}

void compare(const Gpx* direct, const Gpx* cleaned) {
  const std::string got = dumpGpx(direct);
  const std::string expected = dumpGpx(cleaned);
  if (got != expected) {
    std::fprintf(stderr, "direct:\n%s\ncleaned:\n%s\n", got.c_str(), expected.c_str());
    __builtin_trap();
  }
}

// The UTF-8 bytes of a character beyond ASCII, of two bytes more often
// than of three or four: into `out`, their count returned.
size_t randomCharacter(std::minstd_rand& random, uint8_t out[4]) {
  const unsigned kind = static_cast<unsigned>(random() % 8);
  if (kind < 5) {
    const auto code = static_cast<unsigned>(0x80 + random() % (0x800 - 0x80));
    out[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 2;
  }
  if (kind < 7) {
    auto code = static_cast<unsigned>(0x800 + random() % (0x10000 - 0x800));
    if (code >= 0xD800 && code < 0xE000) code -= 0x800;  // no surrogates
    out[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 3;
  }
  const auto code = static_cast<unsigned>(0x10000 + random() % (0x110000 - 0x10000));
  out[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
  return 4;
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::minstd_rand random(seed);
  if (size == 0 || random() % 4 != 0) return LLVMFuzzerMutate(data, size, maxSize);
  uint8_t bytes[4];
  const std::string character(reinterpret_cast<const char*>(bytes), randomCharacter(random, bytes));
  std::string text(reinterpret_cast<const char*>(data), size);
  // Half the time one character of an element's name, in its start tag and
  // in the end tag that follows; otherwise any byte.
  std::vector<size_t> starts;
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    if (at + 1 < size && std::isalpha(static_cast<unsigned char>(text[at + 1])))
      starts.push_back(at + 1);
  }
  if (!starts.empty() && random() % 2 == 0) {
    const size_t start = starts[random() % starts.size()];
    size_t end = start;
    while (end < size && !std::strchr(" \t\r\n/>", text[end])) ++end;
    const std::string name = text.substr(start, end - start);
    const size_t at = random() % name.size();
    const size_t close = text.find("</" + name + ">", end);
    if (close != std::string::npos) text.replace(close + 2 + at, 1, character);
    text.replace(start + at, 1, character);
  } else {
    text.replace(random() % size, 1, character);
  }
  if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (std::strlen(text.c_str()) == size) {
    const GpxDirectResult direct = readGpxDirectText(text.data(), text.size());
    if (direct.status != GpxDirectStatus::Read) return 0;
    const std::unique_ptr<Gpx> cleaned(analyzeXmlBufCleaned(text.c_str()));
    compare(direct.gpx.get(), cleaned.get());
    return 0;
  }
  if (size < 2 || !((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
    return 0;
  const std::string& path = scratchFile();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const GpxDirectResult direct = readGpxDirectFile(path.c_str());
  if (direct.status != GpxDirectStatus::Read) return 0;
  const std::unique_ptr<Gpx> cleaned(analyzeXmlFileCleaned(path.c_str()));
  compare(direct.gpx.get(), cleaned.get());
  return 0;
}
