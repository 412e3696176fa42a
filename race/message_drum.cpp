#include "race/message_drum.h"
#include "shell/placeholder_calls.h"

int32_t MessageDrumOn = 0;

// Not yet built.
void LoadMessageDrum()
{
    NotePlaceholderCall("LoadMessageDrum");
}

void FreeMessageDrum()
{
    NotePlaceholderCall("FreeMessageDrum");
}

void UpdateMessageDrum()
{
}

void DrawMessageDrum()
{
}
