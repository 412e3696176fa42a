// The per-frame work of a network game and the race messages it sends.
#pragma once

void UpdateNetTimers();
void UpdateHostReadyWait();
// 1 when the host's clock-sync request is due.
int ClockSyncDue();
void SendClockSyncRequest();
void ReceiveNetMessages();
void SendObjectStates();
void UpdateChatInput();
void SendPlayerReady();
void ResetNetWaitState();
void HostRestartRace();
void ClientRestartRace();
void ReleaseDirectPlay();
