// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

TEST(Locale, CandidateDirectoriesInOrderOfPreference) {
  const std::vector<fs::path> withExecutable = localeCandidates("/opt/tarnvik/bin/tarnvik");
  const std::vector<fs::path> expected = {
      "/opt/tarnvik/bin/data/locale", "/opt/tarnvik/bin/locale", "data/locale", "locale",
      "../share/locale", "/opt/tarnvik/bin/../share/locale"};
  EXPECT_EQ(withExecutable, expected);

  const std::vector<fs::path> relative = {"data/locale", "locale", "../share/locale"};
  EXPECT_EQ(localeCandidates(nullptr), relative);
  EXPECT_EQ(localeCandidates(""), relative);

  // A relative executable path is made absolute against the current directory.
  const std::vector<fs::path> fromHere = localeCandidates("bin/tarnvik");
  EXPECT_EQ(fromHere.front(), fs::current_path() / "bin" / "data" / "locale");
}

// The German catalog that the build compiles into share/locale of the build
// folder, found from the program's folder bin/ (as bin/../share/locale, the
// place of an installed catalog too) while the source tree's asset directory
// is current, chosen by LANGUAGE alone (no LANG, as in a bare session where
// the locale is "C").
TEST(Locale, LanguageAloneSelectsTheGermanCatalog) {
  const fs::path assets = fs::path(TARNVIK_SOURCE_DIR);
  const fs::path bin = fs::path(TARNVIK_BIN_DIR);
  ASSERT_TRUE(fs::exists(bin / "../share/locale/de/LC_MESSAGES/tarnvik.mo"));
  ASSERT_FALSE(fs::exists(assets / "data/locale")) << "the build writes into the source tree";
  const fs::path before = fs::current_path();
  fs::current_path(assets);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  setenv("LANGUAGE", "de", 1);
  const fs::path bound = initializeLocale((bin / "tarnvik").c_str());
  fs::current_path(before);
  EXPECT_EQ(bound, bin / ".." / "share" / "locale");
  EXPECT_STREQ(_("Open GPX"), "GPX öffnen");
  // An id without a translation comes back as it is.
  EXPECT_STREQ(_("no such message id"), "no such message id");
}
