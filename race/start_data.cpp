#include "race/start_data.h"

StartDataRecord StartData;

// Not yet built.
void ClearStartData() {}
