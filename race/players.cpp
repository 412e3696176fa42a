#include "race/players.h"
#include "shell/placeholder_calls.h"

Player* ActivePlayerList;
Player* LocalPlayer;
Player* PlayerTable;
FinishEntry FinishTable[FINISH_TABLE_ENTRIES];

// Not yet built.
void InitPlayerTable()
{
    NotePlaceholderCall("InitPlayerTable");
}

void RemoveAllPlayers()
{
    NotePlaceholderCall("RemoveAllPlayers");
}
