/*
 * Shares loaded models and their collision shapes between callers through one fixed table of
 * slots. LoadLevelModel adds a reference to a slot that already holds the id, or else fills the
 * lowest free slot, with the model first and its collision second. FreeLevelModel takes references
 * away and releases the slot's contents with the last one. The id alone marks a slot as used, so
 * it is written only once the model has loaded and is put back to -1 when the slot is released.
 */
#include "scene/level_models.h"

#include "level/level_info.h"
#include "physics/collision_polys.h"
#include "shell/byte_reader.h"
#include "shell/log.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// Indexed by LevelModelId, so the order must match the enum. Some stems repeat, such as
// models\ball at 39 and 41; slots are matched by id, so those two ids load the file into separate
// slots.
const char* const LevelModelStems[LEVEL_MODEL_COUNT] = {
    "models\\barrel",
    "models\\beachball",
    "models\\mercury",
    "models\\venus",
    "models\\earth",
    "models\\mars",
    "models\\jupiter",
    "models\\saturn",
    "models\\uranus",
    "models\\neptune",
    "models\\pluto",
    "models\\moon",
    "models\\rings",
    "models\\plane",
    "models\\plane2",
    "models\\copter",
    "models\\copter2",
    "models\\copter3",
    "models\\dragon1",
    "models\\dragon2",
    "models\\water",
    "models\\boat1",
    "models\\boat2",
    "models\\speedup",
    "models\\radar",
    "models\\balloon",
    "models\\horse",
    "models\\train",
    "models\\train2",
    "models\\train3",
    "models\\light1",
    "models\\light2",
    "models\\light3",
    "models\\football",
    "models\\spaceman",
    "models\\pickup",
    "models\\flap",
    "edit\\spot",
    "models\\firework",
    "models\\ball",
    "models\\wbomb",
    "models\\ball",
    "models\\cone",
    "models\\Zelph",
    "models\\spbase",
    "models\\sphead",
    "models\\sphose",
    "models\\basketball",
    "levels\\frontend\\BigScreen",
    "levels\\frontend\\ClockBody",
    "levels\\frontend\\ClockHandLarge",
    "levels\\frontend\\ClockHandSmall",
    "levels\\frontend\\ClockDisc",
    "levels\\frontend\\CarBox",
    "levels\\frontend\\PlainBox",
    "levels\\frontend\\namestand",
    "levels\\frontend\\namewheel",
    "models\\stream",
    "levels\\frontend\\cup04",
    "levels\\frontend\\cup02",
    "levels\\frontend\\cup01",
    "levels\\frontend\\cup03",
    "models\\star",
    "models\\tumble_weed",
    "levels\\frontend\\smallscreen",
    "models\\lantern",
    "models\\slider",
    "models\\bottle",
    "models\\poolwater",
    "models\\glasswater1",
    "models\\glasswater2",
    "models\\glasswater3",
    "models\\glasswater4",
    "models\\bucket",
    "models\\trafficcone",
    "models\\n2trafficcone",
    "models\\lantern",
    "models\\lantern",
    "models\\shiplight",
    "models\\packet",
    "models\\packet1",
    "models\\abcblock",
    "models\\spbaseglass",
    "models\\spheadglass",
};

// Must stay above TableCleared: objects in one source file are initialised in order, and that
// initialiser writes to this table.
LevelModel LevelModelTable[LEVEL_MODEL_SLOTS];

namespace
{
// The table starts with every slot free, as after InitLevelModels.
const int TableCleared = (InitLevelModels(), 1);
// Collision files are small; anything larger is not one.
constexpr long COLLISION_FILE_MAX_BYTES = 8L << 20;

// True means the file could be opened, not that it was read: a failed read or a file over the
// limit gives true with no bytes.
bool ReadFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return false;
    }
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long length = ok ? ftell(file) : -1;
    ok = length >= 0 && length <= COLLISION_FILE_MAX_BYTES && fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes->resize(static_cast<size_t>(length));
        ok = bytes->empty() || fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    fclose(file);
    if (!ok)
    {
        bytes->clear();
    }
    return true;
}

void LoadModelCollision(LevelModel* slot, const char* stem)
{
    CollisionSkin& skin = slot->skin;
    skin = CollisionSkin{};
    char path[300];
    std::vector<uint8_t> bytes;
    snprintf(path, sizeof(path), "%s.hul", stem);
    if (ReadFile(path, &bytes))
    {
        // A model with a hull file never reads a polygon file.
        ByteReader r(bytes.data(), bytes.size());
        // The spheres follow the hulls in the same file, so the same reader carries on after
        // LoadHulls; bounds are set only when both are there.
        skin.ModelHulls = LoadHulls(&r, &skin.HullCount);
        if (skin.ModelHulls)
        {
            skin.ModelSpheres = LoadSpheres(&r, &skin.SphereCount);
            if (skin.ModelSpheres)
            {
                SetSkinBounds(&skin);
            }
        }
        return;
    }
    snprintf(path, sizeof(path), "%s.ncp", stem);
    if (ReadFile(path, &bytes))
    {
        ByteReader r(bytes.data(), bytes.size());
        skin.ModelPolys = LoadCollisionPolys(&r, &skin.PolyCount);
    }
}
} // namespace

// Releases nothing: models still loaded must go through FreeLevelModels first.
void InitLevelModels()
{
    for (LevelModel& slot : LevelModelTable)
    {
        slot.id = -1;
        slot.refCount = 0;
    }
}

int LoadLevelModel(int32_t id, int useLevelBrightness, int, int32_t textureOffset)
{
    if (id < 0 || id >= LEVEL_MODEL_COUNT)
    {
        return -1;
    }
    for (int i = 0; i < LEVEL_MODEL_SLOTS; ++i)
    {
        if (LevelModelTable[i].id == id)
        {
            // A shared slot keeps the brightness and texture offset of the request that loaded it;
            // this caller's are not looked at.
            ++LevelModelTable[i].refCount;
            return i;
        }
    }
    int free = -1;
    for (int i = LEVEL_MODEL_SLOTS - 1; i >= 0; --i)
    {
        if (LevelModelTable[i].id == -1)
        {
            free = i;
        }
    }
    if (free < 0)
    {
        return -1;
    }
    LevelModel& slot = LevelModelTable[free];
    char path[300];
    snprintf(path, sizeof(path), "%s.m", LevelModelStems[id]);
    int brightness = useLevelBrightness ? LevelSettings.ModelRgbPer : 100;
    if (LoadModel(path, &slot.model, textureOffset, 1, MODEL_TEXTURE_ADD, brightness) == 0)
    {
        // The id is still -1 here, so a failed load leaves the slot free; the reset drops whatever
        // the loader had filled in.
        slot.model = Model{};
        return -1;
    }
    LoadModelCollision(&slot, LevelModelStems[id]);
    slot.id = id;
    slot.refCount = 1;
    return free;
}

void FreeLevelModel(int slot)
{
    if (slot < 0 || slot >= LEVEL_MODEL_SLOTS || LevelModelTable[slot].id == -1)
    {
        return;
    }
    LevelModel& s = LevelModelTable[slot];
    if (--s.refCount > 0)
    {
        return;
    }
    FreeModel(&s.model, 1);
    // HullCount is needed here, so the skin is reset only after its shapes are released.
    FreeHulls(s.skin.ModelHulls, s.skin.HullCount);
    FreeSpheres(s.skin.ModelSpheres);
    FreeCollisionPolys(s.skin.ModelPolys);
    s.skin = CollisionSkin{};
    s.id = -1;
    s.refCount = 0;
}

void FreeLevelModels()
{
    for (int i = 0; i < LEVEL_MODEL_SLOTS; ++i)
    {
        if (LevelModelTable[i].id != -1)
        {
            // With the count forced to 1, the single call below releases the slot.
            LevelModelTable[i].refCount = 1;
            FreeLevelModel(i);
        }
    }
}
