#include "race/players.h"

Player* ActivePlayerList;
Player* PlayerTable;
