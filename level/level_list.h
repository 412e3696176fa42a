// The level list.
#pragma once

void FindLevels();
void FreeUserLevels();
