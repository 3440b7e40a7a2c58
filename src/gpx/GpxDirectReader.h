// SPDX-License-Identifier: GPL-3.0-or-later
// The direct GPX reader: reads a well-formed GPX document in one streaming
// pass with expat, building the same document that the cleaning path
// (Tidy, Mini-XML, tree walk) builds from it, in a fraction of its time and
// memory. A text in another encoding (as its declaration or a UTF-16 byte
// order mark says) is converted to UTF-8 on the way, as the cleaning path
// converts it (TextEncoding.h); the sensor values of the track points'
// extensions are read by the rules of PointExtensions.h; white space in the
// texts read is collapsed, and CDATA sections in them joined, as the
// cleaning path does. It only takes documents it can read exactly as the
// cleaning path does; anything else (not well-formed, an encoding iconv does
// not know, a document type declaration, a processing instruction, an empty
// comment, structural elements out of their usual place or another root, a
// comment or element inside a text that is read, white space from character
// references in such a text, text beside a CDATA section in it or a tab or
// carriage return in one, line breaks or tabs written inside the creator or
// version, U+FEFF inside a value, text or comment, attribute names repeated
// in another case, texts near the cleaning path's limits) it declines, and
// the caller reads the document the cleaning way. The debug log tells which
// way a document went and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class Gpx;

// Called now and then while reading with the bytes read so far and the
// total (0 when unknown); returning false cancels the reading.
using GpxReadProgress = std::function<bool(uint64_t done, uint64_t total)>;

enum class GpxDirectStatus {
  Read,       // the document was read
  Declined,   // not a document this reader takes; read it the cleaning way
  Cancelled,  // the progress callback asked to stop
};

struct GpxDirectResult {
  GpxDirectStatus status = GpxDirectStatus::Declined;
  std::unique_ptr<Gpx> gpx;  // set when status is Read
};

// Reads the GPX file `filename` (a file that cannot be opened or read, and
// anything but a regular file, is declined, so that the cleaning path reads
// or reports it).
GpxDirectResult readGpxDirectFile(const char* filename, const GpxReadProgress& progress = {});
// The same for `size` bytes of text in memory.
GpxDirectResult readGpxDirectText(const char* text, size_t size,
                                  const GpxReadProgress& progress = {});
