// SPDX-License-Identifier: GPL-3.0-or-later
// The default font: found on the system by family, else the compiled-in copy.
#include "app/DefaultFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GuiDefaultFontData.h"
#include "GuiTypes.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Where the Debian package of the font puts it.
const char* const kPackagedVera = "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf";

bool packagedVeraInstalled() {
  std::error_code error;
  return fs::is_regular_file(kPackagedVera, error);
}

}  // namespace

// The installed face is the one the toolkit's copy was made from: the same
// bytes, so every text is drawn as with the copy.
TEST(DefaultFont, InstalledVeraIsTheFaceOfTheBuiltInCopy) {
  if (!packagedVeraInstalled()) GTEST_SKIP() << kPackagedVera << " is not installed";
  const std::string file = installedFontFile(kDefaultFontFamily);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(fs::canonical(file), fs::canonical(kPackagedVera));
  const std::vector<unsigned char> bytes = readFontFile(file);
  ASSERT_EQ(bytes.size(), gui_vera_ttf_size);
  EXPECT_EQ(std::memcmp(bytes.data(), gui_vera_ttf, gui_vera_ttf_size), 0);
}

// A family the system lacks gives no file, not fontconfig's nearest other
// family; nor do the bold and oblique faces of the family stand in.
TEST(DefaultFont, OnlyTheRegularFaceOfExactlyThatFamily) {
  EXPECT_EQ(installedFontFile("Tarnvik No Such Sans"), "");
  EXPECT_EQ(installedFontFile(""), "");
  if (!packagedVeraInstalled()) GTEST_SKIP() << kPackagedVera << " is not installed";
  const std::string file = installedFontFile("Bitstream Vera Sans");
  EXPECT_EQ(fs::path(file).filename(), "Vera.ttf") << file;
}

TEST(DefaultFont, ReadsOnlyFontFiles) {
  ScratchFolder scratch("tarnvik-default-font");
  std::ofstream(scratch.dir / "text.ttf") << "not a font at all, only some text";
  std::ofstream(scratch.dir / "empty.ttf");
  for (const fs::path& path : {scratch.dir / "text.ttf", scratch.dir / "empty.ttf",
                               scratch.dir / "missing.ttf", scratch.dir}) {
    EXPECT_TRUE(readFontFile(path.string()).empty()) << path;
  }
  EXPECT_TRUE(readFontFile("").empty());
  // The build folder's copy of the font is a font.
  const std::string copy = std::string(TARNVIK_BIN_DIR) + "/../data/fonts/Vera.ttf";
  if (fs::is_regular_file(copy)) {
    EXPECT_EQ(readFontFile(copy).size(), gui_vera_ttf_size);
  }
}

// The toolkit gets the installed font's bytes, or the copy without it.
TEST(DefaultFont, HandsTheToolkitAFont) {
  const std::string file = useDefaultFont();
  ASSERT_NE(GuiDefaultFontMemory, nullptr);
  ASSERT_EQ(GuiDefaultFontMemorySize, gui_vera_ttf_size);
  EXPECT_EQ(std::memcmp(GuiDefaultFontMemory, gui_vera_ttf, gui_vera_ttf_size), 0);
  if (packagedVeraInstalled()) {
    EXPECT_FALSE(file.empty());
    EXPECT_NE(GuiDefaultFontMemory, gui_vera_ttf);  // read from the system, not the copy
  } else {
    EXPECT_EQ(GuiDefaultFontMemory, gui_vera_ttf);
  }
  GuiSetDefaultFontMemory(nullptr, 0);
}
