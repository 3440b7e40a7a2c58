// libFuzzer target: for every text the direct GPX reader takes, the cleaning
// path builds the same document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "GpxDump.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxDirectReader.h"
#include "QuietGpxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both paths read NUL-terminated texts.
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (std::strlen(text.c_str()) != size) return 0;
  const GpxDirectResult direct = ReadGpxDirectText(text.data(), text.size());
  if (direct.status != GpxDirectStatus::Read) return 0;
  const std::unique_ptr<Gpx> cleaned(AnalyzeXmlBufCleaned(text.c_str()));
  const std::string got = dumpGpx(direct.gpx.get());
  const std::string expected = dumpGpx(cleaned.get());
  if (got != expected) {
    std::fprintf(stderr, "direct:\n%s\ncleaned:\n%s\n", got.c_str(), expected.c_str());
    __builtin_trap();
  }
  return 0;
}
