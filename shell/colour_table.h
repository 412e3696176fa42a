// The sepia colour table of the old-film mode.
#pragma once

void BuildColourTable();
void FreeColourTable();
