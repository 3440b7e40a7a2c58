// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of GPX reading: expat parsing FILE with empty element and text
// handlers, fed in 1 MB pieces straight into its own buffer as the direct
// reader feeds it. Prints the number of start tags (so that the parse cannot
// be left out) and exits 1 when the file is not well-formed.
//
//   expat_floor FILE
#include <expat.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kPiece = 1 << 20;

void XMLCALL onStart(void* data, const XML_Char*, const XML_Char**) {
  ++*static_cast<unsigned long*>(data);
}
void XMLCALL onEnd(void*, const XML_Char*) {}
void XMLCALL onText(void*, const XML_Char*, int) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: expat_floor FILE\n");
    return 2;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(argv[1], "rb"), &std::fclose);
  if (!file) {
    std::perror(argv[1]);
    return 2;
  }
  // The encoding the file declares (expat reads UTF-8 and ISO-8859-1 itself).
  XML_Parser parser = XML_ParserCreate(nullptr);
  unsigned long starts = 0;
  XML_SetUserData(parser, &starts);
  XML_SetElementHandler(parser, &onStart, &onEnd);
  XML_SetCharacterDataHandler(parser, &onText);
  int status = 0;
  for (;;) {
    void* buffer = XML_GetBuffer(parser, kPiece);
    if (!buffer) {
      status = 2;
      break;
    }
    const size_t got = std::fread(buffer, 1, kPiece, file.get());
    if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
      std::fprintf(stderr, "%s: line %lu: %s\n", argv[1], XML_GetCurrentLineNumber(parser),
                   XML_ErrorString(XML_GetErrorCode(parser)));
      status = 1;
      break;
    }
    if (got == 0) break;
  }
  XML_ParserFree(parser);
  if (status == 0) std::printf("%lu start tags\n", starts);
  return status;
}
