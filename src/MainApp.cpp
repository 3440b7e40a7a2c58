// Placeholder entry point until the viewer's engine lands.
#include <cstdio>

#include "tarnvik_version.h"

int main() {
  std::fprintf(stderr, "%s: the viewer window is not built yet; use tarnvik-info.\n",
               TARNVIK_VERSION_STRING);
  return 1;
}
