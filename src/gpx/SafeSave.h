// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a document over its file, or under another name, so that a failure
// never leaves less than there was: the text goes into a temporary file in
// the same folder, flushed to the disk, with the old file's permissions,
// and is renamed over the file only once it is complete; a file that
// changed on the disk since it was read (or last saved) is not written over.
#pragma once

#include <memory>
#include <string>

#include "gpx/GpxSource.h"
#include "translation.h"

class Gpx;

// What the saves of one open document remember of its file.
struct GpxSaveState {
  // The bytes the document's source offsets refer to, read at the first
  // save (the file itself is replaced by then).
  std::shared_ptr<const std::string> sourceBytes;
  // The file as it was read or last saved (not known: not checked).
  GpxFileIdentity file;
};

// The file at `path` as it is now (not known when it cannot be looked at).
GpxFileIdentity gpxFileIdentity(const std::string& path);

// Saves `gpx`, which was read from (or last saved to) `origin`, to `target`
// (the same path for a save in place). False, with the file untouched and
// `error` saying why, when it could not be saved. On success `state`
// describes `target`.
bool saveGpxFile(const Gpx& gpx, const std::string& origin, const std::string& target,
                 GpxSaveState& state, std::string& error, Translator tr = untranslated);
