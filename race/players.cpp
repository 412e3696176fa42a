#include "race/players.h"

Player* ActivePlayerList;
Player* LocalPlayer;
Player* PlayerTable;
