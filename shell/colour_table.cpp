#include "shell/colour_table.h"

// Not yet built.
void BuildColourTable() {}

void FreeColourTable() {}
