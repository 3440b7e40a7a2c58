// Small definitions shared by the viewer's sources.
#pragma once

// Marks a literal as a message id for the catalog (xgettext keyword N_)
// without translating it here; the text is translated where it is shown.
#define N_(text) text
