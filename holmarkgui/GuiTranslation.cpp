// SPDX-License-Identifier: GPL-3.0-or-later
// Translation runtime of the toolkit.
//
// Index of this file:
//   [SECTION] Embedded catalogs
//   [SECTION] Runtime state
//   [SECTION] Languages
//   [SECTION] Reading .mo images
//   [SECTION] Registration and lookup
#include "GuiTranslation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "HolmarkguiCatalogSizes.h"
#include "detail/GuiTranslationDetail.h"

// The German catalog of "holmarkgui", compiled from holmarkgui/po/de.po at
// build time and embedded by the build; its size is HOLMARKGUI_DE_MO_SIZE.
extern const unsigned char holmarkgui_de_mo[];

namespace holmarkgui::detail {

// ---------------------------------------------------------------------------
// [SECTION] Embedded catalogs
// ---------------------------------------------------------------------------

// Constant-initialised (no run-time size variable), so it is complete even
// when a static initialiser elsewhere translates before this file's run.
const EmbeddedCatalog gGuiEmbeddedCatalogs[] = {
    {"de", holmarkgui_de_mo, HOLMARKGUI_DE_MO_SIZE},
    {nullptr, nullptr, 0},
};

namespace {

constexpr const char* kToolkitDomain = "holmarkgui";
constexpr uint32_t kMagicLittle = 0x950412deu;  // first word, read little-endian
constexpr uint32_t kMagicBig = 0xde120495u;     // the same magic written big-endian

// ---------------------------------------------------------------------------
// [SECTION] Runtime state
// ---------------------------------------------------------------------------

struct State {
  std::mutex lock;               // held during every lookup and registration
  std::vector<std::string> languages;  // normalised, in order of preference; none: no translation
  bool languageKnown = false;    // false until the first lookup needs the language
  std::deque<Catalog> store;     // owns every registered catalog, oldest first
  // (domain, language) -> its catalogs in registration order. Deque elements
  // never move, so the pointers (and the strings handed out) stay valid.
  std::map<std::pair<std::string, std::string>, std::vector<const Catalog*>> index;
};

// Appends a parsed catalog under (domain, normalised language). Caller holds the lock.
void addLocked(State& s, const std::string& domain, const std::string& language,
               Catalog&& catalog) {
  s.store.push_back(std::move(catalog));
  s.index[{domain, language}].push_back(&s.store.back());
}

// Created on first use together with the registration of the embedded
// catalogs, so a lookup from another translation unit's static initialiser
// still finds them; never destroyed, so lookups during exit stay safe.
State& state() {
  static State* const s = [] {
    auto* created = new State;
    for (const EmbeddedCatalog* row = gGuiEmbeddedCatalogs; row->language; ++row) {
      Catalog catalog;
      if (parseMo(row->data, row->size, catalog))
        addLocked(*created, kToolkitDomain, normalizeLanguage(row->language),
                  std::move(catalog));
    }
    return created;
  }();
  return *s;
}

// Registers the embedded catalogs before main() runs.
[[maybe_unused]] const bool kEmbeddedRegistered = (state(), true);

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Languages
// ---------------------------------------------------------------------------

std::string normalizeLanguage(const std::string& language) {
  std::string result = language.substr(0, language.find_first_of(".@"));
  if (result.empty() || result == "C" || result == "POSIX") return {};
  bool afterSeparator = false;
  for (char& c : result) {
    if (c == '-') c = '_';
    if (c == '_' && !afterSeparator) {
      afterSeparator = true;
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(afterSeparator ? std::toupper(u) : std::tolower(u));
  }
  return result;
}

std::string baseLanguage(const std::string& language) {
  const size_t separator = language.find('_');
  return separator == std::string::npos ? std::string() : language.substr(0, separator);
}

// ---------------------------------------------------------------------------
// [SECTION] Reading .mo images
// ---------------------------------------------------------------------------

bool readU32(const unsigned char* data, size_t size, uint64_t offset, bool bigEndian,
             uint32_t& value) {
  if (offset > size || size - offset < 4) return false;
  const unsigned char* p = data + offset;
  value = bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                          uint32_t(p[3])
                    : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) |
                          uint32_t(p[0]);
  return true;
}

bool readString(const unsigned char* data, size_t size, uint32_t tableOffset, uint32_t index,
                bool bigEndian, std::string& text) {
  // 64-bit arithmetic: offsets and lengths near 2^32 must not wrap around.
  const uint64_t descriptor = uint64_t(tableOffset) + 8 * uint64_t(index);
  uint32_t length = 0;
  uint32_t offset = 0;
  if (!readU32(data, size, descriptor, bigEndian, length) ||
      !readU32(data, size, descriptor + 4, bigEndian, offset))
    return false;
  if (uint64_t(offset) + length > size) return false;
  text.assign(reinterpret_cast<const char*>(data) + offset, length);
  return true;
}

namespace {

// Whether a catalog header is acceptable: it names no charset, or "utf-8" or
// "utf8" in any case ("charset=" followed by an empty value is not).
bool headerCharsetAccepted(const std::string& header) {
  static const std::string kKey = "charset=";
  const size_t at = header.find(kKey);
  if (at == std::string::npos) return true;
  const size_t begin = at + kKey.size();
  const size_t end = header.find_first_of(" \t\n;", begin);
  std::string charset = header.substr(begin, end == std::string::npos ? end : end - begin);
  for (char& c : charset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return charset == "utf-8" || charset == "utf8";
}

// The text up to its first NUL: the singular id and first form of a plural entry.
void cutAtNul(std::string& text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
}

}  // namespace

bool parseMo(const void* data, size_t size, Catalog& catalog) {
  catalog.clear();
  if (!data || size < 4) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);

  uint32_t magic = 0;
  readU32(bytes, size, 0, false, magic);
  bool bigEndian = false;
  if (magic == kMagicBig)
    bigEndian = true;
  else if (magic != kMagicLittle)
    return false;

  uint32_t revision = 0, count = 0, idTable = 0, translationTable = 0;
  if (!readU32(bytes, size, 4, bigEndian, revision) ||
      !readU32(bytes, size, 8, bigEndian, count) ||
      !readU32(bytes, size, 12, bigEndian, idTable) ||
      !readU32(bytes, size, 16, bigEndian, translationTable))
    return false;
  if ((revision >> 16) != 0) return false;  // only major revision 0 is understood
  if (size < uint64_t(idTable) + 8 * uint64_t(count) ||
      size < uint64_t(translationTable) + 8 * uint64_t(count))
    return false;

  std::string id;
  std::string translation;
  for (uint32_t i = 0; i < count; ++i) {
    if (!readString(bytes, size, idTable, i, bigEndian, id) ||
        !readString(bytes, size, translationTable, i, bigEndian, translation)) {
      catalog.clear();
      return false;
    }
    if (id.empty()) {
      if (!headerCharsetAccepted(translation)) {
        catalog.clear();
        return false;
      }
      continue;
    }
    cutAtNul(id);
    cutAtNul(translation);
    if (id.empty() || translation.empty()) continue;
    catalog.insert_or_assign(id, translation);
  }
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Registration and lookup
// ---------------------------------------------------------------------------

namespace {

// The translation of `text` in the catalogs of (domain, language), newest
// first, or null. Caller holds the lock.
const char* lookupLocked(State& s, const std::string& domain, const std::string& language,
                         const char* text) {
  const auto entry = s.index.find({domain, language});
  if (entry == s.index.end()) return nullptr;
  const std::string key(text);
  for (auto catalog = entry->second.rbegin(); catalog != entry->second.rend(); ++catalog) {
    const auto found = (*catalog)->find(key);
    if (found != (*catalog)->end()) return found->second.c_str();
  }
  return nullptr;
}

// The first of `languages` (each tried as it is, then as its base language) that translates
// `text`, as gettext walks its list; else `text`. Caller holds the lock.
const char* translateLocked(State& s, const char* domain, const std::vector<std::string>& languages,
                            const char* text) {
  for (const std::string& language : languages) {
    if (language.empty()) continue;
    if (const char* found = lookupLocked(s, domain, language, text)) return found;
    const std::string base = baseLanguage(language);
    if (!base.empty())
      if (const char* found = lookupLocked(s, domain, base, text)) return found;
  }
  return text;
}

}  // namespace

const char* translateFor(const char* domain, const std::string& language, const char* text) {
  return translateForLanguages(domain, std::vector<std::string>{language}, text);
}

const char* translateForLanguages(const char* domain, const std::vector<std::string>& languages,
                                  const char* text) {
  if (!text || !*text || !domain) return text;
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return translateLocked(s, domain, languages, text);
}

void resetForTesting() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.index.clear();
  s.store.clear();
  s.languages.clear();
  s.languageKnown = false;
}

}  // namespace holmarkgui::detail

using namespace holmarkgui::detail;

const char* GuiTr(const char* text) { return hmTrD("holmarkgui", text); }

const char* hmTrD(const char* domain, const char* text) {
  if (!text || !*text || !domain) return text;
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.languageKnown) {
    s.languages = hmTrSystemLanguages();
    s.languageKnown = true;
  }
  return translateLocked(s, domain, s.languages, text);
}

bool hmTrAddMoData(const std::string& domain, const std::string& language, const void* data,
                   size_t size) {
  Catalog catalog;
  if (!parseMo(data, size, catalog)) return false;
  const std::string normalised = normalizeLanguage(language);
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  addLocked(s, domain, normalised, std::move(catalog));
  return true;
}

std::vector<std::string> hmTrSystemLanguages() {
  // The order in which gettext consults the environment for messages: the colon-separated
  // preference list LANGUAGE (empty entries and "C" skipped), else the one locale of LC_ALL,
  // LC_MESSAGES or LANG.
  std::vector<std::string> languages;
  if (const char* list = std::getenv("LANGUAGE")) {
    const std::string entries(list);
    size_t begin = 0;
    while (begin <= entries.size()) {
      size_t end = entries.find(':', begin);
      if (end == std::string::npos) end = entries.size();
      if (end > begin) {
        std::string language = normalizeLanguage(entries.substr(begin, end - begin));
        if (!language.empty() &&
            std::find(languages.begin(), languages.end(), language) == languages.end()) {
          languages.push_back(std::move(language));
        }
      }
      begin = end + 1;
    }
    if (!languages.empty()) return languages;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      std::string language = normalizeLanguage(value);
      if (!language.empty()) languages.push_back(std::move(language));
      return languages;
    }
  }
  return languages;
}

std::string hmTrSystemLanguage() {
  const std::vector<std::string> languages = hmTrSystemLanguages();
  return languages.empty() ? std::string() : languages.front();
}
