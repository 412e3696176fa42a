#include "frontend/text_table.h"

// Not yet built.
int LoadLanguage(int)
{
    return 1;
}
