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

struct Car;
// 1 when the stored ghost lap was read.
int LoadGhost();
void ClearGhost();
void PlaceGhostCar();
void StartGhostRecording(Player* player);
void RecordGhostSample(Car* car);
// Not yet built: the lap samples of the time-trial driver, the lap kept as the ghost and its
// file.
void StoreGhostSample(Player* player);
void KeepGhostLap();
void SaveGhost();
// The time of the ghost lap on show, ms; what no lap beats when there is none.
int32_t GhostLapTime();
// The ghost lap's split time i, ms.
int32_t GhostSplitTime(int split);
