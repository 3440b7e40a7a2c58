// SPDX-License-Identifier: GPL-3.0-or-later
// Registers the engine and font shared by the list, tree list and combo box tests.

#include "ListsTestSupport.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new liststest::Environment);
}  // namespace
