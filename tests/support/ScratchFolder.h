// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder of a test's own below the system's temporary folder,
// removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

struct ScratchFolder {
  std::filesystem::path dir;

  // The folder's name starts with `prefix`; mkdtemp makes it unique, so tests
  // running at the same time never share one.
  explicit ScratchFolder(const std::string& prefix = "tarnvik-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a scratch folder for " + prefix);
    dir = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Writes `text` into the file `name` of the folder; its path.
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  // Copies the file `from` into the folder as `name`; its path.
  std::filesystem::path copy(const std::filesystem::path& from, const std::string& name) const {
    std::filesystem::copy_file(from, dir / name,
                               std::filesystem::copy_options::overwrite_existing);
    return dir / name;
  }
};
