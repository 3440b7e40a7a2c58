// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX text of a document. A document read directly from a UTF-8 file
// keeps where its tracks, routes, waypoints and points lie in that file
// (GpxSource.h); given the file's bytes, the writer copies everything that
// was not edited as it was written (the header, metadata, comments, unknown
// elements and attributes, extensions in their own namespaces, numbers as
// written) and writes anew only the elements an edit changed, around their
// points' own bytes. Any other document (one read the cleaning way or
// converted from another format) is written from its model as GPX 1.1.
#pragma once

#include <string>

class Gpx;

// The text of `gpx`; `source` the bytes it was read from (null, or bytes
// that are not those the document describes, to write from the model).
std::string writeGpxText(const Gpx& gpx, const std::string* source = nullptr);

// The text of `gpx` from its model alone, as GPX 1.1.
std::string writeGpxModel(const Gpx& gpx);
