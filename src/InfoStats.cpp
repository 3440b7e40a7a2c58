#include <ostream>

#include "InfoCommands.h"

int infoStats(const std::string& path, const long*, std::ostream&, std::ostream& err) {
  err << "tarnvik-info: track statistics are not built yet: " << path << "\n";
  return 1;
}
