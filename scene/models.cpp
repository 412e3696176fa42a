/*
 * Reads model files holding several levels of detail, one Model record per level, and frees them
 * again. LoadModel fetches the bytes, LoadModelFromMemory steps through the levels with one shared
 * reader, and ReadLevel checks a level's polygons and vertices in temporary lists before laying
 * them out in a single block. The texture, brightness, mirrored and old film settings are applied
 * during the read, so a later change to them does not reach a model already loaded. FreeModel
 * releases what a record owns.
 */
#include "scene/models.h"

#include "render/render_settings.h"
#include "render/texture_pages.h"
#include "render/vertex_colours.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/settings.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const char* const ERROR_TITLE = "ERROR";
// The flat white patch of the first effects page untextured polygons are drawn with.
const float UntexturedU[4] = {0.859375f, 0.890625f, 0.890625f, 0.859375f};
const float UntexturedV[4] = {0.609375f, 0.611328125f, 0.642578125f, 0.642578125f};

void Report(const char* title, const char* text)
{
    ShowDebugMessage(title, text);
    ShowMessageBox(title, text, MB_OK_STYLE);
}

void ReportDamaged(const char* path, const char* what)
{
    char text[512];
    snprintf(text, sizeof(text), "Model file '%s' is damaged: %s", path ? path : "", what);
    Report(ERROR_TITLE, text);
}

// The result of the read is not passed on, so callers either check the size beforehand, as
// ReadLevel does, or ask the reader's Ok afterwards, as LoadModelFromMemory does for a level's
// header.
int16_t ReadI16(ByteReader* r)
{
    uint16_t u = 0;
    r->U16(&u);
    return static_cast<int16_t>(u);
}

float ReadF32(ByteReader* r)
{
    uint32_t bits = 0;
    r->U32(&bits);
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

void EmptyModel(Model* m)
{
    *m = Model{};
}

// One polygon as prepared, before it is placed in its group.
struct ReadPoly
{
    ModelPoly poly;
    PolyColours colours;
    int16_t index[4]; // vertex numbers, to become pointers once the block is laid out
};

// Reads one level of detail whose header has been read; 0 when the level is damaged (with a
// message, the record left empty), -1 when memory ran out (with a message).
int ReadLevel(ByteReader* r, Model* m, int16_t polyCount, int16_t vertexCount, const char* path,
              int level, int32_t textureValue, int textureMode, int32_t brightness)
{
    const int mirrored = CurrentGame.Mirrored != 0;
    // This one check covers the reads of both loops below, which do not test for the end of the
    // data themselves. The counts are widened to size_t before multiplying, after negative ones
    // have been turned away.
    if (polyCount < 0 || vertexCount < 0 ||
        r->Remaining() < static_cast<size_t>(polyCount) * MODEL_POLY_RECORD_SIZE +
                             static_cast<size_t>(vertexCount) * MODEL_VERTEX_RECORD_SIZE)
    {
        ReportDamaged(path, "a polygon or vertex count does not fit the file");
        return 0;
    }
    std::vector<ReadPoly> polys(polyCount);
    for (ReadPoly& rp : polys)
    {
        int16_t flags = ReadI16(r);
        int32_t page = ReadI16(r);
        int16_t index[4];
        uint32_t colour[4];
        float uv[8];
        for (int16_t& i : index)
        {
            i = ReadI16(r);
        }
        for (uint32_t& c : colour)
        {
            r->U32(&c);
        }
        for (float& f : uv)
        {
            f = ReadF32(r);
        }
        const int n = ModelPolyCorners(flags);
        for (int k = 0; k < 4; ++k)
        {
            // Only the corners in use are checked: a triangle's fourth index may hold anything,
            // since it is replaced below. The check must come before the indices are turned into
            // pointers.
            if (k < n && (index[k] < 0 || index[k] >= vertexCount))
            {
                ReportDamaged(path, "a polygon names a vertex outside its level");
                return 0;
            }
            if (!std::isfinite(uv[2 * k]) || !std::isfinite(uv[2 * k + 1]))
            {
                if (k < n)
                {
                    ReportDamaged(path, "a polygon's texture coordinates are not finite");
                    return 0;
                }
                uv[2 * k] = uv[2 * k + 1] = 0.0f; // a triangle's unused slot
            }
        }
        // An untextured polygon (-1) stays so whatever the mode. Otherwise set comes before add:
        // page 3 with a value of 10 becomes 10 by set, 13 by add and 20 when both bits are given.
        if (page != -1)
        {
            if (textureMode & MODEL_TEXTURE_SET)
            {
                page = textureValue;
            }
            if (textureMode & MODEL_TEXTURE_ADD)
            {
                page += textureValue;
            }
        }
        // Tested after the adjustment, so a bad textureValue is caught too. Unlike a bad vertex
        // number this does not refuse the file; the polygon is merely drawn untextured.
        if (page < -1 || page >= TEXTURE_PAGE_COUNT)
        {
            char text[512];
            snprintf(text, sizeof(text), "Dodgy poly texture num %d in %s", page, path);
            Report(nullptr, text);
            page = -1;
        }
        ModelPoly& p = rp.poly;
        p.flags = flags;
        p.page = static_cast<int16_t>(page);
        for (int k = 0; k < 4; ++k)
        {
            int from = k;
            // Reversing the corners flips the winding: a triangle 0 1 2 is stored as 2 1 0, a quad
            // 0 1 2 3 as 3 2 1 0. Colours and texture coordinates below use the same source
            // corner, so they stay with their vertex.
            if (mirrored && k < n)
            {
                from = n - 1 - k;
            }
            // A triangle's fourth slot repeats its first corner, so it never points outside.
            rp.index[k] = k < n ? index[from] : rp.index[0];
            uint32_t c = colour[from];
            if (brightness != 100)
            {
                c = BrightenColour(c, brightness);
            }
            if (RenderSettings.OldFilmMode)
            {
                c = GreyColour(c);
            }
            rp.colours.colour[k] = c;
            p.u[k] = uv[2 * from];
            p.v[k] = uv[2 * from + 1];
        }
        // Comes after the corner loop because it overwrites the coordinates just copied. From here
        // on the polygon has a real page and is drawn like a textured one.
        if (p.page == -1)
        {
            p.page = MODEL_UNTEXTURED_PAGE;
            memcpy(p.u, UntexturedU, sizeof(p.u));
            memcpy(p.v, UntexturedV, sizeof(p.v));
        }
    }
    // Vertices are also held aside until the last one has passed, so the damage returns in this
    // function have no block to release.
    std::vector<MorphVertex> vertices(vertexCount);
    for (MorphVertex& v : vertices)
    {
        float f[6];
        for (float& x : f)
        {
            x = ReadF32(r);
            if (!std::isfinite(x))
            {
                ReportDamaged(path, "a vertex is not finite");
                return 0;
            }
        }
        v.position = {f[0], f[1], f[2]};
        v.normal = {f[3], f[4], f[5]};
    }

    // One block holds the colours, then the polygons, then the vertices, so a single free releases
    // the level. An empty level still asks for one byte, because calloc may return null for a size
    // of zero and that would look like running out of memory.
    size_t bytes = polyCount * (sizeof(PolyColours) + sizeof(ModelPoly)) +
                   vertexCount * sizeof(ModelVertex);
    void* block = calloc(1, bytes ? bytes : 1);
    if (!block)
    {
        char text[512];
        snprintf(text, sizeof(text), "Can't alloc memory for %s (%d)", path, level);
        Report(ERROR_TITLE, text);
        return -1;
    }
    // Old contents are overwritten, not freed, so the caller must not pass a record that still
    // owns a block.
    EmptyModel(m);
    m->block = block;
    m->polyCount = polyCount;
    m->vertexCount = vertexCount;
    m->colours = static_cast<PolyColours*>(block);
    m->polys = reinterpret_cast<ModelPoly*>(m->colours + polyCount);
    m->vertices = reinterpret_cast<ModelVertex*>(m->polys + polyCount);

    // Quads first, then triangles, each group in file order.
    int at = 0;
    // Two passes over the same list: file order T1 Q1 T2 Q2 becomes Q1 Q2 T1 T2, with two counted
    // in each group. Untextured polygons are counted as well, as they now have a page. Colours are
    // written at the polygon's own position, which keeps the two arrays in step.
    for (int quads = 1; quads >= 0; --quads)
    {
        for (const ReadPoly& rp : polys)
        {
            if (((rp.poly.flags & POLY_QUAD) != 0) != (quads != 0))
            {
                continue;
            }
            ModelPoly& p = m->polys[at];
            p = rp.poly;
            for (int k = 0; k < 4; ++k)
            {
                p.vertex[k] = &m->vertices[rp.index[k]];
            }
            m->colours[at] = rp.colours;
            ++at;
            if (quads)
            {
                ++m->texturedQuads;
            }
            else
            {
                ++m->texturedTris;
            }
        }
    }

    // The radius is measured from the model's origin, not from the middle of its box. A level
    // without vertices keeps radius 0 and an inside-out box, its minimums above its maximums.
    m->radius = 0.0f;
    m->xMin = m->yMin = m->zMin = 999999.0f;
    m->xMax = m->yMax = m->zMax = -999999.0f;
    for (int i = 0; i < vertexCount; ++i)
    {
        ModelVertex& v = m->vertices[i];
        v.position = vertices[i].position;
        v.altPosition = v.position;
        v.normal = vertices[i].normal;
        m->radius = std::fmax(m->radius, VectorLength(&v.position));
        m->xMin = std::fmin(m->xMin, v.position.x);
        m->xMax = std::fmax(m->xMax, v.position.x);
        m->yMin = std::fmin(m->yMin, v.position.y);
        m->yMax = std::fmax(m->yMax, v.position.y);
        m->zMin = std::fmin(m->zMin, v.position.z);
        m->zMax = std::fmax(m->zMax, v.position.z);
    }
    // Must follow the vertex loop: the planes are built through the vertex pointers, and until
    // then the positions in the block are still zero.
    for (int i = 0; i < polyCount; ++i)
    {
        ModelPoly& p = m->polys[i];
        // Either way round the normal keeps the file winding's orientation; a degenerate
        // polygon gets the all-zero plane.
        if (mirrored)
        {
            BuildPlaneFromPoints(&p.vertex[2]->position, &p.vertex[1]->position,
                                 &p.vertex[0]->position, &p.plane);
        }
        else
        {
            BuildPlaneFromPoints(&p.vertex[0]->position, &p.vertex[1]->position,
                                 &p.vertex[2]->position, &p.plane);
        }
    }
    return 1;
}

} // namespace

int LoadModelFromMemory(const void* data, size_t size, const char* path, Model* models,
                        int32_t textureValue, int levelCount, int textureMode,
                        int32_t brightness)
{
    // Only the low byte counts, read as signed: 255 becomes -1, and a count below zero loads
    // nothing and returns 0.
    const int count = static_cast<int8_t>(levelCount);
    ByteReader r(data, size);
    for (int i = 0; i < count; ++i)
    {
        // A file may hold fewer levels than asked for. Ending exactly between two levels is no
        // damage: the remaining records are emptied and the number read is returned.
        if (r.Remaining() == 0)
        {
            for (int k = i; k < count; ++k)
            {
                EmptyModel(&models[k]);
            }
            return i;
        }
        int16_t polyCount = ReadI16(&r);
        int16_t vertexCount = ReadI16(&r);
        int result = 0;
        if (!r.Ok())
        {
            ReportDamaged(path, "a level of detail's header is cut short");
        }
        else
        {
            result = ReadLevel(&r, &models[i], polyCount, vertexCount, path, i, textureValue,
                               textureMode, brightness);
        }
        if (result == -1)
        {
            return 0; // the levels before keep their blocks
        }
        if (result == 0)
        {
            // Only the levels before i own blocks from this call. The rest are just emptied, as
            // their contents may never have been set and must not be passed to free.
            FreeModel(models, i);
            for (int k = 0; k < count; ++k)
            {
                EmptyModel(&models[k]);
            }
            return 0;
        }
    }
    return count > 0 ? count : 0;
}

int LoadModel(const char* path, Model* models, int32_t textureValue, int levelCount,
              int textureMode, int32_t brightness)
{
    // A missing name counts as no model and returns without a message, unlike a file that cannot
    // be opened.
    if (!path || !path[0])
    {
        return 0;
    }
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        char text[512];
        snprintf(text, sizeof(text), "Can't load model %s", path);
        Report(nullptr, text);
        return 0;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(file, MODEL_FILE_MAX_BYTES, &bytes);
    fclose(file);
    if (!read)
    {
        ReportDamaged(path, "it cannot be read whole");
        return 0;
    }
    return LoadModelFromMemory(bytes.data(), bytes.size(), path, models, textureValue,
                               levelCount, textureMode, brightness);
}

void FreeModel(Model* models, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The morph data is an allocation of its own, outside the block. Emptying the record
        // afterwards makes a second call harmless, since free ignores null.
        free(models[i].morph);
        free(models[i].block);
        EmptyModel(&models[i]);
    }
}
