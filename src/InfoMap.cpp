/*
 * Rejects any path with a message on err, returning 1.
 */
#include <ostream>

#include "InfoCommands.h"

int infoMap(const std::string& path, bool, std::ostream&, std::ostream& err) {
  err << "tarnvik-info: reading OSM maps is not built yet: " << path << "\n";
  return 1;
}
