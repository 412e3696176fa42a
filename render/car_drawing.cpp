/*
 * Poses the parts of the cars for the frame and draws the cars in three passes: solid, shadow and
 * see-through. TurnCarParts advances what carries over between frames, and PlaceUnplacedCarParts
 * then works out world matrices from the body's pose, springs and steering, which the drawing
 * reads. Both car passes go through PrepareCarDraw, DrawCarParts and EndCarDraw, and pass settings
 * to the model drawing through the shared ModelDrawState. PrepareCarDraw also sets a car's Drawn
 * mark, and the shadow pass skips cars without it, so shadows must follow the drawing of their
 * cars.
 */
#include "render/car_drawing.h"

#include "level/level_list.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/ghost_car.h"
#include "race/race_clock.h"
#include "render/display_device.h"
#include "render/decals.h"
#include "render/model_drawing.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/sprites.h"
#include "render/texture_pages.h"
#include "render/view_test.h"
#include "render/view_transform.h"
#include "scene/lights.h"
#include "scene/mirror_planes.h"
#include "scene/models.h"
#include "scene/visiboxes.h"
#include "shell/settings.h"

#include <cmath>

uint8_t DebugWheelDiscs = 0;
float TranslucentWavePhase = 0.0f;
float TranslucentWaveOffset = 0.0f;
int32_t SubtractiveShadows = 0;

// Indexed by car type, so rows must stay in the order of the type numbers. The texture fields are
// texels of a 256-texel page and are divided by 256 when drawn.
const CarShadowBox CarShadowTable[CAR_SHADOW_ROWS] = {
    {-37, 37, 77, -70, -8, 32, 0, 32, 64},     {-37, 37, 81, -79, -8, 224, 0, 32, 64},
    {-52, 52, 121, -138, -8, 128, 0, 32, 64},  {-40, 40, 85, -90, -8, 160, 0, 32, 64},
    {-44, 44, 94, -83, -8, 128, 64, 32, 64},   {-39, 39, 89, -86, -8, 192, 0, 32, 64},
    {-44, 44, 84, -97, -8, 192, 64, 32, 64},   {-35, 35, 76, -69, -8, 32, 192, 32, 64},
    {-45, 45, 76, -92, -8, 96, 0, 32, 64},     {-49, 49, 118, -97, -8, 160, 64, 32, 64},
    {-51, 51, 107, -100, -8, 0, 64, 32, 64},   {-41, 41, 84, -81, -8, 160, 128, 32, 64},
    {-64, 64, 132, -119, -8, 96, 64, 32, 64},  {-40, 40, 82, -73, -8, 64, 0, 32, 64},
    {-38, 38, 94, -67, -8, 32, 128, 32, 64},   {-34, 34, 56, -74, -8, 0, 0, 32, 64},
    {-38, 38, 74, -72, -8, 192, 128, 32, 64},  {-56, 56, 132, -108, -8, 64, 64, 32, 64},
    {-41, 41, 75, -85, -8, 96, 128, 32, 64},   {-34, 34, 75, -59, -8, 224, 128, 32, 64},
    {-55, 55, 115, -110, -8, 32, 64, 32, 64},  {-38, 38, 86, -77, -8, 0, 128, 32, 64},
    {-70, 70, 72, -66, -8, 32, 192, 32, 64},   {-43, 43, 92, -86, -8, 128, 128, 32, 64},
    {-37, 37, 82, -68, -8, 0, 192, 32, 64},    {-38, 38, 70, -89, -8, 224, 64, 32, 64},
    {-42, 42, 96, -81, -8, 64, 128, 32, 64},   {-74, 74, 85, -86, -8, 32, 192, 32, 64},
    {-82, 82, 198, -177, -8, 64, 128, 32, 64}, {-28, 28, 47, -42, -8, 32, 192, 32, 64},
    {-28, 28, 41, -44, -8, 32, 192, 32, 64},   {-28, 28, 44, -40, -8, 32, 192, 32, 64},
    {-28, 28, 44, -40, -8, 32, 192, 32, 64},   {-52, 52, 52, -52, -8, 66, 194, 61, 61},
    {-41, 41, 84, -81, -8, 160, 128, 32, 64},
};
// One shared box for types outside the table; its extents are overwritten by each such lookup, so
// a returned pointer is good only until the next.
CarShadowBox SpareCarShadow = {0, 0, 0, 0, -8, 225, 129, 30, 62};

namespace
{
// The car whose spinner follows the steering and leans with speed instead of turning.
constexpr int32_t STEERED_SPINNER_CAR_TYPE = 27;
// On the front-end level the prize cars stand on plinths that already shade them.
constexpr int32_t PRIZE_CAR_FIRST = 29;
constexpr int32_t PRIZE_CAR_LAST = 31;
constexpr float CAMERA_IN_CAR_DISTANCE = 4.0f;
constexpr float TARGET_LOCK_TIME = 0.5f;
constexpr float TARGET_MARKER_HALF_SIZE = 30.0f;

Vector Transform(const RigidBody& b, const Vector& v)
{
    Vector out;
    TransformPoint(&b.Rotation, &b.Position, &v, &out);
    return out;
}

float Length(const Vector& v)
{
    return std::sqrt(DotProduct(v, v));
}

// A part matrix stretched along one of its rows, then put in the body's frame.
void StretchedPart(Matrix m, Vector Matrix::*row, float stretch, const Matrix& body, Matrix* out)
{
    // Stretched in the car's own frame before the body's rotation, so the length follows the
    // part's axis in any pose. The matrix came by value, and the caller's copy keeps its size.
    m.*row = ScaleVector(m.*row, stretch);
    RotateMatrix(&body, &m, out);
}

// Draws nothing when no usable level exists. Springs, axles and pins come with byDistance set:
// their matrices are stretched, and that lighting call takes only the position, not the matrix.
void DrawCarPart(Model* levels, int level, const Matrix* m, const Vector* at, uint16_t flags,
                 bool byDistance)
{
    Model* model = CarPartModel(levels, level);
    if (!model)
    {
        return;
    }
    if (flags & MODEL_DRAW_LIT)
    {
        if (byDistance)
        {
            LightModelByDistance(model, at);
        }
        else
        {
            LightModel(model, at, m);
        }
    }
    DrawModel(model, m, at, flags);
}

void DrawWheelDisc(const Wheel& w)
{
    Matrix quarter, turned, towardsCamera, rotation;
    BuildRotationY(&quarter, 0.25f);
    MulMatrix(&quarter, &w.SpinMatrix, &turned);
    BuildLookMatrix(&w.Position, &CameraWorldPosition, &towardsCamera);
    MulMatrixTransposed(&turned, &towardsCamera, &rotation);
    SpriteDesc desc = {w.Radius, w.Radius, 0.0f, 0.0f, 1.0f, 1.0f, TPAGE_ENV_STILL, 0xFFFFFFFF};
    DrawRotatedSpriteMirrored(&w.Position, &rotation, &desc, SEMI_NOW, 0.0f);
}

} // namespace

// A type outside the table gets the bounds of its level 0 body model instead. The result is null
// when there is no model, and the caller has to skip the shadow.
const CarShadowBox* CarShadowBoxFor(const Car& car)
{
    if (car.Type >= 0 && car.Type < CAR_SHADOW_ROWS)
    {
        return &CarShadowTable[car.Type];
    }
    const Model* body = car.Models ? car.Models->BodyModel : nullptr;
    if (!body)
    {
        return nullptr;
    }
    SpareCarShadow.Left = body->xMin;
    SpareCarShadow.Right = body->xMax;
    SpareCarShadow.Front = body->zMax;
    SpareCarShadow.Back = body->zMin;
    return &SpareCarShadow;
}

// Rest gives 128. Of a running timer, 1.5 gives 64, 1 gives 0 and 0.25 gives 96, while 2 and
// values near 0 come out at about 128, so the shade does not jump where it meets the resting
// value. Only timers near 3 and above reach the upper clamp.
int CarShadowShade(const Car& car)
{
    const float t = car.RepositionTimer;
    if (t == 0.0f)
    {
        return 128;
    }
    // The car is put back on the track as t falls below 1: the shadow fades out, then in.
    const float s = t >= 1.0f ? (t - 1.0f) * 128.0f : (1.0f - t) * 128.0f;
    const int shade = static_cast<int>(std::nearbyint(s));
    return shade < 0 ? 0 : (shade > 255 ? 255 : shade);
}

// Two steps of depth are taken off first, so a car stays at level 0 up to two and a half steps; 3
// steps give level 1 and 4.6 give 3, as far as there are levels. The clamp keeps the result a
// valid index even for a negative depth.
int CarDetailLevel(float depth)
{
    float l = depth / CAR_LOD_STEP_DEPTH - 2.0f;
    l = l < 0.0f ? 0.0f : (l > CAR_MODEL_LEVELS - 1 ? CAR_MODEL_LEVELS - 1 : l);
    return static_cast<int>(std::nearbyint(l));
}

// Falls back to finer levels until one has polygons: asked for 3 with levels 2 and 3 empty, it
// looks at level 1 next. Null means that no level from the one asked for down to 0 has any, or
// that there is no model at all.
Model* CarPartModel(Model* levels, int level)
{
    if (!levels)
    {
        return nullptr;
    }
    while (level > 0 && levels[level].polyCount == 0)
    {
        --level;
    }
    return levels[level].polyCount > 0 ? &levels[level] : nullptr;
}

bool CameraSitsInCar(const Player* player)
{
    const Camera& c = CameraTable[CurrentCameraIndex % CAMERA_COUNT];
    // Without the CarBody test a camera with no target would match a player with no car.
    if (!player->CarBody || c.Target != player->CarBody || c.Mode != CAMERA_MODE_ATTACHED ||
        c.SubMode != 0)
    {
        return false;
    }
    // Only once the camera has settled into its seat; until then the car is still seen.
    const Vector d = SubtractVectors(c.DesiredOffset, c.CurrentOffset);
    return std::fabs(d.x) < CAMERA_IN_CAR_DISTANCE && std::fabs(d.y) < CAMERA_IN_CAR_DISTANCE &&
           std::fabs(d.z) < CAMERA_IN_CAR_DISTANCE;
}

namespace
{
// Set by a frame that turned the parts without placing them; the next drawing places them.
int32_t CarPartsUnplaced = 0;

// What of the parts carries from frame to frame: a free spinner's turn.
void TurnCarSpinner(Car* car)
{
    // The steered spinner is left out because PlaceCarParts rebuilds its matrix from the steering
    // every time.
    if (!(car->Models->PartFlags & CAR_PART_SPINNER) || car->Type == STEERED_SPINNER_CAR_TYPE)
    {
        return;
    }
    // Once per frame, so a spinner turns at its own rate whatever the number of corners.
    const Vector& axis = car->SpinnerAxis;
    Matrix r;
    BuildAxisRotation(axis.x, axis.y, axis.z, FrameTime * car->SpinnerAngVel, &r);
    // The turn adds up in SpinnerMatrix, so a second call in one frame would turn the spinner
    // twice as far.
    MulMatrixTransposed(&car->SpinnerMatrix, &r, &car->SpinnerMatrix);
}

// The rest follows from the car's pose, springs and steering alone.
void PlaceCarParts(Car* car)
{
    const RigidBody& b = car->Body->Body;
    const CarModels& models = *car->Models;
    // A scale of zero counts as 1, which keeps the divisions below defined.
    const float scale = car->Scale != 0.0f ? car->Scale : 1.0f;
    car->BodyModelPosition = Transform(b, car->BodyOffset);
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        CarCornerParts& part = car->Corners[i];
        Vector w = car->PartOffsets[CAR_OFFSET_WHEEL_POSITION + i];
        // Suspension travel moves the wheel end in the car's frame; springs and axles are then
        // aimed from their fixed mounts to this point.
        w.y += car->Wheels[i].SuspensionPosition;
        const Vector& spring = car->PartOffsets[CAR_OFFSET_SPRING + i];
        const Vector& axle = car->PartOffsets[CAR_OFFSET_AXLE + i];
        const uint8_t flags = models.CornerFlags[i];
        Matrix m;
        if ((flags & CAR_CORNER_SPRING) && part.SpringLength != 0.0f)
        {
            // A spring 10 long whose ends are 12 apart is stretched by 1.2. With a car scale of 2
            // that becomes 0.6, because drawing applies the scale once more. A zero length never
            // gets here, as it could not be divided by.
            BuildUpMatrix(&spring, &w, &m);
            StretchedPart(m, &Matrix::up, Length(SubtractVectors(w, spring)) / part.SpringLength /
                                              scale, b.Rotation, &part.SpringMatrix);
            part.SpringPosition = Transform(b, spring);
        }
        if ((flags & CAR_CORNER_AXLE) && part.AxleLength != 0.0f)
        {
            BuildLookMatrix(&axle, &w, &m);
            StretchedPart(m, &Matrix::look, Length(SubtractVectors(w, axle)) / part.AxleLength /
                                                scale, b.Rotation, &part.AxleMatrix);
            part.AxlePosition = Transform(b, axle);
        }
        if (flags & CAR_CORNER_PIN)
        {
            BuildUpMatrix(&spring, &w, &m);
            // A pin keeps its fixed length instead of spanning the gap: it sits at the wheel, and
            // the minus sign reverses the up row.
            StretchedPart(m, &Matrix::up, -part.PinLength, b.Rotation, &part.PinMatrix);
            part.PinPosition = Transform(b, w);
        }
    }
    if (!(models.PartFlags & CAR_PART_SPINNER))
    {
        return;
    }
    const Vector& axis = car->SpinnerAxis;
    Matrix& local = car->SpinnerMatrix;
    Vector at = models.SpinnerOffset;
    if (car->Type == STEERED_SPINNER_CAR_TYPE)
    {
        BuildAxisRotation(axis.x, axis.y, axis.z, 1.5f * car->Wheels[0].SteerAngle, &local);
        // Forward speed in thousands, held to -1 to 1: at 500 the spinner shifts by 1.5 in y and 3
        // in z of the car's frame.
        float k = 0.001f * DotProduct(b.Velocity, b.Rotation.look);
        if (std::fabs(k) > 1.0f)
        {
            k = k / std::fabs(k);
        }
        at = AddVectors(at, Vector{0.0f, 3.0f * k, 6.0f * k});
    }
    RotateMatrix(&b.Rotation, &local, &car->SpinnerWorldMatrix);
    car->SpinnerPosition = Transform(b, at);
}

bool HasParts(const Car* car)
{
    return car->Body && car->Models;
}
} // namespace

void UpdateCarPartMatrices()
{
    TurnCarParts();
    PlaceUnplacedCarParts();
}

// Meant to run once a frame, since the wave, the spinners and the aerial trail all move on with
// each call. Placing is left for later by the mark set at the end.
void TurnCarParts()
{
    TranslucentWavePhase += FrameTime * 3.6f;
    TranslucentWaveOffset = std::sin(TranslucentWavePhase) * 128.0f;
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (HasParts(&p->Car))
        {
            TurnCarSpinner(&p->Car);
        }
        if (p->Car.Models && (p->Car.Models->PartFlags & CAR_PART_AERIAL))
        {
            // The paused flag stops the previous points from being replaced by the current ones,
            // which would shrink the trail to nothing.
            UpdateCarAerialPoints(&p->Car, CurrentGame.Paused);
        }
    }
    CarPartsUnplaced = 1;
}

// The mark lets this be called before every drawing: only the first call after TurnCarParts does
// the work.
void PlaceUnplacedCarParts()
{
    if (!CarPartsUnplaced)
    {
        return;
    }
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (HasParts(&p->Car))
        {
            PlaceCarParts(&p->Car);
        }
    }
    CarPartsUnplaced = 0;
}

// For one car outside the per-frame walk: it turns and places at once, and leaves the mark and the
// aerial points alone.
void SetCarPartMatrices(Car* car)
{
    if (!HasParts(car))
    {
        return;
    }
    TurnCarSpinner(car);
    PlaceCarParts(car);
}

void DrawCars()
{
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->Type == PLAYER_TYPE_NONE || p->Type == PLAYER_TYPE_GHOST)
        {
            continue;
        }
        if (p->HomingTarget)
        {
            DrawTargetMarker(p);
        }
        if (!CameraSitsInCar(p))
        {
            DrawCar(p);
        }
    }
}

namespace
{
// What both car passes settle before drawing a part: flags, level of detail, device fog.
struct CarDrawSetup
{
    uint16_t Flags;
    int Level;
    bool Fog;
};

// The culls and the flags the two passes share; false when the car is not drawn in this view.
bool PrepareCarDraw(Car& car, bool collectLights, CarDrawSetup* out)
{
    // Cleared before the culls, so that a car out of view casts no shadow in the shadow pass.
    car.Drawn = 0;
    if (!car.Body || !car.Models || !car.Models->BodyModel)
    {
        return false;
    }
    const float r = CAR_DRAW_RADIUS;
    const Vector& p = car.Body->Body.Position;
    VisiBounds box = {p.x - r, p.x + r, p.y - r, p.y + r, p.z - r, p.z + r};
    if (IsBoxHidden(&box))
    {
        return false;
    }
    float depth;
    const int32_t seen = TestSphereInView(&p, r, &depth);
    if (seen == SPHERE_OUTSIDE)
    {
        return false;
    }
    uint16_t flags = 0;
    if (seen == SPHERE_INSIDE)
    {
        flags |= MODEL_DRAW_INSIDE;
    }
    // The nearest point of the sphere lies closer than the near plane, so some polygons may cross
    // it.
    if (RenderSettings.NearClip > depth - r)
    {
        flags |= MODEL_DRAW_NEAR;
    }
    car.Drawn = 1;
    car.Seen = 1;
    out->Level = CarDetailLevel(depth);
    // Judged by the far side of the sphere: with fog starting at 1000 and a radius of 100, a car
    // at depth 950 already gets it.
    out->Fog = RenderSettings.FogStart < depth + r && RenderOptions.FogOn;
    if (out->Fog)
    {
        float v = (p.y - RenderSettings.VertFogStart) * RenderSettings.VertFogScale;
        ModelDrawState.VertFog = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        flags |= MODEL_DRAW_FOG;
        // Stays on until EndCarDraw, which has to follow every true result, on early returns too.
        SetFogEnable(1);
    }
    if (collectLights && CollectObjectLights(&p, &box.xMin, r))
    {
        flags |= MODEL_DRAW_LIT;
    }
    if (car.AddedBrightness)
    {
        ModelDrawState.AddedLight = car.AddedBrightness;
        flags |= MODEL_DRAW_ADD_LIGHT;
    }
    if (car.Scale != 1.0f)
    {
        ModelDrawState.ModelScale = car.Scale;
        flags |= MODEL_DRAW_SCALE;
    }
    out->Flags = flags;
    // Set for one car's models; EndCarDraw puts both back to zero so that the next thing drawn
    // does not inherit them.
    ModelDrawState.PageFrom = car.Models->PolyPage;
    ModelDrawState.PageTo = car.Models->OwnPage;
    return true;
}

void EndCarDraw(const CarDrawSetup& setup)
{
    if (setup.Fog)
    {
        SetFogEnable(0);
    }
    ModelDrawState.PageFrom = ModelDrawState.PageTo = 0;
}

// Each part of the translucent pass fades along its length from its own offset.
void SetHeightAlphaBase(const Vector& offset)
{
    ModelDrawState.HeightAlphaBase = offset.z;
}

// Scales red, green and blue by k / 256 and drops the top byte: 0x80 at k = 128 becomes 0x40. k
// has to stay within 0 to 256, or a channel can spill into the next.
uint32_t ScaledColour(uint32_t colour, int k)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        out |= (((colour >> shift) & 0xFF) * static_cast<uint32_t>(k) / 256) << shift;
    }
    return out;
}

// The wheel, spring, axle and pin of each corner, then the spinner. The see-through pass fades
// each part along its length from its own offset, and always draws wheels as models.
void DrawCarParts(Car& car, int level, uint16_t flags, bool seeThrough)
{
    CarModels& models = *car.Models;
    // Does nothing in the solid pass, so the calls below can stand unguarded.
    auto fadeFrom = [&](const Vector& offset)
    {
        if (seeThrough)
        {
            SetHeightAlphaBase(offset);
        }
    };
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        const uint8_t corner = models.CornerFlags[i];
        const Wheel& w = car.Wheels[i];
        const CarCornerParts& part = car.Corners[i];
        const Vector& spring = car.PartOffsets[CAR_OFFSET_SPRING + i];
        if (corner & CAR_CORNER_WHEEL)
        {
            fadeFrom(car.PartOffsets[CAR_OFFSET_WHEEL_POSITION + i]);
            if (DebugWheelDiscs && !seeThrough)
            {
                DrawWheelDisc(w);
            }
            else
            {
                DrawCarPart(models.WheelModels[i], level, &w.SpinMatrix, &w.Position, flags,
                            false);
            }
        }
        if (corner & CAR_CORNER_SPRING)
        {
            fadeFrom(spring);
            DrawCarPart(models.SpringModels[i], level, &part.SpringMatrix, &part.SpringPosition,
                        flags, true);
        }
        if (corner & CAR_CORNER_AXLE)
        {
            fadeFrom(car.PartOffsets[CAR_OFFSET_AXLE + i]);
            DrawCarPart(models.AxleModels[i], level, &part.AxleMatrix, &part.AxlePosition, flags,
                        true);
        }
        if (corner & CAR_CORNER_PIN)
        {
            fadeFrom(spring);
            DrawCarPart(models.PinModels[i], level, &part.PinMatrix, &part.PinPosition, flags,
                        true);
        }
    }
    if (models.PartFlags & CAR_PART_SPINNER)
    {
        fadeFrom(car.PartOffsets[CAR_OFFSET_SPINNER]);
        DrawCarPart(models.SpinnerModel, level, &car.SpinnerWorldMatrix, &car.SpinnerPosition,
                    flags, false);
    }
}
} // namespace

void DrawCar(Player* player)
{
    Car& car = player->Car;
    CarDrawSetup setup;
    if (!PrepareCarDraw(car, true, &setup))
    {
        return;
    }
    uint16_t flags = setup.Flags;
    const int level = setup.Level;
    CarModels& models = *car.Models;
    const RigidBody& b = car.Body->Body;
    const Vector& p = b.Position;
    // y points down: a mirror below the camera has the greater height.
    if (RenderSettings.MirrorFlag && FindMirrorPlane(&p) && MirrorHeight > CameraWorldPosition.y)
    {
        flags |= MODEL_DRAW_MIRROR;
    }
    if (player->Type != PLAYER_TYPE_GHOST && car.DrawMode == CAR_DRAW_TRANSLUCENT)
    {
        // The translucent pass draws the body; here only its reflection.
        if (!(flags & MODEL_DRAW_MIRROR))
        {
            // The car is already marked Drawn by now, which its shadow needs; only the fog and
            // page settings have to be undone.
            EndCarDraw(setup);
            return;
        }
        flags |= MODEL_DRAW_NO_BODY;
    }
    // This one camera setting gets the plain environment map and its page; otherwise the map that
    // takes the car's EnvRollMatrix is used.
    if (MainCamera && MainCamera->Mode == CAMERA_MODE_FOLLOW && MainCamera->SubMode == 5)
    {
        SetEnvMap(&p, &b.Rotation, models.EnvRgb, 0.0f, 0.0f, 1.0f);
        ModelDrawState.EnvPage = TPAGE_ENV_ROLL;
    }
    else
    {
        SetEnvMapRoll(&p, &b.Rotation, &car.EnvRollMatrix, models.EnvRgb, 0.0f, 0.0f, 1.0f);
    }
    if (Model* body = CarPartModel(models.BodyModel, level))
    {
        if (flags & MODEL_DRAW_LIT)
        {
            LightModel(body, &car.BodyModelPosition, &b.Rotation);
        }
        DrawModel(body, &b.Rotation, &car.BodyModelPosition, flags | MODEL_DRAW_ENV);
    }
    DrawCarParts(car, level, flags, false);
    if (models.PartFlags & CAR_PART_AERIAL)
    {
        // The aerial's segment matrices are already as long as the gap between two points, so the
        // car's scale is taken off.
        DrawCarAerial(&car.Aerial, models.AerialSectionModel, models.AerialTopModel,
                      flags & ~MODEL_DRAW_SCALE);
    }
    EndCarDraw(setup);
}

void DrawCarShadows()
{
    if (!RenderSettings.ShadowFlag)
    {
        return;
    }
    SubtractiveShadows = 1;
    SetAlphaMode(ALPHA_MODE_BLEND);
    // The screen is multiplied by one minus the source: a black source leaves it alone, and a
    // higher shade darkens more.
    SetBlendMode(DRAW_BLEND_ZERO, DRAW_BLEND_INV_SRC_COLOUR);
    SetZWrite(0);
    SetTexturePage(TPAGE_SHADOW);
    const bool frontEndLevel = CurrentGame.LevelIndex == FindLevelIndex("frontend");
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        const Car& car = p->Car;
        const bool prize = car.Type >= PRIZE_CAR_FIRST && car.Type <= PRIZE_CAR_LAST;
        if (p->Type == PLAYER_TYPE_NONE || !car.Drawn || !car.Body || CameraSitsInCar(p) ||
            (frontEndLevel && prize))
        {
            continue;
        }
        const CarShadowBox* s = CarShadowBoxFor(car);
        if (!s)
        {
            continue;
        }
        const float k = car.Scale;
        const Vector local[4] = {{s->Left * k, s->Height * k, s->Front * k},
                                 {s->Right * k, s->Height * k, s->Front * k},
                                 {s->Right * k, s->Height * k, s->Back * k},
                                 {s->Left * k, s->Height * k, s->Back * k}};
        Vector corners[4];
        for (int i = 0; i < 4; ++i)
        {
            corners[i] = Transform(car.Body->Body, local[i]);
        }
        const uint32_t shade = static_cast<uint32_t>(CarShadowShade(car));
        const uint32_t colour = shade | shade << 8 | shade << 16;
        DrawProjectedDecal(corners, s->U / 256.0f, s->V / 256.0f, s->DU / 256.0f, s->DV / 256.0f,
                           colour, -2.0f, 0.0f, SEMI_NOW, TPAGE_SHADOW, nullptr);
    }
}

void DrawTranslucentCars()
{
    // The shadow pass switches Z writing off and restores nothing itself, so this pass sets the
    // states it needs.
    SetZWrite(1);
    SetAlphaMode(ALPHA_MODE_MODULATE);
    SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->Type == PLAYER_TYPE_NONE || p->Car.DrawMode != CAR_DRAW_TRANSLUCENT ||
            (p->Type == PLAYER_TYPE_GHOST && !GhostCarShown))
        {
            continue;
        }
        if (p->HomingTarget)
        {
            DrawTargetMarker(p);
        }
        if (!CameraSitsInCar(p))
        {
            DrawTranslucentCar(p);
        }
    }
    FlushPolyBuckets();
}

void DrawTranslucentCar(Player* player)
{
    Car& car = player->Car;
    const float t = car.RepositionTimer;
    // A spectator shows a band sliding along the car; a car being put back dissolves outwards
    // from behind its centre, then grows back once it has been moved.
    if (t == 0.0f)
    {
        ModelDrawState.HeightAlphaOffset = TranslucentWaveOffset;
        ModelDrawState.HeightAlphaScale = 2.0f;
    }
    else
    {
        ModelDrawState.HeightAlphaOffset = -100.0f;
        // The factor rises from 0 at t = 2 to 6 at t = 1 and falls back to 0 as the timer runs
        // out; 1.5 and 0.5 both give 3.
        ModelDrawState.HeightAlphaScale = (t >= 1.0f ? 2.0f - t : t) * 6.0f;
    }
    CarDrawSetup setup;
    // Lights are gathered only for a car being put back; with the timer at zero the body is drawn
    // below without light or reflection.
    if (!PrepareCarDraw(car, t != 0.0f, &setup))
    {
        return;
    }
    const uint16_t flags = setup.Flags | MODEL_DRAW_HEIGHT_ALPHA;
    const int level = setup.Level;
    CarModels& models = *car.Models;
    const RigidBody& b = car.Body->Body;
    SetHeightAlphaBase(car.BodyOffset);
    if (Model* body = CarPartModel(models.BodyModel, level))
    {
        if (t == 0.0f)
        {
            DrawModel(body, &b.Rotation, &car.BodyModelPosition, flags);
        }
        else
        {
            // The reflection is full at t = 2 and close to full near 0, but gone from 1.5 to 0.5,
            // around the move itself: t = 0.25 gives 384 - 256 = 128, half strength.
            int k = static_cast<int>(std::nearbyint(512.0f * std::fabs(t - 1.0f))) - 256;
            k = k < 0 ? 0 : (k > 256 ? 256 : k);
            SetEnvMapRoll(&b.Position, &b.Rotation, &car.EnvRollMatrix,
                          ScaledColour(models.EnvRgb, k), 0.0f, 0.0f, 1.0f);
            if (flags & MODEL_DRAW_LIT)
            {
                LightModel(body, &car.BodyModelPosition, &b.Rotation);
            }
            DrawModel(body, &b.Rotation, &car.BodyModelPosition, flags | MODEL_DRAW_ENV);
        }
    }
    DrawCarParts(car, level, flags, true);
    if (models.PartFlags & CAR_PART_AERIAL)
    {
        SetHeightAlphaBase(car.PartOffsets[CAR_OFFSET_AERIAL]);
        DrawCarAerial(&car.Aerial, models.AerialSectionModel, models.AerialTopModel, flags);
    }
    EndCarDraw(setup);
}

void DrawTargetMarker(Player* player)
{
    const GameObject* target = player->HomingTarget;
    // Only an object that a player owns can carry a marker, which is drawn at that owner's car.
    const Player* owner = target ? target->Owner : nullptr;
    if (!owner || !owner->Car.Body)
    {
        return;
    }
    const float dwell = player->TargetDwellTime;
    const float a = dwell / TARGET_LOCK_TIME;
    // Until the lock is complete the marker blinks and closes in while it turns.
    if (a < 1.0f && std::fmod(dwell * 10.0f, 2.0f) >= 1.0f)
    {
        // At a dwell of 0.05 the remainder is 0.5 and the marker shows; at 0.15 it is 1.5 and this
        // return hides it, so it is a tenth on and a tenth off.
        return;
    }
    const uint32_t c = a >= 1.0f ? 255u : static_cast<uint32_t>(a * 255.0f) & 0xFF;
    // Green for the local player's own lock, red for anyone else's.
    const uint32_t colour = player == LocalPlayer ? c << 8 : c << 16;
    // Starts three times as large and closes in: half way to the lock it is 60, at the lock 30.
    const float halfSize = a < 1.0f ? (3.0f - 2.0f * a) * TARGET_MARKER_HALF_SIZE
                                    : TARGET_MARKER_HALF_SIZE;
    Matrix rotation;
    // After the lock the marker turns on at a quarter of the rate.
    BuildRotationZ(&rotation, a < 1.0f ? a : a * 0.25f);
    SpriteDesc desc = {halfSize, halfSize, 0.125f, 0.875f, 0.125f, 0.125f, TPAGE_FX1, colour};
    SetFogEnable(1);
    DrawRotatedSprite(&owner->Car.Body->Body.Position, &rotation, &desc, SEMI_ADD, -256.0f);
    SetFogEnable(0);
}
