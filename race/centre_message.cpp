#include "race/centre_message.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void ClearCentreMessage()
{
    NotePlaceholderCall("ClearCentreMessage");
}

void ShowCentreMessage(const char*, const char*, uint32_t, uint32_t, int32_t, float)
{
}
