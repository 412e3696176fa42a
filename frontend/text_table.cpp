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

// Not yet built: only the texts the loading screen, the race display and the championship show.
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
    {78, "Yes"},
    {79, "No"},
    {196, "Are you sure?"},
    {243, "M"},
    {244, "R"},
    {290, "Car"},
    {297, "You have"},
    {298, "Try Left."},
    {299, "Tries Left."},
    {300, "st"},
    {301, "nd"},
    {302, "rd"},
    {303, "th"},
    {304, "CONGRATULATIONS!"},
    {305, "YOU QUALIFIED"},
    {306, "CONGRATULATIONS!"},
    {307, "CHAMPIONSHIP FINISHED!"},
    {308, "YOU FAILED TO QUALIFY!"},
    {310, "pnts"},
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
    {333, "Game Over!  Better Luck Next Time!"},
    {451, "TRYAGAIN"},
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

const char* TextOrEmpty(int id)
{
    const char* t = id >= 0 && id < TEXT_TABLE_SIZE ? TextTable[id] : nullptr;
    return t ? t : "";
}

// Not yet built.
int LoadLanguage(int)
{
    NotePlaceholderCall("LoadLanguage");
    return 1;
}
