/*
 * Gives the network game's calls empty bodies: they change no state, and ClockSyncDue answers that
 * nothing is due.
 */
#include "net/net_game.h"

// Not yet built.
void UpdateNetTimers()
{
}

void UpdateHostReadyWait()
{
}

int ClockSyncDue()
{
    return 0;
}

void SendClockSyncRequest()
{
}

void ReceiveNetMessages()
{
}

void SendObjectStates()
{
}

void UpdateChatInput()
{
}

void SendPlayerReady()
{
}

void ResetNetWaitState()
{
}

void HostRestartRace()
{
}

void ClientRestartRace()
{
}

void ReleaseDirectPlay()
{
}
