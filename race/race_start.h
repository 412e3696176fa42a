// Race start: the main-loop state that turns the start data into a running race, the set-up every
// start and restart shares, and the initialiser of each game type.
#pragma once

constexpr int RACE_SETUP_LOAD_STEPS = 19;
constexpr int RACE_RESTART_LOAD_STEPS = 5;

void StartRace();
// Brings the level to a new race of the start data; the caller wraps it in the loading screen.
void SetupRace();

void InitTimeTrialMode();
void InitSoloMode();
void InitReplayMode();
void InitRaceMode();
void InitDemoMode();
void InitFrontEndMode();
void InitNetworkMode();
