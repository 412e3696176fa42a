// Drawing the cars: the per-frame part matrices, the opaque car pass of each camera view, the
// cars' ground shadows and the skid marks.
#pragma once
#include <cstdint>

struct Aerial;
struct Car;
struct Model;
struct Player;

constexpr int CAR_SHADOW_ROWS = 35;
// Below this view depth a car is drawn at its finest level of detail.
constexpr float CAR_LOD_FIRST_DEPTH = 960.0f;
constexpr float CAR_LOD_STEP_DEPTH = 384.0f;
constexpr float CAR_DRAW_RADIUS = 70.0f;

// Car space, y down; the image on the shadow page in pixels.
struct CarShadowBox
{
    float Left, Right, Front, Back, Height;
    float U, V, DU, DV;
};

// One row per built-in car type; SpareCarShadow serves every further type.
extern const CarShadowBox CarShadowTable[CAR_SHADOW_ROWS];
extern CarShadowBox SpareCarShadow;
// Set once the shadow pass has run with shadows on: ground shadows then darken by subtraction.
extern int32_t SubtractiveShadows;

// While set the wheels are drawn as camera-facing discs from the still env page.
extern uint8_t DebugWheelDiscs;
extern float TranslucentWavePhase;
extern float TranslucentWaveOffset;

// The car passes of a camera view, and the car part matrices they draw with.
// Each frame's part matrices: TurnCarParts, then PlaceUnplacedCarParts.
void UpdateCarPartMatrices();
// What of the parts carries from frame to frame (the spinners' turn, the aerials, the
// translucent wave). A frame that draws nothing needs only this.
void TurnCarParts();
// Places every car's parts at its pose when a frame turned them since they were last placed.
void PlaceUnplacedCarParts();
void SetCarPartMatrices(Car* car);
void DrawCars();
void DrawCar(Player* player);
void DrawCarShadows();
void DrawTranslucentCars();
void DrawTranslucentCar(Player* player);
// The spinning lock-on marker over the car the player's homing weapon follows.
void DrawTargetMarker(Player* player);

// Once a frame before the views: the aerial's drawn points, keeping the last frame's for the
// trail unless the game is paused.
void UpdateCarAerialPoints(Car* car, int paused);
// The aerial's segments from its drawn points, and its trail into the line quads.
void DrawCarAerial(Aerial* aerial, Model* section, Model* top, uint16_t flags);

// The level of detail for a view depth, 0 finest .. 4.
int CarDetailLevel(float depth);
// levels[level], or the nearest finer level that has polygons; none when even level 0 is empty.
Model* CarPartModel(Model* levels, int level);
// The table row of the car's type, or the spare row sized to its body; none without a body.
const CarShadowBox* CarShadowBoxFor(const Car& car);
// 128, fading out and back in while the car is put back on the track.
int CarShadowShade(const Car& car);
// The player's car is the one the current camera sits in.
bool CameraSitsInCar(const Player* player);
