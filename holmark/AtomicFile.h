// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file whole or not at all.
#pragma once

#include <string>

// Writes `text` to `path` through a temporary file in the same folder: made
// new (never through a link), given the old file's permissions, flushed to
// the disk and renamed over `path`, the folder then flushed too. False with
// `error` ("NAME: reason") when it could not be written; the old file then
// stays as it was and the temporary file is gone. The folder must exist.
bool hmWriteFileAtomically(const std::string& path, const std::string& text, std::string& error);
