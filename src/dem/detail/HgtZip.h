// SPDX-License-Identifier: GPL-3.0-or-later
// The one .hgt entry of a zipped HGT tile, unpacked with zlib.
#pragma once

#include <string>
#include <vector>

// Reads the archive at `path` and unpacks its .hgt entry (stored or deflated,
// its CRC checked) into `bytes`; false with a message naming `name` when the
// archive is damaged, holds no .hgt entry, or one of no tile's size (checked
// before anything is unpacked).
bool unpackHgtZip(const std::string& path, const std::string& name,
                  std::vector<unsigned char>& bytes, std::string& error);
