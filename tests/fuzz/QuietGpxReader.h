// SPDX-License-Identifier: GPL-3.0-or-later
// What the GPX fuzz targets share: the reader's debug records and Mini-XML's
// parse errors go nowhere (they would drown the fuzzer's own output), and
// small leaks inside libtidy on some malformed texts, which are the library's
// own, are not reported. (The sanitizer test run keeps full leak checking for
// the reader's use of Tidy.) Included once per target.
#pragma once

#include <cstdio>

#include <mxml.h>

#include "holmarkc.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libtidy.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  holmark_debug_out = std::fopen("/dev/null", "w");
  mxmlSetErrorCallback([](const char*) {});
  return 0;
}
