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
    {311, "Best Lap"},
    {312, "Last Lap"},
    {313, "Lap"},
    {314, "Race"},
    {315, "Lap"},
    {316, "ghost split"},
    {317, "Ghost"},
    {318, "Challenge"},
    {319, "Challenge Time Beaten!"},
    {320, "time"},
    {321, "Game  Results"},
    {322, "Race  Results"},
    {452, "DEMO"},
    {453, "LOADINGFRONTEND"},
    {454, "LOADINGCREDITS"},
    {471, "RECORD"},
    {472, "SCALED"},
    {473, "FINISHED"},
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
