/*
 * Keeps the numbered texture pages, each a record of its file, size and device texture.
 * AllocTexturePages supplies the records and PickTextureFormats the texel format; both must come
 * before any load, which is refused without them. A load frees the page, converts the bitmap in
 * system memory, uploads it and fills the record once that has worked, so one that fails midway
 * leaves the page empty. Car pages with the same picture share a texture, released with the last
 * page holding it. Lost textures are rebuilt from the name in the record.
 */
#include "render/texture_pages.h"

#include "render/bitmap_file.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/texture_texels.h"
#include "shell/colour_table.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

TexturePage* TexturePages;
int32_t TexturePageCount;
TextureFormatsRecord TextureFormats;
int32_t TextureFormatFound;
TextureReductionRecord TextureReduction;
int64_t MeasuredTextureTexels;

namespace
{
constexpr uint32_t ALPHA_MASK_16 = 0x8000;
constexpr uint32_t ALPHA_MASK_32 = 0xFF000000;
constexpr int BUDGET_PAGE_SIZE = 256;
constexpr int MEASURE_MAX_TEXTURES = 1024;
constexpr const char* LOAD_ERROR_TITLE = "ERROR";

// Null stands for no such page, so callers can pass an unchecked number. The page must lie within
// both the allocated records and the fixed TEXTURE_PAGE_COUNT.
TexturePage* PageAt(int page)
{
    if (!TexturePages || page < 0 || page >= TexturePageCount || page >= TEXTURE_PAGE_COUNT)
    {
        return nullptr;
    }
    return &TexturePages[page];
}

int ChosenIs32Bit()
{
    return TextureFormats.chosen.textureFormat == DRAW_TEXTURE_8888;
}

void ShowFormatted(uint32_t result, const char* format, const char* name)
{
    char text[512];
    snprintf(text, sizeof(text), format, name);
    ShowDisplayError(result, text);
}

void ShowLoadError(const char* format, const char* name)
{
    char text[512];
    snprintf(text, sizeof(text), format, name);
    ShowDebugMessage(LOAD_ERROR_TITLE, text);
    ShowMessageBox(LOAD_ERROR_TITLE, text, MB_OK_STYLE);
}

// A name the page record can hold whole, so that a reload finds the same file; longer ones are
// refused like empty ones.
int NameFits(const char* file)
{
    return file && file[0] && strlen(file) < TEXTURE_NAME_LENGTH;
}

// The texels of one level in the chosen format, ready to upload; empty when the memory for
// them cannot be had.
struct LevelTexels
{
    std::vector<uint16_t> texels16;
    std::vector<uint32_t> texels32;

    // Sized once for the largest level; smaller levels reuse the front of the same buffer. Running
    // out of memory becomes a 0 here, so the load can show its message and return instead of
    // unwinding through its callers.
    int Make(int width, int height)
    {
        size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        try
        {
            if (ChosenIs32Bit())
            {
                texels32.resize(count);
            }
            else
            {
                texels16.resize(count);
            }
        }
        catch (const std::bad_alloc&)
        {
            return 0;
        }
        return 1;
    }

    void Fill(const BitmapImage& image, int width, int height, const uint16_t* remap)
    {
        if (ChosenIs32Bit())
        {
            BuildTexels8888(image, width, height, remap, texels32.data());
        }
        else
        {
            BuildTexels1555(image, width, height, remap, texels16.data());
        }
    }

    // The last argument is the row length in bytes: rows are packed at the level's own width, so a
    // 128-wide level has 512 bytes a row in 32-bit texels and 256 in 16-bit ones.
    uint32_t Upload(DrawTexture texture, int level, int width)
    {
        if (ChosenIs32Bit())
        {
            return DrawUploadTexture(texture, level, texels32.data(), width * 4);
        }
        return DrawUploadTexture(texture, level, texels16.data(), width * 2);
    }
};

int SizeFits(int width, int height)
{
    return width > 0 && height > 0 && width <= BITMAP_MAX_SIDE && height <= BITMAP_MAX_SIDE;
}

// The texels in system memory and the device texture of a page about to load, each failure
// shown with its own text.
int MakePageTexture(const char* file, int width, int height, int levels, const char* sourceFailure,
                    const char* destFailure, LevelTexels* texels, DrawTexture* texture)
{
    // The size is checked before Make multiplies it, so a zero or negative side never reaches the
    // allocation. On any failure here no texture exists, and the caller has nothing to release.
    if (!SizeFits(width, height) || !texels->Make(width, height))
    {
        ShowFormatted(DRAW_ERR_OUT_OF_MEMORY, sourceFailure, file);
        return 0;
    }
    uint32_t result =
        DrawCreateTexture(width, height, levels, TextureFormats.chosen.textureFormat, texture);
    if (result != DRAW_OK)
    {
        ShowFormatted(result, destFailure, file);
        return 0;
    }
    return 1;
}

bool IsCarPage(int page)
{
    return page >= TPAGE_CAR && page < TPAGE_FONT;
}

// Another car page holding the same pictures, still usable; -1 when there is none.
int FindSameCarPage(int page, const char* file, int width, int height, int levels, int remapped)
{
    if (!IsCarPage(page))
    {
        return -1;
    }
    for (int other = TPAGE_CAR; other < TPAGE_FONT && other < TexturePageCount; ++other)
    {
        const TexturePage& q = TexturePages[other];
        // Everything that shapes the texels must match, including the film-mode remap. Pages from
        // LoadTextureSingle record 0 levels while LoadTexture asks for at least 1, so the two
        // kinds are never shared with each other.
        if (other != page && q.loaded && q.texture && q.mipLevels == levels &&
            q.width == width && q.height == height && q.remapped == remapped && !q.embedded &&
            strcmp(q.name, file) == 0 && !DrawIsTextureLost(q.texture))
        {
            return other;
        }
    }
    return -1;
}

// Sharing has no reference count: a texture is in use as long as another loaded record names it,
// so every holder must be in TexturePages with loaded set.
bool TextureHeldElsewhere(int page, DrawTexture texture)
{
    for (int other = 0; other < TexturePageCount; ++other)
    {
        if (other != page && TexturePages[other].loaded && TexturePages[other].texture == texture)
        {
            return true;
        }
    }
    return false;
}

void FillRecord(TexturePage* p, const char* file, int width, int height, int stage, int levels,
                DrawTexture texture)
{
    p->loaded = 1;
    p->width = width;
    p->height = height;
    p->stage = stage;
    p->mipLevels = levels;
    snprintf(p->name, sizeof(p->name), "%s", file);
    p->texture = texture;
    // Both marks are cleared here, so LoadTexture has to set its own after this call, not before.
    p->remapped = 0;
    p->embedded = 0;
}
} // namespace

int AllocTexturePages(int count)
{
    FreeTexturePages();
    if (count <= 0)
    {
        return 0;
    }
    TexturePages =
        static_cast<TexturePage*>(calloc(static_cast<size_t>(count), sizeof(TexturePage)));
    if (!TexturePages)
    {
        return 0;
    }
    TexturePageCount = count;
    return 1;
}

// Only the records go. Textures they still name are not released, so FreeAllTextures has to run
// first while the device is alive.
void FreeTexturePages()
{
    free(TexturePages);
    TexturePages = nullptr;
    TexturePageCount = 0;
}

int TextureFormatCallback(const DrawPixelFormat& format, void*)
{
    // Keeps RGB formats with an alpha channel in the top bit of 16 or the top byte of 32. Refused
    // and accepted formats alike return 1, and a later match replaces an earlier one of the same
    // depth.
    if ((format.flags & (DRAW_PIXEL_ZBUFFER | DRAW_PIXEL_ALPHA_ONLY)) ||
        !(format.flags & DRAW_PIXEL_RGB) || !(format.flags & DRAW_PIXEL_ALPHA_PIXELS) ||
        (format.alphaMask != ALPHA_MASK_16 && format.alphaMask != ALPHA_MASK_32) ||
        format.bitsPerPixel <= 15 || format.textureFormat < 0)
    {
        return 1;
    }
    if (format.bitsPerPixel == 16)
    {
        TextureFormats.format16 = format;
    }
    else if (format.bitsPerPixel > 23)
    {
        TextureFormats.format32 = format;
    }
    return 1;
}

void PickTextureFormats()
{
    // The record is emptied first so that zero flags afterwards mean the format was not offered.
    // The 16-bit format is the fallback; if that is missing too, TextureFormatFound is 0 and the
    // load functions refuse every page.
    TextureFormats = TextureFormatsRecord{};
    DrawEnumerateTextureFormats(TextureFormatCallback, nullptr);
    TextureFormats.chosen = RegistrySettings.Texture24 && TextureFormats.format32.flags
                                ? TextureFormats.format32
                                : TextureFormats.format16;
    TextureFormatFound = TextureFormats.chosen.flags != 0;
}

// Forgets the textures without releasing them, unlike FreeAllTextures. The cached page is marked
// stale because its number may soon stand for a different texture.
void ClearTexturePages()
{
    for (int page = 0; page < TexturePageCount; ++page)
    {
        TexturePages[page] = TexturePage{};
    }
    RenderStateCache.TexturePage = TEXTURE_PAGE_STALE;
}

// Texels of count square textures, each side halved reduction times. Mip levels are added down to
// a side of 128: size 256 gives 65536 + 16384 = 81920 when mipmapped, while one reduction leaves
// 128 and just 16384, as the next level would be 64.
int64_t CountTextureTexels(int size, int reduction, int count, int mipmapped)
{
    int64_t s = size;
    for (int i = 0; i < reduction && s > 0; ++i)
    {
        s >>= 1;
    }
    int64_t texels = s * s;
    if (mipmapped)
    {
        for (int64_t half = s / 2; half >= 128; half /= 2)
        {
            texels += half * half;
        }
    }
    return count * texels;
}

// The answer is in texels, not bytes, and is worked out without creating a texture. With 8388608
// bytes free, a 256 x 256 page in 16 bits takes 131072, so 64 fit; asking for 40 gives 40 x 65536
// = 2621440.
int64_t MeasureTextureMemory(int count, int width, int height)
{
    if (!TextureFormatFound || count <= 0 || width <= 0 || height <= 0)
    {
        return 0;
    }
    int64_t bytesPerTexture =
        static_cast<int64_t>(width) * height * (TextureFormats.chosen.bitsPerPixel > 16 ? 4 : 2);
    int64_t fit = DrawTextureMemory() / bytesPerTexture;
    int64_t made = count < MEASURE_MAX_TEXTURES ? count : MEASURE_MAX_TEXTURES;
    if (fit < made)
    {
        made = fit < 0 ? 0 : fit;
    }
    return static_cast<int64_t>(width) * height * made;
}

void BudgetTextureMemory(int cars, int levels, int effects, int fixed)
{
    int total = cars + levels + effects + fixed;
    // The measure stops at the number asked for, so the request is larger than the page count to
    // leave room for mip levels. For 30 mipmapped pages it asks for 40, while unreduced they need
    // 30 x 1.25 = 37.5 pages' worth.
    MeasuredTextureTexels =
        MeasureTextureMemory(total + total / 3, BUDGET_PAGE_SIZE, BUDGET_PAGE_SIZE);
    TextureReduction = TextureReductionRecord{};
    // Reads TextureReduction by reference at each call, so every reduction made in the loop below
    // shows in the next total. Fixed pages count at full size with no mip levels.
    auto need = [&]
    {
        const TextureReductionRecord& r = TextureReduction;
        return CountTextureTexels(BUDGET_PAGE_SIZE, r.level, levels, 1) +
               CountTextureTexels(BUDGET_PAGE_SIZE, r.car, cars, 1) +
               CountTextureTexels(BUDGET_PAGE_SIZE, r.effect, effects, 1) +
               CountTextureTexels(BUDGET_PAGE_SIZE, 0, fixed, 0);
    };
    // Effects give way first, then cars, then the level; each class halves at most once.
    int32_t* order[3] = {&TextureReduction.effect, &TextureReduction.car, &TextureReduction.level};
    for (int32_t* reduction : order)
    {
        // Checked before each step, so a class is halved only while the total is still too big.
        // Nothing is checked after the level's turn: the total may then still exceed the measure.
        if (MeasuredTextureTexels >= need())
        {
            break;
        }
        *reduction = 1;
    }
}

int LoadTexture(const char* file, int page, int width, int height, int stage, int levels,
                int embedded)
{
    TexturePage* p = PageAt(page);
    if (!NameFits(file) || !p || !TextureFormatFound || levels < 0 || levels > 2)
    {
        return 0;
    }
    // A page asked for with no level still holds its one picture.
    if (levels == 0)
    {
        levels = 1;
    }
    // In old-film mode colours go through ColourTable, except on the font and sprite pages. The
    // choice is made at load time, so a page keeps its look until it is loaded again.
    const uint16_t* remap =
        RenderSettings.OldFilmMode && page != TPAGE_FONT && page != TPAGE_SPRITES ? ColourTable
                                                                                  : nullptr;
    // One hold for the whole page: while the loading thread shares the device, every lock
    // taken afresh hands the GL context over, which would cost more than the upload itself.
    DrawDeviceLock lock;
    // Frees the old picture before the new one is made, so the two never need memory together.
    // Requests refused above leave the page as it was; a failure from here on leaves it empty.
    FreeTexture(page);
    const int remapped = remap != nullptr;
    const int same = embedded ? -1 : FindSameCarPage(page, file, width, height, levels, remapped);
    if (same >= 0)
    {
        // Both records now hold the same texture handle; FreeTexture keeps it alive until the last
        // of them lets go.
        FillRecord(p, file, width, height, stage, levels, TexturePages[same].texture);
        p->remapped = remapped;
        return 1;
    }

    LevelTexels texels;
    DrawTexture texture = 0;
    if (!MakePageTexture(file, width, height, levels,
                         "Can't create mipmap source surfaces for '%s'!",
                         "Can't create mipmap dest surfaces for '%s'!", &texels, &texture))
    {
        return 0;
    }
    if (RenderOptions.ColourKeyOn)
    {
        DrawSetTextureColourKey(texture, 1);
    }
    char levelName[TEXTURE_NAME_LENGTH];
    snprintf(levelName, sizeof(levelName), "%s", file);
    size_t last = strlen(levelName) - 1;
    for (int i = 0; i < levels; ++i)
    {
        // Levels are separate files told apart by their last letter: a name ending in .bmp is
        // followed by .bmq for level 1, at half the width and height.
        levelName[last] = static_cast<char>(file[last] + i);
        int w = width >> i;
        int h = height >> i;
        BitmapImage image;
        if (!LoadBitmapFile(levelName, embedded ? TEXTURE_EMBEDDED_OFFSET : 0, &image))
        {
            ShowLoadError("Can't load mipmap texture: '%s'", levelName);
            DrawReleaseTexture(texture);
            return 0;
        }
        texels.Fill(image, w, h, remap);
        uint32_t result = texels.Upload(texture, i, w);
        if (result != DRAW_OK)
        {
            ShowFormatted(result, "Can't load dest texture for '%s'", file);
            DrawReleaseTexture(texture);
            return 0;
        }
    }
    FillRecord(p, file, width, height, stage, levels, texture);
    p->remapped = remapped;
    p->embedded = embedded != 0;
    return 1;
}

int LoadTextureMips(const char* file, int page, int width, int height, int stage, int reduction,
                    int mipmapped)
{
    if (!NameFits(file))
    {
        return 0;
    }
    char name[TEXTURE_NAME_LENGTH];
    snprintf(name, sizeof(name), "%s", file);
    size_t last = strlen(name) - 1;
    int found = 0;
    // Counts the files present, p before q. The first gap ends the search, so a q file without its
    // p file counts as none.
    for (int i = 0; i < 2; ++i)
    {
        name[last] = static_cast<char>('p' + i);
        FILE* f = OpenFileLogged(name, "rb");
        if (!f)
        {
            break;
        }
        fclose(f);
        ++found;
    }
    if (found == 0)
    {
        return 0;
    }
    if (reduction < 0)
    {
        reduction = 0;
    }
    // Starts at the file already drawn at the reduced size, or the last one there is. With both
    // files and reduction 1, a 256 page loads the q file at 128 as its one level; with just the p
    // file, that file is loaded at 128 instead.
    int start = found - 1 < reduction ? found - 1 : reduction;
    name[last] = static_cast<char>('p' + start);
    int levels = mipmapped ? found - start : 1;
    // Shifting an int by its full width or more is undefined, so the shift is capped. Any size
    // shifted down to 0 is turned away by SizeFits.
    int shift = reduction < 30 ? reduction : 30;
    return LoadTexture(name, page, width >> shift, height >> shift, stage, levels, 0);
}

int LoadTextureSingle(const char* file, int page, int width, int height, int stage)
{
    TexturePage* p = PageAt(page);
    if (!NameFits(file) || !p)
    {
        return 0;
    }
    if (!TextureFormatFound)
    {
        // Without a format the page is emptied as well as refused, whereas LoadTexture leaves the
        // old picture in place.
        FreeTexture(page);
        return 0;
    }
    DrawDeviceLock lock; // one hold for the whole page, as in LoadTexture
    FreeTexture(page);
    BitmapImage image;
    // The bitmap is read before the texture is made, so a missing file leaves nothing to release.
    if (!LoadBitmapFile(file, 0, &image))
    {
        ShowLoadError("Can't load texture: '%s'", file);
        return 0;
    }
    LevelTexels texels;
    DrawTexture texture = 0;
    if (!MakePageTexture(file, width, height, 1, "Can't create texture source surface for '%s'!",
                         "Can't create texture dest surface for '%s'!", &texels, &texture))
    {
        return 0;
    }
    // No colour remap here; black stays transparent, as in every page.
    texels.Fill(image, width, height, nullptr);
    uint32_t result = texels.Upload(texture, 0, width);
    if (result != DRAW_OK)
    {
        ShowDisplayError(result, "Can't load dest texture");
        DrawReleaseTexture(texture);
        return 0;
    }
    if (RenderOptions.ColourKeyOn)
    {
        DrawSetTextureColourKey(texture, 1);
    }
    // Recording 0 levels marks the page as a single picture; ReloadLostTexturePages picks the
    // loader by it.
    FillRecord(p, file, width, height, stage, 0, texture);
    return 1;
}

// Freeing an empty or invalid page does nothing, so loaders call it unconditionally. They may
// already hold the device lock taken again below, so that lock has to nest.
void FreeTexture(int page)
{
    TexturePage* p = PageAt(page);
    if (!p || !p->loaded)
    {
        return;
    }
    p->loaded = 0;
    if (p->texture)
    {
        if (!TextureHeldElsewhere(page, p->texture))
        {
            DrawReleaseTexture(p->texture);
        }
        p->texture = 0;
    }
    // The device no longer holds what the cache says is bound: the next bind must be sent.
    // The loading thread draws through the cache while a level loads, holding the device lock
    // for each of its frames.
    DrawDeviceLock lock;
    if (RenderStateCache.TexturePage == page)
    {
        RenderStateCache.TexturePage = TEXTURE_PAGE_STALE;
    }
}

void FreeAllTextures()
{
    for (int page = 0; page < TexturePageCount; ++page)
    {
        FreeTexture(page);
    }
}

DrawTexture GetTexturePageTexture(int page)
{
    const TexturePage* p = PageAt(page);
    return p && p->loaded ? p->texture : 0;
}

void ReloadLostTexturePages()
{
    for (int page = 0; page < TexturePageCount; ++page)
    {
        const TexturePage* p = PageAt(page);
        if (!p || !p->loaded || !DrawIsTextureLost(p->texture))
        {
            continue;
        }
        // The load rewrites this record, name buffer included, so it must read its arguments from
        // a copy. When two car pages share a lost texture, the first gets a new one because the
        // other's is still lost; the second then releases the old texture and shares the new one.
        TexturePage copy = *p;
        FreeTexture(page);
        if (copy.mipLevels == 0)
        {
            LoadTextureSingle(copy.name, page, copy.width, copy.height, copy.stage);
        }
        else
        {
            LoadTexture(copy.name, page, copy.width, copy.height, copy.stage, copy.mipLevels, 0);
        }
    }
}
