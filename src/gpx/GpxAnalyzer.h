// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX reader: cleans a GPX text with HTML Tidy (XML mode), parses the
// cleaned text with Mini-XML and walks the tree into a Gpx document. Tracks
// come first, then routes, then one single-point track per waypoint.
// Progress and problems go to the debug log; callers learn of failure from a
// null result.
#pragma once

#include <cstddef>
#include <functional>

#include <mxml.h>
#include <tidy/tidy.h>

#include "gpx/GpxDirectReader.h"

class Gpx;
class Track;

// Reads the GPX file `filename`. Returns the document (owned by the caller),
// or null when the file is missing or unreadable or its cleaned text holds no
// gpx element. A document the direct reader takes (GpxDirectReader.h) is read
// by it; every other one is cleaned and parsed as described here.
Gpx* analyzeXmlFile(const char* filename);

// Why a file was refused before its text reached the parser.
enum class GpxRefusal {
  None,               // read (the text may still hold no gpx element)
  CannotRead,         // missing, not permitted, or a read error
  NotRegularFile,     // a directory, pipe, socket or device
  TooLarge,           // larger than 512 MB
  TooDeep,            // elements nested more than 256 levels deep
  TooManyAttributes,  // an element with more than 100 attributes
  ElementTooLong,     // a start tag longer than 1 MB
  TooManyAmpersands,  // more "&" than one in 16 bytes (and a million)
  TooMuchIndentation, // the cleaned text's indentation would be 8 times the file
  OutOfMemory,        // an allocation failed while it was read
  ConverterMissing,   // a FIT, TCX, KML or IGC file, and gpsbabel is not installed
  ConversionFailed,   // gpsbabel could not convert the file
  ConverterSilent,    // gpsbabel wrote nothing for 60 seconds and was stopped
  ConvertedTooLarge,  // gpsbabel's GPX of the file is larger than 512 MB
};
// The English text of a refusal, a message id of the catalog: "not a regular
// file", "elements nested more than 256 levels deep" and so on; empty for None.
const char* gpxRefusalText(GpxRefusal refusal);
// analyzeXmlFile, also telling why the file was refused (None when it was
// read). Never throws for want of memory: that is the refusal OutOfMemory.
Gpx* analyzeXmlFile(const char* filename, GpxRefusal& refusal);
// The same, reporting progress; null also when `progress` cancels.
Gpx* analyzeXmlFile(const char* filename, GpxRefusal& refusal, const GpxReadProgress& progress);
// The same for a NUL-terminated GPX text in memory.
Gpx* analyzeXmlBuf(const char* text);
// The cleaning path alone, whatever the direct reader would make of the file
// or text (for comparing the two paths).
Gpx* analyzeXmlFileCleaned(const char* filename);
Gpx* analyzeXmlBufCleaned(const char* text);

// Tidy's cleaned output of a file or text as a NUL-terminated array that the
// caller releases with delete[]. Never null: a file that cannot be read or is
// refused (see GpxRefusal), and a text Tidy cannot clean safely (nested too
// deeply, too many attributes, a start tag too long) give an empty text. An
// XML declaration left unfinished at the very end is dropped. A text in
// another encoding than UTF-8 (as its declaration or a UTF-16 byte order mark
// says) is converted to UTF-8 first (decodeToUtf8).
char* tidyFile(const char* filename);
char* tidyBuf(const char* text);
// Applies the reader's option set (XML input, UTF-8, indented, quiet) to `doc`.
void setTidyDefaults(TidyDoc doc);

// Parses Tidy's cleaned text into a Mini-XML tree whose top node holds every
// node of the document (declaration, comments, the gpx element). Null when
// the text is not well-formed; std::bad_alloc when memory ran out. The caller deletes the tree with mxmlDelete.
mxml_node_t* loadXmlTree(const char* cleaned);
// Builds the document from a tree made by loadXmlTree; null (and nothing
// logged) when the tree holds no gpx element.
Gpx* analyzeGpxTree(mxml_node_t* tree);

// True when `size` bytes of UTF-8 `text` end before the end tag of their gpx
// element ("</gpx>"): a file cut off while it was written or copied. The
// cleaning path reads what comes before the cut and marks the document
// (Gpx::endsEarly); a text the direct reader takes never ends early. False
// for a text without a gpx start tag, for an empty gpx element, and when
// "</gpx>" is written after the start tag anywhere (in a comment, too).
bool gpxTextEndsEarly(const char* text, size_t size);

// Sets the bounds of `gpx` from the attributes "minlat", "minlon", "maxlat"
// and "maxlon" of a bounds element (`attribute` gives an attribute's value or
// null): each one that is present, a decimal number (readGpxDecimal) and
// within range.
void setGpxBounds(Gpx& gpx, const std::function<const char*(const char*)>& attribute);

// The tree walkers, each adding what one kind of element holds; a missing
// element adds nothing. Names, numbers, elevations, times, comments and
// descriptions are taken from the direct children of their element only.
void analyzeTracks(Gpx* gpx, mxml_node_t* gpxNode);
void analyzeTrackSegments(Track* track, mxml_node_t* trk);
void analyzeTrackPoints(Track* track, mxml_node_t* trkseg);
void analyzeRoutes(Gpx* gpx, mxml_node_t* gpxNode);
void analyzeRoutePoints(Track* track, mxml_node_t* rte);
void analyzeWaypoints(Gpx* gpx, mxml_node_t* gpxNode);
