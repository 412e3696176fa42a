#include "race/start_data.h"

#include "shell/placeholder_calls.h"

StartDataRecord StartData;

// Not yet built.
void ClearStartData()
{
    NotePlaceholderCall("ClearStartData");
}
