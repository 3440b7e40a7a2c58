// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's list of recently used files: an XBEL file
// ($XDG_DATA_HOME/recently-used.xbel) that file choosers and "recent"
// menus of every desktop program read. Adding a file edits the text in
// place: the file's bookmark (its times and this program's entry) is
// updated, or a new bookmark is put before the end of the list; every other
// byte of the file stays as it was.
#pragma once

#include <ctime>
#include <string>

// The recently-used file: $XDG_DATA_HOME/recently-used.xbel, with
// ~/.local/share for an unset or relative XDG_DATA_HOME. Empty when neither
// it nor HOME is set.
std::string recentlyUsedFilePath();

// "file://" and `path` (absolute) percent-encoded: every byte but the
// unreserved characters and "/".
std::string fileUri(const std::string& path);

// The MIME type a desktop gives a track file by its extension (GPX, FIT,
// TCX, KML, IGC); GPX's for any other.
std::string trackMimeType(const std::string& path);

// The time as XBEL writes it: "2027-01-05T01:27:00.000000Z" (UTC).
std::string xbelTime(std::time_t when);

// `xbel` (the file's text; empty for a new file) with `path` added or
// updated as used by `application` (started by `exec`, "%u" for the file)
// at `when`. False with `error` set when the text is no well-formed XBEL
// document: it must then be left alone.
bool addRecentlyUsed(std::string& xbel, const std::string& path, const std::string& mimeType,
                     const std::string& application, const std::string& exec, std::time_t when,
                     std::string& error);

// Reads the file at `xbelPath` (a missing one is new), adds `path` as
// addRecentlyUsed does for this program and writes it back atomically.
// False with `error` set when it could not be read, understood or written
// (the file is then untouched).
bool addRecentlyUsedFile(const std::string& xbelPath, const std::string& path, std::time_t when,
                         std::string& error);
