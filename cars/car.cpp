/*
 * Builds a car from its parameter record and keeps its models, collision and placement in step.
 * SetupCar leads: it loads the shared models, lends the collision to the rigid body, copies the
 * handling values, and places the car at the origin to measure it. Model sets are counted and
 * shared between players whose cars load alike, while each player's CarModels holds its own skin
 * and borrowed model pointers. InitCar comes before SetupCar, and FreeCar gives everything back.
 * The rest starts repositions and decides which cars can be chosen.
 */
#include "cars/car.h"

#include <cmath>
#include <initializer_list>
#include <new>
#include <cstring>
#include <vector>

#include "cars/aerial.h"
#include "cars/car_sounds.h"
#include "cars/car_wheels.h"
#include "cars/remote_car_states.h"
#include "frontend/name_codes.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "maths/plane.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "physics/object_control.h"
#include "physics/rigid_body.h"
#include "race/championship.h"
#include "race/players.h"
#include "render/render_settings.h"
#include "render/texture_pages.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/settings.h"

// The count goes up on every call of StartCarReposition, even one that is turned away because a
// reposition is already running.
CarCallRecord CarCalls;

namespace
{
// A car's collision file is small; anything larger is not one.
constexpr long CAR_COLLISION_MAX_BYTES = 1L << 20;
constexpr float DEGREES_PER_RADIAN = 57.295776f;
constexpr float SIMPLE_ONE_SPHERE_RATIO = 1.2f;

// Brings a number past either end back into the table. C++ keeps the sign of a remainder, so with
// 10 cars -1 stays -1 and becomes 9 by the addition, while 12 becomes 2. An empty table gives 0
// and avoids the division by zero.
int32_t WrapCarType(int32_t n)
{
    if (CarInfoCount <= 0)
    {
        return 0;
    }
    n %= CarInfoCount;
    return n < 0 ? n + CarInfoCount : n;
}

int32_t CarTexturePage(const Player* player, int32_t carType)
{
    // The page goes by player slot and not by car type, so two players in the same car still have
    // separate pages.
    return carType == TROLLEY_CAR_TYPE ? TROLLEY_TEXTURE_PAGE : CAR_TEXTURE_PAGE_BASE + player->Slot;
}

// Reads a whole file, or returns false when it cannot be opened, measured or read in full. An
// empty file counts as read and gives an empty vector.
bool ReadSmallFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return false;
    }
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long length = ok ? ftell(file) : -1;
    // A failed ftell gives -1 and is refused here, before the length is used as a size. The rewind
    // is needed because the measuring left the file at its end.
    ok = length >= 0 && length <= CAR_COLLISION_MAX_BYTES && fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes->resize(static_cast<size_t>(length));
        ok = bytes->empty() || fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    fclose(file);
    return ok;
}

void FreeModelSkin(CollisionSkin* skin)
{
    // The count goes in with the hulls, so it must not be cleared before this call.
    FreeHulls(skin->ModelHulls, skin->HullCount);
    FreeSpheres(skin->ModelSpheres);
    skin->ModelHulls = nullptr;
    skin->ModelSpheres = nullptr;
    skin->HullCount = 0;
    skin->SphereCount = 0;
}

// The collision file's hulls and spheres, moved by the centre of mass like the part offsets.
void LoadCarCollision(CarModels* m, const CarInfo* info)
{
    CollisionSkin& skin = m->Skin;
    if (info->CollFile[0] == 0)
    {
        FreeModelSkin(&skin);
        // The model box goes too: kept, it gave this car the box of the car loaded before it.
        for (int k = 0; k < 6; ++k)
        {
            skin.WorldBounds[k] = 0.0f;
            skin.ModelBounds[k] = 0.0f;
        }
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadSmallFile(info->CollFile, &bytes))
    {
        return;
    }
    // The old shapes go before the loaders overwrite the pointers to them, or they would leak.
    FreeModelSkin(&skin);
    ByteReader r(bytes.data(), bytes.size());
    skin.ModelHulls = LoadHulls(&r, &skin.HullCount);
    if (!skin.ModelHulls)
    {
        return;
    }
    skin.ModelSpheres = LoadSpheres(&r, &skin.SphereCount);
    if (!skin.ModelSpheres)
    {
        // Hulls without spheres are not kept: the skin has both or neither.
        FreeModelSkin(&skin);
        return;
    }
    const Vector com = info->CoM;
    for (int h = 0; h < skin.HullCount; ++h)
    {
        for (int f = 0; f < skin.ModelHulls[h].FaceCount; ++f)
        {
            // The faces and the sphere centres move by the same vector, so the two shapes stay
            // lined up with each other.
            OffsetPlane(&skin.ModelHulls[h].Faces[f], &com);
        }
    }
    for (int s = 0; s < skin.SphereCount; ++s)
    {
        skin.ModelSpheres[s].Centre = AddVectors(skin.ModelSpheres[s].Centre, com);
    }
    // Taken last, so that the box encloses the shapes where the centre of mass has put them.
    SetSkinBounds(&skin);
}

// Gives a pointer into the shared set, which the caller must not free. A slot outside the table,
// such as the -1 of an absent part, a missing set and a model that failed to load all give null.
Model* ModelOf(CarModels* m, int32_t slot)
{
    if (slot < 0 || slot >= CAR_MODEL_SLOT_COUNT || !m->Set || !m->Set->ModelLoaded[slot])
    {
        return nullptr;
    }
    return m->Set->Models[slot];
}

// A null entry is a free place. The table and the users' CarModels point at the same sets, so an
// entry may go only with its last user.
CarModelSet* CarModelSets[CAR_MODEL_SET_COUNT];

// Tells whether a loaded set can serve another car. Besides the file names it compares the
// settings in force when the set was loaded, so a set from a mirrored race is not handed to a
// forwards one. The names are compared over their whole buffers, including what follows the
// terminator; a difference there costs a second load and no more.
bool SetFits(const CarModelSet& set, const CarInfo* info)
{
    return set.Brightness == LevelSettings.ModelRgbPer &&
           set.Mirrored == (CurrentGame.Mirrored != 0) &&
           set.OldFilm == RenderSettings.OldFilmMode &&
           std::memcmp(set.ModelFile, info->ModelFile, sizeof(set.ModelFile)) == 0;
}

// The set of the car type's models, loaded with page for its first user; none when there is no
// room for one more.
CarModelSet* AcquireCarModelSet(const CarInfo* info, int32_t page)
{
    int free = -1;
    for (int i = 0; i < CAR_MODEL_SET_COUNT; ++i)
    {
        if (!CarModelSets[i])
        {
            // The first free place is remembered but the search goes on, because a fitting set may
            // stand further along.
            free = free < 0 ? i : free;
        }
        else if (SetFits(*CarModelSets[i], info))
        {
            ++CarModelSets[i]->Users;
            return CarModelSets[i];
        }
    }
    // The braces clear the new set, so a slot whose file name is empty stays marked as not loaded.
    CarModelSet* set = free < 0 ? nullptr : new (std::nothrow) CarModelSet{};
    if (!set)
    {
        AppendToLog("No room for a car's models\n");
        return nullptr;
    }
    set->Users = 1;
    // Later users share the models loaded with this page, and find it again through PolyPage.
    set->Page = page;
    std::memcpy(set->ModelFile, info->ModelFile, sizeof(set->ModelFile));
    set->Brightness = LevelSettings.ModelRgbPer;
    set->Mirrored = CurrentGame.Mirrored != 0;
    set->OldFilm = RenderSettings.OldFilmMode;
    for (int s = 0; s < CAR_MODEL_SLOT_COUNT; ++s)
    {
        if (info->ModelFile[s][0])
        {
            // Slots from 17 on use the shared page, so slot 16 still takes the first user's page
            // and slot 17 does not.
            const int32_t modelPage = s >= 17 ? CAR_SHARED_TEXTURE_PAGE : page;
            // A model that fails to load does not fail the set; its slot stays false and ModelOf
            // answers null for it.
            set->ModelLoaded[s] = LoadModel(info->ModelFile[s], set->Models[s], modelPage,
                                            CAR_MODEL_LEVELS, MODEL_TEXTURE_SET,
                                            LevelSettings.ModelRgbPer) > 0;
        }
    }
    CarModelSets[free] = set;
    return set;
}

// Gives up one use of the set. With two users the first call just lowers the count to 1; the
// second frees the models, clears the table entry and deletes the set. The caller must drop its
// own pointer, since it cannot tell whether the set survived.
void ReleaseCarModelSet(CarModelSet* set)
{
    if (--set->Users > 0)
    {
        return;
    }
    for (int s = 0; s < CAR_MODEL_SLOT_COUNT; ++s)
    {
        if (set->ModelLoaded[s])
        {
            FreeModel(set->Models[s], CAR_MODEL_LEVELS);
        }
    }
    // The loop variable is a reference to the pointer, so setting it to null changes the table
    // itself.
    for (CarModelSet*& entry : CarModelSets)
    {
        if (entry == set)
        {
            entry = nullptr;
        }
    }
    delete set;
}

void FreeBodySkin(RigidBody* body)
{
    FreeCollisionSkin(&body->Skin);
    // The model shapes belong to the player's CarModels and were lent by SetupCar, so the body
    // forgets them here and FreeModelSkin frees them.
    body->Skin.ModelHulls = nullptr;
    body->Skin.ModelSpheres = nullptr;
    body->Skin.HullCount = 0;
    body->Skin.SphereCount = 0;
}

// Covers the car with one or two spheres for simple collision. The box must have been taken with
// the car at the origin and unturned, as SetupCar does, because its limits are used as body-space
// positions.
void ChooseSimpleSpheres(Car* car)
{
    const RigidBody& b = car->Body->Body;
    const float* box = car->BoundingBox;
    // The positions cancel out, leaving the mean of half the width and half the length: a box 40
    // wide and 80 long gives 30.
    car->MeanHalfSize = ((box[5] - b.Position.z) + (box[1] - b.Position.x) -
                         (box[0] - b.Position.x) - (box[4] - b.Position.z)) /
                        4.0f;
    const float c = (box[2] + box[3]) / 2.0f;
    const float length = box[5] - box[4];
    const float width = box[1] - box[0];
    // The width is tested first, so that the division cannot meet a zero. A box 40 wide and 44
    // long has a ratio of 1.1 and gets one sphere of radius 30.8.
    if (width <= 0.0f || length / width <= SIMPLE_ONE_SPHERE_RATIO)
    {
        car->SimpleSphereCount = 1;
        car->SimpleSpheres[0] = {{0.0f, c, (box[5] + box[4]) / 2.0f}, 1.4f * length / 2.0f};
        car->SimpleSpheres[1] = {{0.0f, 0.0f, 0.0f}, 0.0f};
    }
    else
    {
        // At 40 wide and 80 long, from -40 to 40, the radius is 24 and the centres lie at 16 and
        // -16.
        const float r = 1.2f * width / 2.0f;
        car->SimpleSphereCount = 2;
        car->SimpleSpheres[0] = {{0.0f, c, box[5] - r}, r};
        car->SimpleSpheres[1] = {{0.0f, c, box[4] + r}, r};
    }
    for (int k = 0; k < 2; ++k)
    {
        // The car stands at the origin, so the world spheres start out equal to the body ones.
        car->SimpleWorldSpheres[k].Radius = car->SimpleSpheres[k].Radius;
        car->SimpleWorldSpheres[k].Centre = car->SimpleSpheres[k].Centre;
    }
}

// Works on the values already in the car, so it must follow the copying from the record and run
// once per set-up; a second run would slow the car again. A top speed of 50 becomes 30 and a
// static friction of 2 becomes 2.5, and kinetic friction is raised to match the static one.
void ApplyJuniorRc(Car* car)
{
    car->SteerRate /= 2.0f;
    car->BaseTopSpeed = car->BaseTopSpeed * 6.0f / 10.0f;
    car->TopSpeed = car->BaseTopSpeed;
    for (Wheel& w : car->Wheels)
    {
        w.BaseStaticFriction = w.BaseStaticFriction * 5.0f / 4.0f;
        w.BaseKineticFriction = w.BaseStaticFriction;
        w.StaticFriction = w.StaticFriction * 5.0f / 4.0f;
        w.KineticFriction = w.StaticFriction;
    }
}

void CopyCarInfoFields(Car* car, const CarInfo* info)
{
    car->SteerRate = info->SteerRate;
    car->SteerMod = info->SteerMod;
    car->EngineRate = info->EngineRate;
    car->BaseTopSpeed = info->TopSpeed;
    car->TopSpeed = info->TopSpeed;
    car->TopEnd = info->TopEnd;
    car->BestTime = info->BestTime;
    car->DownForceMod = info->DownForceMod;
    car->Selectable = info->Selectable;
    car->Obtain = info->Obtain;
    car->Class = info->Class;
    car->Rating = info->Rating;
    car->PartOffsets[CAR_OFFSET_WEAPON] = info->WeaponOffset;
    // These take the place of the -1 and 100 that InitCar wrote, so a car has different starting
    // values after SetupCar.
    car->Timer15Mph = 0.0f;
    car->Timer25Mph = 0.0f;
    car->Best15Mph = -1.0f;
    car->Best25Mph = -1.0f;
    car->AerialGrowth = 0.2f;
    car->WheelContactCount = 0;
    car->SpareContactCounter = 0;
    car->FloorContacts = 0;
    car->PuttyBombProtection = 0.0f;
}

void SetupCarBody(RigidBody* b, const BodyInfo& info)
{
    b->Shape = BODY_SHAPE_HULL;
    // A blank record (none the loader checked) leaves an immovable body.
    if (info.Mass > 0.0f)
    {
        // The mass is set before the inertia and the surface values, which are then written over
        // whatever this call leaves in the point mass.
        SetPointMass(b, info.Mass);
    }
    SetBodyInertia(b, &info.Inertia);
    b->FrictionLimit = info.Gravity;
    b->Hardness = info.Hardness;
    b->Resistance = info.Resistance;
    b->StaticFriction = info.StaticFriction;
    b->KineticFriction = info.KineticFriction;
    b->BaseAngularDamping = info.AngRes;
    b->AngularDamping = info.AngRes;
    b->AirborneDampingFactor = info.ResMod;
    b->Grip = info.Grip;
    b->ScrapeEffects = 1;
}

bool IsSelectableForChoice(int32_t n)
{
    // A car with a foreign texture is passed over by the next and previous search even when it has
    // been unlocked.
    return CarInfoTable[n].Selectable && !CarInfoTable[n].ForeignTexture;
}
} // namespace

// Keeps steering and drive the right way round for the car type that runs on either side. The sign
// of the first wheel's steer ratio remembers which way up the wheels are set: negative for
// upright, positive for inverted.
void FlipWheelRatiosIfInverted(Car* car)
{
    if (car->Type != REVERSIBLE_CAR_TYPE || !car->Body)
    {
        return;
    }
    const float y = car->Body->Body.Rotation.up.y;
    const float ratio = car->Wheels[0].SteerRatio;
    // Between -0.85 and 0.85 nothing changes, so a car lying on its side does not flip to and fro.
    // At -0.9 a ratio of -0.3 becomes 0.3, and the next call at -0.9 leaves it alone.
    if ((y > 0.85f && ratio > 0.0f) || (y < -0.85f && ratio < 0.0f))
    {
        for (Wheel& w : car->Wheels)
        {
            w.SteerRatio = -w.SteerRatio;
            w.EngineRatio = -w.EngineRatio;
        }
    }
}

// Begins a reposition: the car turns translucent, stops colliding with objects and is handed to
// the respawn handler. Outside a time trial a call during a running reposition changes nothing but
// the call record; in a time trial it starts the timer again.
void StartCarReposition(Player* player)
{
    ++CarCalls.RepositionCount;
    CarCalls.RepositionPlayer = player;
    Car* car = &player->Car;
    if (CurrentGame.GameType != GAME_TYPE_TIME_TRIAL && car->RepositionTimer != 0.0f)
    {
        return;
    }
    car->RepositionTimer = CAR_REPOSITION_TIME;
    car->RepositionWord = 0;
    car->DrawMode = CAR_DRAW_TRANSLUCENT;
    player->Ai.State = AI_STATE_RACE;
    GameObject* body = player->CarBody;
    if (body)
    {
        body->AiHandler = CarRespawnAi;
        // Kept so that the end of the respawn gives the car back the collision it had.
        if (body->Body.ObjectCollision)
        {
            // Set but not cleared here: a restarted reposition finds the collision already off,
            // and copying that 0 would lose the saved 1.
            car->SavedObjectCollision = 1;
        }
        body->Body.ObjectCollision = 0;
        // The collision pass stops its walk from the head at the first object that does not
        // collide, so a car that no longer collides must not stand before the ones that do.
        MoveObjectToListTail(body);
    }
}

// Puts a car record into its state before set-up. It frees nothing, so a record that still holds
// models or sounds has to go through FreeCar first.
void InitCar(Car* car)
{
    GameObject* body = car->Body;
    if (body)
    {
        InitBody(&body->Body);
    }
    // SetupCar reads null as having no earlier models to free.
    car->Models = nullptr;
    car->Aerial.TrailValid = 0;
    car->NextSplit = 0;
    car->DirectionSignCounter = 0;
    car->LapsCompleted = 0;
    car->CurrentLapTime = 0;
    car->LastLapTime = 0;
    car->BestLapTime = static_cast<int32_t>(CAR_BEST_LAP_NONE_MS);
    car->FinishRaceTime = 0;
    car->BestRaceTime = 3600000;
    car->Timer15Mph = -1.0f;
    car->Timer25Mph = -1.0f;
    car->Best15Mph = 100.0f;
    car->Best25Mph = 100.0f;
    car->Timing15MphArmed = 0;
    car->Timing25MphArmed = 0;
    car->Repositioning = 0;
    car->AddedBrightness = 0;
    car->Scale = 1.0f;
    car->ZappedTimer = CAR_ZAPPED_IDLE;
    car->PuttyBombCarried = 0;
    car->PuttyBombState = 0;
    car->PuttyBombProtection = 0.0f;
    car->HasTag = 0;
    car->TagImmunity = 0.0f;
    car->RepositionTimer = 0.0f;
    car->HitTimer = 0.0f;
    car->GroundPoundArmed = 0;
    car->GroundPoundRequested = 0;
    // A record used in an earlier race may still point into the sound table.
    car->EngineSound = nullptr;
    car->ScrapeSound = nullptr;
    car->SkidSound = nullptr;
    car->ServoSound = nullptr;
    car->DrawState = 0;
    car->Drawn = 0;
    car->SavedObjectCollision = 0;
    // A new car has had no controls yet; a replay car reads these before its first event.
    for (RemoteCarState& s : car->RemoteStates)
    {
        s.RaceTime = 0;
        s.Steering = 0;
        s.Throttle = 0;
        s.Flags = 0;
    }
}

// The models go before the body skin: FreeCarModels frees the shared shapes and clears the body's
// pointers to them, so FreeBodySkin does not meet freed memory.
void FreeCar(Player* player)
{
    FreeCarSounds(&player->Car);
    FreeCarModels(player);
    if (player->CarBody)
    {
        FreeBodySkin(&player->CarBody->Body);
    }
}

// Rows hold five cars 80 apart, rows lie 100 behind one another, and after ten rows the next layer
// is shifted by -50 in y. Slot 7 gets the local place (120, 0, -100) and slot 57 gets (120, -50,
// -100), which are then turned and moved to the level's start.
void GetStartGridPosition(int32_t slot, Vector* position, Matrix* orientation)
{
    BuildRotationY(orientation, -LevelStartPos.Rotation);
    Vector local = {static_cast<float>(slot % 5) * 80.0f - 40.0f,
                    -50.0f * static_cast<float>(slot / 50),
                    -100.0f * static_cast<float>((slot % 50) / 5)};
    TransformPoint(orientation, &LevelStartPos.Position, &local, position);
}

// Fills the player's CarModels from the record: texture page, shared models, collision and the
// place of each part. SetupCar must have pointed the car at its CarModels, or nothing happens.
void LoadCarModels(Player* player, int32_t carType)
{
    Car* car = &player->Car;
    CarModels* m = car->Models;
    if (!m || CarInfoCount <= 0)
    {
        return;
    }
    const int32_t n = WrapCarType(carType);
    const CarInfo* info = &CarInfoTable[n];
    // Parts are marked again below only where the record names a model, so the marks of the
    // previous car must go first.
    std::memset(m->CornerFlags, 0, sizeof(m->CornerFlags));
    m->PartFlags = 0;

    const int32_t page = CarTexturePage(player, n);
    // -1 means that no page was loaded, and FreeCarModels then frees none.
    m->TexturePage = -1;
    if (page < TexturePageCount)
    {
        if (n == TROLLEY_CAR_TYPE)
        {
            LoadTextureMips("levels\\shop1\\trolley.bmp", page, 256, 256, 0, 0, 1);
            m->TexturePage = page;
        }
        else if (info->TPageFile[0])
        {
            LoadTextureMips(info->TPageFile, page, 256, 256, 0, 0, 1);
            m->TexturePage = page;
        }
    }
    if (m->Set)
    {
        // Handed back before a new set is asked for, so if this was its last user the table place
        // is free again.
        ReleaseCarModelSet(m->Set);
    }
    m->Set = AcquireCarModelSet(info, page);
    // For a second player in the same car the two differ: the polygons carry the first user's
    // page, while the player's own skin lies on OwnPage.
    m->PolyPage = static_cast<int16_t>(m->Set ? m->Set->Page : page);
    m->OwnPage = static_cast<int16_t>(page);
    m->EnvRgb = info->EnvRgb;
    LoadCarCollision(m, info);

    m->BodyOffset = info->Body.Offset;
    m->BodyModel = ModelOf(m, info->Body.ModelNum);
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        const WheelInfo& w = info->Wheel[i];
        // A corner part exists when its flag is set. A part whose model failed to load still has
        // the flag with a null model, and an absent part keeps old pointers and offsets, so test
        // both before drawing.
        if (w.ModelNum != -1)
        {
            m->WheelModels[i] = ModelOf(m, w.ModelNum);
            m->WheelPositions[i] = w.Offset1;
            m->WheelCentreOffsets[i] = w.Offset2;
            m->WheelRadii[i] = w.Radius;
            m->CornerFlags[i] |= CAR_CORNER_WHEEL;
        }
        if (info->Spring[i].ModelNum != -1)
        {
            m->SpringModels[i] = ModelOf(m, info->Spring[i].ModelNum);
            m->SpringOffsets[i] = info->Spring[i].Offset;
            m->SpringLengths[i] = info->Spring[i].Length;
            m->CornerFlags[i] |= CAR_CORNER_SPRING;
        }
        if (info->Axle[i].ModelNum != -1)
        {
            m->AxleModels[i] = ModelOf(m, info->Axle[i].ModelNum);
            m->AxleOffsets[i] = info->Axle[i].Offset;
            m->AxleLengths[i] = info->Axle[i].Length;
            m->CornerFlags[i] |= CAR_CORNER_AXLE;
        }
        if (info->Pin[i].ModelNum != -1)
        {
            m->PinModels[i] = ModelOf(m, info->Pin[i].ModelNum);
            m->PinOffsets[i] = info->Pin[i].Offset;
            m->PinLengths[i] = info->Pin[i].Length;
            m->CornerFlags[i] |= CAR_CORNER_PIN;
        }
    }
    if (info->Spinner.ModelNum != -1)
    {
        m->SpinnerModel = ModelOf(m, info->Spinner.ModelNum);
        m->SpinnerOffset = info->Spinner.Offset;
        m->PartFlags |= CAR_PART_SPINNER;
    }
    // The aerial needs both its section and its top model; with one of them missing the flag stays
    // off and SetupCar makes no aerial.
    if (info->Aerial.SecModelNum != -1 && info->Aerial.TopModelNum != -1)
    {
        m->AerialSectionModel = ModelOf(m, info->Aerial.SecModelNum);
        m->AerialTopModel = ModelOf(m, info->Aerial.TopModelNum);
        m->AerialOffset = info->Aerial.Offset;
        m->AerialDirection = info->Aerial.Direction;
        m->AerialLength = info->Aerial.Length;
        m->PartFlags |= CAR_PART_AERIAL;
    }
}

// Gives back the set, the texture page and the collision shapes. The CarModels record itself is
// part of the player and stays.
void FreeCarModels(Player* player)
{
    Car* car = &player->Car;
    CarModels* m = car->Models;
    if (!m)
    {
        return;
    }
    if (m->Set)
    {
        ReleaseCarModelSet(m->Set);
        m->Set = nullptr;
    }
    // They pointed into the set, which may be gone.
    m->BodyModel = nullptr;
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        m->WheelModels[i] = m->SpringModels[i] = m->AxleModels[i] = m->PinModels[i] = nullptr;
    }
    m->SpinnerModel = m->AerialSectionModel = m->AerialTopModel = nullptr;
    if (m->TexturePage >= 0)
    {
        FreeTexture(m->TexturePage);
        m->TexturePage = -1;
    }
    FreeModelSkin(&m->Skin);
    if (player->CarBody)
    {
        // These pointed at the shapes just freed; the body's own working copies are left for
        // FreeBodySkin.
        player->CarBody->Body.Skin.ModelHulls = nullptr;
        player->CarBody->Body.Skin.ModelSpheres = nullptr;
    }
}

// Turns the player's car into the given type, wrapping the number into the table. It leaves the
// car at the origin, so the caller has to place it afterwards. Without a table or a body it does
// nothing.
void SetupCar(Player* player, int32_t carType)
{
    Car* car = &player->Car;
    if (CarInfoCount <= 0 || !CarInfoTable || !car->Body)
    {
        return;
    }
    const int32_t n = WrapCarType(carType);
    const CarInfo* info = &CarInfoTable[n];
    RigidBody* b = &car->Body->Body;
    // A ghost loads no models, texture or collision. Its part flags are cleared, so the aerial
    // step below is skipped too.
    if (player->Type == PLAYER_TYPE_GHOST)
    {
        car->Models = &player->CarModels;
        std::memset(car->Models->CornerFlags, 0, sizeof(car->Models->CornerFlags));
        car->Models->PartFlags = 0;
    }
    else
    {
        if (car->Models)
        {
            FreeCarModels(player);
        }
        car->Models = &player->CarModels;
        car->Models->TexturePage = -1;
        LoadCarModels(player, n);
        // The working shapes of the previous car go before the new model shapes are lent to the
        // body.
        FreeBodySkin(b);
        const CollisionSkin& from = car->Models->Skin;
        b->Skin.ModelHulls = from.ModelHulls;
        b->Skin.HullCount = from.HullCount;
        b->Skin.ModelSpheres = from.ModelSpheres;
        b->Skin.SphereCount = from.SphereCount;
        std::memcpy(b->Skin.ModelBounds, from.ModelBounds, sizeof(b->Skin.ModelBounds));
        // A failed copy is logged and the set-up goes on.
        if (!CopyCollisionSkin(&b->Skin))
        {
            AppendToLog("A car's working collision could not be made\n");
        }
    }
    SetIdentityMatrix(&car->EnvRollMatrix);
    car->Type = n;
    CopyCarInfoFields(car, info);
    car->BodyOffset = info->Body.Offset;
    SetupCarBody(b, info->Body);
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        car->PartOffsets[CAR_OFFSET_WHEEL_POSITION + i] = info->Wheel[i].Offset1;
        // The second offset counts from the first, so the centre is their sum.
        car->PartOffsets[CAR_OFFSET_WHEEL_CENTRE + i] =
            AddVectors(info->Wheel[i].Offset1, info->Wheel[i].Offset2);
        BuildWheelFromInfo(&car->Wheels[i], &info->Wheel[i]);
    }
    // A steer ratio of 0.5 gives 28.65 degrees and a scale of 3.14. A car whose first wheel does
    // not steer gets a scale of 0 instead of a division by zero.
    car->MaxSteerAngle = std::fabs(car->Wheels[0].SteerRatio) * DEGREES_PER_RADIAN;
    car->SteerScale = car->MaxSteerAngle > 0.0f ? 90.0f / car->MaxSteerAngle : 0.0f;
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        car->Corners[i].SpringLength = car->Models->SpringLengths[i];
        car->Corners[i].AxleLength = car->Models->AxleLengths[i];
        car->Corners[i].PinLength = car->Models->PinLengths[i];
        car->PartOffsets[CAR_OFFSET_SPRING + i] = info->Spring[i].Offset;
        car->PartOffsets[CAR_OFFSET_AXLE + i] = info->Axle[i].Offset;
        SetCarSpring(&car->Springs[i], &info->Spring[i]);
    }
    SetIdentityMatrix(&car->SpinnerMatrix);
    car->PartOffsets[CAR_OFFSET_SPINNER] = info->Spinner.Offset;
    car->SpinnerAxis = info->Spinner.Axis;
    car->SpinnerAngVel = info->Spinner.AngVel;
    if (car->Models->PartFlags & CAR_PART_AERIAL)
    {
        car->PartOffsets[CAR_OFFSET_AERIAL] = info->Aerial.Offset;
        // This has to come before PlaceCar, which lays the aerial out by the direction, section
        // length and offset set here.
        InitAerial(&car->Aerial, &car->Models->AerialDirection, car->Models->AerialLength / 5.0f,
                   1.0f, 1.0f, 0.0f, 100.0f);
        SetAerialSpring(&car->Aerial, info->Aerial.Stiffness, info->Aerial.Damping, 6000.0f);
    }
    const Vector origin = {0.0f, 0.0f, 0.0f};
    Matrix identity;
    SetIdentityMatrix(&identity);
    // With the car at the origin and unturned, the world box that PlaceCar builds is also the
    // body-space box that ChooseSimpleSpheres needs.
    PlaceCar(car, &origin, &identity);
    ChooseSimpleSpheres(car);
    if (CurrentGame.PlayMode == PLAY_MODE_JUNIOR_RC)
    {
        ApplyJuniorRc(car);
    }
    if (CheatFlags[CHEAT_SMALL_CARS])
    {
        // Last, because it halves what the steps above have built, the simple spheres included.
        HalveCarSize(car);
    }
}

// Joins the skin's box with the wheels that are present. The skin has to be placed and the wheel
// centres current first, as both are read in world space; the car must have a body.
void UpdateCarBoundingBox(Car* car)
{
    const RigidBody& b = car->Body->Body;
    std::memcpy(car->BoundingBox, b.Skin.WorldBounds, sizeof(car->BoundingBox));
    for (const Wheel& w : car->Wheels)
    {
        if (w.Flags & WHEEL_PRESENT)
        {
            AddSphereToBounds(car->BoundingBox, &w.Centre, w.Radius);
        }
    }
}

// Puts the car somewhere at rest with its controls centred, and clears contacts and any pending
// reposition target. The order matters: body first, then the wheels and skin that follow it, then
// the box made from both.
void PlaceCar(Car* car, const Vector* position, const Matrix* orientation)
{
    if (!car->Body)
    {
        return;
    }
    RigidBody* b = &car->Body->Body;
    PlaceBody(b, position, orientation);
    car->Steering = 0.0f;
    car->PreviousSteering = 0.0f;
    car->EngineVoltage = 0.0f;
    car->PreviousEngineVoltage = 0.0f;
    car->ScrapeSurface = -1;
    car->SkidSurface = -1;
    car->ServoLevel = 0.0f;
    car->InWater = 0;
    car->WheelContacts = nullptr;
    car->WheelContactCount = 0;
    car->FloorContacts = 0;
    car->UpsideDownContacts = 0;
    car->SpareContactCounter = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        ResetWheel(car, i);
    }
    PlaceCollisionSkin(&b->Skin, position, orientation);
    UpdateCarBoundingBox(car);
    if (car->Models && (car->Models->PartFlags & CAR_PART_AERIAL))
    {
        ResetAerial(car);
    }
    car->Repositioning = 0;
    car->RepositionTarget = {0.0f, 0.0f, 0.0f};
    ResetRemoteCarStates(car);
    // The new place also becomes the last good one, so a later return to it does not bring back a
    // place from before the move.
    car->GoodPosition = b->Position;
    car->GoodOrientation = b->Orientation;
}

// Halves lengths in place, so a second call would make a quarter-size car with Scale still at 0.5.
// It counts on a fresh set-up with the car at the origin, since the world shapes are shrunk
// towards the origin as well.
void HalveCarSize(Car* car)
{
    car->Scale = 0.5f;
    const CarModels* m = car->Models;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        car->PartOffsets[CAR_OFFSET_WHEEL_POSITION + i] =
            ScaleVector(car->PartOffsets[CAR_OFFSET_WHEEL_POSITION + i], 0.5f);
        car->PartOffsets[CAR_OFFSET_WHEEL_CENTRE + i] =
            ScaleVector(car->PartOffsets[CAR_OFFSET_WHEEL_CENTRE + i], 0.5f);
        if (m && (m->CornerFlags[i] & CAR_CORNER_AXLE))
        {
            car->PartOffsets[CAR_OFFSET_AXLE + i] =
                ScaleVector(car->PartOffsets[CAR_OFFSET_AXLE + i], 0.5f);
        }
        if (m && (m->CornerFlags[i] & CAR_CORNER_SPRING))
        {
            car->PartOffsets[CAR_OFFSET_SPRING + i] =
                ScaleVector(car->PartOffsets[CAR_OFFSET_SPRING + i], 0.5f);
        }
        Wheel& w = car->Wheels[i];
        w.Radius *= 0.5f;
        w.EngineRatio *= 0.5f;
        w.SkidWidth *= 0.5f;
    }
    car->PartOffsets[CAR_OFFSET_AERIAL] = ScaleVector(car->PartOffsets[CAR_OFFSET_AERIAL], 0.5f);
    car->BodyOffset = ScaleVector(car->BodyOffset, 0.5f);
    if (m && (m->PartFlags & CAR_PART_SPINNER))
    {
        car->PartOffsets[CAR_OFFSET_SPINNER] =
            ScaleVector(car->PartOffsets[CAR_OFFSET_SPINNER], 0.5f);
    }
    for (int k = 0; k < 2; ++k)
    {
        for (CollisionSphere* s : {&car->SimpleSpheres[k], &car->SimpleWorldSpheres[k]})
        {
            s->Centre = ScaleVector(s->Centre, 0.5f);
            s->Radius *= 0.5f;
        }
    }
    if (!car->Body)
    {
        return;
    }
    CollisionSkin& skin = car->Body->Body.Skin;
    for (ConvexHull* set : {skin.ModelHulls, skin.WorldHulls, skin.PrevWorldHulls})
    {
        // A set that was not made is null and is passed over, as for a ghost or after a failed
        // copy.
        for (int h = 0; set && h < skin.HullCount; ++h)
        {
            for (int f = 0; f < set[h].FaceCount; ++f)
            {
                // Shrinking about the origin leaves a face's normal alone and halves its distance:
                // a face 20 away ends up 10 away.
                set[h].Faces[f].d *= 0.5f;
            }
        }
    }
    for (CollisionSphere* set : {skin.ModelSpheres, skin.WorldSpheres, skin.PrevWorldSpheres})
    {
        for (int s = 0; set && s < skin.SphereCount; ++s)
        {
            set[s].Centre = ScaleVector(set[s].Centre, 0.5f);
            set[s].Radius *= 0.5f;
        }
    }
}

// Not yet built.

void UpdateCarAvailability()
{
    // Works out afresh which cars are unlocked and writes it into the table. A car already set up
    // keeps the Selectable value it copied until its next SetupCar.
    if (!CarInfoTable || CarInfoCount <= 0)
    {
        return;
    }
    for (int32_t n = 0; n < CarInfoCount; ++n)
    {
        CarInfo* info = &CarInfoTable[n];
        int selectable;
        // Kind 0 is open from the start and 1 to 4 ask the championship about the cup in Rating.
        // Kind -1 opens just the hover car, and only with its cheat; other values stay locked.
        switch (info->Obtain)
        {
        case 0: selectable = 1; break;
        case 1: selectable = IsCupWon(info->Rating); break;
        case 2: selectable = IsCupChallengeBeaten(info->Rating); break;
        case 3: selectable = IsCupStarsFound(info->Rating); break;
        case 4: selectable = IsCupRacesWon(info->Rating); break;
        case -1: selectable = n == HOVER_CAR_TYPE && CheatFlags[CHEAT_CAR_33]; break;
        default: selectable = 0; break;
        }
        info->Selectable = CheatFlags[CHEAT_ALL_CARS] ? 1 : (selectable ? 1 : 0);
    }
}

// Ignores case and returns the first match. A null name or a missing table gives the value for no
// car.
int32_t FindCarInfoByName(const char* name)
{
    for (int32_t n = 0; name && CarInfoTable && n < CarInfoCount; ++n)
    {
        if (strcasecmp(CarInfoTable[n].Name, name) == 0)
        {
            return n;
        }
    }
    return CAR_TYPE_BY_NAME_NONE;
}

// Tries each other car once, wrapping at the end: from 3 among 5 cars it looks at 4, 0, 1 and 2.
// If none will do it returns the number it was given, unwrapped.
int32_t FindNextSelectableCar(int32_t carType)
{
    for (int32_t k = 1; CarInfoTable && k < CarInfoCount; ++k)
    {
        const int32_t n = WrapCarType(carType + k);
        if (IsSelectableForChoice(n))
        {
            return n;
        }
    }
    return carType;
}

int32_t FindPreviousSelectableCar(int32_t carType)
{
    for (int32_t k = 1; CarInfoTable && k < CarInfoCount; ++k)
    {
        // From 1 among 5 cars the order is 0, 4, 3, 2; the negative numbers on the way are
        // wrapped.
        const int32_t n = WrapCarType(carType - k);
        if (IsSelectableForChoice(n))
        {
            return n;
        }
    }
    return carType;
}

// Returns 0 as soon as a body or wheel value checked here is infinite or not a number. The
// rotation is not among them, and the car must have a body.
int IsCarStateFinite(const Car* car)
{
    const RigidBody& b = car->Body->Body;
    auto finite = [](const Vector& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    if (!finite(b.Position) || !finite(b.Velocity) || !finite(b.AngularVelocity) ||
        !finite(b.Impulse) || !finite(b.AngularImpulse) || !finite(b.Shift))
    {
        return 0;
    }
    for (const Wheel& w : car->Wheels)
    {
        if (!std::isfinite(w.SuspensionPosition) || !std::isfinite(w.SuspensionVelocity) ||
            !std::isfinite(w.SpinVelocity) || !finite(w.Centre))
        {
            return 0;
        }
    }
    return 1;
}

// Counts sets and not cars: eight cars sharing one set give 1, and with every car's models freed
// the answer is 0.
int CarModelSetCount()
{
    int n = 0;
    for (const CarModelSet* set : CarModelSets)
    {
        n += set != nullptr;
    }
    return n;
}
