// SPDX-License-Identifier: GPL-3.0-or-later
// The character encoding of a GPX text: texts in another encoding than UTF-8
// are converted to UTF-8 before they are cleaned and parsed.
#pragma once

#include <cstddef>
#include <string>

// When `data` (of `size` bytes) starts with a UTF-16 byte order mark, or its
// XML declaration names an encoding other than UTF-8 or ASCII that the
// system's iconv knows (ISO-8859-1, windows-1252, ...), puts the text
// converted to UTF-8 into `utf8` and returns true. The declaration in the
// result then names UTF-8, and a byte that is no character of the encoding
// becomes U+FFFD. Returns false, leaving `utf8` alone, when the text is to be
// read as it is (UTF-8, no declaration, an encoding iconv does not know, or
// UTF-16 or UTF-32 declared by an 8-bit text without a byte order mark).
bool decodeToUtf8(const char* data, size_t size, std::string& utf8);

// True when decodeToUtf8 would convert a text that starts with `head` (its
// first encodingHeadSize() bytes, or all of it when it is shorter): it has a
// UTF-16 byte order mark or declares an encoding other than UTF-8 or ASCII.
bool namesOtherEncoding(const char* head, size_t size);
// How many bytes of a text tell its encoding.
size_t encodingHeadSize();

// The conversion of decodeToUtf8 done piece by piece, for a text too large
// to be held twice: the pieces converted one after the other give the same
// text as decodeToUtf8 gives for the whole.
class Utf8Decoder {
 public:
  Utf8Decoder() = default;
  ~Utf8Decoder();
  Utf8Decoder(const Utf8Decoder&) = delete;
  Utf8Decoder& operator=(const Utf8Decoder&) = delete;

  // Prepares the conversion of a text that starts with `head` (as for
  // namesOtherEncoding). False when it is to be read as it is, or when iconv
  // does not know its encoding (which unknownEncoding() then names).
  bool start(const char* head, size_t size);
  // Appends the next `size` bytes of the text, converted, to `out`, the
  // first piece from the start of the text; `last` for the final one (which
  // may be empty). Some output may be held back until a later piece.
  void convert(const char* data, size_t size, bool last, std::string& out);
  const std::string& unknownEncoding() const { return mUnknown; }

 private:
  void* mConverter = nullptr;  // iconv_t
  size_t mSkip = 0;            // bytes of a byte order mark still to skip
  std::string mPending;        // the start of a character cut off by a piece
  std::string mHead;           // converted text held until its declaration is renamed
  bool mHeadDone = false;
  std::string mUnknown;
};
