/*
 * Reads a level's world file into cubes of polygons and vertices, groups those cubes into big
 * cubes and fills the texture-animation table. Parsing follows the file order of cubes, big cubes,
 * animations and environment colours, because later sections point into or walk over the earlier
 * ones. The results live in globals that are filled as parsing goes, and after a failed parse
 * FreeWorld releases what was built so far. Once a world is loaded, BuildMirrorPolys derives the
 * reflected copies from it and UpdateMirrorSurfaceFlags sets the translucency flags of the mirror
 * surfaces themselves.
 */
#include "scene/world_mesh.h"

#include "level/level_info.h"
#include "render/render_settings.h"
#include "render/texture_pages.h"
#include "render/vertex_colours.h"
#include "scene/mirror_planes.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

int32_t WorldCubeCount = 0;
WorldCube* WorldCubes = nullptr;
int32_t WorldBigCubeCount = 0;
WorldBigCube* WorldBigCubes = nullptr;
// Has room for the whole world's cubes, so a pass in which nothing is culled still fits.
WorldCube** VisibleCubeList = nullptr;
int32_t TextureAnimCount = 0;
// A fixed array because animated polygons keep pointers to its entries, taken while the cubes are
// read and before the entries are filled.
TextureAnim TextureAnimTable[TEXTURE_ANIM_MAX];
LevelBoundsRecord LevelBounds = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

namespace
{
const char* const ERROR_TITLE = "ERROR";
// The solid patch of the first effects page that untextured polygons are drawn with.
const float UntexturedU[4] = {0.859375f, 0.890625f, 0.890625f, 0.859375f};
const float UntexturedV[4] = {0.609375f, 0.611328125f, 0.642578125f, 0.642578125f};

// With quit set this only raises QuitRequested and returns, so the caller must still back out with
// its own failure value.
void Report(const char* title, const char* text, bool quit)
{
    ShowDebugMessage(title, text);
    ShowMessageBox(title, text, MB_OK_STYLE);
    if (quit)
    {
        QuitRequested = 1;
    }
}

// Damage does not ask the program to quit; the load just fails. A long path is cut to fit the
// buffer.
void ReportDamaged(const char* path, const char* what)
{
    char text[512];
    snprintf(text, sizeof(text), "World file '%s' is damaged: %s", path ? path : "", what);
    Report(ERROR_TITLE, text, false);
}

// The height fog's dither, 0..31, from the vertex's position: a vertex on a cube border is
// stored once in each cube, and its copies must fog alike or a step shows along the border.
uint32_t HeightFogDither(const Vector& p)
{
    // Hashes the raw bits of the coordinates, so two copies agree only when their floats are bit
    // for bit the same.
    uint32_t bits[3];
    memcpy(&bits[0], &p.x, 4);
    memcpy(&bits[1], &p.y, 4);
    memcpy(&bits[2], &p.z, 4);
    uint32_t h = 2166136261u;
    for (uint32_t b : bits)
    {
        h = (h ^ b) * 16777619u;
        h ^= h >> 15;
    }
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The top five bits of the hash give the range 0 to 31.
    return h >> 27;
}

// The file's 16 bits are taken as signed: 0xFFFF reads as -1, which as a page number means
// untextured.
bool ReadI16(ByteReader* r, int16_t* out)
{
    uint16_t u;
    if (!r->U16(&u))
    {
        return false;
    }
    *out = static_cast<int16_t>(u);
    return true;
}

// A float that is not finite loses the whole file, like a read past its end.
bool ReadF32(ByteReader* r, float* out)
{
    if (!r->FiniteF32(out))
    {
        r->failed = true;
        return false;
    }
    return true;
}

// Stops at the first bad value, leaving the rest of the output unset, so callers must not use the
// array after a false return.
bool ReadF32s(ByteReader* r, float* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!ReadF32(r, &out[i]))
        {
            return false;
        }
    }
    return true;
}

// The fourth corner entry of a triangle carries no meaning, so loops over real corners must stop
// at this count.
int Corners(int16_t flags)
{
    return flags & POLY_QUAD ? 4 : 3;
}

// Higher keys are placed first: 257 for a textured quad, 256 for a textured triangle, 1 and 0 for
// the untextured ones.
int SortKey(const WorldPoly& p)
{
    return (p.flags & POLY_QUAD ? 1 : 0) + (p.page != -1 ? 256 : 0);
}

// Everything read so far of one animation; the table is filled only once the file is whole.
struct ReadAnim
{
    std::vector<TextureAnimFrame> frames;
};

// The two blocks come from calloc and the two lists from new[], so each needs its matching
// release. Resetting the mesh afterwards leaves null pointers and zero counts, so freeing the cube
// again does nothing.
void FreeCube(WorldCube* cube)
{
    free(cube->mesh.block);
    free(cube->mesh.mirrorBlock);
    delete[] cube->mesh.animatedPolys;
    delete[] cube->mesh.envVertices;
    cube->mesh = WorldMesh{};
}

// Reads one cube; 0 with a message on failure (the cube then owns nothing).
int ReadCube(ByteReader* r, WorldCube* cube, const char* path, int mirrored)
{
    float header[10];
    int16_t polyCount = 0, vertexCount = 0;
    if (!ReadF32s(r, header, 10) || !ReadI16(r, &polyCount) || !ReadI16(r, &vertexCount))
    {
        ReportDamaged(path, "a cube header is cut short or not finite");
        return 0;
    }
    // Checking the room for both record arrays here, before allocating, is what lets the integer
    // reads in the polygon loop go without their own checks.
    if (polyCount < 0 || vertexCount < 0 || header[3] < 0.0f ||
        r->Remaining() <
            polyCount * WORLD_POLY_RECORD_SIZE + vertexCount * WORLD_VERTEX_RECORD_SIZE)
    {
        ReportDamaged(path, "a cube's polygon or vertex count does not fit the file");
        return 0;
    }
    cube->centreX = header[0];
    cube->centreY = header[1];
    cube->centreZ = header[2];
    cube->radius = header[3];
    cube->xMin = header[4];
    cube->xMax = header[5];
    cube->yMin = header[6];
    cube->yMax = header[7];
    cube->zMin = header[8];
    cube->zMax = header[9];
    cube->highestMirror = NO_MIRROR_HEIGHT;
    // The level bounds grow to hold the cube's sphere plus a margin of 20000 on each side. A cube
    // at x 1000 with radius 500 stretches them to at least -19500 and 21500.
    float r2 = cube->radius + 20000.0f;
    LevelBoundsRecord& b = LevelBounds;
    b.xMin = std::fmin(b.xMin, cube->centreX - r2);
    b.xMax = std::fmax(b.xMax, cube->centreX + r2);
    b.yMin = std::fmin(b.yMin, cube->centreY - r2);
    b.yMax = std::fmax(b.yMax, cube->centreY + r2);
    b.zMin = std::fmin(b.zMin, cube->centreZ - r2);
    b.zMax = std::fmax(b.zMax, cube->centreZ + r2);

    WorldMesh& m = cube->mesh;
    // Polygons and vertices share one block, polygons first, so a single free releases both. The
    // block is zeroed, and an empty cube still asks for one byte because a zero-sized request may
    // return null.
    size_t bytes = polyCount * sizeof(WorldPoly) + vertexCount * sizeof(WorldVertex);
    m.block = calloc(1, bytes ? bytes : 1);
    if (!m.block)
    {
        Report(ERROR_TITLE, "Can't alloc memory for world mesh!", true);
        return 0;
    }
    m.polyCount = polyCount;
    m.vertexCount = vertexCount;
    m.polys = static_cast<WorldPoly*>(m.block);
    m.vertices = reinterpret_cast<WorldVertex*>(m.polys + polyCount);

    // Brightness and the old-film grey are worked into the stored colours here, so changing either
    // setting later has no effect on a cube already read.
    const int32_t percent = LevelSettings.WorldRgbPer;
    for (int i = 0; i < polyCount; ++i)
    {
        WorldPoly& p = m.polys[i];
        int16_t flags = 0, page = 0, index[4];
        uint32_t colour[4];
        float uv[8];
        ReadI16(r, &flags);
        ReadI16(r, &page);
        for (int k = 0; k < 4; ++k)
        {
            ReadI16(r, &index[k]);
        }
        for (int k = 0; k < 4; ++k)
        {
            r->U32(&colour[k]);
        }
        if (!ReadF32s(r, uv, 8))
        {
            ReportDamaged(path, "a polygon's texture coordinates are not finite");
            return 0;
        }
        // Only the corners in use are checked. A triangle's fourth index may hold anything, and is
        // pointed at vertex 0 further down if it is out of range.
        int n = Corners(flags);
        for (int k = 0; k < n; ++k)
        {
            if (index[k] < 0 || index[k] >= vertexCount)
            {
                ReportDamaged(path, "a polygon names a vertex outside its cube");
                return 0;
            }
        }
        // For an animated polygon the page field is an index into TextureAnimTable, so -1 is
        // refused. The limit is the table size because the number of animations comes later in the
        // file.
        bool animated = (flags & POLY_TEXANIM) != 0;
        if (animated ? (page < 0 || page >= TEXTURE_ANIM_MAX)
                     : (page < -1 || page >= TEXTURE_PAGE_COUNT))
        {
            ReportDamaged(path, "a polygon names a texture page or animation outside the table");
            return 0;
        }
        p.flags = flags;
        p.page = page;
        for (int k = 0; k < 4; ++k)
        {
            // A mirrored level reverses the winding: a quad's corners are stored as 3, 2, 1, 0 and
            // a triangle's as 2, 1, 0. Colour, texture coordinates and vertex move together, so
            // each corner keeps its own data.
            int from = k;
            if (mirrored && k < n)
            {
                from = n - 1 - k;
            }
            p.colour[k] = colour[from];
            p.u[k] = uv[2 * from];
            p.v[k] = uv[2 * from + 1];
            p.vertex[k] =
                &m.vertices[index[from] >= 0 && index[from] < vertexCount ? index[from] : 0];
        }
        for (int k = 0; k < 4; ++k)
        {
            if (percent != 100)
            {
                p.colour[k] = BrightenColour(p.colour[k], percent);
            }
            if (RenderSettings.OldFilmMode)
            {
                p.colour[k] = GreyColour(p.colour[k]);
            }
            // Added last, so that brightening and greying cannot alter the alpha bits put in here.
            if (flags & POLY_MIRROR)
            {
                p.colour[k] |= MirrorParams.MirrorAlpha;
            }
        }
        // Comes after the corner reversal, so the patch coordinates are laid out the same way in a
        // mirrored level.
        if (p.page == -1)
        {
            p.page = WORLD_UNTEXTURED_PAGE;
            for (int k = 0; k < 4; ++k)
            {
                p.u[k] = UntexturedU[k];
                p.v[k] = UntexturedV[k];
            }
        }
        if (n == 4)
        {
            ++m.texturedQuads;
        }
        else
        {
            ++m.texturedTris;
        }
    }

    // Quads first, then triangles, each group in file order: a stable exchange sort.
    for (int pass = polyCount - 1; pass >= 1; --pass)
    {
        for (int i = 0; i < pass; ++i)
        {
            // The strict comparison leaves equal keys where they are, which is what makes the sort
            // stable.
            if (SortKey(m.polys[i + 1]) > SortKey(m.polys[i]))
            {
                WorldPoly t = m.polys[i];
                m.polys[i] = m.polys[i + 1];
                m.polys[i + 1] = t;
            }
        }
    }

    for (int i = 0; i < vertexCount; ++i)
    {
        WorldVertex& v = m.vertices[i];
        float f[6];
        if (!ReadF32s(r, f, 6))
        {
            ReportDamaged(path, "a vertex is not finite");
            return 0;
        }
        v.position = {f[0], f[1], f[2]};
        // The alternate position starts as a copy, so a vertex that nothing has moved is the same
        // in both.
        v.altPosition = v.position;
        v.normal = {f[3], f[4], f[5]};
        // Fog grows with y from VertFogStart, less the dither, and is held within 0 to 255. With a
        // start of 100 and a scale of 0.5, y 300 gives 100 before the dither and 69 to 100 after
        // it; y 100 gives 0 whatever the dither.
        float fog = (v.position.y - RenderSettings.VertFogStart) * RenderSettings.VertFogScale -
                    static_cast<float>(HeightFogDither(v.position));
        v.heightFog = fog < 0.0f ? 0.0f : (fog > 255.0f ? 255.0f : fog);
    }

    // The planes need the vertex positions, so they cannot be built in the polygon loop, which
    // runs before the vertices are read.
    for (int i = 0; i < polyCount; ++i)
    {
        WorldPoly& p = m.polys[i];
        const WorldVertex* const* v = reinterpret_cast<const WorldVertex* const*>(p.vertex);
        if (mirrored)
        {
            // The corners were stored in reverse, so taking them backwards restores the file's
            // winding and the plane faces the way it would in an unmirrored level.
            BuildPlaneFromPoints(&v[2]->position, &v[1]->position, &v[0]->position, &p.plane);
        }
        else
        {
            BuildPlaneFromPoints(&v[0]->position, &v[1]->position, &v[2]->position, &p.plane);
        }
    }

    int animatedCount = 0;
    for (int i = 0; i < polyCount; ++i)
    {
        animatedCount += (m.polys[i].flags & POLY_TEXANIM) != 0;
    }
    // Running out of memory here is not fatal: the list stays null with a count of 0 and the load
    // goes on. The environment list below is treated the same way.
    if (animatedCount)
    {
        m.animatedPolys = new (std::nothrow) AnimatedPoly[animatedCount];
        if (m.animatedPolys)
        {
            for (int i = 0; i < polyCount; ++i)
            {
                if (m.polys[i].flags & POLY_TEXANIM)
                {
                    m.animatedPolys[m.animatedPolyCount++] = {&m.polys[i],
                                                              &TextureAnimTable[m.polys[i].page]};
                }
            }
        }
    }

    // Each vertex once, in the order the polygons first name it.
    std::vector<WorldVertex*> env;
    // Indexed by the vertex's place in the cube's array, so a vertex shared by several environment
    // polygons is listed once.
    std::vector<bool> listed(vertexCount, false);
    for (int i = 0; i < polyCount; ++i)
    {
        const WorldPoly& p = m.polys[i];
        if (!(p.flags & POLY_ENV))
        {
            continue;
        }
        for (int k = 0; k < Corners(p.flags); ++k)
        {
            WorldVertex* v = static_cast<WorldVertex*>(p.vertex[k]);
            if (!listed[v - m.vertices])
            {
                listed[v - m.vertices] = true;
                env.push_back(v);
            }
        }
    }
    if (!env.empty())
    {
        m.envVertices = new (std::nothrow) WorldVertex*[env.size()];
        if (m.envVertices)
        {
            memcpy(m.envVertices, env.data(), env.size() * sizeof(WorldVertex*));
            // The cast cannot overflow, because the list holds no more entries than the cube has
            // vertices, itself a 16-bit count.
            m.envVertexCount = static_cast<int16_t>(env.size());
        }
    }
    return 1;
}

int ReadBigCubes(ByteReader* r, const char* path)
{
    int32_t count = 0;
    if (!r->I32(&count))
    {
        Report(ERROR_TITLE, "World file has no big cube info!", true);
        return 0;
    }
    // Dividing the remaining bytes, instead of multiplying the count, keeps a huge count from
    // overflowing the check.
    if (count < 0 || static_cast<size_t>(count) > r->Remaining() / WORLD_BIG_CUBE_HEADER_SIZE)
    {
        ReportDamaged(path, "the big-cube count does not fit the file");
        return 0;
    }
    // The entries start zeroed, so if a later big cube fails, FreeWorld meets null lists for those
    // not yet reached.
    WorldBigCubes = new (std::nothrow) WorldBigCube[count > 0 ? count : 1]();
    if (!WorldBigCubes)
    {
        Report(ERROR_TITLE, "Can't alloc memory for world big cubes!", true);
        return 0;
    }
    WorldBigCubeCount = count;
    // The big cube that last took each cube, so a cube named twice is held once.
    std::vector<int32_t> takenBy(WorldCubeCount, -1);
    // takenBy needs no reset between big cubes because it holds the big cube's number. If big cube
    // 3 names cube 7 twice, the second is dropped since takenBy[7] is already 3, while big cube 4
    // can still take cube 7.
    for (int i = 0; i < count; ++i)
    {
        WorldBigCube& big = WorldBigCubes[i];
        float header[4];
        int32_t n = 0;
        if (!ReadF32s(r, header, 4) || !r->I32(&n) || n < 0 ||
            static_cast<size_t>(n) > r->Remaining() / 4)
        {
            ReportDamaged(path, "a big cube is cut short or its cube count does not fit the file");
            return 0;
        }
        big.centreX = header[0];
        big.centreY = header[1];
        big.centreZ = header[2];
        big.radius = header[3];
        // Sized for the count in the file; cubeCount may end up smaller when duplicates are
        // dropped.
        big.cubes = new (std::nothrow) WorldCube*[n > 0 ? n : 1];
        if (!big.cubes)
        {
            Report(ERROR_TITLE, "Can't alloc memory for a cube list!", false);
            return 0;
        }
        for (int k = 0; k < n; ++k)
        {
            // The -1 makes a read that delivers nothing fail the range check below.
            int32_t index = -1;
            r->I32(&index);
            if (index < 0 || index >= WorldCubeCount)
            {
                ReportDamaged(path, "a big cube names a cube outside the list");
                return 0;
            }
            // A cube named twice is held once, so it is never drawn twice.
            if (takenBy[index] != i)
            {
                takenBy[index] = i;
                big.cubes[big.cubeCount++] = &WorldCubes[index];
            }
        }
    }
    return 1;
}

int ReadTextureAnims(ByteReader* r, const char* path, int mirrored, std::vector<ReadAnim>* anims)
{
    if (r->Remaining() == 0)
    {
        return 1; // a file that ends after the big cubes has no animations
    }
    int32_t count = 0;
    if (!r->I32(&count) || count < 0 || count > TEXTURE_ANIM_MAX)
    {
        ReportDamaged(path, "more texture animations than the table holds");
        return 0;
    }
    for (int i = 0; i < count; ++i)
    {
        int32_t frames = 0;
        // Bounding the frame count by the bytes left also bounds the resize below, so a damaged
        // count cannot ask for a huge allocation.
        if (!r->I32(&frames) || frames < 1 ||
            static_cast<size_t>(frames) > r->Remaining() / TEXTURE_ANIM_FRAME_SIZE)
        {
            ReportDamaged(path, "a texture animation has no frames or more than the file holds");
            return 0;
        }
        ReadAnim anim;
        anim.frames.resize(frames);
        for (TextureAnimFrame& f : anim.frames)
        {
            float uv[8];
            if (!r->I32(&f.page) || !ReadF32(r, &f.duration) || !ReadF32s(r, uv, 8) || f.page < 0 ||
                f.page >= TEXTURE_PAGE_COUNT)
            {
                ReportDamaged(path, "a texture animation frame is damaged");
                return 0;
            }
            for (int k = 0; k < 4; ++k)
            {
                // In a mirrored level corner 0 takes the file's pair 3, uv[6] and uv[7], matching
                // the reversed quad corners that ReadCube stores.
                int from = mirrored ? 3 - k : k;
                f.u[k] = uv[2 * from];
                f.v[k] = uv[2 * from + 1];
            }
        }
        anims->push_back(std::move(anim));
    }
    return 1;
}

// The file holds one colour per environment polygon, with no count and no index, so the colours
// are matched purely by walking cubes and sorted polygons in order. One missing colour fails the
// whole load.
int ReadEnvColours(ByteReader* r, const char* path)
{
    for (int c = 0; c < WorldCubeCount; ++c)
    {
        WorldMesh& m = WorldCubes[c].mesh;
        for (int i = 0; i < m.polyCount; ++i)
        {
            const WorldPoly& p = m.polys[i];
            if (!(p.flags & POLY_ENV))
            {
                continue;
            }
            uint32_t colour = 0;
            if (!r->U32(&colour))
            {
                ReportDamaged(path, "the environment colours are cut short");
                return 0;
            }
            for (int k = 0; k < Corners(p.flags); ++k)
            {
                // The colour is kept on the vertex, so where environment polygons share a vertex
                // the last one read decides it.
                static_cast<WorldVertex*>(p.vertex[k])->envColour = colour;
            }
        }
    }
    return 1;
}

// Returns 0 with the globals possibly half filled; the caller must then call FreeWorld.
int ReadWorld(const void* data, size_t size, const char* path)
{
    const int mirrored = CurrentGame.Mirrored != 0;
    ByteReader r(data, size);
    int32_t count = 0;
    if (!r.I32(&count) || count < 0 ||
        static_cast<size_t>(count) > r.Remaining() / WORLD_CUBE_HEADER_SIZE)
    {
        ReportDamaged(path, "the cube count does not fit the file");
        return 0;
    }
    // The visible-cube list is counted in 16 bits.
    if (count > WORLD_MAX_CUBES)
    {
        ReportDamaged(path, "it has more cubes than can be drawn");
        return 0;
    }
    WorldCubes = new (std::nothrow) WorldCube[count > 0 ? count : 1]();
    if (!WorldCubes)
    {
        Report(ERROR_TITLE, "Can't alloc memory for world cubes!", true);
        return 0;
    }
    // Set before the cubes are read so that FreeWorld visits them after a failure; those not
    // reached are still zeroed and release nothing.
    WorldCubeCount = count;
    // The bounds start inside out, at the largest float, so the first cube replaces them whatever
    // its position. A world without cubes keeps them inside out.
    const float big = 3.4028235e38f;
    LevelBounds = {big, -big, big, -big, big, -big};
    for (int i = 0; i < count; ++i)
    {
        if (!ReadCube(&r, &WorldCubes[i], path, mirrored))
        {
            return 0;
        }
    }
    if (!ReadBigCubes(&r, path))
    {
        return 0;
    }
    VisibleCubeList = new (std::nothrow) WorldCube*[count > 0 ? count : 1];
    if (!VisibleCubeList)
    {
        Report(nullptr, "Can't alloc memory for world cube list!", true);
        return 0;
    }
    // Animations wait in a local list until the environment colours have been read too, so a file
    // that fails there leaves the table untouched.
    std::vector<ReadAnim> anims;
    if (!ReadTextureAnims(&r, path, mirrored, &anims) || !ReadEnvColours(&r, path))
    {
        return 0;
    }
    for (size_t i = 0; i < anims.size(); ++i)
    {
        TextureAnim& a = TextureAnimTable[i];
        a.frames = new (std::nothrow) TextureAnimFrame[anims[i].frames.size()];
        if (!a.frames)
        {
            Report(nullptr, "Can't alloc memory for texture animation", false);
            // Without memory for one animation, those already copied are dropped as well and the
            // load still succeeds, with no animations.
            for (size_t j = 0; j < i; ++j)
            {
                delete[] TextureAnimTable[j].frames;
                TextureAnimTable[j] = TextureAnim{};
            }
            TextureAnimCount = 0;
            return 1;
        }
        memcpy(a.frames, anims[i].frames.data(), anims[i].frames.size() * sizeof(TextureAnimFrame));
        a.frameCount = static_cast<int32_t>(anims[i].frames.size());
        a.current = a.frames;
        a.currentIndex = 0;
        a.time = 0.0f;
    }
    TextureAnimCount = static_cast<int32_t>(anims.size());
    return 1;
}

} // namespace

// The old world is released before parsing, so a failed load ends with no world instead of the
// previous one. The path is used only in messages.
int LoadWorldFromMemory(const void* data, size_t size, const char* path)
{
    FreeWorld();
    if (!ReadWorld(data, size, path))
    {
        FreeWorld();
        return 0;
    }
    return 1;
}

// If the file cannot be opened, the world already loaded stays in place; once it is open, a
// failure leaves none loaded.
int LoadWorld(const char* path)
{
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        char text[512];
        snprintf(text, sizeof(text), "Can't load world file: '%s'", path ? path : "");
        Report(ERROR_TITLE, text, false);
        return 0;
    }
    std::vector<uint8_t> bytes;
    // The size cap keeps an oversized file from being taken into memory whole.
    bool read = ReadWholeFile(file, WORLD_FILE_MAX_BYTES, &bytes);
    fclose(file);
    if (!read)
    {
        FreeWorld();
        ReportDamaged(path, "it cannot be read whole");
        return 0;
    }
    return LoadWorldFromMemory(bytes.data(), bytes.size(), path);
}

// Pointers and counts are reset along with the memory, so it can run before the first load or
// twice in a row. Pointers to cubes, polygons or vertices kept elsewhere are dangling after this.
void FreeWorld()
{
    if (WorldCubes)
    {
        // The cubes' own memory must go before the array that holds the pointers to it.
        for (int i = 0; i < WorldCubeCount; ++i)
        {
            FreeCube(&WorldCubes[i]);
        }
    }
    if (WorldBigCubes)
    {
        for (int i = 0; i < WorldBigCubeCount; ++i)
        {
            delete[] WorldBigCubes[i].cubes;
        }
    }
    delete[] WorldCubes;
    delete[] WorldBigCubes;
    delete[] VisibleCubeList;
    WorldCubes = nullptr;
    WorldBigCubes = nullptr;
    VisibleCubeList = nullptr;
    WorldCubeCount = 0;
    WorldBigCubeCount = 0;
    for (TextureAnim& a : TextureAnimTable)
    {
        delete[] a.frames;
        a = TextureAnim{};
    }
    TextureAnimCount = 0;
}

// Needs a loaded world and the mirror zones in place. It discards earlier reflections and starts
// afresh, so it can be called again when the zones or mirror settings change. Without zones it
// just clears.
void BuildMirrorPolys()
{
    const int mirrored = CurrentGame.Mirrored != 0;
    for (int c = 0; c < WorldCubeCount; ++c)
    {
        WorldCube& cube = WorldCubes[c];
        WorldMesh& m = cube.mesh;
        free(m.mirrorBlock);
        m.mirrorBlock = nullptr;
        m.mirrorPolys = nullptr;
        m.mirrorVertices = nullptr;
        m.mirrorPolyCount = m.mirrorVertexCount = 0;
        m.mirrorTexturedQuads = m.mirrorTexturedTris = 0;
        m.mirrorUntexturedQuads = m.mirrorUntexturedTris = 0;
        cube.highestMirror = NO_MIRROR_HEIGHT;
        if (MirrorZoneCount <= 0 || m.polyCount == 0)
        {
            continue;
        }
        std::vector<WorldPoly> polys;
        std::vector<MirrorVertex> verts;
        // The mirror vertex made from each world vertex, -1 while none is.
        std::vector<int32_t> made(m.vertexCount, -1);
        // Polygons are gathered in growing vectors first because the block's size is known only
        // once the cube has been searched.
        for (int i = 0; i < m.polyCount; ++i)
        {
            const WorldPoly& src = m.polys[i];
            // The mirror surface itself is not reflected.
            if (src.flags & POLY_MIRROR)
            {
                continue;
            }
            int n = Corners(src.flags);
            const WorldVertex* v[4];
            for (int k = 0; k < n; ++k)
            {
                v[k] = static_cast<const WorldVertex*>(src.vertex[k]);
            }
            // The first zone in list order with at least one corner inside it wins. With height
            // 100 and Distance 500, a corner counts when its y lies between -400 and 102 and its x
            // and z are within the zone.
            const MirrorZone* zone = nullptr;
            for (int z = 0; z < MirrorZoneCount && !zone; ++z)
            {
                const MirrorZone& mz = MirrorZones[z];
                for (int k = 0; k < n; ++k)
                {
                    const Vector& p = v[k]->position;
                    if (p.y < mz.height + 2.0f && p.y > mz.height - MirrorParams.Distance &&
                        p.x >= mz.xMin && p.x <= mz.xMax && p.z >= mz.zMin && p.z <= mz.zMax)
                    {
                        zone = &mz;
                        break;
                    }
                }
            }
            if (!zone)
            {
                continue;
            }
            float h = zone->height;
            // One corner in the zone is not enough: the whole polygon must stay below y h + 2, or
            // its reflection would cross the mirror plane. At height 100, a single corner at y 103
            // drops the polygon.
            bool above = true;
            for (int k = 0; k < n; ++k)
            {
                above = above && v[k]->position.y < h + 2.0f;
            }
            if (!above)
            {
                continue;
            }
            if (h > cube.highestMirror)
            {
                cube.highestMirror = h;
            }
            WorldPoly mp = src;
            for (int k = 0; k < n; ++k)
            {
                // The vertex's place in the world array looks up the copy already made for it, so
                // polygons that share a corner share the reflected vertex too.
                size_t source = static_cast<size_t>(v[k] - m.vertices);
                size_t found = made[source] >= 0 ? static_cast<size_t>(made[source]) : verts.size();
                if (found == verts.size())
                {
                    made[source] = static_cast<int32_t>(found);
                    MirrorVertex mv{};
                    // Reflects the height about the mirror: with h 100, y 40 becomes 160. The fade
                    // is then 60 times FadeSlope plus IntensityBase, so it depends on the distance
                    // from the plane.
                    mv.position = {v[k]->position.x, 2.0f * h - v[k]->position.y, v[k]->position.z};
                    mv.altPosition = mv.position;
                    mv.fade =
                        (mv.position.y - h) * MirrorParams.FadeSlope + MirrorParams.IntensityBase;
                    mv.source = const_cast<WorldVertex*>(v[k]);
                    verts.push_back(mv);
                }
                // An index until the block exists.
                mp.vertex[k] = reinterpret_cast<void*>(found);
            }
            polys.push_back(mp);
        }
        // The counts are stored in 16 signed bits, so a cube with more than 32767 of either goes
        // without reflections.
        if (polys.empty() || polys.size() > 32767 || verts.size() > 32767)
        {
            continue;
        }
        size_t bytes = polys.size() * sizeof(WorldPoly) + verts.size() * sizeof(MirrorVertex);
        m.mirrorBlock = calloc(1, bytes);
        if (!m.mirrorBlock)
        {
            continue;
        }
        m.mirrorPolys = static_cast<WorldPoly*>(m.mirrorBlock);
        m.mirrorVertices = reinterpret_cast<MirrorVertex*>(m.mirrorPolys + polys.size());
        memcpy(m.mirrorVertices, verts.data(), verts.size() * sizeof(MirrorVertex));
        for (size_t i = 0; i < polys.size(); ++i)
        {
            WorldPoly& p = m.mirrorPolys[i];
            p = polys[i];
            int n = Corners(p.flags);
            for (int k = 0; k < n; ++k)
            {
                // Turns the stored index back into an address, now that the vertices have their
                // final place in the block.
                p.vertex[k] = &m.mirrorVertices[reinterpret_cast<size_t>(polys[i].vertex[k])];
            }
            // A triangle's spare entry still points at a world vertex copied from the source
            // polygon, which is a different type, so it is redirected to a mirror vertex.
            for (int k = n; k < 4; ++k)
            {
                p.vertex[k] = p.vertex[0];
            }
            const MirrorVertex* const* mv = reinterpret_cast<const MirrorVertex* const*>(p.vertex);
            // Reflection reverses the winding, so an unmirrored level takes the corners backwards
            // to get a plane that is the reflection of the source's. A mirrored level already
            // stores them reversed, so there they are taken forwards.
            if (mirrored)
            {
                BuildPlaneFromPoints(&mv[0]->position, &mv[1]->position, &mv[2]->position,
                                     &p.plane);
            }
            else
            {
                BuildPlaneFromPoints(&mv[2]->position, &mv[1]->position, &mv[0]->position,
                                     &p.plane);
            }
            if (n == 4)
            {
                ++m.mirrorTexturedQuads;
            }
            else
            {
                ++m.mirrorTexturedTris;
            }
        }
        m.mirrorPolyCount = static_cast<int16_t>(polys.size());
        m.mirrorVertexCount = static_cast<int16_t>(verts.size());
    }
}

// Can be run again whenever the mirror settings change, since it clears both flags before setting
// them. With MirrorFlag off both stay clear; with it on, a nonzero MirrorType adds POLY_ADDITIVE
// to POLY_SEMI. Reflected polygons are not affected, as they are never copied from a POLY_MIRROR
// one.
void UpdateMirrorSurfaceFlags()
{
    for (int c = 0; c < WorldCubeCount; ++c)
    {
        WorldMesh& m = WorldCubes[c].mesh;
        for (int i = 0; i < m.polyCount; ++i)
        {
            WorldPoly& p = m.polys[i];
            if (!(p.flags & POLY_MIRROR))
            {
                continue;
            }
            p.flags &= ~(POLY_SEMI | POLY_ADDITIVE);
            if (RenderSettings.MirrorFlag)
            {
                p.flags |= POLY_SEMI;
                if (MirrorParams.MirrorType != 0)
                {
                    p.flags |= POLY_ADDITIVE;
                }
            }
        }
    }
}
