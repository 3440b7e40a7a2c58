// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer default: a machine counts as having a graphics device by the
// device nodes it shows, whatever else its device folder holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/RendererChoice.h"

namespace {

namespace fs = std::filesystem;

TEST(RendererChoice, AGraphicsDeviceIsADrmOrNvidiaNode) {
  const fs::path root =
      fs::temp_directory_path() / ("tarnvik-devices-" + std::to_string(::getpid()));
  const struct {
    const char* what;
    std::vector<std::string> nodes;  // files under the device folder ("dri/" as a folder)
    bool device;
  } cases[] = {
      {"nothing", {}, false},
      {"an empty dri folder", {"dri/"}, false},
      {"other devices only", {"null", "zero", "tty0", "fb0", "input/"}, false},
      {"a render node", {"dri/", "dri/renderD128"}, true},
      {"a card node", {"dri/", "dri/card0"}, true},
      {"something else under dri", {"dri/", "dri/by-path/"}, false},
      {"an NVIDIA device", {"nvidia0"}, true},
      {"NVIDIA's control device", {"nvidiactl"}, true},
      {"a look-alike name", {"nvidia-uvm", "dri/", "dri/xcard0"}, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const std::string& node : c.nodes) {
      if (node.back() == '/') {
        fs::create_directories(root / node);
      } else {
        std::ofstream(root / node) << "";
      }
    }
    EXPECT_EQ(hasGraphicsDevice(root.string()), c.device) << c.what;
  }
  fs::remove_all(root);
  EXPECT_FALSE(hasGraphicsDevice(root.string())) << "a folder that is not there";
}

}  // namespace
