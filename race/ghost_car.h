// The time-trial ghost car.
#pragma once
#include <cstdint>

// Ghost cars are loaded, drawn and offered to the picture-in-picture window only while it is
// set; nothing sets it.
extern int32_t GhostCarShown;

struct Player;
// The player of the time-trial ghost car; none when there is no ghost.
extern Player* GhostPlayer;

// The ghost's own light, taken only while ghosts are shown.
void AddGhostLight();
void RemoveGhostLight();

// The time-trial ghost is on for this race; the ghost lap was read and is usable.
extern int32_t GhostOn;
extern int32_t GhostValid;
// Set when a driven lap was kept as the ghost lap.
extern int32_t GhostChanged;

struct GhostLap;
// The lap the ghost re-drives and the file keeps.
extern GhostLap GhostLapRecord;
// The lap being driven: only the samples its motion does not predict.
extern GhostLap GhostRecording;
extern int32_t GhostPlaybackIndex;

struct Car;
// 1 when the ghost file of the race's track variant was read and is this level's; a file whose
// checksum fails shows "Dodgy Ghost File". The lap is kept only on success.
int LoadGhost();
// The ghost lap into the driver's file of the variant, replacing it whole; 1 when written.
int SaveGhost();
void ClearGhost();
// Creates the ghost player, or puts it back, at the start of the ghost lap.
void PlaceGhostCar();
// An empty recording headed with the player's car type and name.
void StartGhostRecording(Player* player);
// Once a race frame: a sample of the driver's car, at most every 75 ms, kept only when the last
// two kept samples do not already predict it.
void RecordGhostSample(Car* car);
// At a lap's end: the lap time, and the car where it crossed the line.
void StoreGhostSample(Player* player);
// The recording becomes the ghost lap; 1 when kept (the ghost is on, the recording has samples
// and the ghost source is the driver's own).
int KeepGhostLap();
// The ghost car where the ghost lap was at this race time, its wheels turning with it.
void MoveGhostCar(Car* car);
// The time of the ghost lap on show, ms; what no lap beats when there is none.
int32_t GhostLapTime();
// The ghost lap's split time i, ms.
int32_t GhostSplitTime(int split);
