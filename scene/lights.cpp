/*
 * Lights world cubes and models from a fixed table of lights, either once into stored polygon
 * colours or repeatedly while the level runs. Loading checks the light file, bakes lights into
 * those colours and keeps the ones that flicker or act on objects. UpdateLights then sorts the lit
 * entries into WorldLightList and ObjectLightList, which the later steps read. LightWorldCube
 * works straight from the world list; a model first needs CollectObjectLights or
 * CollectInstanceLights to fill ActiveLightList for LightModel or LightModelByDistance.
 * Intensities are fixed-point, with 256 for 1.0, and multiply colours that may be negative.
 */
#include "scene/lights.h"

#include "level/instances.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "scene/models.h"
#include "scene/world_mesh.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "sound/sample_tables.h"
#include "sound/sound_3d.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// A slot with flags 0 is free. The light lists hold pointers into this table, so its entries must
// stay in place.
Light LightTable[LIGHT_TABLE_SIZE];
LightList WorldLightList;
LightList ObjectLightList;
ActiveLightListRecord ActiveLightList;
// Runs parallel to ActiveLightList.lights: entry j is 1 when the whole bounding sphere of the
// object lies within square shadow j.
uint8_t ShadowInsideFlags[ACTIVE_LIGHT_LIST_SIZE];
uint16_t LightCount;
int32_t ShadowBoxLevel = SHADOW_BOX_LEVEL_DEFAULT;

namespace
{
constexpr long LIGHT_FILE_MAX_BYTES = 4 + 65536L * static_cast<long>(LIGHT_FILE_RECORD_SIZE);
// A cone of 0 would divide by zero: its factor is this instead, so only the axis itself is lit.
constexpr float ZERO_CONE_FACTOR = 1e30f;
constexpr int FLICKER_VOLUME = 127;
constexpr int FLICKER_RATE = 22050;

void ReportDamaged(const char* path)
{
    char text[512];
    snprintf(text, sizeof(text), "Light file '%s' is damaged; the level has no lamps",
             path ? path : "");
    ShowDebugMessage("ERROR", text);
    ShowMessageBox("ERROR", text, MB_OK_STYLE);
}

Vector PositionOf(const Light& l)
{
    return Vector{l.x, l.y, l.z};
}

// (k x colour) >> 8, arithmetic: floor((k x colour) / 256).
int32_t Shifted(int32_t k, int32_t colour)
{
    // Widened to 64 bits for the product. A negative colour rounds down: k 128 with colour -3
    // gives -384 >> 8 = -2.
    return static_cast<int32_t>((static_cast<int64_t>(k) * colour) >> 8);
}

// A look or normal that is not unit length (from a damaged file) can push the intensity far past
// 1 or to infinity; it is bounded so the fixed-point products stay inside 32 bits.
constexpr float MAX_INTENSITY = 16.0f;

int32_t Fixed(float intensity)
{
    // Written as a negated test so that NaN, which fails the comparison, lands in this branch as
    // well and becomes 0.
    if (!(intensity < MAX_INTENSITY))
    {
        intensity = std::isnan(intensity) ? 0.0f : MAX_INTENSITY;
    }
    return static_cast<int32_t>(std::nearbyint(256.0f * intensity));
}

// The light a point gets from one light of type T, as the fixed-point k (0: unreached). L is
// the light position and look its direction, both in the point's frame.
template <int T>
int32_t Intensity(const Light& light, const Vector& L, const Vector& look, const Vector& v,
                  const Vector& n)
{
    Vector d = SubtractVectors(v, L);
    float distSquared = DotProduct(d, d);
    float facing = 0.0f;
    if constexpr (T == LIGHT_TYPE_OMNI_NORMAL || T == LIGHT_TYPE_SPOT_NORMAL)
    {
        facing = -DotProduct(n, d); // n . (L - v)
        if (!(facing > 0.0f))
        {
            return 0;
        }
    }
    // With a reach of 0 this turns back any distance, so the division below is not made with 0. It
    // also drops NaN.
    if (!(distSquared < light.reachSquared))
    {
        return 0;
    }
    // Falls with the square of the distance: for an omni light, reach 1000 and distance 500 give 1
    // - 0.25 = 0.75, so k is 192 and a colour of 100 adds 75.
    float falloff = 1.0f - distSquared / light.reachSquared;
    float dist = std::sqrt(distSquared);
    float intensity = falloff;
    if constexpr (T == LIGHT_TYPE_SPOT || T == LIGHT_TYPE_SPOT_NORMAL)
    {
        // At the light itself the direction is undefined: the spot's centre.
        float cosine = dist > 0.0f ? DotProduct(look, d) / dist : 1.0f;
        // Full on the axis and 0 where 1 - cosine equals cone / 180. For a cone of 90 the factor
        // is 2, so the light ends at cosine 0.5, which is 60 degrees off the axis.
        float s = 1.0f + (cosine - 1.0f) * light.coneFactor;
        if (!(s > 0.0f))
        {
            return 0;
        }
        intensity *= s;
    }
    if constexpr (T == LIGHT_TYPE_OMNI_NORMAL || T == LIGHT_TYPE_SPOT_NORMAL)
    {
        // Turns facing into the cosine between the normal and the direction to the light, given a
        // unit normal. A point exactly at the light has facing 0 and has already returned.
        intensity *= facing / dist;
    }
    return Fixed(intensity);
}

int32_t AddClamped(uint32_t colour, int shift, int32_t add)
{
    // add may be negative, since light colours can be; 200 + 75 is held at 255 and 20 - 75 at 0.
    int32_t c = static_cast<int32_t>((colour >> shift) & 0xFF) + add;
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

// Bake: every corner of every polygon of a cube gains the light, clamped per channel.
template <int T>
void BakeCube(const Light& light, WorldCube* cube)
{
    const Vector L = PositionOf(light);
    const Vector look = light.orientation.look;
    for (int i = 0; i < cube->mesh.polyCount; ++i)
    {
        WorldPoly& p = cube->mesh.polys[i];
        int n = p.flags & POLY_QUAD ? 4 : 3;
        for (int k = 0; k < n; ++k)
        {
            const WorldVertex* v = static_cast<const WorldVertex*>(p.vertex[k]);
            int32_t f = Intensity<T>(light, L, look, v->position, v->normal);
            if (f == 0)
            {
                continue;
            }
            uint32_t c = p.colour[k];
            uint32_t r = static_cast<uint32_t>(AddClamped(c, 16, Shifted(f, light.r)));
            uint32_t g = static_cast<uint32_t>(AddClamped(c, 8, Shifted(f, light.g)));
            uint32_t b = static_cast<uint32_t>(AddClamped(c, 0, Shifted(f, light.b)));
            // The stored colour itself changes, so baking a light twice adds it twice. As the
            // clamp acts after each light, their order can show: 250 + 20 - 20 ends at 235, but
            // 250 - 20 + 20 at 250.
            p.colour[k] = (c & 0xFF000000u) | r << 16 | g << 8 | b;
        }
    }
}

// Bake into an instance's own colours for one level of detail: L and look in the model's frame.
template <int T>
void BakeModel(const Light& light, const Vector& L, const Vector& look, const Model* model,
               PolyColours* colours)
{
    // The model is only read, as several instances may use it; the result goes to colours, which
    // needs one entry for each polygon of this model, in the same order.
    for (int i = 0; i < model->polyCount; ++i)
    {
        const ModelPoly& p = model->polys[i];
        int n = p.flags & POLY_QUAD ? 4 : 3;
        for (int k = 0; k < n; ++k)
        {
            const ModelVertex* v = p.vertex[k];
            int32_t f = Intensity<T>(light, L, look, v->position, v->normal);
            if (f == 0)
            {
                continue;
            }
            uint32_t c = colours[i].colour[k];
            uint32_t r = static_cast<uint32_t>(AddClamped(c, 16, Shifted(f, light.r)));
            uint32_t g = static_cast<uint32_t>(AddClamped(c, 8, Shifted(f, light.g)));
            uint32_t b = static_cast<uint32_t>(AddClamped(c, 0, Shifted(f, light.b)));
            colours[i].colour[k] = (c & 0xFF000000u) | r << 16 | g << 8 | b;
        }
    }
}

// Set (first light) or add (the rest) over an array of world or model vertices.
template <int T, bool SET, typename Vertex>
void LightVertices(const Light& light, const Vector& L, const Vector& look, Vertex* vertices,
                   int count)
{
    for (int i = 0; i < count; ++i)
    {
        Vertex& v = vertices[i];
        int32_t f = Intensity<T>(light, L, look, v.position, v.normal);
        // The first light writes even when it gives 0, which wipes the values left from the last
        // use of these vertices. Later lights can skip a 0. No clamping happens here, so sums may
        // pass 255 or go below 0.
        if constexpr (SET)
        {
            v.lightR = Shifted(f, light.r);
            v.lightG = Shifted(f, light.g);
            v.lightB = Shifted(f, light.b);
        }
        else if (f != 0)
        {
            v.lightR += Shifted(f, light.r);
            v.lightG += Shifted(f, light.g);
            v.lightB += Shifted(f, light.b);
        }
    }
}

template <int T, bool SET>
void LightCubeVertices(const Light& light, WorldCube* cube)
{
    LightVertices<T, SET>(light, PositionOf(light), light.orientation.look, cube->mesh.vertices,
                          cube->mesh.vertexCount);
}

template <int T, bool SET>
void LightModelVertices(const Light& light, const Vector& L, const Vector& look, Model* model)
{
    LightVertices<T, SET>(light, L, look, model->vertices, model->vertexCount);
}

// A square shadow over a model: vertices inside its box take ShadowBoxLevel, once per call.
template <bool SET>
void ShadowModelVertices(const Light& light, const Vector& L, const Matrix& axes, bool first,
                         bool inside, Model* model)
{
    // A square shadow stores half sizes in its colour fields: r along right, g along up, b along
    // look.
    const float hr = static_cast<float>(light.r), hg = static_cast<float>(light.g),
                hb = static_cast<float>(light.b);
    for (int i = 0; i < model->vertexCount; ++i)
    {
        ModelVertex& v = model->vertices[i];
        // outcode serves as the already-shadowed mark. The first shadow of a call clears it; later
        // ones pass over marked vertices, so overlapping shadows do not count twice on a vertex.
        if (first)
        {
            v.outcode = 0;
        }
        else if (v.outcode)
        {
            continue;
        }
        bool in = inside;
        if (!in)
        {
            Vector e = SubtractVectors(v.position, L);
            float er = DotProduct(e, axes.right), el = DotProduct(e, axes.look),
                  eu = DotProduct(e, axes.up);
            in = -hr <= er && er <= hr && -hb <= el && el <= hb && -hg <= eu && eu <= hg;
        }
        if (in)
        {
            if constexpr (SET)
            {
                v.lightR = v.lightG = v.lightB = ShadowBoxLevel;
            }
            else
            {
                v.lightR += ShadowBoxLevel;
                v.lightG += ShadowBoxLevel;
                v.lightB += ShadowBoxLevel;
            }
            v.outcode = 1;
        }
        else if constexpr (SET)
        {
            v.lightR = v.lightG = v.lightB = 0;
            v.outcode = 0;
        }
    }
}

typedef void (*CubeLoop)(const Light&, WorldCube*);
// Indexed by light type. The tables have no entry for square shadows, so callers turn those away
// before the lookup.
const CubeLoop BakeLoops[4] = {BakeCube<0>, BakeCube<1>, BakeCube<2>, BakeCube<3>};
const CubeLoop SetLoops[4] = {LightCubeVertices<0, true>, LightCubeVertices<1, true>,
                              LightCubeVertices<2, true>, LightCubeVertices<3, true>};
const CubeLoop AddLoops[4] = {LightCubeVertices<0, false>, LightCubeVertices<1, false>,
                              LightCubeVertices<2, false>, LightCubeVertices<3, false>};

typedef void (*ModelBakeLoop)(const Light&, const Vector&, const Vector&, const Model*,
                              PolyColours*);
const ModelBakeLoop ModelBakeLoops[4] = {BakeModel<0>, BakeModel<1>, BakeModel<2>, BakeModel<3>};

typedef void (*ModelLoop)(const Light&, const Vector&, const Vector&, Model*);
const ModelLoop ModelSetLoops[4] = {LightModelVertices<0, true>, LightModelVertices<1, true>,
                                    LightModelVertices<2, true>, LightModelVertices<3, true>};
const ModelLoop ModelAddLoops[4] = {LightModelVertices<0, false>, LightModelVertices<1, false>,
                                    LightModelVertices<2, false>, LightModelVertices<3, false>};

bool IsSpot(const Light& l)
{
    return l.type == LIGHT_TYPE_SPOT || l.type == LIGHT_TYPE_SPOT_NORMAL;
}

bool BoxesOverlap(const Light& l, const float* box)
{
    // box is ordered xMin, xMax, yMin, yMax, zMin, zMax, and touching counts as overlap. The
    // light's own bounds must be current from SetLightBounds.
    return l.xMax >= box[0] && l.xMin <= box[1] && l.yMax >= box[2] && l.yMin <= box[3] &&
           l.zMax >= box[4] && l.zMin <= box[5];
}

// Box overlap, sphere distance, then the widened cone for spots.
bool Reaches(const Light& l, const Vector& q, float radius, const float* box)
{
    if (!BoxesOverlap(l, box))
    {
        return false;
    }
    Vector e = SubtractVectors(q, PositionOf(l));
    float dist = VectorLength(&e);
    if (!(dist <= l.reach + radius))
    {
        return false;
    }
    // A light within the sphere reaches it whatever way it points; with a radius of 0 or more,
    // this also keeps dist above 0 for the divisions.
    if (IsSpot(l) && dist > radius)
    {
        float cosine = DotProduct(l.orientation.look, e) / dist;
        // The cone's cosine margin grows by radius / dist to allow for the sphere's size: cone 90,
        // radius 10 and distance 40 give 0.25 + 0.5 = 0.75, so a centre passes with a cosine above
        // 0.25 instead of 0.5.
        float widening = radius / dist + l.cone / 180.0f;
        if (!(widening > 0.0f))
        {
            return cosine >= 1.0f;
        }
        return 1.0f + (cosine - 1.0f) / widening > 0.0f;
    }
    return true;
}

// A decoded record: 17 floats fill bytes 0-67 of the file record, and the three byte fields sit at
// 68, 69 and 70.
struct LightFileRecord
{
    float position[3];
    float reach;
    float orientation[9];
    float cone;
    float colour[3];
    uint8_t flags, type, speed;
};

// Assembles the bytes lowest first, so neither the machine's byte order nor the alignment of p
// matters; infinities and NaN are refused.
bool ReadFloat(const uint8_t* p, float* out)
{
    uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    memcpy(out, &bits, sizeof(float));
    return std::isfinite(*out);
}

bool DecodeRecord(const uint8_t* p, LightFileRecord* out)
{
    float f[17];
    for (int i = 0; i < 17; ++i)
    {
        if (!ReadFloat(p + 4 * i, &f[i]))
        {
            return false;
        }
    }
    memcpy(out->position, f, sizeof(out->position));
    out->reach = f[3];
    memcpy(out->orientation, f + 4, sizeof(out->orientation));
    out->cone = f[13];
    memcpy(out->colour, f + 14, sizeof(out->colour));
    out->flags = p[68];
    out->type = p[69];
    out->speed = p[70];
    for (float c : out->colour)
    {
        // Checked before FillLight converts the colours to integers, as a float too large for the
        // integer type has no defined conversion.
        if (!(std::fabs(c) <= LIGHT_COLOUR_LIMIT))
        {
            return false;
        }
    }
    return out->type < LIGHT_TYPE_COUNT;
}

// Colours lose their fraction towards zero, so 99.9 becomes 99. The derived bounds are not filled
// in here; SetLightBounds must run before the light is used.
void FillLight(const LightFileRecord& rec, Light* l)
{
    l->x = rec.position[0];
    l->y = rec.position[1];
    l->z = rec.position[2];
    l->reach = rec.reach;
    const float* m = rec.orientation;
    SetMatrix(&l->orientation, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    l->cone = rec.cone;
    l->r = static_cast<int32_t>(rec.colour[0]);
    l->g = static_cast<int32_t>(rec.colour[1]);
    l->b = static_cast<int32_t>(rec.colour[2]);
    l->flags = rec.flags;
    l->type = rec.type;
    l->speed = rec.speed;
    l->pad = 0;
}
} // namespace

void ClearLightFlags()
{
    for (Light& l : LightTable)
    {
        l.flags = 0;
    }
}

// The slot is not taken until the caller stores non-zero flags in it; a second call before that
// returns the same light.
Light* AllocLight()
{
    for (Light& l : LightTable)
    {
        if (l.flags == 0)
        {
            return &l;
        }
    }
    return nullptr;
}

void FreeLight(Light* light)
{
    if (light)
    {
        light->flags = 0;
    }
}

// Derives what the reach and cone tests read, so it must run again after the position, reach or
// cone changes. A cone of 90 gives a factor of 2; zero and negative cones take ZERO_CONE_FACTOR.
void SetLightBounds(Light* light)
{
    light->reachSquared = light->reach * light->reach;
    light->xMin = light->x - light->reach;
    light->xMax = light->x + light->reach;
    light->yMin = light->y - light->reach;
    light->yMax = light->y + light->reach;
    light->zMin = light->z - light->reach;
    light->zMax = light->z + light->reach;
    light->coneFactor = light->cone > 0.0f ? 180.0f / light->cone : ZERO_CONE_FACTOR;
}

void BakeWorldLight(Light* light)
{
    if (light->flags == 0)
    {
        return;
    }
    SetLightBounds(light);
    if (light->type >= LIGHT_TYPE_SQUARE_SHADOW)
    {
        return; // square shadows bake nothing
    }
    const Vector L = PositionOf(*light);
    for (int i = 0; i < WorldCubeCount; ++i)
    {
        WorldCube* cube = &WorldCubes[i];
        const float box[6] = {cube->xMin, cube->xMax, cube->yMin,
                              cube->yMax, cube->zMin, cube->zMax};
        // The box test is the cheap one and goes first. No cone test is made: corners outside a
        // spot's cone get 0 from Intensity.
        if (!BoxesOverlap(*light, box))
        {
            continue;
        }
        Vector d = SubtractVectors(Vector{cube->centreX, cube->centreY, cube->centreZ}, L);
        if (!(VectorLength(&d) <= light->reach + cube->radius))
        {
            continue;
        }
        BakeLoops[light->type](*light, cube);
    }
}

void BakeInstanceLight(Light* light)
{
    if (light->flags == 0)
    {
        return;
    }
    SetLightBounds(light);
    if (light->type >= LIGHT_TYPE_SQUARE_SHADOW)
    {
        return; // square shadows bake nothing
    }
    const Vector L = PositionOf(*light);
    for (int i = 0; i < InstanceTable.Count; ++i)
    {
        LevelInstance& in = InstanceTable.Instances[i];
        if ((in.Flags & (INSTANCE_MIRROR_HIDE | INSTANCE_NO_FIXED_LIGHTS)) ||
            in.Model >= InstanceModelTable.Count || !BoxesOverlap(*light, in.Bounds))
        {
            continue;
        }
        const InstanceModel& im = InstanceModelTable.Models[in.Model];
        // The light is moved into the model's frame once, which saves transforming each vertex
        // into the world.
        Vector offset = SubtractVectors(L, in.Position), local;
        InverseRotateVector(&in.Orientation, &offset, &local);
        // Other types do not read look, so only a spot's is turned.
        Vector look = light->orientation.look;
        if (IsSpot(*light))
        {
            InverseRotateVector(&in.Orientation, &light->orientation.look, &look);
        }
        for (int lod = 0; lod < im.LodCount && lod < INSTANCE_LOD_COUNT; ++lod)
        {
            if (in.Colours[lod])
            {
                ModelBakeLoops[light->type](*light, local, look, &im.Models[lod], in.Colours[lod]);
            }
        }
    }
}

int LoadLightsFromMemory(const void* data, size_t size, const char* path)
{
    ByteReader r(data, size);
    uint32_t count = 0;
    // Dividing the bytes left, rather than multiplying count, cannot overflow, and a huge count is
    // refused before the vector is sized. Bytes after the last record are ignored.
    if (!r.U32(&count) || count > r.Remaining() / LIGHT_FILE_RECORD_SIZE)
    {
        ReportDamaged(path);
        return 0;
    }
    // Every record is checked before any slot is taken, so a damaged file loads nothing.
    std::vector<LightFileRecord> records(count);
    for (LightFileRecord& rec : records)
    {
        if (!DecodeRecord(r.Take(LIGHT_FILE_RECORD_SIZE), &rec))
        {
            ReportDamaged(path);
            return 0;
        }
    }
    for (const LightFileRecord& rec : records)
    {
        Light* l = AllocLight();
        if (!l)
        {
            break; // a full table ignores the rest
        }
        FillLight(rec, l);
        if (l->type == LIGHT_TYPE_SQUARE_SHADOW)
        {
            l->flags &= static_cast<uint8_t>(~LIGHT_FLAG_FLICKER);
        }
        if (l->flags & LIGHT_FLAG_FLICKER)
        {
            // It keeps its slot and its world flag, so UpdateLights can list it and LightWorldCube
            // can apply it while it is on.
            SetLightBounds(l);
            continue; // flickering lights are never baked
        }
        if (l->flags & LIGHT_FLAG_WORLD)
        {
            BakeWorldLight(l);
            // A baked light is already in the cubes' colours; with the flag left on, UpdateLights
            // would list it and LightWorldCube would light the cubes with it a second time.
            l->flags &= static_cast<uint8_t>(~LIGHT_FLAG_WORLD);
        }
        BakeInstanceLight(l);
        if (!(l->flags & LIGHT_FLAG_OBJECTS))
        {
            // After baking, a light that does not act on objects has nothing left to do, so its
            // slot goes to a later record.
            FreeLight(l);
        }
    }
    return 1;
}

int LoadLights(const char* path)
{
    // A level without a light file has no lamps; nothing is written into its folder.
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return 0;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(file, LIGHT_FILE_MAX_BYTES, &bytes);
    fclose(file);
    if (!read)
    {
        ReportDamaged(path);
        return 0;
    }
    return LoadLightsFromMemory(bytes.data(), bytes.size(), path);
}

void UpdateLights()
{
    if (!RenderSettings.LightFlag)
    {
        return;
    }
    LightCount = 0;
    WorldLightList.count = 0;
    ObjectLightList.count = 0;
    // The roll below times 1000 is compared with this, so in frames of 1 to 1000 ms only a roll of
    // 0 toggles the light: about one chance in speed. With speed 50 and a 16 ms frame, 0 < 16
    // toggles and 1000 does not. A frame under 1 ms becomes 0 and toggles nothing.
    const int32_t frameMs = static_cast<int32_t>(FrameTime * 1000.0f);
    for (Light& l : LightTable)
    {
        if (l.flags == 0)
        {
            continue;
        }
        ++LightCount;
        // A speed of 0 never toggles.
        if ((l.flags & LIGHT_FLAG_FLICKER) && l.speed != 0 &&
            (VisualRandom() % l.speed) * 1000 < frameMs)
        {
            l.flags ^= LIGHT_FLAG_OFF;
            Vector p = PositionOf(l);
            PlaySample3D(SAMPLE_LIGHTFLK, FLICKER_VOLUME, FLICKER_RATE, &p, 0);
        }
        if (l.flags & LIGHT_FLAG_OFF)
        {
            continue;
        }
        if (l.flags & LIGHT_FLAG_WORLD)
        {
            WorldLightList.lights[WorldLightList.count++] = &l;
        }
        if (l.flags & LIGHT_FLAG_OBJECTS)
        {
            ObjectLightList.lights[ObjectLightList.count++] = &l;
        }
        // Repeated on each update for a light that is on, so one moved or resized since the last
        // update is tested at its new place.
        SetLightBounds(&l);
    }
}

int LightWorldCube(WorldCube* cube)
{
    if (!RenderSettings.LightFlag)
    {
        return 0;
    }
    const Vector centre = {cube->centreX, cube->centreY, cube->centreZ};
    const float box[6] = {cube->xMin, cube->xMax, cube->yMin, cube->yMax, cube->zMin, cube->zMax};
    // Also picks the loop: the first light sets the vertices, later ones add. A result of 0 means
    // the vertices were not written and still hold older values.
    int applied = 0;
    for (int i = 0; i < WorldLightList.count; ++i)
    {
        const Light& l = *WorldLightList.lights[i];
        if (l.type >= LIGHT_TYPE_SQUARE_SHADOW || !Reaches(l, centre, cube->radius, box))
        {
            continue;
        }
        (applied == 0 ? SetLoops : AddLoops)[l.type](l, cube);
        ++applied;
    }
    return applied;
}

int CollectObjectLights(const Vector* position, const float* box, float radius)
{
    if (!RenderSettings.LightFlag)
    {
        return 0;
    }
    // Starts the list afresh, so it describes only the latest object; that object must be lit
    // before the next collect call.
    ActiveLightList.count = 0;
    for (int i = 0; i < ObjectLightList.count; ++i)
    {
        Light& l = *ObjectLightList.lights[i];
        if (!Reaches(l, *position, radius, box))
        {
            continue;
        }
        uint8_t inside = 0;
        if (l.type == LIGHT_TYPE_SQUARE_SHADOW)
        {
            Vector e = SubtractVectors(*position, PositionOf(l));
            float er = std::fabs(DotProduct(e, l.orientation.right));
            float el = std::fabs(DotProduct(e, l.orientation.look));
            float eu = std::fabs(DotProduct(e, l.orientation.up));
            float hr = static_cast<float>(l.r), hg = static_cast<float>(l.g),
                  hb = static_cast<float>(l.b);
            if (!(er <= radius + hr && el <= radius + hb && eu <= radius + hg))
            {
                continue;
            }
            // The whole sphere fits in the box. With a half size of 100 and radius 20, an offset
            // of 70 is inside, 90 only overlaps, and 130 was refused above.
            inside = er < hr - radius && eu < hg - radius && el < hb - radius;
        }
        ShadowInsideFlags[ActiveLightList.count] = inside;
        ActiveLightList.lights[ActiveLightList.count++] = &l;
    }
    return ActiveLightList.count;
}

// Draws on WorldLightList, where the lights baked at load no longer appear because their world
// flag was cleared.
int CollectInstanceLights(const LevelInstance* instance, float radius)
{
    if (!RenderSettings.LightFlag)
    {
        return 0;
    }
    ActiveLightList.count = 0;
    for (int i = 0; i < WorldLightList.count; ++i)
    {
        Light& l = *WorldLightList.lights[i];
        if (Reaches(l, instance->Position, radius, instance->Bounds))
        {
            ShadowInsideFlags[ActiveLightList.count] = 0;
            ActiveLightList.lights[ActiveLightList.count++] = &l;
        }
    }
    return ActiveLightList.count;
}

// Lights the model from ActiveLightList, which the collect call for this same object must have
// filled just before. An empty list writes nothing, so the vertices keep older values.
void LightModel(Model* model, const Vector* position, const Matrix* orientation)
{
    bool shadowSeen = false;
    for (int j = 0; j < ActiveLightList.count; ++j)
    {
        const Light& l = *ActiveLightList.lights[j];
        Vector offset = SubtractVectors(PositionOf(l), *position);
        Vector L;
        InverseRotateVector(orientation, &offset, &L);
        if (l.type == LIGHT_TYPE_SQUARE_SHADOW)
        {
            Matrix axes;
            MulMatrixTransposed(&l.orientation, orientation, &axes);
            bool inside = ShadowInsideFlags[j] != 0;
            if (j == 0)
            {
                ShadowModelVertices<true>(l, L, axes, !shadowSeen, inside, model);
            }
            else
            {
                ShadowModelVertices<false>(l, L, axes, !shadowSeen, inside, model);
            }
            shadowSeen = true;
            continue;
        }
        if (l.type >= LIGHT_TYPE_COUNT)
        {
            continue;
        }
        Vector look = l.orientation.look;
        if (IsSpot(l))
        {
            InverseRotateVector(orientation, &l.orientation.look, &look);
        }
        (j == 0 ? ModelSetLoops : ModelAddLoops)[l.type](l, L, look, model);
    }
}

// A cheaper form of LightModel: one value is worked out at position for each light and given to
// the whole model. Normals are not used, so the normal types act like their plain ones.
void LightModelByDistance(Model* model, const Vector* position)
{
    bool shadowApplied = false;
    for (int i = 0; i < ActiveLightList.count; ++i)
    {
        const Light& l = *ActiveLightList.lights[i];
        int32_t cr = 0, cg = 0, cb = 0;
        Vector e = SubtractVectors(*position, PositionOf(l));
        float distSquared = DotProduct(e, e);
        if (distSquared < l.reachSquared)
        {
            float falloff = 1.0f - distSquared / l.reachSquared;
            int32_t k = 0;
            if (l.type == LIGHT_TYPE_OMNI || l.type == LIGHT_TYPE_OMNI_NORMAL)
            {
                k = Fixed(falloff);
            }
            else if (IsSpot(l))
            {
                float dist = std::sqrt(distSquared);
                float cosine = dist > 0.0f ? DotProduct(l.orientation.look, e) / dist : 1.0f;
                float s = 1.0f + (cosine - 1.0f) * l.coneFactor;
                if (s > 0.0f)
                {
                    k = Fixed(s * falloff);
                }
            }
            else if (l.type == LIGHT_TYPE_SQUARE_SHADOW && !shadowApplied)
            {
                float er = DotProduct(e, l.orientation.right), el = DotProduct(e, l.orientation.look),
                      eu = DotProduct(e, l.orientation.up);
                float hr = static_cast<float>(l.r), hg = static_cast<float>(l.g),
                      hb = static_cast<float>(l.b);
                if (-hr < er && er < hr && -hb < el && el < hb && -hg < eu && eu < hg)
                {
                    // The level goes straight into the sums, without falloff, and the flag lets
                    // only one square shadow count per call.
                    cr = cg = cb = ShadowBoxLevel;
                    shadowApplied = true;
                }
            }
            if (k != 0)
            {
                cr = Shifted(k, l.r);
                cg = Shifted(k, l.g);
                cb = Shifted(k, l.b);
            }
        }
        for (int v = 0; v < model->vertexCount; ++v)
        {
            ModelVertex& mv = model->vertices[v];
            // The first light writes even zeros, to clear what the vertices held before; later
            // ones add only if they have something.
            if (i == 0)
            {
                mv.lightR = cr;
                mv.lightG = cg;
                mv.lightB = cb;
            }
            else if (cr != 0 || cg != 0 || cb != 0)
            {
                mv.lightR += cr;
                mv.lightG += cg;
                mv.lightB += cb;
            }
        }
    }
}
