#include "race/centre_message.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void ClearCentreMessage()
{
    NotePlaceholderCall("ClearCentreMessage");
}
