#include "frontend/text_table.h"

#include "shell/placeholder_calls.h"

const char* TextTable[TEXT_TABLE_SIZE];

namespace
{
struct BuiltInText
{
    int id;
    const char* text;
};

// Not yet built: only the texts the loading screen and the finish message show.
const BuiltInText BuiltInTexts[] = {
    {3, "Multiplayer"},
    {29, "Single Race"},
    {30, "Time Trial"},
    {31, "Battle Tag"},
    {32, "Practice"},
    {34, "Championship"},
    {36, "Diderevav Uderove2"},
    {40, "Stunt Arena2"},
    {50, "Bronze Cup"},
    {51, "Silver Cup"},
    {52, "Gold Cup"},
    {53, "Platinum Cup"},
    {243, "M"},
    {244, "R"},
    {300, "st"},
    {301, "nd"},
    {302, "rd"},
    {303, "th"},
    {452, "DEMO"},
    {453, "LOADINGFRONTEND"},
    {454, "LOADINGCREDITS"},
    {476, "REPLAY"},
};

const bool TextTableFilled = []
{
    for (const BuiltInText& t : BuiltInTexts)
    {
        TextTable[t.id] = t.text;
    }
    return true;
}();
} // namespace

// Not yet built.
int LoadLanguage(int)
{
    NotePlaceholderCall("LoadLanguage");
    return 1;
}
