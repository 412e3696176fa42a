/*
 * Holds a model's morph frames and blends two of them into its drawn vertices. Loading first fills
 * the block with the model's current vertices, then overwrites a frame for each file that reads
 * well. SetMorphFrame writes over the model's own positions and normals, so load the frames before
 * the first blend: the fallback copies come from those same vertices.
 */
#include "scene/level_models.h"

#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// One frame from a model file's bytes: the first level's vertices, as many as the model has.
bool ReadFrame(const void* data, size_t size, int vertexCount, MorphVertex* frame)
{
    ByteReader r(data, size);
    uint16_t polys = 0, vertices = 0;
    r.U16(&polys);
    r.U16(&vertices);
    int16_t polyCount = static_cast<int16_t>(polys);
    // The count is signed in the file, and a negative one has to go before it is multiplied into a
    // size. Two polygons skip 120 bytes. The file's own vertex count is only stepped over; the
    // model's count sets how many records must remain.
    if (!r.Ok() || polyCount < 0 || !r.Skip(polyCount * MODEL_POLY_RECORD_SIZE) ||
        r.Remaining() < static_cast<size_t>(vertexCount) * MODEL_VERTEX_RECORD_SIZE)
    {
        return false;
    }
    // The numbers are gathered here first, so one that is not finite fails the read before the
    // frame is touched and its fallback vertices stay whole.
    std::vector<float> f(static_cast<size_t>(vertexCount) * 6);
    for (float& x : f)
    {
        if (!r.FiniteF32(&x))
        {
            return false;
        }
    }
    for (int i = 0; i < vertexCount; ++i)
    {
        frame[i].position = {f[6 * i], f[6 * i + 1], f[6 * i + 2]};
        frame[i].normal = {f[6 * i + 3], f[6 * i + 4], f[6 * i + 5]};
    }
    return true;
}

void ReportFrame(const char* path)
{
    char text[512];
    snprintf(text, sizeof(text), "Can't load morph frame %s", path ? path : "");
    ShowDebugMessage("ERROR", text);
    ShowMessageBox("ERROR", text, MB_OK_STYLE);
}

// The block with every frame holding the model's own vertices, so a frame that cannot be read
// blends to the model as loaded; false when it cannot be allocated.
bool AllocFrames(Model* model, int count)
{
    // Frames from an earlier load are freed first, so a count of zero or less leaves the model
    // with none.
    free(model->morph);
    model->morph = nullptr;
    model->morphFrameCount = 0;
    if (count <= 0)
    {
        return false;
    }
    size_t n = static_cast<size_t>(count) * static_cast<size_t>(model->vertexCount);
    // A model without vertices still asks for one byte, so a null result means only that memory
    // ran out.
    model->morph = static_cast<MorphVertex*>(malloc(n ? n * sizeof(MorphVertex) : 1));
    if (!model->morph)
    {
        return false;
    }
    model->morphFrameCount = count;
    for (int f = 0; f < count; ++f)
    {
        for (int i = 0; i < model->vertexCount; ++i)
        {
            // Frames lie end to end: with 100 vertices, vertex 5 of frame 2 is record 205.
            MorphVertex& m = model->morph[f * model->vertexCount + i];
            m.position = model->vertices[i].position;
            m.normal = model->vertices[i].normal;
        }
    }
    return true;
}
} // namespace

void LoadMorphFrames(Model* model, const char* const* paths, int count)
{
    if (!AllocFrames(model, count))
    {
        return;
    }
    for (int f = 0; f < count; ++f)
    {
        FILE* file = OpenFileLogged(paths[f], "rb");
        std::vector<uint8_t> bytes;
        bool read = false;
        if (file)
        {
            read = ReadWholeFile(file, MODEL_FILE_MAX_BYTES, &bytes);
            fclose(file);
        }
        // A failed file is reported and the loop goes on, so later frames keep their numbers.
        if (!read || !ReadFrame(bytes.data(), bytes.size(), model->vertexCount,
                                model->morph + f * model->vertexCount))
        {
            ReportFrame(paths[f]);
        }
    }
}

void LoadMorphFramesFromMemory(Model* model, const void* const* data, const size_t* sizes,
                               const char* const* paths, int count)
{
    if (!AllocFrames(model, count))
    {
        return;
    }
    for (int f = 0; f < count; ++f)
    {
        if (!ReadFrame(data[f], sizes[f], model->vertexCount,
                       model->morph + f * model->vertexCount))
        {
            ReportFrame(paths[f]);
        }
    }
}

void SetMorphFrame(Model* model, int a, int b, float t)
{
    if (!model->morph || a < 0 || b < 0 || a >= model->morphFrameCount ||
        b >= model->morphFrameCount)
    {
        return;
    }
    const MorphVertex* fa = model->morph + a * model->vertexCount;
    const MorphVertex* fb = model->morph + b * model->vertexCount;
    for (int i = 0; i < model->vertexCount; ++i)
    {
        ModelVertex& v = model->vertices[i];
        // Zero copies frame a exactly, with no normalising; b must still be a valid frame to get
        // here.
        if (t == 0.0f)
        {
            v.position = fa[i].position;
            v.normal = fa[i].normal;
            continue;
        }
        // From 10 to 20, a t of 0.25 gives 12.5. t is not clamped, so values outside 0 to 1 run
        // past the frames.
        v.position = AddVectors(fa[i].position,
                                ScaleVector(SubtractVectors(fb[i].position, fa[i].position), t));
        v.normal =
            AddVectors(fa[i].normal, ScaleVector(SubtractVectors(fb[i].normal, fa[i].normal), t));
        // A blend of two unit normals is shorter than one: halfway between perpendicular ones it
        // is about 0.71 long.
        NormaliseVector(&v.normal);
    }
}
