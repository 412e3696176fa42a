// A car's own sounds: the engine over the revs, the body scraping and the wheels skidding on
// their surfaces, and the steering servo of the player's car.
#pragma once
#include <cstdint>

#include "physics/surface_materials.h"

struct Car;
struct Player;

// The sample a body scraping on, or wheels skidding on, each surface play.
extern const int32_t ScrapeSampleTable[SURFACE_MATERIAL_COUNT];
extern const int32_t SkidSampleTable[SURFACE_MATERIAL_COUNT];

constexpr int32_t ENGINE_PRIORITY_LOCAL = 4;
constexpr int32_t ENGINE_PRIORITY_OTHER = 1;

// The class sample of the car's engine, looping at the body (freed first when it had one);
// none on the front-end level and for the ghost.
void StartCarEngineSound(Player* player);
// Every frame: engine pitch and volume, scrape, skid and servo; each is created on demand and
// freed when it stops.
void UpdateCarSounds(Player* player);
void FreeCarSounds(Car* car);
