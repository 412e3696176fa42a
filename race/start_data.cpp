#include "race/start_data.h"

// Not yet built.
void ClearStartData() {}
