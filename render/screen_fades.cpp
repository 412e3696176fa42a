/*
 * Draws full-screen overlays: black fades, a pulsing flash, and an old-film flicker with drifting
 * scratches. Fades are a small state machine: SetFadeType starts one, UpdateFade moves the level
 * by the frame time, and DrawFade turns the level into the opacity of a black quad. The fade,
 * flash and flicker share that quad and recolour it before each draw, so InitFadeQuad must have
 * set its corners first. The overlays leave Z, fog and blending as they set them, so the next
 * drawer has to choose its own states.
 */
#include "render/screen_fades.h"

#include "platform/random.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "render/display_device.h"
#include "render/render_settings.h"

#include <cmath>

int32_t CurrentFadeType = FADE_NONE;
float FadeLevel;
TLColourVertex FadeQuad[4];
float FlashTimer;
float FilmFlickerLevel;
float FilmFlickerTimer;
FilmScratch FilmScratches[FILM_SCRATCH_COUNT];

namespace
{
constexpr float FADE_RATE = 4.0f;
// The end levels lie outside 0..1, so a fade is fully clear or fully black shortly before its
// state changes. Either way the level travels 1.2, which at a rate of 4 takes 0.3 of FrameTime's
// unit.
constexpr float FADE_IN_END = 1.2f;
constexpr float FADE_OUT_END = -0.2f;
constexpr float FLASH_PULSES_PER_SECOND = 12.0f;
constexpr float PI = 3.14159265358979f;

constexpr uint32_t DRAW_FLAGS_UNCLIPPED = DRAW_FLAG_NO_EXTENTS | DRAW_FLAG_NO_CLIP;
constexpr int SCRATCH_INDEX_LIMIT = FILM_SCRATCH_COUNT * 6;

// The scratch batch of one DrawFilmScratches call; its vertices sit in the shared QuadVerts, so no
// other drawer may use that array until the batch is drawn.
uint16_t ScratchIndices[SCRATCH_INDEX_LIMIT];
int ScratchVertexCount;
int ScratchIndexCount;

float RandomFraction()
{
    return static_cast<float>(VisualRandom()) / RANDOM_MAX;
}

void SetQuadColour(uint32_t colour)
{
    for (TLColourVertex& v : FadeQuad)
    {
        v.diffuse = colour;
    }
}

// The fade and the flash cover every camera view.
void UseWholeDisplay()
{
    SetViewport(0.0f, 0.0f, static_cast<float>(DisplayState.ScreenWidth),
                static_cast<float>(DisplayState.ScreenHeight), RenderSettings.Lens);
}

void SetOverlayStates(int alphaMode, int source, int destination)
{
    SetFogEnable(0);
    SetZEnable(0);
    SetTexturePage(TEXTURE_PAGE_NONE);
    SetAlphaMode(alphaMode);
    SetBlendMode(source, destination);
}

void DrawQuadUntested()
{
    // With the test off, pixels of low alpha cannot be rejected by it; the flash colour, for one,
    // has alpha 0. The test is always left on afterwards, whatever it was before.
    SendRenderState(DRAW_RS_ALPHA_TEST, 0);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_COLOUR, FadeQuad, 4, DRAW_FLAGS_UNCLIPPED);
    SendRenderState(DRAW_RS_ALPHA_TEST, 1);
}

uint32_t BlackWithAlpha(int alpha)
{
    return static_cast<uint32_t>(alpha) << 24;
}

// The opacity of the fade quad at a fade level.
int FadeAlpha(float level)
{
    // Truncated as a double: a level far outside 0..1 must not overflow an int.
    double a = 255.0 - std::trunc(static_cast<double>(level * 255.0f));
    if (!(a > 0.0))
    {
        return 0;
    }
    return a >= 255.0 ? 255 : static_cast<int>(a);
}
} // namespace

// The corners are copied from the display size at the time of the call, so a change of size needs
// another call.
void InitFadeQuad()
{
    float w = static_cast<float>(DisplayState.ScreenWidth);
    float h = static_cast<float>(DisplayState.ScreenHeight);
    const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
    for (int i = 0; i < 4; ++i)
    {
        FadeQuad[i] = TLColourVertex{corners[i][0], corners[i][1], 0.0f, 1.0f, 0, 0};
    }
}

namespace
{
// What the frame's fade draws: the state before this frame's update, so the frame in which a fade
// ends still shows it.
int32_t FadeDrawType = FADE_NONE;
} // namespace

int SetFadeType(int type)
{
    // Only FADE_IN and FADE_OUT restart the level; FADE_UP and FADE_DOWN carry on from where it
    // stands.
    if (type == FADE_IN)
    {
        FadeLevel = 0.0f;
    }
    else if (type == FADE_OUT)
    {
        FadeLevel = 1.0f;
    }
    CurrentFadeType = type;
    FadeDrawType = type;
    return CurrentFadeType;
}

int GetFadeType()
{
    return CurrentFadeType;
}

void UpdateFade()
{
    // Copied before the switch, which may move the current type on to its done state.
    FadeDrawType = CurrentFadeType;
    switch (CurrentFadeType)
    {
    case FADE_UP:
    case FADE_IN:
        // FADE_UP and FADE_DOWN have no end test, so their level keeps running past 0..1 until the
        // type changes; FadeAlpha clamps the result.
        FadeLevel += FADE_RATE * FrameTime;
        if (CurrentFadeType == FADE_IN && FadeLevel > FADE_IN_END)
        {
            CurrentFadeType = FADE_IN_DONE;
        }
        break;
    case FADE_DOWN:
    case FADE_OUT:
        FadeLevel -= FADE_RATE * FrameTime;
        if (CurrentFadeType == FADE_OUT && FadeLevel < FADE_OUT_END)
        {
            CurrentFadeType = FADE_OUT_DONE;
        }
        break;
    default:
        break;
    }
}

void DrawFade()
{
    int alpha = 255;
    switch (FadeDrawType)
    {
    case FADE_UP:
    case FADE_IN:
    case FADE_DOWN:
    case FADE_OUT:
        alpha = FadeAlpha(FadeLevel);
        break;
    // A finished fade-out keeps the screen at full black until another type is set.
    case FADE_OUT_DONE:
        break;
    default: // FADE_NONE, FADE_IN_DONE and anything unknown draw nothing
        return;
    }
    SetQuadColour(BlackWithAlpha(alpha));
    UseWholeDisplay();
    SetOverlayStates(ALPHA_MODE_MODULATE, DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    DrawQuadUntested();
}

void DrawFlash()
{
    double s = std::sin(2.0 * PI * FLASH_PULSES_PER_SECOND * FlashTimer);
    // The sine swings the value between 1 and 255, so the byte never wraps. At FlashTimer 1/48 the
    // angle is a quarter turn and the value is 255.
    int c = static_cast<int>(std::nearbyint(128.0 + 127.0 * s));
    SetQuadColour(static_cast<uint32_t>(c) & 0xFF);
    UseWholeDisplay();
    SetOverlayStates(ALPHA_MODE_BLEND, DRAW_BLEND_ONE, DRAW_BLEND_ONE);
    DrawQuadUntested();
}

void DrawOldFilmEffect()
{
    FilmFlickerTimer -= FrameTime;
    // The timer starts at 0, so the first call picks a level at once. A new level follows after
    // 0.05 to 0.1, and in between it falls, which slowly darkens the picture.
    if (FilmFlickerTimer <= 0.0f)
    {
        FilmFlickerLevel = 100.0f + 156.0f * RandomFraction();
        FilmFlickerTimer = 0.05f + 0.05f * RandomFraction();
    }
    // A higher level means a brighter picture: level 200 gives alpha 56.
    int alpha = 256 - static_cast<int>(std::nearbyint(FilmFlickerLevel));
    alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    SetQuadColour(BlackWithAlpha(alpha));
    FilmFlickerLevel -= 64.0f * FrameTime;

    SetOverlayStates(ALPHA_MODE_MODULATE, DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    DrawQuadUntested();
    DrawFilmScratches();
}

void ResetFilmScratches()
{
    for (FilmScratch& s : FilmScratches)
    {
        // Random waits spread the scratches out; with all waits at 0 they would start together.
        s.wait = RandomFraction() * 3.0f;
    }
}

namespace
{
void QueueScratchQuad(float px, uint32_t colour)
{
    // A quad that would overflow either array is dropped whole, so indices never refer to missing
    // vertices.
    if (ScratchVertexCount + 4 > QUAD_VERTS_COUNT || ScratchIndexCount + 6 > SCRATCH_INDEX_LIMIT)
    {
        return;
    }
    float bottom = static_cast<float>(DisplayState.ScreenHeight) - 1.0f;
    const float corners[4][2] = {{px, 0.0f}, {px + 1.0f, 0.0f}, {px + 1.0f, bottom}, {px, bottom}};
    TLVertex* v = &QuadVerts[ScratchVertexCount];
    for (int i = 0; i < 4; ++i)
    {
        v[i] = TLVertex{corners[i][0], corners[i][1], 0.0f, 1.0f, colour, 0, 0.0f, 0.0f};
    }
    static const uint16_t Pattern[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t p : Pattern)
    {
        // Offset by the vertices already queued: the second quad gets 4, 5, 6, 4, 6, 7. The vertex
        // count may therefore only advance after this loop.
        ScratchIndices[ScratchIndexCount++] = static_cast<uint16_t>(ScratchVertexCount + p);
    }
    ScratchVertexCount += 4;
}
} // namespace

void UpdateFilmScratch(FilmScratch* s, float dt)
{
    // The sign of wait is the state: zero or more is waiting, negative is visible. The call that
    // ends a wait only picks the new scratch's values; it is first drawn on the next call.
    if (s->wait >= 0.0f)
    {
        s->wait -= dt;
        if (s->wait > 0.0f)
        {
            return;
        }
        s->spare = 0;
        // Alpha runs from 32 to 95. The source blend factor is zero, so a scratch only darkens
        // what lies behind it, by about a quarter at alpha 64.
        s->colour = BlackWithAlpha(32 + VisualRandom() % 64);
        s->life = 0.5f + 3.0f * RandomFraction();
        s->x = RandomFraction();
        s->drift = 0.1f + 0.2f * RandomFraction();
        if (VisualRandom() & 1)
        {
            s->drift = -s->drift;
        }
        // A wait that ended exactly at 0 would read as still waiting next frame.
        if (s->wait >= 0.0f)
        {
            s->wait = -1.0f;
        }
        return;
    }
    float width = static_cast<float>(DisplayState.ScreenWidth);
    float px = width * s->x;
    // The position is a fraction of the width; the right edge at px + 1 must stay on screen too.
    if (px >= 0.0f && px < width - 1.0f)
    {
        QueueScratchQuad(px, s->colour | 0x00FFFFFF);
    }
    s->x += s->drift * dt;
    s->life -= dt;
    // Ending the life or drifting off either side starts a new wait of 1 to 4, which also makes
    // the scratch invisible again.
    if (s->life < 0.0f || s->x < 0.0f || s->x > 1.0f)
    {
        s->wait = 1.0f + 3.0f * RandomFraction();
    }
}

void DrawFilmScratches()
{
    SetOverlayStates(ALPHA_MODE_MODULATE, DRAW_BLEND_ZERO, DRAW_BLEND_INV_SRC_ALPHA);
    // The counts must be zero before the updates, which both move the scratches and queue their
    // quads. Each call therefore advances the scratches by one frame.
    ScratchVertexCount = 0;
    ScratchIndexCount = 0;
    for (FilmScratch& s : FilmScratches)
    {
        UpdateFilmScratch(&s, FrameTime);
    }
    if (ScratchVertexCount == 0)
    {
        return;
    }
    SendRenderState(DRAW_RS_ALPHA_TEST, 0);
    DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_TEXTURED, QuadVerts,
                         ScratchVertexCount, ScratchIndices, ScratchIndexCount,
                         DRAW_FLAGS_UNCLIPPED);
    SendRenderState(DRAW_RS_ALPHA_TEST, 1);
}
