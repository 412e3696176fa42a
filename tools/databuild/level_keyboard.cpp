#include "tools/databuild/level_keyboard.h"

#include "level/triggers.h"
#include "tools/databuild/surface_cuts.h"

#include <cmath>

namespace
{
constexpr float KEYS_X0 = PIANO_LEFT_X;
constexpr float KEYS_X1 = PIANO_LEFT_X + PIANO_WIDTH;
constexpr float KEYS_Z0 = PIANO_FRONT_Z;
constexpr float KEYS_Z1 = PIANO_BACK_Z;

// The colours of the faces: ivory keys with a shaded front lip, near-black notches (pure black
// would be see-through), and dark gaps round every face, which filtering turns into the lines
// between the keys. A black key's own face is pale, so its light shows in the key's colour.
constexpr uint32_t KEY_IVORY = 0xF4F0E4;
constexpr uint32_t KEY_LIP = 0xC8C2B4;
constexpr uint32_t KEY_EDGE = 0xA8A498; // the line along a key's left side
constexpr uint32_t KEY_NOTCH = 0x18181C;
constexpr uint32_t KEY_GAP = 0x3A3A3E;
constexpr uint32_t BLACK_FACE = 0xE8E8EC;
constexpr float LIP_DEPTH = 0.06f; // of the key's depth, at its front

bool OverlapsKeys(const LevelSurface& s)
{
    float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
    for (int i = 0; i < s.cornerCount; ++i)
    {
        x0 = std::fmin(x0, s.corners[i].x);
        x1 = std::fmax(x1, s.corners[i].x);
        z0 = std::fmin(z0, s.corners[i].z);
        z1 = std::fmax(z1, s.corners[i].z);
    }
    return x1 > KEYS_X0 && x0 < KEYS_X1 && z1 > KEYS_Z0 && z0 < KEYS_Z1;
}

// What is left of a road surface outside the keyboard: in front of it, behind it, and either
// side of it between the two.
void CutRoad(const LevelSurface& s, std::vector<LevelSurface>* out)
{
    CutPolygon p = CutPolygonOf(s);
    EmitCutPiece(s, ClipPolygon(p, CUT_ALONG_Z, 1.0f, KEYS_Z0), out);
    EmitCutPiece(s, ClipPolygon(p, CUT_ALONG_Z, -1.0f, KEYS_Z1), out);
    CutPolygon between =
        ClipPolygon(ClipPolygon(p, CUT_ALONG_Z, -1.0f, KEYS_Z0), CUT_ALONG_Z, 1.0f, KEYS_Z1);
    EmitCutPiece(s, ClipPolygon(between, CUT_ALONG_X, 1.0f, KEYS_X0), out);
    EmitCutPiece(s, ClipPolygon(between, CUT_ALONG_X, -1.0f, KEYS_X1), out);
}

void AddKey(const LevelTheme& theme, const LevelSurface& road, int k,
            std::vector<LevelSurface>* out)
{
    LevelSurface s = road;
    s.kind = SURFACE_KIND_KEYS;
    s.page = theme.kindPage[SURFACE_KIND_KEYS];
    s.material = theme.pageMaterial[s.page];
    s.flags = LEVEL_SURFACE_SOLID | LEVEL_SURFACE_DRIVABLE;
    s.cornerCount = 4;
    float x0 = PIANO_LEFT_X + PIANO_KEY_WIDTH * k, x1 = PIANO_LEFT_X + PIANO_KEY_WIDTH * (k + 1);
    float u0 = PianoWhiteKeyFaceU(k), u1 = u0 + PIANO_WHITE_FACE_WIDTH;
    Vector c[4] = {{x0, 0, KEYS_Z0}, {x1, 0, KEYS_Z0}, {x1, 0, KEYS_Z1}, {x0, 0, KEYS_Z1}};
    Vector n = LevelSurfaceNormal(road);
    for (Vector& p : c)
    {
        p.y = road.corners[0].y -
              (n.x * (p.x - road.corners[0].x) + n.z * (p.z - road.corners[0].z)) / n.y;
    }
    const float u[4] = {u0, u1, u1, u0};
    const float v[4] = {PIANO_WHITE_FACE_V0, PIANO_WHITE_FACE_V0, PIANO_WHITE_FACE_V1,
                        PIANO_WHITE_FACE_V1};
    // Wound so that it is seen and driven on from above, as the road is.
    Vector turn = CrossProduct(SubtractVectors(c[1], c[0]), SubtractVectors(c[2], c[0]));
    bool flip = turn.y < 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        int from = flip ? (4 - i) % 4 : i;
        s.corners[i] = c[from];
        s.u[i] = u[from];
        s.v[i] = v[from];
    }
    out->push_back(s);
}

bool HasBlackKey(int boundary)
{
    for (int key : PianoBlackKeys)
    {
        if (key == boundary)
        {
            return true;
        }
    }
    return false;
}

// Within [lo, hi) or a texel of the full-size page beyond it: a face's colour reaches a texel past
// its edges, so a key drawn right up to its face's edge never picks up the gap round it.
bool Within(float t, float lo, float hi)
{
    const float margin = 1.0f / 256.0f;
    return t >= lo - margin && t < hi + margin;
}

// 0..1 over [lo, hi), kept inside it.
float Across(float t, float lo, float hi)
{
    return std::fmin(std::fmax((t - lo) / (hi - lo), 0.0f), 0.999f);
}

// The colour at (u, v) of the keys' corner of the page, or 0 outside the faces.
uint32_t KeyFaceAt(float u, float v)
{
    if (Within(u, PIANO_BLACK_FACE_U0, PIANO_BLACK_FACE_U1) &&
        Within(v, PIANO_BLACK_FACE_V0, PIANO_BLACK_FACE_V1))
    {
        return BLACK_FACE;
    }
    if (!Within(v, PIANO_WHITE_FACE_V0, PIANO_WHITE_FACE_V1))
    {
        return 0;
    }
    float depth = Across(v, PIANO_WHITE_FACE_V0, PIANO_WHITE_FACE_V1);
    bool back = PIANO_FRONT_Z + depth * PIANO_DEPTH > PIANO_BLACK_FRONT_Z;
    // The three styles of face: each is the face of its first key of that style.
    for (int k = 0; k < PIANO_WHITE_KEYS; ++k)
    {
        float u0 = PianoWhiteKeyFaceU(k);
        if (!Within(u, u0, u0 + PIANO_WHITE_FACE_WIDTH))
        {
            continue;
        }
        // A black key is half a white key wide, centred on the boundary.
        float across = Across(u, u0, u0 + PIANO_WHITE_FACE_WIDTH);
        if (back && ((across < 0.25f && HasBlackKey(k)) || (across >= 0.75f && HasBlackKey(k + 1))))
        {
            return KEY_NOTCH;
        }
        // The line is one texel of the full-size page; the half-size one leaves it out.
        if (across < 0.125f)
        {
            return KEY_EDGE;
        }
        return depth < LIP_DEPTH ? KEY_LIP : KEY_IVORY;
    }
    return 0;
}
} // namespace

int LevelHasKeyboard(const LevelDesign* design)
{
    if (!design)
    {
        return 0;
    }
    for (int f = 0; f < design->featureCount; ++f)
    {
        if (design->features[f].kind == FEATURE_KEYBOARD)
        {
            return 1;
        }
    }
    return 0;
}

void AddKeyboardSurfaces(const LevelTheme& theme, size_t first, std::vector<LevelSurface>* out)
{
    std::vector<LevelSurface> roads;
    std::vector<LevelSurface> kept(out->begin(), out->begin() + static_cast<ptrdiff_t>(first));
    for (size_t i = first; i < out->size(); ++i)
    {
        const LevelSurface& s = (*out)[i];
        if (s.kind != SURFACE_KIND_ROAD || !OverlapsKeys(s))
        {
            kept.push_back(s);
            continue;
        }
        roads.push_back(s);
        CutRoad(s, &kept);
    }
    for (int k = 0; k < PIANO_WHITE_KEYS; ++k)
    {
        float x = PIANO_LEFT_X + PIANO_KEY_WIDTH * (k + 0.5f), z = (KEYS_Z0 + KEYS_Z1) * 0.5f;
        for (const LevelSurface& road : roads)
        {
            if (LevelSurfaceCovers(road, x, z))
            {
                AddKey(theme, road, k, &kept);
                break;
            }
        }
    }
    out->swap(kept);
}

void PaintKeyFaces(BitmapImage* image)
{
    // The corner of the page the faces are in, with a margin of gap round them.
    float u0 = PIANO_BLACK_FACE_U0, u1 = PIANO_BLACK_FACE_U1;
    for (int k = 0; k < PIANO_WHITE_KEYS; ++k)
    {
        u0 = std::fmin(u0, PianoWhiteKeyFaceU(k));
        u1 = std::fmax(u1, PianoWhiteKeyFaceU(k) + PIANO_WHITE_FACE_WIDTH);
    }
    u0 -= PIANO_WHITE_FACE_WIDTH * 0.5f;
    u1 += PIANO_WHITE_FACE_WIDTH * 0.5f;
    const float v0 = PIANO_WHITE_FACE_V0 - PIANO_WHITE_FACE_WIDTH * 0.5f;
    const float v1 = PIANO_WHITE_FACE_V1 + PIANO_WHITE_FACE_WIDTH * 0.5f;
    for (int y = 0; y < image->height; ++y)
    {
        float v = (y + 0.5f) / image->height;
        if (v < v0 || v >= v1)
        {
            continue;
        }
        for (int x = 0; x < image->width; ++x)
        {
            float u = (x + 0.5f) / image->width;
            if (u < u0 || u >= u1)
            {
                continue;
            }
            uint32_t face = KeyFaceAt(u, v);
            image->pixels[static_cast<size_t>(y) * image->width + x] = face ? face : KEY_GAP;
        }
    }
}
