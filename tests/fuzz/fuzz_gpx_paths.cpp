// libFuzzer target: for every text the direct GPX reader takes, the cleaning
// path builds the same document. Texts with NUL bytes (UTF-16 after a byte
// order mark) are compared as files, since the cleaning path reads texts in
// memory only up to their first NUL.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (std::strlen(text.c_str()) == size) {
    const GpxDirectResult direct = ReadGpxDirectText(text.data(), text.size());
    if (direct.status != GpxDirectStatus::Read) return 0;
    const std::unique_ptr<Gpx> cleaned(AnalyzeXmlBufCleaned(text.c_str()));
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
  const GpxDirectResult direct = ReadGpxDirectFile(path.c_str());
  if (direct.status != GpxDirectStatus::Read) return 0;
  const std::unique_ptr<Gpx> cleaned(AnalyzeXmlFileCleaned(path.c_str()));
  compare(direct.gpx.get(), cleaned.get());
  return 0;
}
