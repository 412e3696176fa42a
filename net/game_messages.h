// Game messages of network races.
#pragma once

// Sends the horn message of the local player.
void SendHorn();
