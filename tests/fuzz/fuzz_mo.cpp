// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the toolkit's .mo reader: registers every input as a catalog
// and checks that each parsed entry is found again by a lookup.
//
// Memory stays bounded: the runtime keeps every registered catalog for the
// life of the process, so the target drops them all after each input through
// the runtime's test-only reset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GuiTranslation.h"
#include "detail/GuiTranslationDetail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace holmarkgui::detail;
  Catalog catalog;
  const bool parsed = parseMo(data, size, catalog);
  const bool registered = hmTrAddMoData("fuzz", "de-AT", data, size);
  if (parsed != registered) std::abort();
  if (registered) {
    for (const auto& [id, translation] : catalog) {
      // Ids and translations were cut at their first NUL, so c_str() is whole.
      if (std::strcmp(translateFor("fuzz", "de_AT", id.c_str()), translation.c_str()) != 0)
        std::abort();
    }
  }
  resetForTesting();
  return 0;
}
