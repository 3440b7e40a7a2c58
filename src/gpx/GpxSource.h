// SPDX-License-Identifier: GPL-3.0-or-later
// Where a document's tracks, routes and waypoints lie in the bytes of the
// file they were read from, so that a writer can copy what was not edited
// as it was written. The direct reader records it (for a text in another
// encoding, of the text converted to UTF-8); a document without one is
// written from its model.
#pragma once

#include <cstdint>
#include <vector>

// One trk, rte or wpt element of the file, as byte offsets into it.
struct GpxSourceElement {
  uint64_t begin = 0;        // its start tag's "<"
  uint64_t startTagEnd = 0;  // just past its start tag
  // Its points (the trkseg elements of a trk, the rtept elements of a rte):
  // from the first one's "<" to just past the last one's end; both are the
  // end tag's "<" when it has none. A wpt is its own point.
  uint64_t bodyBegin = 0;
  uint64_t bodyEnd = 0;
  uint64_t end = 0;  // just past its end tag
  // Its name element (the one the reader took), -1 when it has none.
  int64_t nameBegin = -1;
  int64_t nameEnd = -1;
  bool hasBody = false;  // a trkseg or rtept was met
};

// The file a document was read from, as it was then.
struct GpxFileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
};

struct GpxSource {
  std::vector<GpxSourceElement> elements;  // in the file's order
  uint64_t size = 0;                       // bytes the offsets refer to
  // The offsets are those of the file's text converted to UTF-8
  // (decodeToUtf8 of TextEncoding.h), not of its own bytes.
  bool decoded = false;
  GpxFileIdentity file;
};
