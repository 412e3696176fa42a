/*
 * Holds the lobby interface pointer, null until something sets it, and notes lobby calls by name
 * without connecting.
 */
#include "net/lobby.h"

#include "shell/placeholder_calls.h"

void* DirectPlayLobbyInterface;

// Not yet built.
void RegisterLobbyApplication()
{
    NotePlaceholderCall("RegisterLobbyApplication");
}

void InitLobbyConnection()
{
    NotePlaceholderCall("InitLobbyConnection");
}

void ReleaseLobbyConnection()
{
    NotePlaceholderCall("ReleaseLobbyConnection");
}
