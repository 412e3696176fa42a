// The sepia colour table of the old-film mode.
#pragma once
#include <cstdint>

constexpr int COLOUR_TABLE_SIZE = 32768;

// 15-bit colour (red highest) to its sepia colour; none until built.
extern uint16_t* ColourTable;

void BuildColourTable();
void FreeColourTable();
