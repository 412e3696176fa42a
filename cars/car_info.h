// Car types as read from their parameter files (cars\<car>\Parameters.txt): the car-info table.
#pragma once
#include "maths/matrix.h"
#include "maths/vector.h"

#include <cstdint>

constexpr int CAR_NAME_LENGTH = 20;
constexpr int CAR_FILE_NAME_LENGTH = 64;
constexpr int CAR_MODEL_SLOT_COUNT = 19;
// Wheels, springs, axles and pins: one of each per corner.
constexpr int CAR_CORNER_COUNT = 4;
// The built-in car folders come first in the table, in a fixed order.
constexpr int BUILT_IN_CAR_TYPE_COUNT = 35;
// Speeds in the files are in mph.
constexpr float CAR_UNITS_PER_MPH = 89.445435f;

enum CarClass : int32_t
{
    CAR_CLASS_ELECTRIC = 0,
    CAR_CLASS_GLOW = 1,
    CAR_CLASS_OTHER = 2,
};

enum CarRating : int32_t
{
    CAR_RATING_ROOKIE = 0,
    CAR_RATING_AMATEUR = 1,
    CAR_RATING_ADVANCED = 2,
    CAR_RATING_SEMI_PRO = 3,
    CAR_RATING_PRO = 4,
};

enum Transmission : int32_t
{
    TRANSMISSION_FOUR_WHEEL = 0,
    TRANSMISSION_FRONT = 1,
    TRANSMISSION_REAR = 2,
};

struct BodyInfo
{
    int32_t ModelNum; // a model slot, -1 none
    Vector Offset;
    float Mass;
    Matrix Inertia;
    float Gravity;
    float Hardness;
    float Resistance;
    float AngRes;
    float ResMod;
    float Grip;
    float StaticFriction;
    float KineticFriction;
};

struct WheelInfo
{
    int32_t ModelNum;
    Vector Offset1; // the wheel position
    Vector Offset2; // the collision centre from Offset1
    float Radius;
    float Mass;
    float Gravity;
    float Grip;
    float StaticFriction;
    float KineticFriction;
    float AxleFriction;
    float SteerRatio;
    float EngineRatio;
    float MaxPos;
    float SkidWidth;
    float ToeIn; // always 0
    int32_t IsPresent;
    int32_t IsTurnable;
    int32_t IsPowered;
};

struct SpringInfo
{
    int32_t ModelNum;
    Vector Offset;
    float Length;
    float Stiffness;
    float Damping;
    float Restitution;
};

struct AxleInfo
{
    int32_t ModelNum;
    Vector Offset;
    float Length;
};

using PinInfo = AxleInfo;

struct SpinnerInfo
{
    int32_t ModelNum;
    Vector Offset;
    Vector Axis;
    float AngVel;
};

struct AerialInfo
{
    int32_t SecModelNum;
    int32_t TopModelNum;
    Vector Offset;
    Vector Direction;
    float Length;
    float Stiffness;
    float Damping;
};

struct CarAiInfo
{
    float UnderThresh;
    float UnderRange;
    float UnderFront;
    float UnderRear;
    float UnderMax;
    float OverThresh;
    float OverRange;
    float OverMax;
    float OverAccThresh;
    float OverAccRange;
    int32_t PickupBias;
    int32_t BlockBias;
    int32_t OvertakeBias;
    int32_t Suspension;
    int32_t Aggression;
};

struct CarInfo
{
    char ModelFile[CAR_MODEL_SLOT_COUNT][CAR_FILE_NAME_LENGTH]; // empty: no model
    char TPageFile[CAR_FILE_NAME_LENGTH];
    char CollFile[CAR_FILE_NAME_LENGTH];
    uint32_t EnvRgb; // 0x00RRGGBB
    char Name[CAR_NAME_LENGTH];
    float SteerRate;
    float SteerMod;
    float EngineRate;
    float TopSpeed; // units a second
    float MaxRevs;  // units a second
    float DownForceMod;
    Vector CoM;
    int32_t BestTime;
    int32_t Selectable; // set at start-up, never from the file
    Vector WeaponOffset;
    BodyInfo Body;
    WheelInfo Wheel[CAR_CORNER_COUNT];
    SpringInfo Spring[CAR_CORNER_COUNT];
    AxleInfo Axle[CAR_CORNER_COUNT];
    PinInfo Pin[CAR_CORNER_COUNT];
    SpinnerInfo Spinner;
    AerialInfo Aerial;
    CarAiInfo Ai;
    int32_t Class; // CarClass
    int32_t Rating;
    int32_t Obtain; // -1 none
    float TopEnd;   // mph, for the front-end bars
    float Acc;
    float Handling;
    float Weight;
    int32_t Trans; // Transmission
    int32_t Modified;
    int32_t ForeignTexture;
};

// The built-in car folders in car-type order.
extern const char* const BuiltInCarDirs[BUILT_IN_CAR_TYPE_COUNT];

// None, with a count of 0, until the table is loaded. Index n is car type n.
extern CarInfo* CarInfoTable;
extern int32_t CarInfoCount;

// Reads every car folder under "cars" into the table: the built-in ones in their order, then
// the others in listing order. 1, or 0 (with QuitRequested set) when "cars" lists nothing.
int LoadAllCarInfo();
// A cleared block of count records; none when it cannot be had.
CarInfo* AllocCarInfoTable(int32_t count);
// The values of a record no file has filled.
void SetCarInfoDefaults(CarInfo* info);
constexpr float CAR_DEFAULT_TOP_SPEED_MPH = 20.0f;
// 1 when the car type's parameter file was read; a built-in car whose file is missing never is,
// and must never be offered or put on a grid. Every record of a table the loader did not make
// counts as read.
int IsCarInfoLoaded(int32_t carType);
// Moves the part offsets by the centre of mass, once at start-up.
void AddCentreOfMassOffsets();
void ShiftCarInfoOffsets(CarInfo* info, Vector shift);
// Weight from the body mass and transmission from the powered wheels.
void DeriveCarInfoFields();
void FreeCarInfoTable();

// The next (previous) selectable car type after (before) carType, round the table; carType
// itself when there is none.
int32_t FindNextSelectableCar(int32_t carType);
int32_t FindPreviousSelectableCar(int32_t carType);
