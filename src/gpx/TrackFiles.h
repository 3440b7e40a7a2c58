// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a track file of any format the programs open: GPX directly, FIT,
// TCX, KML and IGC converted to GPX in memory by gpsbabel (when installed),
// and a GPX text from standard input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gpx/GpxAnalyzer.h"

class Gpx;

// A format read through gpsbabel.
struct ConvertedFormat {
  const char* extension;  // lower case, with the dot: ".fit"
  const char* gpsbabelName;
};

// FIT, TCX, KML and IGC.
const std::vector<ConvertedFormat>& convertedFormats();

// The converted format of `path` by its extension (in any case), or null
// for GPX and every other name.
const ConvertedFormat* convertedFormatOf(const std::string& path);

// The extensions the open dialog offers: ".gpx", then the converted ones.
std::vector<std::string> trackFileExtensions();

// True when `path` ends in one of trackFileExtensions (in any case).
bool isTrackFileName(const std::string& path);

// The largest text read from a converter or from standard input, the same as
// for a GPX file.
constexpr size_t kMaxTrackText = size_t{512} << 20;

// A converter that writes nothing for this long, and does not end, is
// stopped (the refusal ConverterSilent).
constexpr double kConverterSilenceSeconds = 60;

// Reads the track file `path` as the open dialog and the command line do:
// a GPX file with analyzeXmlFile, a converted format through gpsbabel
// ("gpsbabel -i FORMAT -f /dev/fd/3 -o gpx,garminextensions -F -", started
// without a shell in a process group of its own, the file opened here as its
// descriptor 3, its output read from a pipe). Null with the reason in
// `refusal` when it could not be read; null with None when it was read but
// holds no GPX document, or when `progress` (given the bytes of GPX read so
// far, and 0) cancelled. The converter is stopped on cancelling, after
// `silenceSeconds` without output, and when its GPX passes kMaxTrackText;
// it is always reaped before this returns. The program name can be changed
// for tests (`converter`); it is looked up on PATH.
Gpx* readTrackFile(const std::string& path, GpxRefusal& refusal,
                   const char* converter = "gpsbabel", const GpxReadProgress& progress = {},
                   double silenceSeconds = kConverterSilenceSeconds);

// Kills the process groups of the converters running now. Safe in a signal
// handler: a program that ends on a signal calls it so that no converter
// outlives it.
void stopConverters();

// Reads all of file descriptor `fd` (standard input: 0) into `text`, up to
// kMaxTrackText bytes; TooLarge beyond, CannotRead on a read error.
GpxRefusal readAllFrom(int fd, std::string& text);

// A GPX document from a text of `size` bytes in memory (of any encoding the
// file reader knows); null when it holds none. A text with a NUL byte after
// the encoding is converted is no GPX text.
Gpx* readGpxText(const std::string& text);

// Stepping through a folder of rides: the track file (isTrackFileName, a
// regular file) beside `current` that comes next (`direction` > 0) or
// before (< 0) in the order of trackFileOrder; empty when there is none or
// the folder cannot be read. `current` need not exist any more.
std::string neighbourTrackFile(const std::string& current, int direction);

// The order of the files of a folder: names compared piece by piece, runs of
// digits by their number ("ride2" before "ride10"), other characters
// without regard to ASCII case, and the bytes deciding a tie.
bool trackFileOrder(const std::string& a, const std::string& b);
