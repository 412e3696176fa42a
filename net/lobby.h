// Lobby registration and lobby-started sessions.
#pragma once

// Set after start-up exactly when a lobby started the program.
extern void* DirectPlayLobbyInterface;

void RegisterLobbyApplication();
void InitLobbyConnection();
void ReleaseLobbyConnection();
