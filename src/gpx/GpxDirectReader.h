// The direct GPX reader: reads a well-formed GPX document in one streaming
// pass with expat, building the same document that the cleaning path
// (Tidy, Mini-XML, tree walk) builds from it, in a fraction of its time and
// memory. It only takes documents it can read exactly as the cleaning path
// does; anything else (not well-formed, another encoding, a document type
// declaration, structural elements out of their usual place, texts whose
// white space the cleaning pass could change) it declines, and the caller
// reads the document the cleaning way.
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
GpxDirectResult ReadGpxDirectFile(const char* filename, const GpxReadProgress& progress = {});
// The same for `size` bytes of text in memory.
GpxDirectResult ReadGpxDirectText(const char* text, size_t size,
                                  const GpxReadProgress& progress = {});
