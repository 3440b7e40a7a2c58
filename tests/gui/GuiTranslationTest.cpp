// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the toolkit's translation runtime: the .mo reader on catalogs built
// here, registration order, language normalisation and fallback, the language
// from the environment and the embedded German catalog.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GuiTranslation.h"
#include "detail/GuiTranslationDetail.h"

// The embedded image itself, for comparing the table's size with it.
extern const size_t holmarkgui_de_mo_size;

namespace {

using holmarkgui::detail::Catalog;
using holmarkgui::detail::translateFor;

using Bytes = std::vector<unsigned char>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// The magic goes through putU32 like the other words, so it starts with byte 0xde in a
// little-endian image and with 0x95 in a big-endian one. The parser is given no byte order and has
// to find it from these four bytes.
constexpr uint32_t kMagic = 0x950412de;

// Overwrites four bytes in place and grows the buffer only when the word would end past it,
// zero-filling the gap. buildMo fills reserved table slots with it, and the damage cases below use
// it to change one word of a finished image without moving anything else.
void putU32(Bytes& out, size_t offset, uint32_t value, bool bigEndian) {
  if (out.size() < offset + 4) out.resize(offset + 4);
  for (int i = 0; i < 4; ++i) {
    // For 0x01020304 the first byte is 0x01 with big-endian (shift 24) and 0x04 with little-endian
    // (shift 0).
    const int shift = bigEndian ? 24 - 8 * i : 8 * i;
    out[offset + i] = static_cast<unsigned char>(value >> shift);
  }
}

// A .mo image as msgfmt lays it out: the 28-byte header, the id table, the
// translation table, then the NUL-terminated strings (no hash table).
Bytes buildMo(const Entries& entries, bool bigEndian = false, uint32_t revision = 0) {
  const auto n = static_cast<uint32_t>(entries.size());
  const uint32_t idTable = 28;
  // Each table entry is a descriptor of two words, length then offset. With three entries the id
  // table takes bytes 28 to 51, the translation table 52 to 75, and the strings start at 76; tests
  // that patch descriptors compute their offsets from this layout.
  const uint32_t translationTable = idTable + 8 * n;
  Bytes out;
  putU32(out, 0, kMagic, bigEndian);
  putU32(out, 4, revision, bigEndian);
  putU32(out, 8, n, bigEndian);
  putU32(out, 12, idTable, bigEndian);
  putU32(out, 16, translationTable, bigEndian);
  putU32(out, 20, 0, bigEndian);  // hash table size
  putU32(out, 24, 0, bigEndian);  // hash table offset
  // Both tables must be reserved before the first string is appended, because addString takes the
  // current end of the buffer as the string's offset. Without this the strings would land where
  // the descriptors belong.
  out.resize(translationTable + 8 * n);
  // The descriptor is written before the text is appended, while out.size() is still the text's
  // start. The length leaves out the closing NUL but counts NULs inside the text, which is how
  // plural forms get through.
  auto addString = [&](uint32_t table, uint32_t index, const std::string& text) {
    putU32(out, table + 8 * index, static_cast<uint32_t>(text.size()), bigEndian);
    putU32(out, table + 8 * index + 4, static_cast<uint32_t>(out.size()), bigEndian);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  };
  // Ids first, then translations, in the order given and without sorting. So duplicates keep their
  // order, and the image ends with the last translation and its NUL, which the case of the cut-off
  // string relies on.
  for (uint32_t i = 0; i < n; ++i) addString(idTable, i, entries[i].first);
  for (uint32_t i = 0; i < n; ++i) addString(translationTable, i, entries[i].second);
  return out;
}

// Stored by the tests as the translation of the empty id, the place where a .mo catalog keeps its
// metadata. The parser reads the charset from it.
const std::string kUtf8Header =
    "Project-Id-Version: test\nLanguage: de\nMIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n";

// A refused image becomes nullopt, so whatever parseMo may have left in the output catalog cannot
// reach a test.
std::optional<Catalog> parse(const Bytes& image) {
  Catalog catalog;
  if (!holmarkgui::detail::parseMo(image.data(), image.size(), catalog)) return std::nullopt;
  return catalog;
}

// Each test registers under its own domain, so registrations do not meet.
std::string tr(const std::string& domain, const std::string& language, const char* text) {
  // The result is copied into a std::string, so this helper compares contents only. Tests that
  // care about the returned pointer call translateFor themselves.
  return translateFor(domain.c_str(), language, text);
}

// --- Reading words and strings ---

TEST(MoReader, ReadsWordsInBothByteOrdersAndOnlyInsideTheData) {
  // Five bytes leave room for a word at offsets 0 and 1 only; at offset 2 the fourth byte would be
  // data[5]. The values differ from each other so that a wrong byte order shows.
  const unsigned char data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  struct Case {
    uint64_t offset;
    bool bigEndian;
    bool ok;
    uint32_t value;
  };
  // Offset 5 is the end itself and 6 lies past it. 1 << 40 becomes 0 when cut to 32 bits, which
  // would be a readable offset, so the last case fails if the offset is narrowed on the way.
  const Case cases[] = {
      {0, false, true, 0x04030201}, {0, true, true, 0x01020304}, {1, false, true, 0x05040302},
      {1, true, true, 0x02030405},  {2, false, false, 0},        {5, false, false, 0},
      {6, false, false, 0},         {(uint64_t(1) << 40), true, false, 0},
  };
  for (const Case& c : cases) {
    // A marker value: a failed read has to leave the output as it was, which the second check in
    // the loop confirms.
    uint32_t value = 0xdeadbeef;
    EXPECT_EQ(holmarkgui::detail::readU32(data, sizeof data, c.offset, c.bigEndian, value), c.ok)
        << "offset " << c.offset;
    EXPECT_EQ(value, c.ok ? c.value : 0xdeadbeef) << "offset " << c.offset;
  }
}

// A descriptor sits at table + 8 * index. The data is 28 bytes long: three descriptors up to byte
// 23, then four bytes of text.
TEST(MoReader, ReadsStringsOnlyWhenDescriptorAndTextLieInside) {
  // Descriptor table at 0 with three entries, strings behind it.
  Bytes data;
  // Three bytes from offset 24 are 'a', NUL and 'c'. The string is taken by its length, so the
  // inner NUL does not end it.
  putU32(data, 0, 3, false);    // "abc" at 24
  putU32(data, 4, 24, false);
  // 26 + 2 = 28 is the size of the data, so this string has no NUL behind it and must still be
  // accepted: the reader goes by the length and asks for no terminator.
  putU32(data, 8, 2, false);    // "c" + the following byte: ends exactly at the end
  putU32(data, 12, 26, false);
  // 26 + 3 = 29, one more than the 28 bytes there are.
  putU32(data, 16, 3, false);   // one byte past the end
  putU32(data, 20, 26, false);
  data.push_back('a');
  data.push_back('\0');
  data.push_back('c');
  data.push_back('d');
  struct Case {
    uint32_t table;
    uint32_t index;
    bool ok;
    std::string text;
  };
  // For index 3 the length word would be the four text bytes and the offset word would start at
  // 28, past the end. For table 20 both words can be read, but the offset is made of the text
  // bytes and points far outside. 0xfffffff8 + 8 is 0 in 32 bits, which would hit the valid first
  // descriptor and wrongly succeed.
  const Case cases[] = {
      {0, 0, true, std::string("a\0c", 3)},  // NUL bytes are kept
      {0, 1, true, "cd"},
      {0, 2, false, ""},
      {0, 3, false, ""},            // descriptor beyond the end
      {20, 0, false, ""},           // length inside, offset word outside
      {0xfffffff8u, 1, false, ""},  // table offset + 8 would wrap in 32 bits
  };
  for (const Case& c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(
        holmarkgui::detail::readString(data.data(), data.size(), c.table, c.index, false, text),
        c.ok)
        << "table " << c.table << " index " << c.index;
    // After a refusal the content of text is not compared, so callers cannot count on it being
    // unchanged.
    if (c.ok) {
      EXPECT_EQ(text, c.text);
    }
  }
}

// --- Parsing whole catalogs ---

TEST(MoReader, BothByteOrdersGiveTheSameCatalog) {
  const Entries entries = {{"", kUtf8Header}, {"Cancel", "Abbrechen"}, {"Open", "Öffnen"},
                           {"Yes", "Ja"}};
  // parse gets no hint about the byte order, so equal catalogs show that it was recognised from
  // the image.
  const auto little = parse(buildMo(entries, false));
  const auto big = parse(buildMo(entries, true));
  // Assertions rather than expectations, since the lines below dereference both optionals.
  ASSERT_TRUE(little);
  ASSERT_TRUE(big);
  EXPECT_EQ(*little, *big);
  EXPECT_EQ(little->size(), 3u);  // the header is not a translation
  EXPECT_EQ(little->at("Open"), "Öffnen");
}

TEST(MoReader, RejectsDamagedImages) {
  // Three entries put the id table at 28, the translation table at 52 and the strings at 76. The
  // patches follow from that: 28 + 8 + 4 is the offset word of the second id, 28 + 24 + 8 the
  // length of the second translation, and 28 + 24 + 16 and + 20 the length and offset of the
  // third.
  const Entries entries = {{"", kUtf8Header}, {"Cancel", "Abbrechen"}, {"Open", "Öffnen"}};
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // Two cases aim at 32-bit arithmetic. A count of 0x20000000 times 8 bytes is 0x100000000, which
  // wraps to 0 and would look like an empty table. Length 0xfffffff0 plus offset 0x20 wraps to
  // 0x10, which would look like an end inside the image. Cutting to 18 bytes leaves half of the
  // word at 16.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"three bytes", [](Bytes& b) { b.resize(3); }},
      {"magic only", [](Bytes& b) { b.resize(4); }},
      {"header cut before the translation table offset", [](Bytes& b) { b.resize(18); }},
      {"bad magic", [](Bytes& b) { putU32(b, 0, 0x950412df, false); }},
      {"major revision 1", [](Bytes& b) { putU32(b, 4, 0x00010000, false); }},
      {"id table beyond the end", [](Bytes& b) { putU32(b, 12, 0x7ffffff0, false); }},
      {"translation table beyond the end", [](Bytes& b) { putU32(b, 16, uint32_t(b.size()), false); }},
      {"count larger than the tables", [](Bytes& b) { putU32(b, 8, 1000, false); }},
      {"count whose table size wraps in 32 bits", [](Bytes& b) { putU32(b, 8, 0x20000000, false); }},
      {"id string beyond the end", [](Bytes& b) { putU32(b, 28 + 8 + 4, uint32_t(b.size()), false); }},
      {"translation longer than the data", [](Bytes& b) { putU32(b, 28 + 24 + 8, 0xffffff00, false); }},
      {"offset plus length wraps in 32 bits",
       [](Bytes& b) {
         putU32(b, 28 + 24 + 16, 0xfffffff0, false);
         putU32(b, 28 + 24 + 20, 0x20, false);
       }},
      {"last string cut off", [](Bytes& b) { b.resize(b.size() - 3); }},
  };
  // The undamaged image has to parse; otherwise the refusals below would prove nothing about the
  // damage.
  ASSERT_TRUE(parse(buildMo(entries)));
  for (const Case& c : cases) {
    // A fresh image for each case, so that one damage does not add to the next.
    Bytes image = buildMo(entries);
    c.damage(image);
    EXPECT_FALSE(parse(image)) << c.what;
  }
  Catalog catalog;
  // The claimed 100 bytes are more than a header needs, so the refusal has to come from the null
  // pointer and not from a short length.
  EXPECT_FALSE(holmarkgui::detail::parseMo(nullptr, 100, catalog));
}

TEST(MoReader, AcceptsMinorRevisionsAndUtf8OrNoCharset) {
  struct Case {
    const char* header;
    uint32_t revision;
    bool ok;
  };
  // The charset name is compared without regard to case, with or without the hyphen, and ends at a
  // space, a semicolon, a newline or the end of the header. An empty name is refused, while a
  // header without any charset passes. The upper 16 bits of the revision are the major number:
  // 0x0000ffff is still major 0, 0xffff0000 is not.
  const Case cases[] = {
      {"Content-Type: text/plain; charset=UTF-8\n", 0, true},
      {"Content-Type: text/plain; charset=UTF8\n", 0, true},
      {"Content-Type: text/plain; charset=utf-8", 0, true},  // value runs to the end
      {"Content-Type: text/plain; charset=utf8; format=flowed\n", 0, true},
      {"Content-Type: text/plain; charset=UTF-8 \n", 0, true},
      {"Project-Id-Version: test\n", 0, true},  // no charset at all
      {"Content-Type: text/plain; charset=UTF-8\n", 0x0000ffff, true},
      {"Content-Type: text/plain; charset=UTF-8\n", 0x00000001, true},
      {"Content-Type: text/plain; charset=ISO-8859-1\n", 0, false},
      {"Content-Type: text/plain; charset=UTF-16\n", 0, false},
      {"Content-Type: text/plain; charset=\n", 0, false},
      {"Content-Type: text/plain; charset=UTF-8\n", 0xffff0000, false},
  };
  for (const Case& c : cases) {
    const auto catalog = parse(buildMo({{"", c.header}, {"Open", "Öffnen"}}, false, c.revision));
    EXPECT_EQ(catalog.has_value(), c.ok) << c.header << " revision " << c.revision;
    if (catalog) {
      EXPECT_EQ(catalog->at("Open"), "Öffnen");
    }
  }
}

TEST(MoReader, KeepsTheFirstFormOfPluralsAndSkipsEmptyTranslations) {
  // The explicit lengths (4 + 1 + 5 = 10 and 5 + 1 + 7 = 13) are needed because a std::string
  // built from a plain literal stops at the first NUL. Id and translation are both cut there, so
  // "file" maps to "Datei". The id "\0orphan" is empty after the cut and leaves no entry.
  const auto catalog = parse(buildMo({
      {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)},
      {"Save", ""},
      {"Open", "Auf"},
      {"Open", "Öffnen"},  // a later entry with the same id replaces the earlier
      {std::string("\0orphan", 7), "x"},
  }));
  ASSERT_TRUE(catalog);
  EXPECT_EQ(*catalog, (Catalog{{"file", "Datei"}, {"Open", "Öffnen"}}));
}

TEST(MoReader, AcceptsAnEmptyCatalog) {
  // Without entries the image is just the 28-byte header and both table offsets equal its size. A
  // table of length zero at the very end has to count as inside.
  const auto catalog = parse(buildMo({}));
  ASSERT_TRUE(catalog);
  EXPECT_TRUE(catalog->empty());
}

// --- Registration and lookup ---

TEST(TranslationRegistry, LaterRegistrationWinsAndOlderEntriesRemain) {
  const std::string domain = "test-later";
  const auto first = buildMo({{"Cancel", "Abbruch"}, {"Save", "Speichern"}, {"Yes", "Ja"}});
  // Big-endian on purpose: registration takes either byte order, and catalogs of different order
  // work together under one domain and language.
  const auto second = buildMo({{"Cancel", "Abbrechen"}, {"Yes", ""}}, true);
  ASSERT_TRUE(hmTrAddMoData(domain, "de", first.data(), first.size()));
  ASSERT_TRUE(hmTrAddMoData(domain, "de", second.data(), second.size()));
  EXPECT_EQ(tr(domain, "de", "Cancel"), "Abbrechen");
  EXPECT_EQ(tr(domain, "de", "Save"), "Speichern");
  EXPECT_EQ(tr(domain, "de", "Yes"), "Ja");  // an empty translation does not hide it
}

TEST(TranslationRegistry, RejectedCatalogRegistersNothing) {
  const std::string domain = "test-rejected";
  auto image = buildMo({{"Open", "Öffnen"}, {"Save", "Speichern"}});
  // Two entries put the translation table at 28 + 16 = 44, its second descriptor at 52 and that
  // one's offset word at 56. The first entry stays intact, so a registration that stored entries
  // while reading would leave "Open" translated and fail the last check.
  putU32(image, 28 + 16 + 8 + 4, 0x7fffffff, false);  // second translation points outside
  EXPECT_FALSE(hmTrAddMoData(domain, "de", image.data(), image.size()));
  EXPECT_FALSE(hmTrAddMoData(domain, "de", nullptr, 0));
  EXPECT_EQ(tr(domain, "de", "Open"), "Open");
}

TEST(TranslationRegistry, RegistrationCopiesTheData) {
  const std::string domain = "test-copy";
  auto image = buildMo({{"Open", "Öffnen"}});
  ASSERT_TRUE(hmTrAddMoData(domain, "de", image.data(), image.size()));
  // The pointer is fetched before the image is wiped and freed. If the registry pointed into the
  // caller's buffer, the comparison at the end would read zeros or released memory.
  const char* translation = translateFor(domain.c_str(), "de", "Open");
  std::fill(image.begin(), image.end(), 0);
  image.clear();
  image.shrink_to_fit();
  EXPECT_STREQ(translation, "Öffnen");
}

TEST(TranslationRegistry, FallsBackToTheBaseLanguage) {
  const std::string domain = "test-fallback";
  const auto de = buildMo({{"Cancel", "Abbrechen"}, {"Save", "Speichern"}});
  const auto deAt = buildMo({{"Save", "Sichern"}});
  ASSERT_TRUE(hmTrAddMoData(domain, "de", de.data(), de.size()));
  // Registered under an unnormalised name: "DE-at.UTF-8" has to become "de_AT" for the lookup of
  // "Save" below to find "Sichern".
  ASSERT_TRUE(hmTrAddMoData(domain, "DE-at.UTF-8", deAt.data(), deAt.size()));
  struct Case {
    const char* language;
    const char* text;
    const char* expected;
  };
  // The lookup tries the exact language, then its base, then gives the text back. "de_CH" has no
  // catalog of its own and gets German through "de"; "en_US" ends at "en" without a hit and does
  // not drift to German.
  const Case cases[] = {
      {"de_AT", "Cancel", "Abbrechen"},  // no de_AT entry: the base language
      {"de_AT", "Save", "Sichern"},      // the exact language first
      {"de_CH", "Save", "Speichern"},
      {"de", "Save", "Speichern"},
      {"en_US", "Cancel", "Cancel"},
      {"", "Cancel", "Cancel"},
      {"de_AT", "Unknown", "Unknown"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tr(domain, c.language, c.text), c.expected) << c.language << " " << c.text;
}

TEST(TranslationRegistry, UntranslatedTextsComeBackAsTheSamePointer) {
  // EXPECT_EQ on two char pointers compares addresses, so these checks demand the very pointer
  // passed in and not an equal copy.
  const char* text = "Cancel";
  EXPECT_EQ(translateFor("holmarkgui", "en", text), text);
  EXPECT_EQ(translateFor("holmarkgui", "", text), text);
  EXPECT_EQ(translateFor("no-such-domain", "de", text), text);
  EXPECT_EQ(translateFor(nullptr, "de", text), text);
  EXPECT_EQ(translateFor("holmarkgui", "de", nullptr), nullptr);
  // In gettext the empty id belongs to the catalog header. An empty text must come back as it is
  // and not as that metadata.
  const char* empty = "";
  EXPECT_EQ(translateFor("holmarkgui", "de", empty), empty);
}

TEST(TranslationRegistry, ConcurrentRegistrationAndLookupAreSafe) {
  const std::string domain = "test-threads";
  const auto image = buildMo({{"Open", "Öffnen"}, {"Cancel", "Abbrechen"}});
  // Registered once before the threads start, so that a reader finds the translation even if it
  // runs ahead of the writers.
  ASSERT_TRUE(hmTrAddMoData(domain, "de", image.data(), image.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) hmTrAddMoData(domain, "de", image.data(), image.size());
    });
    threads.emplace_back([&] {
      // The reader uses the returned pointer while other threads register the same catalog again,
      // so a repeated registration must neither free nor rewrite a string already handed out.
      for (int i = 0; i < 2000; ++i) EXPECT_STREQ(translateFor(domain.c_str(), "de", "Open"), "Öffnen");
    });
  }
  // The threads hold references to domain and image, so they must end before these locals do.
  // Destroying a thread that is still joinable would also terminate the process.
  for (std::thread& thread : threads) thread.join();
}

// --- Languages ---

TEST(TranslationLanguage, Normalises) {
  // The encoding after '.' and the modifier after '@' are cut, '-' becomes '_', the first part is
  // lowered and the rest raised. What is then exactly "C" or "POSIX" means no language, hence
  // "C.UTF-8" gives "" too. The comparison with those two names is case-sensitive: "c" and "Posix"
  // count as ordinary names.
  const std::pair<const char*, const char*> cases[] = {
      {"de-at", "de_AT"},   {"en_US.UTF-8", "en_US"}, {"DE", "de"},      {"POSIX", ""},
      {"C", ""},            {"C.UTF-8", ""},          {"", ""},          {".UTF-8", ""},
      {"sr@latin", "sr"},   {"de_DE@euro", "de_DE"},  {"pt_br", "pt_BR"}, {"zh-hant-tw", "zh_HANT_TW"},
      {"c", "c"},           {"Posix", "posix"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(holmarkgui::detail::normalizeLanguage(input), expected) << input;
}

TEST(TranslationLanguage, BaseLanguage) {
  // The cut is at the first underscore, so "zh_HANT_TW" falls back directly to "zh" and not to
  // "zh_HANT". An empty result means there is nothing more to fall back to.
  const std::pair<const char*, const char*> cases[] = {
      {"de_AT", "de"}, {"de", ""}, {"", ""}, {"zh_HANT_TW", "zh"}, {"_AT", ""}};
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(holmarkgui::detail::baseLanguage(input), expected) << input;
}

// Sets the four variables for the lifetime of the object (null unsets) and
// restores what was there before.
class Environment {
 public:
  // The order is fixed: values are matched to these names by index, and the tables of cases list
  // theirs in the same order.
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // The vector must hold at least four values, as the loop reads indices 0 to 3 without checking
  // its size.
  explicit Environment(const std::vector<const char*>& values) {
    for (size_t i = 0; i < 4; ++i) {
      // The old value is copied into mSaved before the variable is changed, since the pointer from
      // getenv may no longer be valid after setenv.
      const char* old = std::getenv(kNames[i]);
      mSaved[i] = old ? std::optional<std::string>(old) : std::nullopt;
      set(kNames[i], values[i]);
    }
  }
  // A variable that did not exist before is removed again rather than left behind as an empty
  // string.
  ~Environment() {
    for (size_t i = 0; i < 4; ++i) set(kNames[i], mSaved[i] ? mSaved[i]->c_str() : nullptr);
  }
  // A copy would restore the variables a second time, possibly over the values of a later
  // Environment.
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  static void set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::optional<std::string> mSaved[4];
};

TEST(TranslationLanguage, SystemLanguageFromTheEnvironment) {
  struct Case {
    std::vector<const char*> env;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    const char* expected;
  };
  // The first entry of LANGUAGE that names a language wins. After it the first of LC_ALL,
  // LC_MESSAGES and LANG that is set and not empty decides alone: LC_ALL=C.UTF-8 gives "" and does
  // not go on to LANG=de_DE. LANGUAGE counts even when LC_ALL is C, as the last case shows.
  const Case cases[] = {
      {{nullptr, nullptr, nullptr, nullptr}, ""},
      {{"de_AT:en", "fr_FR.UTF-8", "it_IT", "es_ES"}, "de_AT"},
      {{"", "fr_FR.UTF-8", "it_IT", "es_ES"}, "fr_FR"},
      {{nullptr, "", "it_IT.UTF-8", "es_ES"}, "it_IT"},
      {{nullptr, nullptr, "", "es_ES.UTF-8"}, "es_ES"},
      {{nullptr, nullptr, nullptr, "de_DE.UTF-8@euro"}, "de_DE"},
      {{":de:en", nullptr, nullptr, "en_US"}, "de"},  // empty entries are skipped
      {{":::", nullptr, nullptr, "nl_NL"}, "nl_NL"},
      {{"pt-br", nullptr, nullptr, nullptr}, "pt_BR"},
      {{nullptr, "C", "de_DE", "de_DE"}, ""},  // LC_ALL=C overrides the rest
      {{nullptr, nullptr, nullptr, "POSIX"}, ""},
      {{nullptr, "C.UTF-8", nullptr, "de_DE"}, ""},
      {{"de", "C", nullptr, nullptr}, "de"},
  };
  for (const Case& c : cases) {
    Environment env(c.env);
    // The environment changes with each round, so the function has to read it on each call and
    // must not remember an earlier answer.
    EXPECT_EQ(hmTrSystemLanguage(), c.expected)
        << (c.env[0] ? c.env[0] : "-") << " " << (c.env[1] ? c.env[1] : "-") << " "
        << (c.env[2] ? c.env[2] : "-") << " " << (c.env[3] ? c.env[3] : "-");
  }
}

TEST(TranslationLanguage, LanguageIsAListOfPreferences) {
  struct Case {
    std::vector<const char*> env;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    std::vector<std::string> expected;
  };
  // Entries are normalised first, then empty ones and repeats are dropped, keeping the first
  // position: "de:C:de:fr" leaves de and fr. Once LANGUAGE yields an entry, LANG is not appended,
  // so en_US is missing from the first result. Base languages are not added here; the lookup tries
  // them.
  const Case cases[] = {
      {{"fr:de", nullptr, nullptr, "en_US.UTF-8"}, {"fr", "de"}},
      {{"fr_CA:de_AT.UTF-8::en", nullptr, nullptr, nullptr}, {"fr_CA", "de_AT", "en"}},
      {{"de:C:de:fr", nullptr, nullptr, nullptr}, {"de", "fr"}},  // "C" and repeats skipped
      {{":::", nullptr, nullptr, "nl_NL"}, {"nl_NL"}},
      {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, {"de_DE"}},
      {{nullptr, nullptr, nullptr, nullptr}, {}},
  };
  for (const Case& c : cases) {
    Environment env(c.env);
    EXPECT_EQ(hmTrSystemLanguages(), c.expected) << (c.env[0] ? c.env[0] : "-");
  }
}

TEST(TranslationRegistry, WalksThePreferencesAsGettextDoes) {
  // French has no catalog and Spanish only one text: each text comes from the first language
  // in the list that translates it, the base language of an entry before the next entry.
  const Bytes spanish = buildMo({{"Open", "Abrir"}});
  ASSERT_TRUE(hmTrAddMoData("walk", "es", spanish.data(), spanish.size()));
  // The literal is split after \x96 because a hex escape takes as many hex digits as follow, and
  // the two f's would become part of it.
  const Bytes german = buildMo({{"Open", "\xC3\x96" "ffnen"}, {"Cancel", "Abbrechen"}});
  ASSERT_TRUE(hmTrAddMoData("walk", "de", german.data(), german.size()));
  using holmarkgui::detail::translateForLanguages;
  struct Case {
    std::vector<std::string> languages;
    const char* text;
    std::string expected;
  };
  // For es_MX followed by de, "Open" is tried in es_MX, then in es, where "Abrir" is found, so
  // German is not reached. For fr and it nothing matches and the text itself comes back.
  const Case cases[] = {
      {{"fr", "de"}, "Cancel", "Abbrechen"},
      {{"fr", "de"}, "Open", "\xC3\x96" "ffnen"},
      {{"es", "de"}, "Open", "Abrir"},
      {{"es", "de"}, "Cancel", "Abbrechen"},  // Spanish lacks it: the next language
      {{"es_MX", "de"}, "Open", "Abrir"},      // the base language before the next entry
      {{"fr", "it"}, "Cancel", "Cancel"},
      {{}, "Cancel", "Cancel"},
  };
  for (const Case& c : cases) {
    // Only for the failure message; the lookup gets the vector itself.
    std::string list;
    for (const std::string& language : c.languages) list += language + ":";
    EXPECT_EQ(translateForLanguages("walk", c.languages, c.text), c.expected) << list << c.text;
  }
}

// --- The embedded German catalog ---

TEST(EmbeddedCatalog, TranslatesTheToolkitTexts) {
  const auto& row = holmarkgui::detail::gGuiEmbeddedCatalogs[0];
  ASSERT_STREQ(row.language, "de");
  EXPECT_EQ(row.size, holmarkgui_de_mo_size);
  // A row with a null language ends the table. A second embedded catalog would take this place,
  // and the check would have to change with it.
  EXPECT_EQ(holmarkgui::detail::gGuiEmbeddedCatalogs[1].language, nullptr);
  Catalog catalog;
  ASSERT_TRUE(holmarkgui::detail::parseMo(row.data, row.size, catalog));
  // The list below names 24 of these texts, so this count is what notices a text added to or
  // dropped from the rest of the catalog. It has to be changed together with the German texts.
  EXPECT_EQ(catalog.size(), 27u);

  const std::pair<const char*, const char*> cases[] = {
      {"Cancel", "Abbrechen"},
      {"Size", "Größe"},
      {"Modified", "Geändert"},
      {"This folder cannot be read.", "Dieser Ordner kann nicht gelesen werden."},
      {"Not a regular file.", "Keine gewöhnliche Datei."},
      {"File cannot be read.", "Datei kann nicht gelesen werden."},
      {"Broken link.", "Verknüpfung ohne Ziel."},
      {"broken link", "Verknüpfung ohne Ziel"},
      {"Open", "Öffnen"},
      {"Cannot read directory:", "Verzeichnis kann nicht gelesen werden:"},
      {"Directory not found:", "Verzeichnis nicht gefunden:"},
      {"File not found.", "Datei nicht gefunden."},
      {"Please select a file.", "Bitte eine Datei auswählen."},
      {"Please enter a file name.", "Bitte einen Dateinamen eingeben."},
      {"The file already exists. Click \"Save\" again to overwrite it.",
       "Datei existiert bereits - nochmal auf \"Speichern\" klicken zum Überschreiben."},
      {"This is a folder, not a file name.", "Das ist ein Ordner, kein Dateiname."},
      {"Yes", "Ja"},
      {"No", "Nein"},
      {"Save", "Speichern"},
      {"Replace", "Ersetzen"},
      {"This file already exists. Replace it?", "Diese Datei gibt es schon. Ersetzen?"},
      {"File cannot be written.", "Datei kann nicht geschrieben werden."},
      {"Recent", "Zuletzt verwendet"},
      {"Type", "Typ"},
  };
  // Each text is checked in the parsed image and then through the registry, where nothing in this
  // test registered it. "de_AT" has no row of its own and gets there by way of "de".
  for (const auto& [id, german] : cases) {
    EXPECT_EQ(catalog.at(id), german) << id;
    EXPECT_STREQ(translateFor("holmarkgui", "de", id), german) << id;
    EXPECT_STREQ(translateFor("holmarkgui", "de_AT", id), german) << id;
  }
}

// The image with every 32-bit word of the header, the two tables and the hash
// table written most significant byte first.
Bytes toBigEndian(const unsigned char* data, size_t size) {
  // Only the 32-bit words are turned round. Strings are plain bytes and stay as copied, and no
  // offset changes its value, so the size stays the same.
  Bytes out(data, data + size);
  // Reads from the original data and not from the copy, where a word already turned round would
  // give a wrong value. The check inside is an EXPECT because gtest's ASSERT macros cannot be used
  // in a function that returns a value.
  auto word = [&](size_t offset) {
    uint32_t value = 0;
    EXPECT_TRUE(holmarkgui::detail::readU32(data, size, offset, false, value));
    return value;
  };
  const uint32_t n = word(8), ids = word(12), translations = word(16);
  const uint32_t hashSize = word(20), hashTable = word(24);
  auto flip = [&](size_t offset) { putU32(out, offset, word(offset), true); };
  // The 28 header bytes are seven words, among them the hash table's size and offset.
  for (size_t offset = 0; offset < 28; offset += 4) flip(offset);
  // A descriptor has two words, so n entries make 2 * n words in each table; three entries, for
  // example, are six words or 24 bytes.
  for (uint32_t i = 0; i < 2 * n; ++i) {
    flip(ids + 4 * i);
    flip(translations + 4 * i);
  }
  for (uint32_t i = 0; i < hashSize; ++i) flip(hashTable + 4 * i);
  // putU32 would have grown the copy for a word past the end, so an equal size shows that the
  // words written were inside the image.
  EXPECT_EQ(out.size(), size);
  return out;
}

TEST(EmbeddedCatalog, BigEndianFormOfTheCompiledCatalogReadsTheSame) {
  const auto& row = holmarkgui::detail::gGuiEmbeddedCatalogs[0];
  Catalog embedded;
  ASSERT_TRUE(holmarkgui::detail::parseMo(row.data, row.size, embedded));
  const Bytes image = toBigEndian(row.data, row.size);
  // Shows that the words were really turned round; otherwise the comparison below would set the
  // little-endian image against itself.
  EXPECT_EQ(image[0], 0x95);
  const auto swapped = parse(image);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(*swapped, embedded);
}

// Translated by this file's static initialiser, which may run before the
// runtime's own: the embedded catalog must be there all the same.
const std::string kCancelDuringStaticInit = translateFor("holmarkgui", "de", "Cancel");

TEST(EmbeddedCatalog, IsRegisteredForStaticInitialisers) {
  // Had the embedded catalog been registered only after this file's initialiser, the stored copy
  // would be the English "Cancel".
  EXPECT_EQ(kCancelDuringStaticInit, "Abbrechen");
}

// The language is fixed by the first lookup of a process, so these run in a
// child process of their own.
TEST(EmbeddedCatalogDeathTest, GermanInterfaceTranslatesTheToolkit) {
  // This style starts the test program anew for the child instead of only forking it, so the child
  // does not inherit a language that an earlier test has already fixed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // LANGUAGE is "en" while the null and empty texts go through; if one of those calls fixed the
  // language, the German checks after it would fail. The child reports through its exit code, 0
  // when the three results hold. std::exit does not run the destructor of env, so the variables
  // are not restored, but they belong to the child alone.
  EXPECT_EXIT(
      {
        Environment env({"de_AT", nullptr, nullptr, "en_US.UTF-8"});
        // Null and empty texts come back without fixing the language.
        setenv("LANGUAGE", "en", 1);
        const char* cancel = "Cancel";
        const bool passedThrough =
            GuiTr(nullptr) == nullptr && *GuiTr("") == '\0' && hmTrD(nullptr, cancel) == cancel;
        setenv("LANGUAGE", "de_AT", 1);
        const bool german = std::strcmp(GuiTr("Cancel"), "Abbrechen") == 0 &&
                            std::strcmp(GuiTr("Open"), "Öffnen") == 0;
        setenv("LANGUAGE", "en", 1);  // fixed now: later changes do not count
        const bool fixed = std::strcmp(GuiTr("Cancel"), "Abbrechen") == 0;
        std::exit(passedThrough && german && fixed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EmbeddedCatalogDeathTest, LaterEntryOfTheLanguageListTranslatesTheToolkit) {
  // LANGUAGE=fr:de: the toolkit has no French, so its buttons are German like the rest.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Shows that GuiTr walks the whole list and does not stop at its first entry: with "fr" alone,
  // "Cancel" would come back unchanged and the child would exit with 1.
  EXPECT_EXIT(
      {
        Environment env({"fr:de", nullptr, nullptr, "en_US.UTF-8"});
        std::exit(std::strcmp(GuiTr("Cancel"), "Abbrechen") == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EmbeddedCatalogDeathTest, EnglishInterfaceKeepsTheTexts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Neither "en_GB" nor its base "en" has an embedded catalog, so both calls have to return the
  // pointer they were given, not a copy of the text.
  EXPECT_EXIT(
      {
        Environment env({nullptr, nullptr, nullptr, "en_GB.UTF-8"});
        const char* text = "Cancel";
        std::exit(GuiTr(text) == text && hmTrD("holmarkgui", text) == text ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
