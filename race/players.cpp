#include "race/players.h"

Player* ActivePlayerList;
