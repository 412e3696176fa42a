// Model drawing: one Model at an orientation and a position for the current camera. The flag word
// chooses fog, lighting, environment mapping, a reflection in the mirror plane below, a height
// alpha, edge glints, the alternate vertex set and scaling; the vertices are transformed here and
// one of four submitters hands the polygons to the buckets and the depth-sorted list.
#pragma once
#include "maths/matrix.h"
#include "render/poly_buckets.h"

#include <cstdint>

struct Model;

enum ModelDrawFlags : uint16_t
{
    MODEL_DRAW_FOG = 0x0001,
    MODEL_DRAW_LIT = 0x0002,
    MODEL_DRAW_ENV = 0x0004,
    MODEL_DRAW_INSIDE = 0x0008, // the bounding sphere lies wholly inside the view
    MODEL_DRAW_MIRROR = 0x0010,
    MODEL_DRAW_HEIGHT_ALPHA = 0x0020,
    MODEL_DRAW_GLINT = 0x0040,
    MODEL_DRAW_ALT_POS = 0x0080,
    MODEL_DRAW_ADD_LIGHT = 0x0100,
    MODEL_DRAW_SCALE = 0x0200,
    MODEL_DRAW_REFLECT = 0x0400,
    MODEL_DRAW_NO_BODY = 0x0800,
    MODEL_DRAW_NEAR = 0x1000, // the sphere crosses the near distance
};

// Env layers fade out between these view depths.
constexpr float MODEL_ENV_FULL_DEPTH = 2000.0f;
constexpr float MODEL_ENV_END_DEPTH = 3000.0f;
// Depths nearer the eye than this are taken as this, so no vertex divides by zero.
constexpr float MODEL_MIN_DEPTH = 0.001f;

struct ModelDrawStateRecord
{
    // Parameters callers set before a draw.
    float VertFog; // fog already owed to height, 0..255
    int32_t AddedLight;
    float ModelScale;
    float HeightAlphaBase, HeightAlphaOffset, HeightAlphaScale;
    // Polygons on page PageFrom are drawn on PageTo: a car's shared models on its own page.
    int16_t PageFrom, PageTo;
    // Written by the env set-up calls.
    uint32_t EnvColour;
    Matrix EnvMatrix;
    float EnvUOffset, EnvVOffset;
    int16_t EnvPage; // TPAGE_ENV_STILL or TPAGE_ENV_ROLL
    float ReflectScale;
    // Per draw.
    int32_t EnvStrength; // percent
    int16_t FogOn;
    PolyBucket* ClippedBuckets;   // the page row of TexPolyBuckets for the fog state, clipped
    PolyBucket* UnclippedBuckets; // and unclipped
    EnvPolyBucket* ClippedEnvBucket;
    EnvPolyBucket* UnclippedEnvBucket;
    Vector CameraInModel;
    // Triangles the model submitters queued since the last reset (developer statistic, kept
    // only outside the consumer build).
    int16_t ModelPolyCount;
};

extern ModelDrawStateRecord ModelDrawState;

void DrawModel(Model* model, const Matrix* orientation, const Vector* position, uint16_t flags);

void SetEnvMap(const Vector* position, const Matrix* orientation, uint32_t colour, float uOffset,
               float vOffset, float scale);
void SetEnvMapRoll(const Vector* position, const Matrix* orientation, const Matrix* roll,
                   uint32_t colour, float uOffset, float vOffset, float scale);
void SetReflectEnvMap(uint32_t colour, float uOffset, float vOffset, float scale);

// The submitters, after the vertices are transformed.
void SubmitModelPolysClip(Model* model, int lit, int env);
void SubmitModelPolys(Model* model, int lit, int env);
void SubmitModelPolysNear(Model* model, int lit, int env);
void SubmitModelMirrorPolys(Model* model, int lit);
