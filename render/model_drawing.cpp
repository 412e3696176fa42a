/*
 * Transforms a model for the current camera into the screen block held in its own vertices, which
 * the submitters then copy out polygon by polygon. ModelDrawState carries parameters between the
 * calls: a caller fills its fields and runs an env set-up call where one is wanted, then DrawModel
 * turns the flag word into bucket choices, env coordinates, light and scale before it transforms
 * and submits. Because the vertices are the shared workspace, the body has to be submitted before
 * the mirror pass overwrites them. Fog is expected to be off on entry and is switched off again at
 * the end.
 */
#include "render/model_drawing.h"

#include "maths/rotation.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "render/sprites.h"
#include "render/texture_pages.h"
#include "render/vertex_colours.h"
#include "render/view_transform.h"
#include "scene/mirror_planes.h"
#include "scene/models.h"
#include "shell/program_entry.h"

#include <cmath>
#include <initializer_list>

ModelDrawStateRecord ModelDrawState;

namespace
{
int32_t Clamp255(int32_t c)
{
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

// x, y, depth of a model-space point under Q and T.
Vector ToView(const Vector& v, const Matrix& q, const Vector& t)
{
    Vector out;
    TransformPoint(&q, &t, &v, &out);
    return out;
}

// Screen block of a view point; the outcode when asked for.
void Project(ModelVertex* mv, const Vector& q, bool clip)
{
    const RenderSettingsRecord& r = RenderSettings;
    float z = q.z;
    // Only depths within MODEL_MIN_DEPTH of zero are replaced. A point well behind the eye keeps
    // its negative depth and projects mirrored, so its side codes mean little; the near submitter
    // allows for that.
    if (z < MODEL_MIN_DEPTH && z > -MODEL_MIN_DEPTH)
    {
        z = MODEL_MIN_DEPTH;
    }
    TLVertex& s = mv->screen;
    s.x = q.x / z + r.ScreenCentreX;
    s.y = q.y / z + r.ScreenCentreY;
    s.rhw = 1.0f / z;
    // Maps the near distance to 0 and the far distance to 1. With near 10 and far 1010 this is
    // 1.01 - 10100 / (z * 1000): 0 at z = 10 and 1 at z = 1010.
    s.z = r.FarOverFarMinusNear - r.NearTimesFar / (z * r.FarMinusNear);
    if (!clip)
    {
        return;
    }
    uint32_t code = 0;
    if (s.x < r.ClipLeft)
    {
        code |= CLIP_LEFT;
    }
    else if (s.x > r.ClipRight)
    {
        code |= CLIP_RIGHT;
    }
    if (s.y < r.ClipTop)
    {
        code |= CLIP_TOP;
    }
    else if (s.y > r.ClipBottom)
    {
        code |= CLIP_BOTTOM;
    }
    // Reads the true depth, not the clamped one, and comes before the far test because a depth
    // behind the eye also gives a screen z above 1.
    if (q.z < r.NearClip)
    {
        code |= CLIP_NEAR;
    }
    else if (s.z >= 1.0f)
    {
        code |= CLIP_FAR;
    }
    mv->outcode = code;
}

// Falls with depth to 0 at FarClip and goes negative beyond it. The low end stays open because
// callers subtract a further fade before FogSpecular clamps the result.
float DistanceFog(float z)
{
    float f = (RenderSettings.FarClip - z) * RenderSettings.FogScale;
    return f > 255.0f ? 255.0f : f;
}

// Puts the fog value in the top byte of the specular colour. A negative value would set stray high
// bits, so it is cut to 0 first; the upper limit rests on the cap in DistanceFog.
uint32_t FogSpecular(float f)
{
    f = f < 0.0f ? 0.0f : f;
    return static_cast<uint32_t>(std::lrint(f)) << 24;
}

// Without clip the outcodes keep their values from an earlier draw, so only a submitter that
// ignores them may follow. Without fog the specular is left alone in the same way.
void TransformVertices(Model* m, const Matrix& q, const Vector& t, bool alt, bool clip, bool fog)
{
    for (int i = 0; i < m->vertexCount; ++i)
    {
        ModelVertex& v = m->vertices[i];
        Vector p = ToView(alt ? v.altPosition : v.position, q, t);
        Project(&v, p, clip);
        if (fog)
        {
            v.screen.specular = FogSpecular(DistanceFog(p.z) - ModelDrawState.VertFog);
        }
    }
}

// q and t place the vertex in the reflected view, while orientation and position are those of the
// real model and serve only to find the height that drives the fade.
void TransformMirror(Model* m, const Matrix& q, const Vector& t, const Matrix& orientation,
                     const Vector& position, bool alt)
{
    for (int i = 0; i < m->vertexCount; ++i)
    {
        ModelVertex& v = m->vertices[i];
        Vector p = ToView(alt ? v.altPosition : v.position, q, t);
        Project(&v, p, true);
        // The fade is measured from where the vertex itself stands.
        Vector world;
        TransformPoint(&orientation, &position, &v.position, &world);
        float fade = (MirrorHeight - world.y) * MirrorParams.FadeSlope + MirrorParams.IntensityBase;
        fade = fade < 0.0f ? 0.0f : fade;
        // At full fade the vertex is marked in its outcode, so the submitter's shared-outcode test
        // drops a polygon whose corners are all faded out.
        if (fade >= 255.0f)
        {
            v.outcode |= CLIP_FADED;
            v.screen.specular = 0;
            continue;
        }
        v.screen.specular = FogSpecular(DistanceFog(p.z) - fade);
    }
}

uint32_t EnvColourOf(const ModelVertex& v, bool lit)
{
    uint32_t c = ModelDrawState.EnvColour;
    if (lit)
    {
        int32_t r = Clamp255(static_cast<int32_t>((c >> 16) & 0xFF) + v.lightR);
        int32_t g = Clamp255(static_cast<int32_t>((c >> 8) & 0xFF) + v.lightG);
        int32_t b = Clamp255(static_cast<int32_t>(c & 0xFF) + v.lightB);
        c = (v.screen.diffuse & 0xFF000000u) | static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
    int32_t strength = ModelDrawState.EnvStrength;
    // Full strength has to skip the scaling: 256 * 100 / 100 is 256, which the byte mask would
    // turn into 0. At 50 percent a channel of 255 becomes 256 * 50 / 100 = 128.
    if (strength != 100)
    {
        uint32_t out = c & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8)
        {
            int64_t channel = (c >> shift) & 0xFF;
            out |= static_cast<uint32_t>(((channel + 1) * strength / 100) & 0xFF) << shift;
        }
        c = out;
    }
    return c;
}

// Turns each normal by EnvMatrix and keeps only x and y as texture coordinates. The set-up calls
// halve the scale and add 0.5, so at scale 1 with no offset a component of -1 gives 0 and 1 gives
// 1.
void SetModelEnvCoords(Model* m, bool lit)
{
    const Matrix& e = ModelDrawState.EnvMatrix;
    for (int i = 0; i < m->vertexCount; ++i)
    {
        ModelVertex& v = m->vertices[i];
        const Vector& n = v.normal;
        v.screen.u = n.x * e.right.x + n.y * e.up.x + n.z * e.look.x + ModelDrawState.EnvUOffset;
        v.screen.v = n.x * e.right.y + n.y * e.up.y + n.z * e.look.y + ModelDrawState.EnvVOffset;
        v.screen.diffuse = EnvColourOf(v, lit);
    }
}

// Builds two axes across the line of sight to each vertex and measures the normal along them, so
// the map shifts over the surface as the eye moves. The eye and up vectors must be in model space,
// like the normals.
void SetModelReflectCoords(Model* m, const Vector& eye, const Vector& up, bool lit)
{
    for (int i = 0; i < m->vertexCount; ++i)
    {
        ModelVertex& v = m->vertices[i];
        Vector d = SubtractVectors(v.position, eye);
        NormaliseVector(&d);
        Vector a = CrossProduct(up, d);
        Vector b = CrossProduct(d, a);
        v.screen.u = DotProduct(v.normal, a) * ModelDrawState.ReflectScale + ModelDrawState.EnvUOffset;
        v.screen.v = DotProduct(v.normal, b) * ModelDrawState.ReflectScale + ModelDrawState.EnvVOffset;
        v.screen.diffuse = EnvColourOf(v, lit);
    }
}

// Alpha is 255 at one z and drops on both sides of it: 50 units away with a scale of 2 leaves 155,
// and 200 units away is held at 0. The result is written into the model's own polygon colours, so
// it stays there after the draw.
void SetModelHeightAlpha(Model* m)
{
    const ModelDrawStateRecord& s = ModelDrawState;
    float k = s.HeightAlphaBase - s.HeightAlphaOffset;
    for (int i = 0; i < m->vertexCount; ++i)
    {
        ModelVertex& v = m->vertices[i];
        int32_t a = 255 - static_cast<int32_t>(std::lrint(std::fabs((v.position.z + k) * s.HeightAlphaScale)));
        v.heightAlpha = a < 0 ? 0 : a;
    }
    for (int p = 0; p < m->polyCount; ++p)
    {
        const ModelPoly& poly = m->polys[p];
        for (int k2 = 0; k2 < ModelPolyCorners(poly.flags); ++k2)
        {
            uint32_t& c = m->colours[p].colour[k2];
            c = (c & 0x00FFFFFFu) | static_cast<uint32_t>(poly.vertex[k2]->heightAlpha) << 24;
        }
    }
}

// Puts a pair of counter-sized spinning sprites on edges of env polygons where the surface faces
// the camera. The second sprite's angle advances twice as fast as the first's, which makes the
// glint twinkle.
void DrawModelGlints(Model* m, const Vector& position, const Matrix& orientation, uint16_t flags)
{
    uint64_t ms = static_cast<uint64_t>(ReadTimerTicks()) * 1000u /
                  (TicksPerSecond ? TicksPerSecond : 1u);
    Matrix r1, r2;
    BuildRotationZ(&r1, static_cast<float>(ms) / 5000.0f);
    BuildRotationZ(&r2, static_cast<float>(ms) / 2500.0f);
    Vector look;
    InverseRotateVector(&orientation, &CameraOrientation.look, &look);
    NormaliseVector(&look);
    SpriteDesc sprite{};
    sprite.u = 0.75f;
    sprite.v = 0.25f;
    sprite.du = 0.25f;
    sprite.dv = 0.25f;
    sprite.page = TPAGE_FX1;
    const uint32_t env = ModelDrawState.EnvColour;
    for (int p = 0; p < m->polyCount; ++p)
    {
        const ModelPoly& poly = m->polys[p];
        if (!(poly.flags & POLY_ENV))
        {
            continue;
        }
        const int n = ModelPolyCorners(poly.flags);
        for (int i = 0; i < n; ++i)
        {
            const ModelVertex* va = poly.vertex[i];
            const ModelVertex* vb = poly.vertex[(i + 1) % n];
            Vector e = SubtractVectors(vb->position, va->position);
            NormaliseVector(&e);
            // Slides the glint along the edge with the view direction. Edges whose direction has a
            // dot product beyond about two thirds either way put it past an end and get none.
            float t = DotProduct(look, e) * 0.75f + 0.5f;
            if (t < 0.0f || t > 1.0f)
            {
                continue;
            }
            Vector nrm = AddVectors(va->normal, ScaleVector(SubtractVectors(vb->normal, va->normal), t));
            NormaliseVector(&nrm);
            float s = DotProduct(look, nrm);
            if (!(s < -0.8f))
            {
                continue;
            }
            // Runs from 0 at the threshold to 0.2 when the normal points straight at the camera.
            // There the half size is 0.2 * 48 = 9.6 and k is 255, the full env colour; both shrink
            // to nothing at the threshold, so glints do not pop.
            float w = -0.8f - s;
            sprite.halfWidth = sprite.halfHeight = w * 48.0f;
            int32_t k = static_cast<int32_t>(std::lrint(w * 1275.0f));
            uint32_t colour = 0;
            for (int shift = 0; shift <= 16; shift += 8)
            {
                colour |= static_cast<uint32_t>(((env >> shift) & 0xFF) * k / 255) << shift;
            }
            sprite.colour = colour;
            const Vector& a = flags & MODEL_DRAW_ALT_POS ? va->altPosition : va->position;
            const Vector& b = flags & MODEL_DRAW_ALT_POS ? vb->altPosition : vb->position;
            Vector point = AddVectors(a, ScaleVector(SubtractVectors(b, a), t));
            Vector world;
            TransformPoint(&orientation, &position, &point, &world);
            DrawRotatedSprite(&world, &r1, &sprite, SEMI_ADD, -24.0f);
            DrawRotatedSprite(&world, &r2, &sprite, SEMI_ADD, -24.0f);
        }
    }
}

void ChooseTextureBuckets(int fog)
{
    ModelDrawState.ClippedBuckets = TexPolyBuckets[BucketVariant(fog, 1)];
    ModelDrawState.UnclippedBuckets = TexPolyBuckets[BucketVariant(fog, 0)];
}

// The still map takes the first BUCKET_VARIANTS env buckets and the rolling map the rest.
// FlushEnvBuckets binds its pages in the same order.
void ChooseEnvBuckets(int fog, int still)
{
    int base = still ? 0 : BUCKET_VARIANTS;
    ModelDrawState.ClippedEnvBucket = &EnvPolyBuckets[base + BucketVariant(fog, 1)];
    ModelDrawState.UnclippedEnvBucket = &EnvPolyBuckets[base + BucketVariant(fog, 0)];
}

// Only the rotation part is scaled; the translation is left alone, so the model grows about its
// own origin.
void ScaleMatrix(Matrix* q, float s)
{
    q->right = ScaleVector(q->right, s);
    q->up = ScaleVector(q->up, s);
    q->look = ScaleVector(q->look, s);
}

// Columns 0 and 1 times the factor.
void ScaleEnvColumns(Matrix* m, float f)
{
    // These columns become u and v in SetModelEnvCoords, which does not read the third.
    for (Vector* row : {&m->right, &m->up, &m->look})
    {
        row->x *= f;
        row->y *= f;
    }
}

uint32_t EnvColourFor(uint32_t colour)
{
    return RenderSettings.OldFilmMode ? GreyColour(colour) : colour;
}
} // namespace

void SetEnvMap(const Vector* position, const Matrix* orientation, uint32_t colour, float a,
               float b, float scale)
{
    // Set before the EnvFlag test because the glints read this colour even when env mapping is
    // off.
    ModelDrawState.EnvColour = EnvColourFor(colour);
    if (!RenderSettings.EnvFlag)
    {
        return;
    }
    Vector d = SubtractVectors(*position, CameraWorldPosition);
    NormaliseVector(&d);
    // Builds a frame around the line of sight to the object, so the reflection shifts as the
    // object moves across the view even if it does not turn.
    Vector x = CrossProduct(d, CameraOrientation.right);
    Vector y = CrossProduct(x, d);
    Matrix e = {y, x, d}, et;
    TransposeMatrix(&e, &et);
    RotateMatrix(&et, orientation, &ModelDrawState.EnvMatrix);
    ScaleEnvColumns(&ModelDrawState.EnvMatrix, scale / 2.0f);
    ModelDrawState.EnvPage = TPAGE_ENV_STILL;
    ModelDrawState.EnvUOffset = a + 0.5f;
    ModelDrawState.EnvVOffset = b + 0.5f;
}

void SetEnvMapRoll(const Vector*, const Matrix* orientation, const Matrix* roll, uint32_t colour,
                   float a, float b, float scale)
{
    ModelDrawState.EnvColour = EnvColourFor(colour);
    if (!RenderSettings.EnvFlag)
    {
        return;
    }
    // The camera plays no part here: the map is fixed to the model's orientation, turned by a
    // constant angle and then by the caller's roll.
    Matrix quarter, turned;
    BuildRotationY(&quarter, 0.25f);
    MulMatrix(orientation, &quarter, &turned);
    MulMatrix(&turned, roll, &ModelDrawState.EnvMatrix);
    ScaleEnvColumns(&ModelDrawState.EnvMatrix, scale / 2.0f);
    ModelDrawState.EnvPage = TPAGE_ENV_ROLL;
    ModelDrawState.EnvUOffset = a + 0.5f;
    ModelDrawState.EnvVOffset = b + 0.5f;
}

// Needs no matrix, as SetModelReflectCoords works out its axes per vertex. It shares the page,
// colour and offsets with the other set-up calls, so the last call before a draw wins.
void SetReflectEnvMap(uint32_t colour, float a, float b, float scale)
{
    ModelDrawState.EnvColour = EnvColourFor(colour);
    ModelDrawState.ReflectScale = scale / 2.0f;
    ModelDrawState.EnvPage = TPAGE_ENV_STILL;
    ModelDrawState.EnvUOffset = a + 0.5f;
    ModelDrawState.EnvVOffset = b + 0.5f;
}

void DrawModel(Model* model, const Matrix* orientation, const Vector* position, uint16_t flags)
{
    ModelDrawStateRecord& s = ModelDrawState;
    const Matrix& M = *orientation;
    const Vector& P = *position;
    if (!RenderSettings.EnvFlag || (flags & MODEL_DRAW_NO_BODY))
    {
        flags &= ~(MODEL_DRAW_ENV | MODEL_DRAW_REFLECT);
    }
    if (flags & (MODEL_DRAW_ENV | MODEL_DRAW_REFLECT))
    {
        float z = CameraDepth(P);
        if (z > MODEL_ENV_END_DEPTH)
        {
            flags &= ~(MODEL_DRAW_ENV | MODEL_DRAW_REFLECT);
        }
        else
        {
            // Strength falls in a line over the last 1000 units: 100 at depth 2000, 50 at 2500, 0
            // at 3000. Nearer depths would exceed 100 and are capped.
            int32_t strength = static_cast<int32_t>(std::lrint((MODEL_ENV_END_DEPTH - z) * 0.1f));
            s.EnvStrength = strength > 100 ? 100 : strength;
        }
    }
    const int fog = (flags & MODEL_DRAW_FOG) != 0;
    s.FogOn = static_cast<int16_t>(fog);
    if (!(flags & MODEL_DRAW_NO_BODY))
    {
        // A full bucket is drawn in the middle of submission with the fog state then in force, so
        // the state has to match the chosen buckets before any polygon is added.
        if (fog)
        {
            SetFogEnable(1);
        }
        ChooseTextureBuckets(fog);
    }
    Matrix q;
    RotateMatrix(&ViewMatrix, &M, &q);
    Vector t;
    TransformPoint(&ViewMatrix, &ViewPosition, &P, &t);
    // The near submitter finds back faces from the eye's position in model space, so this must be
    // ready before it runs.
    if (flags & MODEL_DRAW_NEAR)
    {
        Vector rel = SubtractVectors(CameraWorldPosition, P);
        InverseRotateVector(&M, &rel, &s.CameraInModel);
    }
    if (flags & MODEL_DRAW_HEIGHT_ALPHA)
    {
        SetModelHeightAlpha(model);
    }
    const bool lit = (flags & MODEL_DRAW_LIT) != 0;
    if (flags & MODEL_DRAW_ENV)
    {
        ChooseEnvBuckets(fog, s.EnvPage == TPAGE_ENV_STILL);
        SetModelEnvCoords(model, lit);
    }
    if (flags & MODEL_DRAW_REFLECT)
    {
        // From here on a reflection is an ordinary env layer to the submitters. If both env flags
        // are set, these coordinates replace the ones just made.
        flags |= MODEL_DRAW_ENV;
        ChooseEnvBuckets(fog, 1);
        Vector rel = SubtractVectors(CameraWorldPosition, P), eye, up;
        InverseRotateVector(&M, &rel, &eye);
        InverseRotateVector(&M, &CameraOrientation.up, &up);
        SetModelReflectCoords(model, eye, up, lit);
    }
    // Runs after the env colours are made, so the added light brightens the body and not the env
    // layer. For a lit model the sum is stored in the vertices, and another draw without fresh
    // vertex light would add it again.
    if (flags & MODEL_DRAW_ADD_LIGHT)
    {
        for (int i = 0; i < model->vertexCount; ++i)
        {
            ModelVertex& v = model->vertices[i];
            if (lit)
            {
                v.lightR += s.AddedLight;
                v.lightG += s.AddedLight;
                v.lightB += s.AddedLight;
            }
            else
            {
                v.lightR = v.lightG = v.lightB = s.AddedLight;
            }
        }
        flags |= MODEL_DRAW_LIT;
    }
    if (flags & MODEL_DRAW_SCALE)
    {
        ScaleMatrix(&q, s.ModelScale);
    }
    if (!(flags & MODEL_DRAW_NO_BODY))
    {
        const bool alt = (flags & MODEL_DRAW_ALT_POS) != 0;
        const bool inside = (flags & MODEL_DRAW_INSIDE) != 0;
        TransformVertices(model, q, t, alt, !inside, fog);
        const int bodyLit = (flags & MODEL_DRAW_LIT) != 0;
        const int env = (flags & MODEL_DRAW_ENV) != 0;
        if (inside)
        {
            SubmitModelPolys(model, bodyLit, env);
        }
        else if (flags & MODEL_DRAW_NEAR)
        {
            SubmitModelPolysNear(model, bodyLit, env);
        }
        else
        {
            SubmitModelPolysClip(model, bodyLit, env);
        }
    }
    if (flags & MODEL_DRAW_MIRROR)
    {
        // The reflection is drawn while the origin is less than 2 units past the plane. With the
        // plane at 100 and the model at y = 70, d is 30 and the reflected origin lies at 130.
        float d = MirrorHeight - P.y;
        if (d > -2.0f)
        {
            // Mirror polygons always use the fogged buckets, because the fade travels in the fog
            // value. A fogged body has already set this up.
            if (!fog || (flags & MODEL_DRAW_NO_BODY))
            {
                SetFogEnable(1);
                ChooseTextureBuckets(1);
            }
            Vector reflected = {P.x, MirrorHeight + d, P.z};
            Matrix mq;
            RotateMatrix(&MirrorViewMatrix, &M, &mq);
            Vector mt;
            TransformPoint(&ViewMatrix, &ViewPosition, &reflected, &mt);
            if (flags & MODEL_DRAW_SCALE)
            {
                ScaleMatrix(&mq, s.ModelScale);
            }
            TransformMirror(model, mq, mt, M, P, (flags & MODEL_DRAW_ALT_POS) != 0);
            SubmitModelMirrorPolys(model, (flags & MODEL_DRAW_LIT) != 0);
        }
    }
    if (flags & MODEL_DRAW_GLINT)
    {
        DrawModelGlints(model, P, M, flags);
    }
    if (RenderStateCache.FogEnable != 0)
    {
        SetFogEnable(0);
    }
}
