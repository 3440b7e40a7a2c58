// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecentlyUsed.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include <expat.h>

#include "app/Settings.h"

namespace fs = std::filesystem;

namespace {

// Enters a file in the desktop's list of recently used files, an XBEL document, by editing its
// text in place so that everything else in it stays byte for byte. addRecentlyUsedFile reads the
// document, passes it to addRecentlyUsed and writes the result. There an Expat parse fills a Scan
// with the byte positions of the root and of the file's bookmark, from which a list of Splice
// edits is made. The edits are applied only once all of them are known, so a document that is
// rejected stays unchanged.
constexpr const char* kBookmarkNs = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr const char* kMimeNs = "http://www.freedesktop.org/standards/shared-mime-info";
constexpr const char* kOwner = "http://freedesktop.org";

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Newline and tab become character references because an XML parser turns literal ones in an
// attribute value into spaces. Expat delivers values already decoded, so rewritten start tags need
// this as much as new ones.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c;
    }
  }
  return out;
}

// A "%" without two hex digits after it is copied as it stands: "a%20b" gives "a b", "5%" stays
// "5%".
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto hex = [&](size_t at) {
      return at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]));
    };
    if (text[i] == '%' && hex(i + 1) && hex(i + 2)) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The pointer refers into the vector and is valid only until an attribute is added.
const std::string* attribute(const Attributes& attributes, const std::string& name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

// An existing attribute keeps its place, so a rewritten tag keeps its order; a new one goes to the
// end.
void setAttribute(Attributes& attributes, const std::string& name, const std::string& value) {
  for (auto& [key, old] : attributes) {
    if (key == name) {
      old = value;
      return;
    }
  }
  attributes.emplace_back(name, value);
}

// Only the values are escaped; element and attribute names must be valid XML already.
std::string startTag(const std::string& element, const Attributes& attributes, bool empty) {
  std::string out = "<" + element;
  for (const auto& [key, value] : attributes) out += " " + key + "=\"" + escaped(value) + "\"";
  return out + (empty ? "/>" : ">");
}

// An element's place in the text: its start tag [start, start + startLength)
// and its end tag at end (endLength 0 for an empty-element tag).
struct Span {
  bool found = false;
  // Offsets count bytes from the start of the parsed text, so they index the string directly.
  long start = 0;
  long startLength = 0;
  long end = 0;
  long endLength = 0;
  Attributes attributes;
};

// What the parse finds: the root, and the parts of the bookmark of the file.
struct Scan {
  XML_Parser parser = nullptr;
  std::string uri;          // the file's URI, decoded
  std::string application;  // this program's name
  int depth = 0;
  bool rootIsXbel = false;
  Span root;
  // Each holds the first match only; later duplicates in the document are left alone.
  Span bookmark, info, metadata, applications, app;
  // The depth each element of the bookmark opened at (0: not open).
  int bookmarkDepth = 0, infoDepth = 0, metadataDepth = 0, applicationsDepth = 0, appDepth = 0;
  bool inMatch = false;  // inside the file's bookmark
};

// Expat passes names and values alternately, ended by a null pointer. They are copied because its
// strings last only for the duration of the callback.
Attributes attributesOf(const XML_Char** atts) {
  Attributes out;
  for (int i = 0; atts[i] && atts[i + 1]; i += 2) out.emplace_back(atts[i], atts[i + 1]);
  return out;
}

void open(Span& span, Scan& scan, const XML_Char** atts) {
  span.found = true;
  span.start = XML_GetCurrentByteIndex(scan.parser);
  span.startLength = XML_GetCurrentByteCount(scan.parser);
  span.attributes = attributesOf(atts);
}

// For an empty-element tag Expat still calls the end handler but reports a byte count of 0. That
// is how endLength tells "<info/>" from "<info></info>".
void close(Span& span, Scan& scan) {
  span.end = XML_GetCurrentByteIndex(scan.parser);
  span.endLength = XML_GetCurrentByteCount(scan.parser);
}

// Follows one fixed path: xbel, bookmark, info, metadata, applications, application, at depths 1
// to 6. An element counts only at its own depth and while its parent on that path is open. The
// parser does no namespace processing, so names are compared as written, prefix included.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts) {
  auto& scan = *static_cast<Scan*>(data);
  const std::string element = name;
  ++scan.depth;
  if (scan.depth == 1) {
    scan.rootIsXbel = element == "xbel";
    open(scan.root, scan, atts);
    return;
  }
  if (scan.depth == 2 && element == "bookmark" && !scan.bookmark.found) {
    const Attributes attributes = attributesOf(atts);
    const std::string* href = attribute(attributes, "href");
    // Both sides are decoded, so an href written with other escapes for the same path, such as
    // "%7E" for "~", still matches.
    if (href && percentDecoded(*href) == scan.uri) {
      open(scan.bookmark, scan, atts);
      scan.bookmarkDepth = scan.depth;
      scan.inMatch = true;
    }
    return;
  }
  if (!scan.inMatch) return;
  if (scan.depth == 3 && element == "info" && !scan.info.found) {
    open(scan.info, scan, atts);
    scan.infoDepth = scan.depth;
  } else if (scan.depth == 4 && scan.infoDepth && element == "metadata" &&
             !scan.metadata.found) {
    const Attributes attributes = attributesOf(atts);
    const std::string* owner = attribute(attributes, "owner");
    // Metadata of another owner stays unopened, and so the applications inside it are passed over.
    if (owner && *owner == kOwner) {
      open(scan.metadata, scan, atts);
      scan.metadataDepth = scan.depth;
    }
  } else if (scan.depth == 5 && scan.metadataDepth && element == "bookmark:applications" &&
             !scan.applications.found) {
    open(scan.applications, scan, atts);
    scan.applicationsDepth = scan.depth;
  } else if (scan.depth == 6 && scan.applicationsDepth && element == "bookmark:application" &&
             !scan.app.found) {
    const Attributes attributes = attributesOf(atts);
    const std::string* appName = attribute(attributes, "name");
    if (appName && *appName == scan.application) {
      open(scan.app, scan, atts);
      scan.appDepth = scan.depth;
    }
  }
}

// The recorded depths differ from one another, so at most one branch applies, and the 0 of an
// element that isn't open never equals the depth, which is at least 1 here.
void XMLCALL onEnd(void* data, const XML_Char*) {
  auto& scan = *static_cast<Scan*>(data);
  if (scan.depth == 1) close(scan.root, scan);
  if (scan.depth == scan.appDepth) {
    close(scan.app, scan);
    scan.appDepth = 0;
  } else if (scan.depth == scan.applicationsDepth) {
    close(scan.applications, scan);
    scan.applicationsDepth = 0;
  } else if (scan.depth == scan.metadataDepth) {
    close(scan.metadata, scan);
    scan.metadataDepth = 0;
  } else if (scan.depth == scan.infoDepth) {
    close(scan.info, scan);
    scan.infoDepth = 0;
  } else if (scan.depth == scan.bookmarkDepth) {
    close(scan.bookmark, scan);
    scan.bookmarkDepth = 0;
    scan.inMatch = false;
  }
  // Lowered last: the comparisons above need the depth at which the start tag was recorded.
  --scan.depth;
}

// A change of the text: [at, at + length) replaced by `text`.
struct Splice {
  long at;
  long length;
  std::string text;
};

}  // namespace

std::string recentlyUsedFilePath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path base;
  // A relative XDG_DATA_HOME is treated as unset, as the XDG base directory specification asks.
  if (data && *data && fs::u8path(data).is_absolute()) {
    base = fs::u8path(data);
  } else {
    const char* home = std::getenv("HOME");
    // Without a home directory there is no place for the list, and the result is an empty string.
    if (!home || !*home) return {};
    base = fs::u8path(home) / ".local" / "share";
  }
  return (base / "recently-used.xbel").u8string();
}

std::string fileUri(const std::string& path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two digits and the terminating null.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string trackMimeType(const std::string& path) {
  std::string extension = fs::u8path(path).extension().u8string();
  // Lower-casing makes ".FIT" and ".fit" equal; the cast is needed because std::tolower is
  // undefined for negative char values.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> types[] = {
      {".fit", "application/vnd.ant.fit"},
      {".tcx", "application/vnd.garmin.tcx+xml"},
      {".kml", "application/vnd.google-earth.kml+xml"},
      {".igc", "application/vnd.fai.igc"},
  };
  for (const auto& [ext, type] : types) {
    if (extension == ext) return type;
  }
  // Also the answer for an unknown or absent extension.
  return "application/gpx+xml";
}

// UTC with a fixed zero fraction: time 0 gives "1970-01-01T00:00:00.000000Z".
std::string xbelTime(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

// Returns false with `error` set and `xbel` untouched if the text can't be used. Otherwise the
// file has a bookmark whose modified and visited times are `when`.
bool addRecentlyUsed(std::string& xbel, const std::string& path, const std::string& mimeType,
                     const std::string& application, const std::string& exec, std::time_t when,
                     std::string& error) {
  const std::string uri = fileUri(path);
  const std::string stamp = xbelTime(when);
  const Attributes appAttributes = {
      {"name", application}, {"exec", exec}, {"modified", stamp}, {"count", "1"}};
  // The new elements are built from the inside out, each containing the one before. Further down,
  // the outermost one that the document lacks is inserted, and it brings its contents along.
  const std::string appElement = startTag("bookmark:application", appAttributes, true);
  const std::string applicationsElement =
      "<bookmark:applications>\n          " + appElement + "\n        </bookmark:applications>";
  const std::string metadataElement =
      "<metadata owner=\"" + std::string(kOwner) + "\">\n        <mime:mime-type type=\"" +
      escaped(mimeType) + "\"/>\n        " + applicationsElement + "\n      </metadata>";
  const std::string infoElement = "<info>\n      " + metadataElement + "\n    </info>";
  const std::string bookmarkElement =
      startTag("bookmark",
               {{"href", uri}, {"added", stamp}, {"modified", stamp}, {"visited", stamp}},
               false) +
      "\n    " + infoElement + "\n  </bookmark>";

  // A blank text is no XML document, so it is replaced by a new one before the parser sees it.
  if (xbel.find_first_not_of(" \t\r\n") == std::string::npos) {
    xbel = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
           "      xmlns:bookmark=\"" + std::string(kBookmarkNs) + "\"\n"
           "      xmlns:mime=\"" + std::string(kMimeNs) + "\"\n>\n  " +
           bookmarkElement + "\n</xbel>\n";
    return true;
  }

  Scan scan;
  // Decoded once here because onStart compares it with each decoded href.
  scan.uri = percentDecoded(uri);
  scan.application = application;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) {
    error = "out of memory";
    return false;
  }
  scan.parser = parser;
  XML_SetUserData(parser, &scan);
  XML_SetElementHandler(parser, onStart, onEnd);
  // The whole text goes in as one final piece, so unclosed elements are reported as errors and not
  // as waiting for more input.
  const bool parsed = XML_Parse(parser, xbel.data(), static_cast<int>(xbel.size()), 1) ==
                      XML_STATUS_OK;
  if (!parsed) {
    // Line and error code have to be read before the parser is freed.
    error = std::string("not well-formed XML (line ") +
            std::to_string(XML_GetCurrentLineNumber(parser)) + "): " +
            XML_ErrorString(XML_GetErrorCode(parser));
  }
  XML_ParserFree(parser);
  if (!parsed) return false;
  if (!scan.rootIsXbel) {
    error = "not an XBEL document";
    return false;
  }

  std::vector<Splice> splices;
  bool prefixed = false;  // the change adds elements with the bookmark: and mime: prefixes
  const Span& bm = scan.bookmark;
  if (!bm.found) {
    prefixed = true;
    // An empty root has no end tag to insert before, so its tag is replaced by an opened one
    // around the bookmark.
    if (scan.root.endLength == 0) {  // <xbel .../>: opened and closed around the bookmark
      Attributes root = scan.root.attributes;
      if (!attribute(root, "xmlns:bookmark")) setAttribute(root, "xmlns:bookmark", kBookmarkNs);
      if (!attribute(root, "xmlns:mime")) setAttribute(root, "xmlns:mime", kMimeNs);
      // Leaving this true would add a second splice inside the tag that is being replaced.
      prefixed = false;  // declared here
      splices.push_back({scan.root.start, scan.root.startLength,
                         startTag("xbel", root, false) + "\n  " + bookmarkElement +
                             "\n</xbel>"});
    } else {
      splices.push_back({scan.root.end, 0, "  " + bookmarkElement + "\n"});
    }
  } else {
    Attributes attributes = bm.attributes;
    // The time of first adding is kept; only the modified and visited times move on.
    if (!attribute(attributes, "added")) setAttribute(attributes, "added", stamp);
    setAttribute(attributes, "modified", stamp);
    setAttribute(attributes, "visited", stamp);
    if (bm.endLength == 0) {
      prefixed = true;
      splices.push_back({bm.start, bm.startLength,
                         startTag("bookmark", attributes, false) + "\n    " + infoElement +
                             "\n  </bookmark>"});
    } else {
      // Only the start tag is exchanged, so title, groups and entries of other programs inside the
      // bookmark survive.
      splices.push_back({bm.start, bm.startLength, startTag("bookmark", attributes, false)});
      if (scan.app.found) {
        Attributes app = scan.app.attributes;
        const std::string* count = attribute(app, "count");
        // Converted to a number before setAttribute, which may reallocate the vector that `count`
        // points into. A count of "3" becomes 4; a missing, unreadable or negative one becomes 1.
        const long before = count ? std::strtol(count->c_str(), nullptr, 10) : 0;
        setAttribute(app, "modified", stamp);
        setAttribute(app, "count", std::to_string(std::max(0L, before) + 1));
        // The tag keeps its form, empty or open, since an end tag further on still has to match
        // it.
        splices.push_back({scan.app.start, scan.app.startLength,
                           startTag("bookmark:application", app, scan.app.endLength == 0)});
      } else if (scan.applications.found && scan.applications.endLength > 0) {
        // The applications element was recognised by its "bookmark:" prefix, and the new entry
        // uses no other, so `prefixed` stays false here and in the next branch.
        splices.push_back({scan.applications.end, 0, "  " + appElement + "\n        "});
      } else if (scan.applications.found) {
        splices.push_back({scan.applications.start, scan.applications.startLength,
                           applicationsElement});
      } else if (scan.metadata.found && scan.metadata.endLength > 0) {
        prefixed = true;
        splices.push_back({scan.metadata.end, 0, "  " + applicationsElement + "\n      "});
      } else if (scan.info.found && scan.info.endLength > 0) {
        prefixed = true;
        splices.push_back({scan.info.end, 0, "  " + metadataElement + "\n    "});
      } else {
        prefixed = true;
        splices.push_back({bm.end, 0, "  " + infoElement + "\n  "});
      }
    }
  }
  // The prefixes the new elements use, declared on the root when it lacks them.
  if (prefixed) {
    std::string declarations;
    if (!attribute(scan.root.attributes, "xmlns:bookmark"))
      declarations += " xmlns:bookmark=\"" + std::string(kBookmarkNs) + "\"";
    if (!attribute(scan.root.attributes, "xmlns:mime"))
      declarations += " xmlns:mime=\"" + std::string(kMimeNs) + "\"";
    if (!declarations.empty()) {
      // Before the root tag's closing ">" or "/>".
      long at = scan.root.start + scan.root.startLength - 1;
      if (at > scan.root.start && xbel[static_cast<size_t>(at - 1)] == '/') --at;
      splices.push_back({at, 0, declarations});
    }
  }
  // Applied from the back of the text to the front, because a replacement shifts everything behind
  // it. With edits at 200 and 500, doing 500 first leaves offset 200 valid; the other way round,
  // 500 would point to the wrong place.
  std::sort(splices.begin(), splices.end(),
            [](const Splice& a, const Splice& b) { return a.at > b.at; });
  for (const Splice& splice : splices)
    xbel.replace(static_cast<size_t>(splice.at), static_cast<size_t>(splice.length), splice.text);
  return true;
}

bool addRecentlyUsedFile(const std::string& xbelPath, const std::string& path, std::time_t when,
                         std::string& error) {
  std::string text;
  std::error_code code;
  // A file that doesn't exist leaves `text` empty, from which addRecentlyUsed makes a new
  // document.
  if (fs::exists(fs::u8path(xbelPath), code)) {
    if (!readWholeFile(xbelPath, text)) {
      error = xbelPath + ": cannot be read: " + std::strerror(errno);
      return false;
    }
    if (text.find_first_not_of(" \t\r\n") == std::string::npos && !text.empty()) {
      error = xbelPath + ": empty";
      return false;
    }
  }
  // Desktop programs replace "%u" with the file's URI when they run the command. The single quotes
  // around it become "&apos;" in the attribute.
  if (!addRecentlyUsed(text, path, trackMimeType(path), "Tarnvik", "'tarnvik %u'", when,
                       error)) {
    error = xbelPath + ": " + error;
    return false;
  }
  // Reached only when the change succeeded, so a list that can't be parsed is never overwritten.
  return writeFileAtomically(xbelPath, text, error);
}
