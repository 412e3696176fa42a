// The car body's per-frame update handlers, one for each kind of player.
#pragma once

struct GameObject;

void LocalCarUpdate(GameObject* body);
void RemoteCarUpdate(GameObject* body);
void ComputerCarUpdate(GameObject* body);
void GhostCarUpdate(GameObject* body);
void ReplayCarUpdate(GameObject* body);
