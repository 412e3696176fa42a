#include "shell/colour_table.h"

uint16_t* ColourTable;

// Not yet built.
void BuildColourTable() {}

void FreeColourTable() {}
