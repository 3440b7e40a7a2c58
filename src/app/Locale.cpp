// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {
// Finds the directory of the message catalogs, sets up gettext for it, and supplies the style in
// which the window formats its texts. initializeLocale has to run before texts are translated or
// windowDisplayStyle is called, because both depend on the process locale it sets. The chosen
// units live in one static object that setWindowUnits writes and windowDisplayStyle reads afresh
// at each call.
constexpr const char* kTextDomain = "tarnvik";
}

std::vector<std::filesystem::path> localeCandidates(const char* executablePath) {
  std::vector<std::filesystem::path> candidates;
  std::filesystem::path executableDir;
  const bool haveExecutable = executablePath && *executablePath;
  if (haveExecutable) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::u8path(executablePath), error);
    // If the absolute path can't be formed, the path as given still yields a directory.
    executableDir = (error ? std::filesystem::u8path(executablePath) : absolute).parent_path();
    candidates.push_back(executableDir / "data" / "locale");
    candidates.push_back(executableDir / "locale");
  }
  candidates.emplace_back("data/locale");
  candidates.emplace_back("locale");
  candidates.emplace_back("../share/locale");
  if (haveExecutable) candidates.push_back(executableDir / ".." / "share" / "locale");
  return candidates;
}

std::filesystem::path initializeLocale(const char* executablePath) {
  // Must come first: a program starts in the "C" locale, and the query below would report that
  // instead of the user's setting.
  std::setlocale(LC_ALL, "");
  // gettext ignores LANGUAGE while the messages locale is "C" (no LANG set, as
  // in a bare session); C.UTF-8 behaves the same otherwise and lets LANGUAGE
  // choose the catalog.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  const char* language = std::getenv("LANGUAGE");
  if (language && *language && messages &&
      (std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)) {
    // Only the messages category changes, so the decimal separator keeps following the
    // environment.
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  std::filesystem::path bound;
  for (const std::filesystem::path& candidate : localeCandidates(executablePath)) {
    std::error_code error;
    // With the error_code overload a missing or unreadable candidate counts as no directory
    // instead of throwing.
    if (std::filesystem::is_directory(candidate, error)) {
      // An absolute path keeps the catalogs reachable if the current directory changes later.
      const std::filesystem::path absolute = std::filesystem::absolute(candidate, error);
      bound = error ? candidate : absolute;
      bindtextdomain(kTextDomain, bound.c_str());
      break;
    }
  }
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  // Makes this the default domain, which `_` and ngettextOf rely on since they name none.
  textdomain(kTextDomain);
  return bound;
}

namespace {

Units& windowUnits() {
  static Units units;
  return units;
}

}  // namespace

void setWindowUnits(const Units& units) { windowUnits() = units; }

DisplayStyle windowDisplayStyle() {
  DisplayStyle style;
  style.units = windowUnits();
  style.tr = _;
  style.ntr = ngettextOf;
  const lconv* numbers = std::localeconv();
  // Without a usable separator the default of DisplayStyle stays.
  if (numbers && numbers->decimal_point && *numbers->decimal_point)
    style.decimalPoint = numbers->decimal_point;
  style.numberUnnamedTracks = true;
  style.dashForMissing = true;
  return style;
}
