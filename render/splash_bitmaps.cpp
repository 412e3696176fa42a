#include "render/splash_bitmaps.h"

#include "render/bitmap_file.h"
#include "render/display_device.h"
#include "render/render_states.h"

#include <new>
#include <vector>

struct SplashBitmap
{
    BitmapImage image;
    // Made on the first blit and again whenever the display has let go of it.
    DrawTexture texture;
};

namespace
{
constexpr float SPLASH_EDGE = 0.5f;

// Every texel opaque: black is part of a slide, not a hole in it.
DrawTexture MakeSplashTexture(const BitmapImage& image)
{
    DrawTexture texture = 0;
    if (DrawCreateTexture(image.width, image.height, 1, DRAW_TEXTURE_8888, &texture) == DRAW_OK)
    {
        std::vector<uint32_t> texels(image.pixels.size());
        for (size_t i = 0; i < texels.size(); ++i)
        {
            texels[i] = 0xFF000000u | image.pixels[i];
        }
        if (DrawUploadTexture(texture, 0, texels.data(), image.width * 4) == DRAW_OK)
        {
            return texture;
        }
        DrawReleaseTexture(texture);
        return 0;
    }
    // A device without 32-bit textures takes 16-bit ones.
    if (DrawCreateTexture(image.width, image.height, 1, DRAW_TEXTURE_1555, &texture) != DRAW_OK)
    {
        return 0;
    }
    std::vector<uint16_t> texels(image.pixels.size());
    for (size_t i = 0; i < texels.size(); ++i)
    {
        uint32_t c = image.pixels[i];
        texels[i] = static_cast<uint16_t>(0x8000 | ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) |
                                          ((c >> 3) & 0x001F));
    }
    if (DrawUploadTexture(texture, 0, texels.data(), image.width * 2) == DRAW_OK)
    {
        return texture;
    }
    DrawReleaseTexture(texture);
    return 0;
}

// Binds the bitmap's texture, making it again when the device no longer has it.
int BindSplashTexture(SplashBitmap* bitmap)
{
    if (bitmap->texture && !DrawIsTextureLost(bitmap->texture) &&
        DrawSetTexture(0, bitmap->texture) == DRAW_OK)
    {
        return 1;
    }
    if (bitmap->texture)
    {
        DrawReleaseTexture(bitmap->texture);
    }
    bitmap->texture = MakeSplashTexture(bitmap->image);
    return bitmap->texture && DrawSetTexture(0, bitmap->texture) == DRAW_OK;
}
} // namespace

SplashBitmap* LoadSplashBitmap(const char* fileName, SplashBitmap** handle)
{
    SplashBitmap* bitmap = new (std::nothrow) SplashBitmap{};
    if (bitmap && (!fileName || !LoadBitmapFile(fileName, 0, &bitmap->image)))
    {
        delete bitmap;
        bitmap = nullptr;
    }
    if (handle)
    {
        *handle = bitmap;
    }
    return bitmap;
}

void FreeSplashBitmap(SplashBitmap* bitmap)
{
    if (!bitmap)
    {
        return;
    }
    if (bitmap->texture)
    {
        DrawReleaseTexture(bitmap->texture);
    }
    delete bitmap;
}

int BlitSplashBitmap(SplashBitmap* bitmap)
{
    if (!bitmap)
    {
        return 1;
    }
    SetZEnable(0);
    SetAlphaMode(ALPHA_MODE_OFF);
    SetFogEnable(0);
    // The splash texture is no page: the next page bind must reach the device.
    RenderStateCache.TexturePage = TEXTURE_PAGE_STALE;
    if (!BindSplashTexture(bitmap))
    {
        return 1;
    }
    ++TextureChanges;
    // A slide is a plain copy, each pixel taking the texel under it. Whatever drew before may
    // have left linear sampling with wrapping, which blends the slide's far edge into its first
    // row and column. Nothing tracks these states, so nothing is put back; every drawer that
    // cares sets them.
    SendStageState(0, DRAW_TSS_ADDRESS, DRAW_ADDRESS_CLAMP);
    SendStageState(0, DRAW_TSS_MIN_FILTER, DRAW_FILTER_POINT);
    SendStageState(0, DRAW_TSS_MAG_FILTER, DRAW_FILTER_POINT);
    // Vertices sit on pixel centres, so the quad reaches half a pixel past them on every side:
    // each texel then covers its own pixels and a slide of the display's size is copied exactly.
    float x0 = -SPLASH_EDGE, y0 = -SPLASH_EDGE;
    float x1 = static_cast<float>(DisplayState.ScreenWidth) - SPLASH_EDGE;
    float y1 = static_cast<float>(DisplayState.ScreenHeight) - SPLASH_EDGE;
    const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    TLVertex* v = QuadVerts;
    for (int i = 0; i < 4; ++i)
    {
        v[i] = TLVertex{corners[i][0], corners[i][1], 0.0f,          1.0f,
                        0xFFFFFFFFu,   0xFF000000u,   corners[i][2], corners[i][3]};
    }
    return DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, v, 4,
                         DRAW_FLAG_NO_EXTENTS | DRAW_FLAG_NO_CLIP) != DRAW_OK;
}

// Not yet built.
void DrawDemoBanner(int)
{
}

void DrawLogo()
{
}
