// Stand-in for the combo box's per-renderer arrow cache, linked into GUI tests, the gallery and
// the benchmark only while the toolkit is built without GuiComboBox.cpp (the build adds this
// file only then). The engine calls it before it destroys a renderer; there is nothing to
// release when no combo box exists.
#include "GuiComboBox.h"

__attribute__((weak)) void GuiComboBox::ReleaseArrowTexture(SDL_Renderer* /*renderer*/) {}
