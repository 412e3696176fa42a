// The time-trial ghost car.
#pragma once
#include <cstdint>

// Ghost cars are loaded, drawn and offered to the picture-in-picture window only while it is
// set; nothing sets it.
extern int32_t GhostCarShown;

struct Player;
// The player of the time-trial ghost car; none when there is no ghost.
extern Player* GhostPlayer;

void RemoveGhostLight();

// The time-trial ghost is on for this race; the ghost lap was read and is usable.
extern int32_t GhostOn;
extern int32_t GhostValid;

struct GhostLap;
// The lap the ghost re-drives and the file keeps.
extern GhostLap GhostLapRecord;
extern int32_t GhostPlaybackIndex;

struct Car;
// 1 when the ghost file of the race's track variant was read and is this level's; a file whose
// checksum fails shows "Dodgy Ghost File". The lap is kept only on success.
int LoadGhost();
// The ghost lap into the driver's file of the variant, replacing it whole; 1 when written.
int SaveGhost();
void ClearGhost();
void PlaceGhostCar();
void StartGhostRecording(Player* player);
void RecordGhostSample(Car* car);
// Not yet built: the lap samples of the time-trial driver and the lap kept as the ghost.
void StoreGhostSample(Player* player);
void KeepGhostLap();
// The time of the ghost lap on show, ms; what no lap beats when there is none.
int32_t GhostLapTime();
// The ghost lap's split time i, ms.
int32_t GhostSplitTime(int split);
