// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's entry point.
#include "app/TarnvikEngine.h"

int main(int argc, char** argv) { return runTarnvik(argc, argv); }
