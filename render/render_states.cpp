/*
 * Filters device state changes through a 16-bit shadow copy, so a request that matches the copy
 * costs no device call. The copy is right only while the states it covers are changed through
 * these setters. ResetRenderStates makes copy and device agree by first storing values that differ
 * from the ones it wants and then calling the ordinary setters, so it belongs before the other
 * setters are relied on.
 */
#include "render/render_states.h"

#include "render/display_device.h"
#include "render/model_drawing.h"
#include "render/texture_pages.h"
#include "scene/world_drawing.h"
#include "shell/program_entry.h"

TLVertex QuadVerts[QUAD_VERTS_COUNT];
TLColourVertex ColourVerts[COLOUR_VERTS_COUNT];

// The Z and fog entries start at real values, so a request for the same values sends nothing until
// ResetRenderStates has forced them out. The blend entries start at -1 and go out on first use.
RenderStateCacheRecord RenderStateCache = {TEXTURE_PAGE_NONE,   -1, -1, -1, 1, 1,
                                           DRAW_CMP_LESS_EQUAL, 0};
int32_t RenderStateChanges;
int32_t TextureChanges;

// Nothing is remembered here, so a caller that changes a state this way has to put it back itself.
void SendRenderState(int state, uint32_t value)
{
    DrawSetRenderState(state, value);
    ++RenderStateChanges;
}

void SendStageState(int stage, int state, uint32_t value)
{
    DrawSetStageState(stage, state, value);
    ++RenderStateChanges;
}

void SetTexturePage(int page)
{
    int16_t p = static_cast<int16_t>(page);
    if (p == RenderStateCache.TexturePage)
    {
        return;
    }
    RenderStateCache.TexturePage = p;
    DrawSetTexture(0, p >= 0 ? GetTexturePageTexture(p) : 0);
    ++TextureChanges;
}

void SetAlphaMode(int mode)
{
    // The steps depend on the mode being left, since only the differences are sent. Modulate is
    // the one mode with its own alpha operation and a reference of 0, so leaving it restores both.
    int16_t current = RenderStateCache.AlphaMode;
    if (mode == current)
    {
        return;
    }
    switch (mode)
    {
    case ALPHA_MODE_OFF:
        SendRenderState(DRAW_RS_ALPHA_BLEND, 0);
        if (current == ALPHA_MODE_MODULATE)
        {
            SendStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_SELECT_ARG1);
            SendRenderState(DRAW_RS_ALPHA_REF, static_cast<uint32_t>(AlphaRef));
        }
        break;
    case ALPHA_MODE_BLEND:
        if (current == ALPHA_MODE_OFF)
        {
            SendRenderState(DRAW_RS_ALPHA_BLEND, 1);
        }
        else if (current == ALPHA_MODE_MODULATE)
        {
            SendStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_SELECT_ARG1);
            SendRenderState(DRAW_RS_ALPHA_REF, static_cast<uint32_t>(AlphaRef));
        }
        break;
    case ALPHA_MODE_MODULATE:
        if (current == ALPHA_MODE_OFF)
        {
            SendRenderState(DRAW_RS_ALPHA_BLEND, 1);
        }
        SendStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_MODULATE);
        SendRenderState(DRAW_RS_ALPHA_REF, 0);
        break;
    default:
        // An unknown mode leaves both the device and the cached mode alone.
        return;
    }
    RenderStateCache.AlphaMode = static_cast<int16_t>(mode);
}

namespace
{
// One cached state: sent only when the value differs from the copy.
void SetCached(int16_t* cached, int state, int value)
{
    // Narrowed before the comparison, so that the value compared is the one stored and sent.
    int16_t v = static_cast<int16_t>(value);
    if (v == *cached)
    {
        return;
    }
    *cached = v;
    SendRenderState(state, static_cast<uint32_t>(v));
}
} // namespace

void SetBlendMode(int source, int destination)
{
    SetCached(&RenderStateCache.SrcBlend, DRAW_RS_SRC_BLEND, source);
    SetCached(&RenderStateCache.DestBlend, DRAW_RS_DEST_BLEND, destination);
}

void SetZEnable(int on)
{
    SetCached(&RenderStateCache.ZEnable, DRAW_RS_Z_ENABLE, on);
}

void SetZWrite(int on)
{
    SetCached(&RenderStateCache.ZWrite, DRAW_RS_Z_WRITE, on);
}

void SetZFunc(int function)
{
    SetCached(&RenderStateCache.ZFunc, DRAW_RS_Z_FUNC, function);
}

void SetFogEnable(int on)
{
    SetCached(&RenderStateCache.FogEnable, DRAW_RS_FOG_ENABLE, on);
}

void ResetRenderStates()
{
    RenderStateCache.TexturePage = TEXTURE_PAGE_STALE;

    // Pretending that modulate was active makes the switch to off take its longest path: blending,
    // alpha operation and alpha reference are all sent.
    RenderStateCache.AlphaMode = ALPHA_MODE_MODULATE;
    RenderStateCache.SrcBlend = -1;
    RenderStateCache.DestBlend = -1;
    SetAlphaMode(ALPHA_MODE_OFF);

    RenderStateCache.FogEnable = 1;
    SetFogEnable(0);
    DrawSetRenderState(DRAW_RS_FOG_COLOUR, DisplayState.BackgroundColour);

    RenderStateCache.ZEnable = 0;
    RenderStateCache.ZWrite = 0;
    RenderStateCache.ZFunc = DRAW_CMP_ALWAYS;
    SetZEnable(1);
    SetZWrite(1);
    SetZFunc(DRAW_CMP_LESS_EQUAL);

    // The debug line's polygon counts start again with each pass.
    if (!ConsumerMode)
    {
        WorldTriangleCount = 0;
        ModelDrawState.ModelPolyCount = 0;
    }

    // Cleared last, so the calls made by the reset itself are not counted.
    RenderStateChanges = 0;
    TextureChanges = 0;
}
