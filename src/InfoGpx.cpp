/*
 * Rejects any path with a message on err and returns 1.
 */
#include <ostream>

#include "InfoCommands.h"

int infoGpx(const std::string& path, bool, std::ostream&, std::ostream& err) {
  err << "tarnvik-info: reading GPX files is not built yet: " << path << "\n";
  return 1;
}
