// Texture pages: the one table of 327 textures every drawer names by number. Pages load from BMP
// files (with an optional half-size second level from a companion file), black texels turning
// transparent; the texture memory the device offers decides which classes of pages are halved.
#pragma once
#include "platform/draw_device.h"

#include <cstddef>
#include <cstdint>

constexpr int TEXTURE_PAGE_COUNT = 327;
constexpr int TEXTURE_NAME_LENGTH = 128;

// Where the second image stored inside a bitmap file starts (a whole BMP file of its own).
constexpr size_t TEXTURE_EMBEDDED_OFFSET = 196664;

enum TexturePageId
{
    TPAGE_LEVEL = 0,     // the level's ten bitmaps, 0-9
    TPAGE_CAR = 10,      // one per player slot, 10-309
    TPAGE_FONT = 310,    // "gfx\font.bmp"
    TPAGE_SPRITES = 311, // "gfx\spru.bmp"
    TPAGE_ENV_STILL = 312,
    TPAGE_ENV_ROLL = 313,
    TPAGE_SHADOW = 314,
    TPAGE_FX1 = 315,
    TPAGE_FX2 = 316,
    TPAGE_FX3 = 317,
    TPAGE_LOADING = 318, // "gfx\loading.bmp"
    TPAGE_MISC = 319,    // object pictures and loading-screen quarters, 319-320
    TPAGE_SKY = 321,     // sky-box faces, 321-326
};

struct TexturePage
{
    int32_t loaded;
    int32_t width;
    int32_t height;
    int32_t stage;
    // Images loaded by LoadTexture (1 or 2); 0 for a page loaded by LoadTextureSingle.
    int32_t mipLevels;
    // The file the page was loaded from (the half-size file for a reduced page); reloads use it.
    char name[TEXTURE_NAME_LENGTH];
    DrawTexture texture;
    // Loaded with the old-film colour remap, and from the image stored inside the file.
    int32_t remapped;
    int32_t embedded;
};

extern TexturePage* TexturePages;
extern int32_t TexturePageCount;

struct TextureFormatsRecord
{
    DrawPixelFormat format16; // 16 bits, alpha mask 0x8000
    DrawPixelFormat format32; // more than 23 bits, alpha mask 0xFF000000
    DrawPixelFormat chosen;   // every page's format
};

extern TextureFormatsRecord TextureFormats;
// Set once a format is chosen; every load is refused while it is off.
extern int32_t TextureFormatFound;

// Halvings (0 or 1) of the three page classes.
struct TextureReductionRecord
{
    int32_t car;    // pages 10-309
    int32_t effect; // 312-314, the object pictures and sky faces
    int32_t level;  // 0-9
};

extern TextureReductionRecord TextureReduction;
extern int64_t MeasuredTextureTexels;

// One block of count records, all empty; 0 when it cannot be had.
int AllocTexturePages(int count);
void FreeTexturePages();

// Chooses the format from those the display's device offers; before any load.
void PickTextureFormats();
int TextureFormatCallback(const DrawPixelFormat& format, void* context);
// Marks every page empty and forgets its texture without releasing it: for a new display,
// whose device has already let go of the old textures.
void ClearTexturePages();

void BudgetTextureMemory(int cars, int levels, int effects, int fixed);
int64_t CountTextureTexels(int size, int reduction, int count, int mipmapped);
// How many of count textures of width x height fit the device's texture memory, in texels.
int64_t MeasureTextureMemory(int count, int width, int height);

// Loads levels (1 or 2; 0 is taken as 1) images into a page: level i from the file whose name
// has its last character raised by i, scaled to (width >> i) x (height >> i). With embedded set
// the picture is the second image stored in the file. A car page takes the device texture of
// another car page loaded the same way from the same file: a full grid of one car type would
// otherwise hold the same pictures a few hundred times.
int LoadTexture(const char* file, int page, int width, int height, int stage, int levels,
                int embedded);
// Loads a ".bmp" page with its ".bmq" half-size file when there is one, halved reduction times;
// a missing file leaves the page empty without a message.
int LoadTextureMips(const char* file, int page, int width, int height, int stage, int reduction,
                    int mipmapped);
int LoadTextureSingle(const char* file, int page, int width, int height, int stage);
void FreeTexture(int page);
void FreeAllTextures();

// The device texture a page holds; 0 for an empty page or a number outside the table.
DrawTexture GetTexturePageTexture(int page);
// Reloads every loaded page whose texture reports a loss.
void ReloadLostTexturePages();
