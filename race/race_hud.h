// The in-race display and the overlays drawn over the main view.
#pragma once
#include <cstdint>

// 1 once every player has finished.
extern int32_t AllPlayersFinished;

// The display's timers and counters for this frame; called before any drawing.
void UpdateRaceHud();
void DrawRaceHud();
void DrawReplayBanner();
void DrawStarFound();
void DrawNameTags();
