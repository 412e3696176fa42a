#include "race/best_times.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void LoadBestTimes(int32_t, int32_t, int32_t)
{
    NotePlaceholderCall("LoadBestTimes");
}

void SaveBestTimes()
{
    NotePlaceholderCall("SaveBestTimes");
}
