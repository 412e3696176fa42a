// The car record embedded in every player: wheels and springs, part offsets, the bounding box and
// simple spheres, timers, and the car's loaded models and collision shapes.
#pragma once
#include <cstdint>

#include "cars/car_info.h"
#include "maths/matrix.h"
#include "maths/quaternion.h"
#include "maths/vector.h"
#include "physics/collision_skin.h"
#include "physics/rigid_body.h"
#include "scene/models.h"

struct GameObject;
struct Player;
struct SkidMark;
struct Sound3D;
struct SurfaceMaterial;
struct WheelContact;

constexpr int CAR_WHEEL_COUNT = 4;
constexpr int REMOTE_CAR_STATE_COUNT = 3;
// The car that drives either way up.
constexpr int32_t REVERSIBLE_CAR_TYPE = 22;
// The shop trolley takes the object texture page.
constexpr int32_t TROLLEY_CAR_TYPE = 28;
constexpr int32_t CAR_TEXTURE_PAGE_BASE = 10;
constexpr int32_t TROLLEY_TEXTURE_PAGE = 320;
constexpr int32_t CAR_SHARED_TEXTURE_PAGE = 315;
constexpr int CAR_MODEL_LEVELS = 5;
constexpr int CAR_PART_OFFSET_COUNT = 19;
constexpr float CAR_BEST_LAP_NONE_MS = 300000.0f;
constexpr float CAR_ZAPPED_IDLE = -3.0f;
constexpr float CAR_REPOSITION_TIME = 2.0f;
constexpr float WHEEL_OIL_RECOVERY_TIME = 2.5f;

enum WheelFlags : uint32_t
{
    WHEEL_PRESENT = 0x1,
    WHEEL_TURNABLE = 0x2,
    WHEEL_POWERED = 0x4,
    WHEEL_SPINNING = 0x10,
    WHEEL_SLIDING = 0x20,
    WHEEL_ON_OIL = 0x80,
    WHEEL_CONTACT_FLOOR = 0x100,
    WHEEL_CONTACT_WALL = 0x200,
    WHEEL_CONTACT_SIDE = 0x400,
};
constexpr uint32_t WHEEL_IN_CONTACT = WHEEL_CONTACT_FLOOR | WHEEL_CONTACT_WALL | WHEEL_CONTACT_SIDE;
// What a wheel keeps from one step's world collision to the next.
constexpr uint32_t WHEEL_KEPT_FLAGS = WHEEL_PRESENT | WHEEL_TURNABLE | WHEEL_POWERED | WHEEL_ON_OIL;

// Where a skid mark starts, or the contact that extends it.
struct SkidStart
{
    int32_t Active;
    float SmokeTimer;
    Vector Point;
    Vector Direction;
    Vector Normal;
    float HalfWidth;
};

struct Wheel
{
    uint32_t Flags;
    float Mass;
    float InvMass;
    float Inertia;
    float InvInertia;
    float Radius;
    float Gravity;
    float Grip;
    float StaticFriction;
    float KineticFriction;
    float BaseStaticFriction;
    float BaseKineticFriction;
    float SteerRatio;
    float EngineRatio;
    float AxleFriction;
    float SweptBox[6];
    float SuspensionPosition; // along the body's up row; negative is compressed
    float SpinAngle;
    float SuspensionVelocity;
    float SpinVelocity;
    float SuspensionAcceleration;
    float SpinAcceleration;
    float SuspensionForce; // impulses gathered for the next step
    float SpinTorque;
    float MaxTravel;
    float EngineTorqueFactor;
    Matrix SpinMatrix;
    Vector Position; // world: where the model is drawn
    Vector PreviousPosition;
    Vector Centre; // world: the centre of the collision sphere
    Vector PreviousCentre;
    Matrix SteerMatrix;
    float SteerAngle;
    SkidStart Skid;
    float TimeSinceSliding;
    const SurfaceMaterial* SkidSurface;
    SkidMark* OpenSkidMark;
    float SkidWidth;
    float OilTimer;
    int32_t SurfaceIndex; // -1 none
};

struct CarSpring
{
    float Stiffness;
    float Damping;
    float Restitution;
};

// A car state received from the network or the replay.
struct RemoteCarState
{
    int32_t Valid;
    Vector Position;
    Vector Velocity;
    Vector AngularVelocity;
    Quaternion Orientation;
    int8_t Steering;
    int8_t Throttle;
    uint16_t Flags;
    uint32_t RaceTime;
};

enum CarDrawMode
{
    CAR_DRAW_NONE = 0,
    CAR_DRAW_NORMAL = 1,
    CAR_DRAW_TRANSLUCENT = 2,
};

enum CarCornerFlags : uint8_t
{
    CAR_CORNER_SPRING = 0x1,
    CAR_CORNER_AXLE = 0x2,
    CAR_CORNER_PIN = 0x4,
    CAR_CORNER_WHEEL = 0x8,
};

enum CarPartFlags : uint8_t
{
    CAR_PART_SPINNER = 0x1,
    CAR_PART_AERIAL = 0x2,
};

// Indices of Car::PartOffsets.
enum CarPartOffset
{
    CAR_OFFSET_WHEEL_POSITION = 0, // 0-3
    CAR_OFFSET_WHEEL_CENTRE = 4,   // 4-7
    CAR_OFFSET_SPRING = 8,         // 8-11
    CAR_OFFSET_AXLE = 12,          // 12-15
    CAR_OFFSET_SPINNER = 16,
    CAR_OFFSET_AERIAL = 17,
    CAR_OFFSET_WEAPON = 18,
};

struct CarCornerParts
{
    float SpringLength;
    float AxleLength;
    float PinLength;
    Vector SpringPosition;
    Vector AxlePosition;
    Vector PinPosition;
    Matrix SpringMatrix;
    Matrix AxleMatrix;
    Matrix PinMatrix;
};

constexpr int AERIAL_SECTION_COUNT = 3;
constexpr int AERIAL_DRAW_POINT_COUNT = 5;

// Section 0 is the base on the car; 1 and 2 swing.
struct Aerial
{
    Vector Direction; // at rest, in body space
    float SectionLength;
    float Stiffness;
    float Damping;
    float ThirdSpring; // not read
    PointMass Sections[AERIAL_SECTION_COUNT];
    Vector WorldDirection; // of the last reset
    // The curve through the sections as drawn this frame and the last; the trail runs between.
    Vector Points[AERIAL_DRAW_POINT_COUNT];
    Vector PreviousPoints[AERIAL_DRAW_POINT_COUNT];
    int32_t TrailValid;
};

// One car type's models, loaded once and drawn by every car of that type in play. Their
// textured polygons carry the page of the car that loaded them; each car draws them with its
// own page. Freed with the last car that uses them.
struct CarModelSet
{
    int32_t Users;
    int32_t Page;
    // What the load read besides the files: a set is shared only under the same values.
    char ModelFile[CAR_MODEL_SLOT_COUNT][CAR_FILE_NAME_LENGTH];
    int32_t Brightness;
    int32_t Mirrored;
    int32_t OldFilm;
    Model Models[CAR_MODEL_SLOT_COUNT][CAR_MODEL_LEVELS];
    int32_t ModelLoaded[CAR_MODEL_SLOT_COUNT];
};
// At most one set per player.
constexpr int CAR_MODEL_SET_COUNT = 300;

struct CarModels
{
    uint8_t CornerFlags[CAR_CORNER_COUNT];
    uint8_t PartFlags;
    Vector BodyOffset;
    Vector WheelPositions[CAR_CORNER_COUNT];
    Vector SpringOffsets[CAR_CORNER_COUNT];
    Vector AxleOffsets[CAR_CORNER_COUNT];
    Vector PinOffsets[CAR_CORNER_COUNT];
    Vector WheelCentreOffsets[CAR_CORNER_COUNT];
    Vector SpinnerOffset;
    Vector AerialOffset;
    Vector AerialDirection;
    float WheelRadii[CAR_CORNER_COUNT];
    float SpringLengths[CAR_CORNER_COUNT];
    float AxleLengths[CAR_CORNER_COUNT];
    float PinLengths[CAR_CORNER_COUNT];
    float AerialLength;
    CarModelSet* Set; // none before the first load and after the free
    // The page the set's polygons carry, drawn as this car's own page.
    int16_t PolyPage;
    int16_t OwnPage;
    Model* BodyModel;
    Model* WheelModels[CAR_CORNER_COUNT];
    Model* SpringModels[CAR_CORNER_COUNT];
    Model* AxleModels[CAR_CORNER_COUNT];
    Model* PinModels[CAR_CORNER_COUNT];
    Model* SpinnerModel;
    Model* AerialSectionModel;
    Model* AerialTopModel;
    int32_t TexturePage; // -1 none loaded
    uint32_t EnvRgb;
    CollisionSkin Skin; // model-space hulls and spheres
};

struct Car
{
    CarCornerParts Corners[CAR_CORNER_COUNT];
    int32_t Type;
    Vector BodyModelPosition;
    Matrix EnvRollMatrix;
    CarModels* Models;
    float Steering; // -1 full left .. 1
    float PreviousSteering;
    float SteerRate;
    float MaxSteerAngle; // degrees
    float SteerScale;
    float SteerMod;
    float EngineVoltage; // -1 .. 1, positive forward
    float PreviousEngineVoltage;
    float EngineRate;
    float TopSpeed;
    float BaseTopSpeed;
    float DownForceMod;
    GameObject* Body;
    Wheel Wheels[CAR_WHEEL_COUNT];
    CarSpring Springs[CAR_WHEEL_COUNT];
    Matrix SpinnerMatrix; // local
    Matrix SpinnerWorldMatrix;
    Vector SpinnerPosition;
    Vector SpinnerAxis;
    float SpinnerAngVel;
    float BoundingBox[6]; // world x min, x max, y min, y max, z min, z max
    float MeanHalfSize;
    int32_t SimpleSphereCount;
    CollisionSphere SimpleSpheres[2];      // model space
    CollisionSphere SimpleWorldSpheres[2]; // centres kept current outside simulation play
    Vector BodyOffset;
    Vector PartOffsets[CAR_PART_OFFSET_COUNT];
    int32_t DrawState;
    // Set by the car drawing, cleared by the race frame before each frame's views.
    int32_t Drawn;
    // Set the first time the car is drawn in any view; never cleared.
    int32_t Seen;
    int32_t DrawMode; // CarDrawMode
    int32_t NextSplit;
    int32_t DirectionSignCounter;
    int32_t LapsCompleted;
    int32_t CurrentLapTime;
    int32_t LastLapTime;
    int32_t BestLapTime;
    int32_t FinishRaceTime;
    int32_t BestRaceTime;
    float Timer15Mph;
    float Best15Mph;
    float Timer25Mph;
    float Best25Mph;
    int32_t Timing15MphArmed;
    int32_t Timing25MphArmed;
    float EngineRevs;
    float MeanPoweredWheelSpeed;
    float TopEnd;
    float ZappedTimer;
    float AerialGrowth;
    struct Aerial Aerial;
    int32_t AddedBrightness;
    float Scale;
    int32_t PuttyBombCarried;
    int32_t PuttyBombState;
    float PuttyBombProtection;
    int32_t HasTag;
    float TagImmunity;
    float RepositionTimer;
    int32_t RepositionWord;
    float HitTimer;
    int32_t GroundPoundArmed;
    int32_t GroundPoundRequested;
    Vector RepositionTarget;
    Quaternion RepositionTargetOrientation;
    WheelContact* WheelContacts;
    int32_t WheelContactCount;
    int32_t SpareContactCounter;
    int32_t FloorContacts;
    int32_t UpsideDownContacts;
    // Owned by the car; none while silent.
    Sound3D* EngineSound;
    Sound3D* ScrapeSound;
    Sound3D* SkidSound;
    Sound3D* ServoSound;
    int32_t ScrapeSurface;
    int32_t SkidSurface;
    float ServoLevel;
    int32_t InWater;
    // Set once a remote car's history has failed: it then takes each fresh state whole until the
    // history is usable again.
    int32_t RemoteInterpolationStarted;
    int32_t RemoteStateCount;
    RemoteCarState RemoteStates[REMOTE_CAR_STATE_COUNT];
    int32_t RemoteStateOrder[REMOTE_CAR_STATE_COUNT]; // slots oldest .. newest
    // Flip and reposition presses of a remote car: the bits held now, the bits ever taken, and
    // the race time each was last taken.
    uint16_t RemoteActionsHeld;
    uint16_t RemoteActionsTaken;
    uint32_t RemoteActionTime[2];
    int32_t Class;
    int32_t Rating;
    int32_t Obtain;
    int32_t BestTime;
    int32_t Selectable;
    int32_t Repositioning;
    int32_t RepositionKeepShift;
    int32_t RepositionWaitForRest;
    int32_t Flipping;
    float FlipTimer;
    // The last state whose step came out finite, put back when a step does not.
    Vector GoodPosition;
    Quaternion GoodOrientation;
    int32_t SavedObjectCollision;
};

// For the reversible car: swaps the sign of the wheel ratios once the car has turned over.
void FlipWheelRatiosIfInverted(Car* car);
// Starts putting the player's car back on the track.
void StartCarReposition(Player* player);
// Clears a car before its first set-up.
void InitCar(Car* car);
// Frees the player's car models and the body's working collision.
void FreeCar(Player* player);
// The start pose of a grid slot on the current level.
void GetStartGridPosition(int32_t slot, Vector* position, Matrix* orientation);
// Turns car type carType of the car-info table into the player's car.
void SetupCar(Player* player, int32_t carType);
// Takes the car type's shared models (loading them for its first car) and the car's own page
// and collision; the free gives the models back and clears the car's pointers into them.
void LoadCarModels(Player* player, int32_t carType);
void FreeCarModels(Player* player);
// The shared model sets in use.
int CarModelSetCount();
// Puts the car's body at the pose, at rest, with every per-race car state reset.
void PlaceCar(Car* car, const Vector* position, const Matrix* orientation);
void HalveCarSize(Car* car);
// Lays the aerial straight up from its base, still.
void ResetAerial(Car* car);
// Every car type's selectable flag from the progress and the cheats.
void UpdateCarAvailability();
// The car type with that name, without regard to case; 34 when none has it.
int32_t FindCarInfoByName(const char* name);
constexpr int32_t CAR_TYPE_BY_NAME_NONE = 34;
// The body's box grown by each wheel's collision sphere.
void UpdateCarBoundingBox(Car* car);
// 1 when the car's body state, wheels and pending impulses are all finite.
int IsCarStateFinite(const Car* car);

// The calls of StartCarReposition, so its callers can be tested.
struct CarCallRecord
{
    int32_t RepositionCount;
    Player* RepositionPlayer;
};
extern CarCallRecord CarCalls;
