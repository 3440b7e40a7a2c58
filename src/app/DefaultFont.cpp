// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DefaultFont.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <SDL.h>
#include <fontconfig/fontconfig.h>

#include "GuiDefaultFontData.h"
#include "GuiEngine.h"

// Finds the font in two steps: a fontconfig query turns the family name into a path, then a reader
// turns the path into bytes after checking size and signature. Both steps report failure as an
// empty result, and an empty path gives empty bytes, so useDefaultFont tests the bytes alone
// before it falls back to the embedded copy.
const char* const kDefaultFontFamily = "Bitstream Vera Sans";

namespace {

// Whether one of the families of `font` is `family` (fontconfig lists a face's
// family names one per value).
bool hasFamily(FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  // With two family names, indices 0 and 1 are compared and the lookup at 2 ends the loop.
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (name && family == reinterpret_cast<const char*>(name)) return true;
  }
  return false;
}

}  // namespace

std::string installedFontFile(const std::string& family) {
  std::string file;
  if (family.empty() || !FcInit()) return file;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return file;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects a pattern that has been through both substitutions, configuration rules
  // first and defaults second.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  int weight = -1;
  int slant = -1;
  FcChar8* path = nullptr;
  // The match is only the nearest font, so family, weight and slant are checked again: if just the
  // bold face is installed, the result stays empty.
  if (font && result == FcResultMatch && hasFamily(font, family) &&
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch &&
      weight == FC_WEIGHT_REGULAR &&
      FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch && slant == FC_SLANT_ROMAN &&
      FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch && path) {
    // The path points into the font pattern, so it is copied before that pattern is destroyed.
    file = reinterpret_cast<const char*>(path);
  }
  if (font) FcPatternDestroy(font);
  FcPatternDestroy(pattern);
  return file;
}

std::vector<unsigned char> readFontFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return bytes;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // Font files are a few megabytes at most.
  constexpr std::uintmax_t kMaxFontBytes = 64u << 20;
  // The lower bound also keeps the four-byte signature comparisons below inside the buffer; the
  // upper one is 67,108,864 bytes.
  if (error || size < 12 || size > kMaxFontBytes) return bytes;
  std::ifstream in(path, std::ios::binary);
  bytes.resize(static_cast<std::size_t>(size));
  // A file that could not be opened fails here too, as does one that has become shorter since its
  // size was taken.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    bytes.clear();
    return bytes;
  }
  // TrueType (0x00010000 or "true") or OpenType with CFF outlines ("OTTO").
  static const unsigned char kTrueType[4] = {0, 1, 0, 0};
  if (std::memcmp(bytes.data(), kTrueType, 4) != 0 && std::memcmp(bytes.data(), "true", 4) != 0 &&
      std::memcmp(bytes.data(), "OTTO", 4) != 0) {
    bytes.clear();
  }
  return bytes;
}

std::string useDefaultFont() {
  // The toolkit keeps a pointer to the bytes for the whole run.
  static std::vector<unsigned char> installed;
  const std::string file = installedFontFile(kDefaultFontFamily);
  installed = readFontFile(file);
  if (!installed.empty()) {
    GuiSetDefaultFontMemory(installed.data(), installed.size());
    SDL_Log("Default font: %s", file.c_str());
    return file;
  }
  GuiUseEmbeddedDefaultFont();
  SDL_Log("Default font: the built-in copy of %s (not installed)", kDefaultFontFamily);
  return std::string();
}
