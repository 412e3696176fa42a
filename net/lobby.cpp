#include "net/lobby.h"

void* DirectPlayLobbyInterface;

// Not yet built.
void RegisterLobbyApplication()
{
}

void InitLobbyConnection()
{
}

void ReleaseLobbyConnection()
{
}
