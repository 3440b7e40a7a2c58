// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenStreetMap XML reader: a one-pass element scanner (wherever the line
// breaks fall, one element per line or a whole map on one) that keeps the ways of
// the drawn feature classes with their resolved points, and the texts and file
// candidates that the viewer's map loading shares with tarnvik-info.
//
// The viewer loads a map like this (tr passes a text through gettext):
//   OsmReadResult r = readOsmMap(path, tr);
//   if (!r.ok()) { setStatus(osmReadErrorText(r, tr)); return; }  // old map stays
//   map.ways = std::move(r.ways); map.path = path; ++map.revision;
//   label text osmMapInfoText(path, n, tr), status osmMapLoadedText(path, n, tr)
#pragma once

#include <cstddef>
#include <iosfwd>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "translation.h"
#include "map/OsmMap.h"

// The decoded value of the attribute `name` in one text line, or an empty
// string. The name matches whole: it starts the line or follows white space or
// "<" (so "uid" is never taken for "id"), and is followed directly by "=" and
// a single or double quote; the value runs to the next of the same quote. The
// five predefined XML entities and numeric character references are decoded;
// an entity that is not one of them stays as written.
std::string xmlAttribute(const std::string& line, const std::string& name);

// The whole `text` as a floating-point number in plain or exponent notation,
// independent of the locale (no leading white space, no "+"). Throws
// std::invalid_argument with translate("Invalid XML number: ") + text when the
// text is not such a number, or is out of the range of double, NaN or infinite
// (a text longer than 64 bytes is shown by its start and an ellipsis).
double xmlNumber(const std::string& text, Translator translate = untranslated);

// How a read ended.
enum class OsmReadStatus {
  Ok,          // `ways` holds the map (possibly empty)
  CannotOpen,  // the file could not be opened; `detail` is its path
  Invalid,     // a number in the file is malformed, or the file has no <osm>
               // root element (not an OSM XML file); `detail` says which
};

// The outcome of reading one map.
struct OsmReadResult {
  OsmReadStatus status = OsmReadStatus::Ok;
  std::vector<OsmWay> ways;  // the kept ways in file order; empty unless Ok
  std::string detail;        // CannotOpen: the path; Invalid: the (translated) message
  // CannotOpen only: why, as an English message id ("not a regular file",
  // "the file is larger than 2 GB", "not enough memory to read the file"), or
  // null when the file could not be opened or read at all.
  const char* reason = nullptr;
  bool ok() const { return status == OsmReadStatus::Ok; }
};

// The largest map file read, bytes.
constexpr unsigned long long kMaxOsmFileSize = 2ull << 30;

// The gate of every map file, open as `fd` (opened without waiting, so that a
// pipe never blocks): true when it is not read, with `refused` a CannotOpen
// result whose reason says why (not a regular file, larger than
// kMaxOsmFileSize; none when it cannot be examined). `path` goes into detail.
bool refuseOsmMapFile(int fd, const std::string& path, OsmReadResult& refused);

// Reads the OSM XML file at `path` in one pass. Never throws for bad content:
// a malformed number or a file whose first element (after the XML
// declaration, comments and a document type) is not <osm> gives Invalid; an
// unreadable file, anything but a regular file (never waited for, be it a
// pipe), a file larger than kMaxOsmFileSize and a failed allocation give
// CannotOpen with its reason; ways whose
// references are missing lose those points. `translate` is used for the texts
// of Invalid results.
// Called now and then while a map file is read, with the bytes read and the
// file's size; returning false stops the reading (the result is then a
// failure to be thrown away).
using OsmReadProgress = std::function<bool(uint64_t done, uint64_t total)>;
OsmReadResult readOsmMap(const std::string& path, Translator translate = untranslated,
                         const OsmReadProgress& progress = {});
// The same, from a stream (read to its end).
OsmReadResult readOsmMap(std::istream& in, Translator translate = untranslated);

// The status text of a failed read: translate("Could not open OSM map: ") +
// path (and ": " + translate(reason) when there is one), or
// translate("Invalid OSM map: ") + detail. Empty for a successful read.
std::string osmReadErrorText(const OsmReadResult& result, Translator translate = untranslated);

// The label of a loaded map: file name of `path`, "  |  " and the number of
// ways in the catalog's plural forms ("1 map way", "2 map ways").
std::string osmMapInfoText(const std::string& path, std::size_t ways,
                           PluralTranslator ntr = untranslatedPlural);
// The status text after a successful load: as osmMapInfoText, with "loaded"
// ("1 map way loaded", "2 map ways loaded").
std::string osmMapLoadedText(const std::string& path, std::size_t ways,
                             PluralTranslator ntr = untranslatedPlural);

// The default map files in the order they are tried. `executableDir` is the
// program's directory, or empty when the platform does not report it.
std::vector<std::string> osmDefaultMapCandidates(const std::string& executableDir);
// The first of `candidates` that is an existing regular file, or empty.
std::string firstExistingOsmMap(const std::vector<std::string>& candidates);
