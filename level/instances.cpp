/*
 * Loads the props of a level and prepares them for drawing and collision. LoadInstanceModels must
 * run first, because instance records name their model and are stored with its index in
 * InstanceModelTable. LoadInstances then fills InstanceTable, giving each instance its bounds,
 * visibility mask, tinted colours and mirror height. BuildInstanceCollision comes last and copies
 * model polygons into one world-space array that the instances point into. Running out of memory
 * sets QuitRequested, while a damaged instance file leaves the table empty.
 */
#include "level/instances.h"

#include "level/level_info.h"
#include "maths/plane.h"
#include "physics/collision_skin.h"
#include "platform/files.h"
#include "render/render_settings.h"
#include "scene/mirror_planes.h"
#include "scene/visiboxes.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

InstanceModelTableRecord InstanceModelTable = {nullptr, 0};
InstanceTableRecord InstanceTable;

namespace
{
constexpr long INSTANCE_FILE_MAX_BYTES = 16L << 20;
constexpr int STEM_LENGTH = INSTANCE_NAME_LENGTH - 1;
// The box starts inside out, so the first vertex replaces both ends of each axis.
constexpr float EMPTY_BOX_MIN = 999999.0f;
constexpr float EMPTY_BOX_MAX = -999999.0f;

void ReportDamaged(const char* path)
{
    char text[512];
    snprintf(text, sizeof(text), "Instance file '%s' is damaged; the level has no instances",
             path ? path : "");
    ShowDebugMessage("ERROR", text);
}

// LoadInstancesFromMemory tests QuitRequested after building colours and stops there, as
// SetInstanceColours returns no result of its own.
void OutOfMemory(const char* text)
{
    ShowDebugMessage("ERROR", text);
    QuitRequested = 1;
}

// The found flag separates a missing file from one that could not be read: LoadInstances accepts
// the first as an empty level and reports the second.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, bool* found)
{
    FILE* file = OpenFileLogged(path, "rb");
    *found = file != nullptr;
    if (!file)
    {
        return false;
    }
    bool read = ReadWholeFile(file, INSTANCE_FILE_MAX_BYTES, bytes);
    fclose(file);
    return read;
}

// The comparison is case-sensitive and table names are upper case, so a record naming "tree" does
// not match TREE. Returns -1 when nothing matches.
int FindInstanceModel(const char* name)
{
    for (int i = 0; i < InstanceModelTable.Count; ++i)
    {
        if (strcmp(InstanceModelTable.Models[i].Name, name) == 0)
        {
            return i;
        }
    }
    return -1;
}

// Scales one colour byte by (tint + 128) / 128 and caps it at 255. A channel of 100 with tint 64
// gives 100 * 192 / 128 = 150; a channel of 200 with tint 127 gives 398, stored as 255. Any int8_t
// tint makes the factor 0 to 255, so the cast never sees a negative number.
uint32_t TintChannel(uint32_t colour, int shift, int tint)
{
    uint32_t c = (colour >> shift) & 0xFF;
    uint32_t v = c * static_cast<uint32_t>(tint + 128) / 128;
    return (v > 255 ? 255 : v) << shift;
}

bool HasPrmExtension(const std::string& name)
{
    // A file called just ".prm" is refused, since its stem would be empty.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".prm") == 0;
}

// Whether an instance takes part in collision under the current InstanceFlag.
bool Collides(const LevelInstance& instance)
{
    return instance.HighPriority || RenderSettings.InstanceFlag;
}
} // namespace

// The stems are gathered first so that the table can be allocated at its exact size. A folder that
// cannot be listed, or one without usable models, leaves the table empty.
void LoadInstanceModels()
{
    FreeInstanceModels();
    const char* dir = LevelSettings.Directory;
    std::string folder = std::string("levels\\") + dir;
    std::vector<PlatformDirEntry> entries;
    std::vector<std::string> stems;
    if (PlatformListDirectory(folder.c_str(), &entries))
    {
        for (const PlatformDirEntry& e : entries)
        {
            if (e.isDirectory || !HasPrmExtension(e.name) ||
                static_cast<int>(stems.size()) >= MAX_INSTANCE_MODELS)
            {
                continue;
            }
            std::string stem = e.name.substr(0, e.name.size() - 4);
            // The name field holds 8 characters; a longer stem could match another model's name.
            if (stem.size() > static_cast<size_t>(STEM_LENGTH))
            {
                AppendToLog(("Instance model name too long: " + e.name + "\n").c_str());
                continue;
            }
            for (char& c : stem)
            {
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            }
            stems.push_back(stem);
        }
    }
    if (stems.empty())
    {
        return;
    }
    // The trailing parentheses zero every model, so one without a .ncp file has a null polygon
    // pointer and a count of 0.
    InstanceModel* models = new (std::nothrow) InstanceModel[stems.size()]();
    if (!models)
    {
        OutOfMemory("Can't alloc memory for instance models!");
        return;
    }
    InstanceModelTable = {models, static_cast<int32_t>(stems.size())};
    for (size_t i = 0; i < stems.size(); ++i)
    {
        InstanceModel& m = models[i];
        snprintf(m.Name, sizeof(m.Name), "%s", stems[i].c_str());
        std::string base = folder + "\\" + stems[i];
        m.LodCount = LoadModel((base + ".prm").c_str(), m.Models, 0, INSTANCE_LOD_COUNT,
                               MODEL_TEXTURE_ADD, LevelSettings.InstanceRgbPer);
        std::vector<uint8_t> bytes;
        bool found;
        // A missing or unreadable collision file is no error here; the model simply has no
        // collision polygons.
        if (ReadWholeFile((base + ".ncp").c_str(), &bytes, &found))
        {
            ByteReader r(bytes.data(), bytes.size());
            m.CollisionPolys = LoadCollisionPolys(&r, &m.CollisionPolyCount);
        }
    }
}

// Loads in two stages: records are parsed into a local list, and the table is filled once all of
// them have been read. Returns 0 for damaged data or when a quit is requested, and 1 otherwise.
int LoadInstancesFromMemory(const void* data, size_t size, const char* path)
{
    FreeInstances();
    ByteReader r(data, size);
    int32_t count;
    // Dividing the remaining bytes avoids overflow in a multiplication. With 1000 bytes left there
    // is room for 13 records (936 bytes), so a count of 14 is refused.
    if (!r.I32(&count) || count < 0 || static_cast<size_t>(count) > r.Remaining() / INSTANCE_RECORD_SIZE)
    {
        ReportDamaged(path);
        return 0;
    }
    if (count > MAX_INSTANCES)
    {
        char text[160];
        snprintf(text, sizeof(text), "Instance file '%s' holds %d instances; the first %d are used\n",
                 path ? path : "", count, MAX_INSTANCES);
        AppendToLog(text);
        count = MAX_INSTANCES;
    }
    // Read every record first: a damaged one refuses the whole file.
    std::vector<LevelInstance> read;
    read.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* nameBytes = r.Take(INSTANCE_NAME_LENGTH);
        LevelInstance in = {};
        uint8_t red, green, blue, pad;
        uint32_t env;
        Vector rows[3];
        // The reads follow the file layout and stop at the first failure: 9 name bytes, 3 tint, 4
        // environment colour, 2 priority and flags, 2 padding, 4 LOD bias, 12 position and 36
        // orientation make 72.
        bool ok = nameBytes && r.U8(&red) && r.U8(&green) && r.U8(&blue) && r.U32(&env) &&
                  r.U8(&in.HighPriority) && r.U8(&in.Flags) && r.U8(&pad) && r.U8(&pad) &&
                  r.FiniteF32(&in.LodBias) && r.FiniteVector(&in.Position) &&
                  r.FiniteVector(&rows[0]) && r.FiniteVector(&rows[1]) && r.FiniteVector(&rows[2]);
        if (!ok)
        {
            ReportDamaged(path);
            return 0;
        }
        // Only the first 8 characters count, terminated or not.
        char name[INSTANCE_NAME_LENGTH] = {};
        // The ninth byte stays zero from the initialiser and ends the string.
        memcpy(name, nameBytes, STEM_LENGTH);
        int model = FindInstanceModel(name);
        // An unknown model drops just this instance; the rest of the file still loads.
        if (model < 0)
        {
            continue;
        }
        in.Model = static_cast<uint16_t>(model);
        in.Red = static_cast<int8_t>(red);
        in.Green = static_cast<int8_t>(green);
        in.Blue = static_cast<int8_t>(blue);
        in.EnvColour = env;
        in.Orientation = {rows[0], rows[1], rows[2]};
        in.Fluorescent = strcasecmp(name, "flouro") == 0 || strcasecmp(name, "lflouro") == 0;
        // Without this flag the stored tint bytes are ignored and the model keeps its own colours.
        if (!(in.Flags & INSTANCE_RGB_SET))
        {
            in.Red = in.Green = in.Blue = 0;
            in.Flags |= INSTANCE_RGB_SET;
        }
        read.push_back(in);
    }
    for (const LevelInstance& source : read)
    {
        // Count goes up before the colours are allocated, so FreeInstances also releases an
        // instance whose setup was cut short.
        LevelInstance& in = InstanceTable.Instances[InstanceTable.Count++];
        in = source;
        SetInstanceBounds(&in);
        SetInstanceColours(&in);
        if (QuitRequested)
        {
            return 0;
        }
        in.OverMirror = FindMirrorPlane(&in.Position);
        // The height is picked up from the global MirrorHeight right after the lookup, because
        // later lookups and DrawInstance may overwrite it.
        if (in.OverMirror == 1)
        {
            in.MirrorHeight = MirrorHeight;
        }
    }
    return 1;
}

int LoadInstances(const char* path)
{
    // Freeing first means a missing or unreadable file leaves no instances from the previous
    // level.
    FreeInstances();
    std::vector<uint8_t> bytes;
    bool found;
    if (!ReadWholeFile(path, &bytes, &found))
    {
        // The game never writes into a level folder: a missing file is an empty one.
        if (!found)
        {
            return 1;
        }
        ReportDamaged(path);
        return 0;
    }
    return LoadInstancesFromMemory(bytes.data(), bytes.size(), path);
}

// Transforms every vertex of level of detail 0 instead of a model box, so the result fits the
// rotated shape closely. A model with no levels keeps the inside-out box. The instance's Model,
// Position and Orientation must already be set.
void SetInstanceBounds(LevelInstance* instance)
{
    float* b = instance->Bounds;
    b[0] = b[2] = b[4] = EMPTY_BOX_MIN;
    b[1] = b[3] = b[5] = EMPTY_BOX_MAX;
    const InstanceModel& m = InstanceModelTable.Models[instance->Model];
    if (m.LodCount > 0)
    {
        const Model& lod = m.Models[0];
        for (int i = 0; i < lod.vertexCount; ++i)
        {
            Vector w;
            TransformPoint(&instance->Orientation, &instance->Position, &lod.vertices[i].position, &w);
            const float v[3] = {w.x, w.y, w.z};
            for (int a = 0; a < 3; ++a)
            {
                // Axis a uses entries 2a and 2a + 1, so y (a = 1) goes to b[2] and b[3].
                b[2 * a] = std::fmin(b[2 * a], v[a]);
                b[2 * a + 1] = std::fmax(b[2 * a + 1], v[a]);
            }
        }
    }
    VisiBounds box = {b[0], b[1], b[2], b[3], b[4], b[5]};
    instance->VisiMask = GetVisiboxMask(&box);
}

// Gives the instance its own colour rows, which it owns until FreeInstanceColours. Colours should
// be null on entry, since the pointers are overwritten without being freed. If an allocation
// fails, levels already built stay in place and later ones stay null.
void SetInstanceColours(LevelInstance* instance)
{
    const InstanceModel& m = InstanceModelTable.Models[instance->Model];
    for (int l = 0; l < m.LodCount && l < INSTANCE_LOD_COUNT; ++l)
    {
        const Model& lod = m.Models[l];
        if (lod.polyCount <= 0)
        {
            continue;
        }
        PolyColours* rows = new (std::nothrow) PolyColours[lod.polyCount];
        if (!rows)
        {
            OutOfMemory("Can't alloc memory for Instance RGB");
            return;
        }
        instance->Colours[l] = rows;
        for (int p = 0; p < lod.polyCount; ++p)
        {
            int corners = ModelPolyCorners(lod.polys[p].flags);
            for (int c = 0; c < 4; ++c)
            {
                uint32_t source = lod.colours ? lod.colours[p].colour[c] : 0xFFFFFFFFu;
                // A triangle's fourth corner is not used for drawing and is copied untinted.
                if (c >= corners)
                {
                    rows[p].colour[c] = source;
                }
                else if (instance->Flags & INSTANCE_MIRROR_HIDE)
                {
                    rows[p].colour[c] = LevelSettings.FogColour;
                }
                else
                {
                    // Alpha is kept and each channel is tinted alone: 0xFF804020 with red 64,
                    // green -64 and blue 0 becomes 0xFFC02020.
                    rows[p].colour[c] = (source & 0xFF000000u) |
                                        TintChannel(source, 16, instance->Red) |
                                        TintChannel(source, 8, instance->Green) |
                                        TintChannel(source, 0, instance->Blue);
                }
            }
        }
    }
}

// Counts the polygons, allocates a single array, then fills it. It has to run again after the
// instances, their models or InstanceFlag change, because the copies do not follow such changes.
void BuildInstanceCollision()
{
    FreeCollisionPolys(InstanceCollisionPolys.Polys);
    InstanceCollisionPolys = {nullptr, 0};
    int64_t total = 0;
    for (int32_t i = 0; i < InstanceTable.Count; ++i)
    {
        LevelInstance& in = InstanceTable.Instances[i];
        // Cleared for every instance before the early returns, so none keeps a pointer into the
        // array just freed.
        in.CollisionPolys = nullptr;
        in.CollisionPolyCount = 0;
        if (Collides(in))
        {
            total += InstanceModelTable.Models[in.Model].CollisionPolyCount;
        }
    }
    if (total == 0)
    {
        return;
    }
    // The grid numbers world and instance polygons together in 14 bits.
    if (total >= COLLISION_MAX_POLYS)
    {
        AppendToLog("Too many instance collision polygons; the instances do not collide\n");
        return;
    }
    CollisionPoly* polys = AllocCollisionPolys(static_cast<int16_t>(total));
    if (!polys)
    {
        OutOfMemory("Can't alloc memory for instance collision!");
        return;
    }
    int next = 0;
    for (int32_t i = 0; i < InstanceTable.Count; ++i)
    {
        LevelInstance& in = InstanceTable.Instances[i];
        const InstanceModel& m = InstanceModelTable.Models[in.Model];
        // This applies the same Collides test as the counting pass, which keeps next within the
        // allocated total.
        if (!Collides(in) || m.CollisionPolyCount <= 0)
        {
            continue;
        }
        in.CollisionPolys = &polys[next];
        in.CollisionPolyCount = m.CollisionPolyCount;
        for (int p = 0; p < m.CollisionPolyCount; ++p)
        {
            const CollisionPoly& src = m.CollisionPolys[p];
            CollisionPoly& dst = polys[next++];
            // The whole polygon is copied first; the planes and bounds are then replaced by their
            // world-space versions.
            dst = src;
            TransformPlane(&src.FacePlane, &in.Orientation, &in.Position, &dst.FacePlane);
            // A triangle has three edge planes to transform; its fourth keeps the copied value.
            int edges = src.Flags & COLLISION_POLY_QUAD ? 4 : 3;
            for (int e = 0; e < edges; ++e)
            {
                TransformPlane(&src.EdgePlanes[e], &in.Orientation, &in.Position,
                               &dst.EdgePlanes[e]);
            }
            TransformBounds(src.Bounds, &in.Orientation, &in.Position, dst.Bounds);
            // The instance's flags are added to those the model polygon already carries, so they
            // can restrict collision further but not lift a restriction.
            if (in.Flags & INSTANCE_NO_OBJECT_COLLISION)
            {
                dst.Flags |= COLLISION_POLY_NO_OBJECTS;
            }
            if (in.Flags & INSTANCE_NO_CAMERA_COLLISION)
            {
                dst.Flags |= COLLISION_POLY_NO_CAMERA;
            }
        }
    }
    InstanceCollisionPolys = {polys, static_cast<int16_t>(total)};
}

// Deleting a null pointer does nothing and the pointers are reset, so repeated calls are harmless.
void FreeInstanceColours(LevelInstance* instance)
{
    for (PolyColours*& rows : instance->Colours)
    {
        delete[] rows;
        rows = nullptr;
    }
}

// InstanceCollisionPolys is left alone here; the next BuildInstanceCollision frees the old array.
void FreeInstances()
{
    for (int32_t i = 0; i < InstanceTable.Count; ++i)
    {
        FreeInstanceColours(&InstanceTable.Instances[i]);
    }
    InstanceTable.Count = 0;
}

// Instances refer to models by index, so any still in the table must be freed or reloaded before
// they are used again.
void FreeInstanceModels()
{
    for (int32_t i = 0; i < InstanceModelTable.Count; ++i)
    {
        InstanceModel& m = InstanceModelTable.Models[i];
        FreeCollisionPolys(m.CollisionPolys);
        FreeModel(m.Models, INSTANCE_LOD_COUNT);
    }
    // The array goes last, after the polygons and models it holds; the emptied table makes a
    // second call do nothing.
    delete[] InstanceModelTable.Models;
    InstanceModelTable = {nullptr, 0};
}
