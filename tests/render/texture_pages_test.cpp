/*
 * Loads, frees, measures and reloads texture pages on a recording draw device, then compares the
 * calls it logged, the page table and the message box text with what each load should have caused.
 * The fixture opens the recorder, allocates the global page table, picks a format and clears the
 * log; a test clears the log again just before the step it counts. Expected pixels come from
 * reading the same bitmap file and building its texels directly. The table, the chosen format, the
 * reductions and the render settings are globals, so what a test changes has to be put back for
 * the next one.
 */
#include "render/texture_pages.h"

#include "platform/draw_recorder.h"
#include "platform/message_box.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/texture_texels.h"
#include "shell/colour_table.h"
#include "shell/settings.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const LEVEL_PAGE = "levels\\Street1\\Street1a.bmp"; // 24-bit, with a .bmq file
const char* const HOLED_PAGE = "levels\\Street1\\Street1j.bmp"; // 8-bit, black holes

// What a page's upload must hold: the file's picture scaled to the level, in the format.
std::vector<uint8_t> ExpectedTexels(const char* path, size_t offset, int width, int height,
                                    int format, const uint16_t* remap = nullptr)
{
    BitmapImage image;
    EXPECT_EQ(LoadBitmapFile(path, offset, &image), 1) << path;
    // The texels are packed with no padding between rows, so comparing this with an upload also
    // requires the upload to have a row pitch of exactly width times the texel size.
    size_t count = static_cast<size_t>(width) * height;
    std::vector<uint8_t> bytes;
    if (format == DRAW_TEXTURE_8888)
    {
        std::vector<uint32_t> t(count);
        BuildTexels8888(image, width, height, remap, t.data());
        // The recorder keeps upload data as bytes, so the texels are copied out in memory order to
        // compare with it directly.
        bytes.assign(reinterpret_cast<uint8_t*>(t.data()),
                     reinterpret_cast<uint8_t*>(t.data() + count));
    }
    else
    {
        std::vector<uint16_t> t(count);
        BuildTexels1555(image, width, height, remap, t.data());
        bytes.assign(reinterpret_cast<uint8_t*>(t.data()),
                     reinterpret_cast<uint8_t*>(t.data() + count));
    }
    return bytes;
}

// Gives the logged calls of one kind in the order they were made. The list is returned by value,
// so it stays usable after the log is cleared.
std::vector<DrawRecord> Calls(int call)
{
    return DrawRecorderCalls(call);
}

// Every texture the device made since the log was cleared has been released again.
void ExpectNoTextureLeft()
{
    // Compares counts, not handles. The page under test must be empty when the log is cleared:
    // releasing a texture made before that would count as a release with no create to match it.
    size_t made = 0;
    for (const DrawRecord& r : Calls(DRAW_CALL_CREATE_TEXTURE))
    {
        // A create that failed gave no texture, so no release is owed for it.
        made += r.result == DRAW_OK;
    }
    EXPECT_EQ(made, Calls(DRAW_CALL_RELEASE_TEXTURE).size());
}

// Runs each test on a fresh recorder and page table. The data folder is the builder's output read
// in place, so a test that writes or leaves out files makes a private TextureDataFolder of its
// own, which takes over the data root until it goes out of scope.
class TexturePagesTest : public ::testing::Test
{
protected:
    TextureDataFolder data{false};
    SavedGlobals saved;

    void SetUp() override
    {
        // The globals are kept before Open runs, since Open already overwrites the texture
        // setting, the page table and the chosen format.
        saved.Keep(RegistrySettings);
        KeepTexturePages(&saved);
        Open(DrawRecorderDefaultSetup());
    }

    void TearDown() override
    {
        // Textures go first, while both the table that holds their handles and the device that
        // releases them still exist. Freeing the table first would lose the handles.
        FreeAllTextures();
        FreeTexturePages();
        DrawCloseAdapter();
        DrawOverrideTextureMemory(-1);
        // The car page test leaves this pointing at its own local vector, which is already
        // destroyed when TearDown runs.
        ColourTable = nullptr;
        DrawUseBackend(DRAW_BACKEND_GL);
    }

    // Brings up a device that offers what the setup says, with 16-bit textures wanted. Formats can
    // be picked only once the device is there to offer them. It allocates a new page table, so a
    // test that calls it again must free the current one first. The log is cleared last to keep
    // the setup's own calls out of a test's counts.
    void Open(const DrawRecorderSetup& setup)
    {
        DrawUseRecorder(setup);
        ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
        DrawDisplayRequest request{640, 480, 32, 0, 0, 16};
        ASSERT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_OK);
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        RegistrySettings.Texture24 = 0;
        PickTextureFormats();
        ClearTexturePages();
        DrawRecorderClearLog();
    }

    // The texture format code that a create call should carry. It means something only while
    // TextureFormatFound is set.
    int Format() const
    {
        return TextureFormats.chosen.textureFormat;
    }
};
} // namespace

// Needs no device: the table is plain memory until something is loaded into it, so this test does
// without the fixture.
TEST(TexturePageTable, AllocatesEmptyPagesAndFreesThem)
{
    ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
    EXPECT_EQ(TexturePageCount, TEXTURE_PAGE_COUNT);
    for (int page = 0; page < TEXTURE_PAGE_COUNT; ++page)
    {
        EXPECT_EQ(TexturePages[page].loaded, 0);
    }
    // Just below the table, just past its end and far past it. A lookup answers with texture 0 and
    // a free does nothing, so callers may pass a page number without checking it first.
    const int outside[] = {-1, TEXTURE_PAGE_COUNT, 100000};
    for (int page : outside)
    {
        EXPECT_EQ(GetTexturePageTexture(page), 0u) << page;
        FreeTexture(page); // refused quietly
    }
    FreeTexturePages();
    EXPECT_EQ(TexturePages, nullptr);
    EXPECT_EQ(TexturePageCount, 0);
    EXPECT_EQ(GetTexturePageTexture(0), 0u);
    // A table of no pages is reported as a failure, not as an empty success.
    EXPECT_EQ(AllocTexturePages(0), 0);
}

TEST(TexturePageTable, CountsTexelsOfPageClasses)
{
    struct Case
    {
        int size, reduction, count, mipmapped;
        int64_t texels;
    };
    // A mipmapped page adds half-size levels down to 128 and no further. So 256 costs 65536 +
    // 16384 = 81920 texels, ten of them 819200, while 128 costs just 16384. Reduction halves the
    // size first: ten 256 pages become ten single levels of 128, 163840 texels. Without mipmaps
    // six 256 pages cost 6 * 65536 = 393216.
    const Case cases[] = {
        {256, 0, 10, 1, 819200}, {256, 1, 10, 1, 163840},
        {256, 0, 6, 0, 393216},  {128, 0, 1, 1, 16384},
        {256, 0, 0, 1, 0},       {512, 0, 1, 1, 512 * 512 + 256 * 256 + 128 * 128},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CountTextureTexels(c.size, c.reduction, c.count, c.mipmapped), c.texels)
            << c.size << " " << c.reduction << " " << c.count << " " << c.mipmapped;
    }
}

TEST_F(TexturePagesTest, ChoosesTheFormatFromWhatTheDeviceOffers)
{
    const DrawPixelFormat f1555 = {DRAW_TEXTURE_1555,
                                   16,
                                   DRAW_PIXEL_RGB | DRAW_PIXEL_ALPHA_PIXELS,
                                   0x7C00,
                                   0x3E0,
                                   0x1F,
                                   0x8000};
    const DrawPixelFormat f8888 = {
        DRAW_TEXTURE_8888, 32, DRAW_PIXEL_RGB | DRAW_PIXEL_ALPHA_PIXELS, 0xFF0000, 0xFF00, 0xFF,
        0xFF000000};
    // From here on each offer is a good format with one property spoiled, so a format accepted by
    // mistake points at the one check that let it through.
    DrawPixelFormat noAlpha = f1555;
    noAlpha.flags = DRAW_PIXEL_RGB;
    DrawPixelFormat otherAlpha = f8888;
    otherAlpha.alphaMask = 0xF000;
    DrawPixelFormat depth = f1555;
    depth.flags |= DRAW_PIXEL_ZBUFFER;
    DrawPixelFormat notRgb = f8888;
    notRgb.flags = DRAW_PIXEL_ALPHA_PIXELS;
    DrawPixelFormat uncreatable = f8888;
    uncreatable.textureFormat = -1;
    DrawPixelFormat narrow = f1555;
    narrow.bitsPerPixel = 15;
    struct Case
    {
        const char* what;
        std::vector<DrawPixelFormat> offered;
        int texture24;
        int found;
        int format;
    };
    // The fallback goes one way. Wanting 32-bit textures settles for 16-bit ones, but wanting
    // 16-bit ones does not settle for 32-bit, and then no format is found.
    const Case cases[] = {
        {"both, 16-bit wanted", {f1555, f8888}, 0, 1, DRAW_TEXTURE_1555},
        {"both, 32-bit wanted", {f8888, f1555}, 1, 1, DRAW_TEXTURE_8888},
        {"only 32-bit, 16-bit wanted", {f8888}, 0, 0, -1},
        {"only 16-bit, 32-bit wanted", {f1555}, 1, 1, DRAW_TEXTURE_1555},
        {"unusable offers", {noAlpha, otherAlpha, depth, notRgb, uncreatable, narrow}, 1, 0, -1},
        {"unusable 32-bit beside 16-bit",
         {otherAlpha, f1555, uncreatable},
         1,
         1,
         DRAW_TEXTURE_1555},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DrawRecorderSetup setup = DrawRecorderDefaultSetup();
        setup.textureFormats = c.offered;
        // Open allocates a new table, so the one from SetUp or from the previous case is freed
        // first.
        FreeTexturePages();
        Open(setup);
        // Set after Open, which puts the setting to 0 and picks once by itself; the second pick is
        // the one under test.
        RegistrySettings.Texture24 = c.texture24;
        PickTextureFormats();
        EXPECT_EQ(TextureFormatFound, c.found);
        if (c.found)
        {
            EXPECT_EQ(Format(), c.format);
        }
        else
        {
            // With no format found a load fails before it reaches the device, and no texture can
            // be measured either.
            EXPECT_EQ(LoadTexture(LEVEL_PAGE, 0, 256, 256, 0, 1, 0), 0);
            EXPECT_EQ(MeasureTextureMemory(10, 256, 256), 0);
        }
    }
}

// A mipmapped 256 page costs 1.25 textures of texels and a halved one 0.25, so halving saves one
// whole texture per page. The 401 is 300 * 1.25 + 10 * 1.25 + 6 * 1.25 + 6, the last six having no
// second level. Halving the six effect pages saves 6, and halving the 300 car pages saves 300.
TEST_F(TexturePagesTest, BudgetHalvesEffectsThenCarsThenTheLevel)
{
    // (300, 10, 6, 6) needs 401 16-bit 256 x 256 textures' worth of texels; halving the effects
    // brings it to 395, halving the cars too to 95.
    const int64_t texture16 = 256 * 256 * 2;
    struct Case
    {
        int64_t memory;
        int effect, car, level;
        int64_t measured;
    };
    // The cap of 429 comes from the number of pages: 300 + 10 + 6 + 6 = 322, plus 322 / 3 = 107.
    // The other rows sit on each limit and one texture below it: an exact fit is enough, one short
    // takes the next step. Halving the level is the last step, so it stands even when not one
    // texture fits.
    const Case cases[] = {
        {2000 * texture16, 0, 0, 0, 429 * 65536}, // no more than total + a third are tried
        {401 * texture16, 0, 0, 0, 401 * 65536},
        {400 * texture16, 1, 0, 0, 400 * 65536},
        {395 * texture16, 1, 0, 0, 395 * 65536},
        {394 * texture16, 1, 1, 0, 394 * 65536},
        {95 * texture16, 1, 1, 0, 95 * 65536},
        {94 * texture16, 1, 1, 1, 94 * 65536},
        {texture16 - 1, 1, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.memory / texture16);
        DrawOverrideTextureMemory(c.memory);
        BudgetTextureMemory(300, 10, 6, 6);
        EXPECT_EQ(MeasuredTextureTexels, c.measured);
        EXPECT_EQ(TextureReduction.effect, c.effect);
        EXPECT_EQ(TextureReduction.car, c.car);
        EXPECT_EQ(TextureReduction.level, c.level);
    }

    // 32-bit textures take twice the memory.
    RegistrySettings.Texture24 = 1;
    // The format is picked again because the budget measures with textures of the chosen format.
    // Memory for 401 16-bit textures holds 200 whole 32-bit ones, which is below 395 but above 95:
    // effects and cars are halved, the level is not.
    PickTextureFormats();
    ASSERT_EQ(Format(), DRAW_TEXTURE_8888);
    DrawOverrideTextureMemory(401 * texture16);
    BudgetTextureMemory(300, 10, 6, 6);
    EXPECT_EQ(MeasuredTextureTexels, 200 * 65536);
    EXPECT_EQ(TextureReduction.car, 1);
    EXPECT_EQ(TextureReduction.level, 0);
}

TEST_F(TexturePagesTest, LoadsMipFilesByReduction)
{
    struct Case
    {
        const char* what;
        bool halfFile;
        int reduction, mipmapped;
        int size, levels;
        const char* name;
        const char* source; // file of the first level
    };
    // The page is asked for at 256 in each case. With reduction the half-size file becomes the
    // only level and gives the page its name. If that file is missing, the full picture is scaled
    // down to 128 and the page keeps the .bmp name. A missing half-size file without reduction
    // just leaves one level.
    const Case cases[] = {
        {"both levels", true, 0, 1, 256, 2, LEVEL_PAGE, LEVEL_PAGE},
        {"half-size file only", true, 1, 1, 128, 1, "levels\\Street1\\Street1a.bmq",
         "levels\\Street1\\Street1a.bmq"},
        {"no mipmapping", true, 0, 0, 256, 1, LEVEL_PAGE, LEVEL_PAGE},
        {"no half-size file", false, 0, 1, 256, 1, LEVEL_PAGE, LEVEL_PAGE},
        {"no half-size file, halved", false, 1, 1, 128, 1, LEVEL_PAGE, LEVEL_PAGE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A private folder for each case, because the builder's own folder has the half-size file
        // and some cases need it absent.
        TextureDataFolder folder(true);
        folder.CopyFromBuilder("levels/Street1/Street1a.bmp");
        if (c.halfFile)
        {
            folder.CopyFromBuilder("levels/Street1/Street1a.bmq");
        }
        DrawRecorderClearLog();
        ASSERT_EQ(LoadTextureMips(LEVEL_PAGE, 3, 256, 256, 0, c.reduction, c.mipmapped), 1);
        const TexturePage& p = TexturePages[3];
        EXPECT_EQ(p.loaded, 1);
        EXPECT_EQ(p.width, c.size);
        EXPECT_EQ(p.height, c.size);
        EXPECT_EQ(p.mipLevels, c.levels);
        EXPECT_STREQ(p.name, c.name);
        EXPECT_EQ(GetTexturePageTexture(3), p.texture);

        std::vector<DrawRecord> creates = Calls(DRAW_CALL_CREATE_TEXTURE);
        ASSERT_EQ(creates.size(), 1u);
        // A create call carries the width in args[0], the level count in args[2] and the format in
        // args[3]. An upload carries its level in args[1].
        EXPECT_EQ(creates[0].args[0], c.size);
        EXPECT_EQ(creates[0].args[2], c.levels);
        EXPECT_EQ(creates[0].args[3], Format());
        std::vector<DrawRecord> uploads = Calls(DRAW_CALL_UPLOAD_TEXTURE);
        ASSERT_EQ(uploads.size(), static_cast<size_t>(c.levels));
        EXPECT_EQ(uploads[0].data, ExpectedTexels(c.source, 0, c.size, c.size, Format()));
        if (c.levels == 2)
        {
            EXPECT_EQ(uploads[1].args[1], 1);
            EXPECT_EQ(uploads[1].data,
                      ExpectedTexels("levels\\Street1\\Street1a.bmq", 0, 128, 128, Format()));
        }
        FreeTexture(3);
    }
}

TEST_F(TexturePagesTest, MissingMipFilesLeaveThePageEmptyWithoutAMessage)
{
    // The box count is compared with its value at the start, as it is not reset between tests.
    // Unlike LoadTexture, this load may be tried on files that need not exist, so it fails
    // silently.
    int boxes = PlatformMessageBoxCount();
    EXPECT_EQ(LoadTextureMips("levels\\Street1\\nothing.bmp", 4, 256, 256, 0, 0, 1), 0);
    EXPECT_EQ(LoadTextureMips("", 4, 256, 256, 0, 0, 1), 0);
    EXPECT_EQ(TexturePages[4].loaded, 0);
    EXPECT_EQ(PlatformMessageBoxCount(), boxes);
    EXPECT_TRUE(Calls(DRAW_CALL_CREATE_TEXTURE).empty());
}

TEST_F(TexturePagesTest, BlackIsTransparentInBothFormats)
{
    for (int texture24 : {0, 1})
    {
        SCOPED_TRACE(texture24);
        RegistrySettings.Texture24 = texture24;
        PickTextureFormats();
        DrawRecorderClearLog();
        ASSERT_EQ(LoadTexture(HOLED_PAGE, 9, 256, 256, 0, 1, 0), 1);
        std::vector<DrawRecord> uploads = Calls(DRAW_CALL_UPLOAD_TEXTURE);
        ASSERT_EQ(uploads.size(), 1u);
        int bytes = texture24 ? 4 : 2;
        // The row pitch in bytes: 512 for 16-bit texels, 1024 for 32-bit ones.
        EXPECT_EQ(uploads[0].args[2], 256 * bytes);
        EXPECT_EQ(uploads[0].data, ExpectedTexels(HOLED_PAGE, 0, 256, 256, Format()));

        BitmapImage image;
        ASSERT_EQ(LoadBitmapFile(HOLED_PAGE, 0, &image), 1);
        int clear = 0;
        for (int i = 0; i < 256 * 256; ++i)
        {
            // Zeroed first because a 16-bit texel fills only two of the four bytes. Opaque means a
            // top byte of 0xFF in 8888 and bit 15 set in 1555.
            uint32_t t = 0;
            memcpy(&t, uploads[0].data.data() + i * bytes, bytes);
            bool opaque = texture24 ? (t >> 24) == 0xFF : (t & 0x8000) != 0;
            ASSERT_EQ(opaque, image.pixels[i] != 0) << i;
            clear += !opaque;
        }
        // Makes sure the picture really has black pixels; without them the loop would never have
        // tested a transparent texel.
        EXPECT_GT(clear, 0);
    }
}

TEST_F(TexturePagesTest, OldFilmModeRemapsAllButTheFontAndSpritePages)
{
    std::vector<uint16_t> table(COLOUR_TABLE_SIZE);
    for (int i = 0; i < COLOUR_TABLE_SIZE; ++i)
    {
        // No entry holds its own index, since i = 0x7FFF - i would need half of an odd number.
        // Entry 0 holds 0x7FFF, for example, so a page that skipped the remap shows up.
        table[i] = static_cast<uint16_t>(0x7FFF - i);
    }
    ColourTable = table.data();
    // The remap takes both this mode and a colour table; the end of the test keeps the mode on and
    // removes the table.
    RenderSettings.OldFilmMode = 1;
    struct Case
    {
        int page;
        bool remapped;
    };
    const Case cases[] = {{TPAGE_FONT, false},
                          {TPAGE_SPRITES, false},
                          {0, true},
                          {TPAGE_ENV_STILL, true},
                          {TPAGE_LOADING, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.page);
        DrawRecorderClearLog();
        ASSERT_EQ(LoadTexture(LEVEL_PAGE, c.page, 256, 256, 0, 1, 0), 1);
        std::vector<DrawRecord> uploads = Calls(DRAW_CALL_UPLOAD_TEXTURE);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].data, ExpectedTexels(LEVEL_PAGE, 0, 256, 256, Format(),
                                                  c.remapped ? table.data() : nullptr));
    }

    // Without a table the pages keep their colours.
    ColourTable = nullptr;
    DrawRecorderClearLog();
    ASSERT_EQ(LoadTexture(LEVEL_PAGE, 0, 256, 256, 0, 1, 0), 1);
    EXPECT_EQ(Calls(DRAW_CALL_UPLOAD_TEXTURE)[0].data,
              ExpectedTexels(LEVEL_PAGE, 0, 256, 256, Format()));
    // Put back by hand, as the fixture does not keep RenderSettings.
    RenderSettings.OldFilmMode = 0;
}

TEST_F(TexturePagesTest, RefusesBadRequestsWithoutAMessage)
{
    // Exactly TEXTURE_NAME_LENGTH letters, the shortest name that is refused. The string is a
    // local of its own so that the pointer in the table below stays valid.
    std::string longName(TEXTURE_NAME_LENGTH, 'a');
    struct Case
    {
        const char* what;
        const char* file;
        int page, levels;
    };
    const Case cases[] = {
        {"page past the table", LEVEL_PAGE, TEXTURE_PAGE_COUNT, 1},
        {"negative page", LEVEL_PAGE, -1, 1},
        {"three levels", LEVEL_PAGE, 0, 3},
        {"negative levels", LEVEL_PAGE, 0, -1},
        {"empty name", "", 0, 1},
        {"no name", nullptr, 0, 1},
        {"name too long for the page", longName.c_str(), 0, 1},
    };
    int boxes = PlatformMessageBoxCount();
    for (const Case& c : cases)
    {
        EXPECT_EQ(LoadTexture(c.file, c.page, 256, 256, 0, c.levels, 0), 0) << c.what;
        // The one-level load has no level count to refuse.
        if (c.levels == 1)
        {
            EXPECT_EQ(LoadTextureSingle(c.file, c.page, 256, 256, 0), 0) << c.what;
        }
    }
    EXPECT_EQ(PlatformMessageBoxCount(), boxes);
    EXPECT_TRUE(Calls(DRAW_CALL_CREATE_TEXTURE).empty());
}

TEST_F(TexturePagesTest, BrokenBitmapsAreRefusedWithTheLoadMessage)
{
    TextureDataFolder folder(true);
    // An 8 x 8 picture at 24 bits has rows of 24 bytes. Each broken copy below differs from it in
    // one respect: a cut-off last row, a wrong first signature byte, an oversized width, or 16
    // bits per pixel in the field at byte 28.
    std::vector<uint8_t> good = EncodeBitmap(NumberedImage(8, 8), 24, 0);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    std::vector<uint8_t> header = good;
    header[0] = 'X';
    std::vector<uint8_t> huge = good;
    // The width is stored low byte first from byte 18: 0xA0 + 0x86 * 256 + 0x01 * 65536 = 160 +
    // 34304 + 65536 = 100000.
    huge[18] = 0xA0; // width 100000
    huge[19] = 0x86;
    huge[20] = 0x01;
    std::vector<uint8_t> depth = good;
    depth[28] = 16;
    folder.Write("gfx/truncated.bmp", truncated);
    folder.Write("gfx/header.bmp", header);
    folder.Write("gfx/huge.bmp", huge);
    folder.Write("gfx/depth.bmp", depth);
    folder.Write("gfx/good.bmp", good);
    const char* const files[] = {"gfx\\truncated.bmp", "gfx\\header.bmp", "gfx\\huge.bmp",
                                 "gfx\\depth.bmp", "gfx\\missing.bmp"};
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        DrawRecorderClearLog();
        // The page is filled first, so the failing load must also release what was there: one
        // create and one release in the log, and an empty page rather than the old picture.
        ASSERT_EQ(LoadTexture("gfx\\good.bmp", 5, 64, 64, 0, 1, 0), 1);
        EXPECT_EQ(LoadTexture(file, 5, 64, 64, 0, 1, 0), 0);
        EXPECT_EQ(PlatformLastMessageBoxText(),
                  "Can't load mipmap texture: '" + std::string(file) + "'");
        EXPECT_EQ(TexturePages[5].loaded, 0);
        EXPECT_EQ(GetTexturePageTexture(5), 0u);
        ExpectNoTextureLeft();

        DrawRecorderClearLog();
        EXPECT_EQ(LoadTextureSingle(file, 5, 64, 64, 0), 0);
        EXPECT_EQ(PlatformLastMessageBoxText(), "Can't load texture: '" + std::string(file) + "'");
        EXPECT_TRUE(Calls(DRAW_CALL_CREATE_TEXTURE).empty());
    }
    // A second level that cannot be read fails the whole page.
    EXPECT_EQ(LoadTexture("gfx\\good.bmp", 5, 64, 64, 0, 2, 0), 0);
    // The message names the file that failed, the half-size one, not the one the caller asked for.
    EXPECT_EQ(PlatformLastMessageBoxText(),
              std::string("Can't load mipmap texture: 'gfx\\good.bmq'"));
    EXPECT_EQ(TexturePages[5].loaded, 0);
}

TEST_F(TexturePagesTest, DeviceFailuresAreReportedAndLeaveNoTexture)
{
    struct Case
    {
        int call;
        std::string text;
    };
    const Case cases[] = {
        {DRAW_CALL_CREATE_TEXTURE,
         "Can't create mipmap dest surfaces for '" + std::string(LEVEL_PAGE) + "'!"},
        {DRAW_CALL_UPLOAD_TEXTURE, "Can't load dest texture for '" + std::string(LEVEL_PAGE) + "'"},
    };
    for (const Case& c : cases)
    {
        DrawRecorderClearLog();
        DrawRecorderFail(c.call, DRAW_ERR_OUT_OF_MEMORY);
        EXPECT_EQ(LoadTexture(LEVEL_PAGE, 2, 256, 256, 0, 2, 0), 0);
        EXPECT_EQ(PlatformLastMessageBoxText(), c.text);
        EXPECT_EQ(TexturePages[2].loaded, 0);
        // When the create fails there is nothing to release; when the upload fails the texture
        // already exists and the load has to release it itself.
        ExpectNoTextureLeft();
    }
    // A zero width is caught before the device is asked for a texture, but unlike a bad page
    // number or name it does bring up a message.
    EXPECT_EQ(LoadTexture(LEVEL_PAGE, 2, 0, 256, 0, 1, 0), 0);
    EXPECT_EQ(PlatformLastMessageBoxText(),
              "Can't create mipmap source surfaces for '" + std::string(LEVEL_PAGE) + "'!");
    DrawRecorderFail(DRAW_CALL_CREATE_TEXTURE, DRAW_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(LoadTextureSingle(LEVEL_PAGE, 2, 256, 256, 0), 0);
    EXPECT_EQ(PlatformLastMessageBoxText(),
              "Can't create texture dest surface for '" + std::string(LEVEL_PAGE) + "'!");
}

TEST_F(TexturePagesTest, TheEmbeddedImageLoadsFromInsideTheFile)
{
    ASSERT_EQ(LoadTexture("gfx\\font.bmp", TPAGE_ENV_STILL, 128, 128, 0, 1, 1), 1);
    std::vector<DrawRecord> uploads = Calls(DRAW_CALL_UPLOAD_TEXTURE);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].data,
              ExpectedTexels("gfx\\font.bmp", TEXTURE_EMBEDDED_OFFSET, 128, 128, Format()));
    // Guards the check above: if both places in the file held the same picture, a load that
    // ignored the embedded flag would pass.
    EXPECT_NE(uploads[0].data, ExpectedTexels("gfx\\font.bmp", 0, 128, 128, Format()));
    EXPECT_EQ(TexturePages[TPAGE_ENV_STILL].width, 128);
}

TEST_F(TexturePagesTest, ColourKeyIsSetOnEveryTextureWhileOn)
{
    for (int on : {0, 1})
    {
        RenderOptions.ColourKeyOn = on;
        DrawRecorderClearLog();
        ASSERT_EQ(LoadTexture(LEVEL_PAGE, 1, 256, 256, 0, 2, 0), 1);
        ASSERT_EQ(LoadTextureSingle(LEVEL_PAGE, 2, 256, 256, 0), 1);
        std::vector<DrawRecord> keys = Calls(DRAW_CALL_SET_TEXTURE_COLOUR_KEY);
        // One key for each texture, not for each level: page 1 has two levels and still gets a
        // single call.
        ASSERT_EQ(keys.size(), on ? 2u : 0u);
        if (on)
        {
            EXPECT_EQ(static_cast<DrawTexture>(keys[0].args[0]), TexturePages[1].texture);
            EXPECT_EQ(static_cast<DrawTexture>(keys[1].args[0]), TexturePages[2].texture);
        }
    }
    RenderOptions.ColourKeyOn = 0;
}

TEST_F(TexturePagesTest, FreeingReleasesTexturesAndForcesTheNextBind)
{
    ASSERT_EQ(LoadTexture(LEVEL_PAGE, 5, 256, 256, 0, 1, 0), 1);
    ASSERT_EQ(LoadTexture(HOLED_PAGE, 6, 256, 256, 0, 1, 0), 1);
    ResetRenderStates();
    // Binding page 5 makes it the cached page, so a second SetTexturePage(5) would normally have
    // nothing to do. The reload below has to mark that cache stale.
    SetTexturePage(5);
    DrawTexture old = TexturePages[5].texture;

    // Reloading the bound page must bind the new texture, not keep the released one.
    ASSERT_EQ(LoadTexture(HOLED_PAGE, 5, 256, 256, 0, 1, 0), 1);
    EXPECT_NE(TexturePages[5].texture, old);
    DrawRecorderClearLog();
    SetTexturePage(5);
    std::vector<DrawRecord> binds = Calls(DRAW_CALL_SET_TEXTURE);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(static_cast<DrawTexture>(binds[0].args[1]), TexturePages[5].texture);

    DrawRecorderClearLog();
    FreeAllTextures();
    EXPECT_EQ(Calls(DRAW_CALL_RELEASE_TEXTURE).size(), 2u);
    EXPECT_EQ(TexturePages[5].loaded, 0);
    EXPECT_EQ(TexturePages[6].loaded, 0);
    // The log is not cleared in between, so a total still at 2 shows that freeing empty pages
    // releases nothing twice.
    FreeAllTextures();
    EXPECT_EQ(Calls(DRAW_CALL_RELEASE_TEXTURE).size(), 2u);
}

TEST_F(TexturePagesTest, ClearingForgetsPagesWithoutReleasingThem)
{
    ASSERT_EQ(LoadTexture(LEVEL_PAGE, 7, 256, 256, 0, 1, 0), 1);
    ResetRenderStates();
    SetTexturePage(7);
    DrawRecorderClearLog();
    // Clearing only resets the entries, so a handle still in the table is lost with it; free a
    // page instead when its texture should be released. The cached page is marked stale as well,
    // since its number no longer stands for the bound texture.
    ClearTexturePages();
    EXPECT_EQ(TexturePages[7].loaded, 0);
    EXPECT_EQ(TexturePages[7].texture, 0u);
    EXPECT_TRUE(Calls(DRAW_CALL_RELEASE_TEXTURE).empty());
    EXPECT_EQ(RenderStateCache.TexturePage, TEXTURE_PAGE_STALE);
}

TEST_F(TexturePagesTest, LostPagesAreReloadedFromTheirFiles)
{
    ASSERT_EQ(LoadTextureMips(LEVEL_PAGE, 0, 256, 256, 0, 0, 1), 1);
    ASSERT_EQ(LoadTextureMips(LEVEL_PAGE, 1, 256, 256, 0, 1, 1), 1);
    ASSERT_EQ(LoadTextureSingle(HOLED_PAGE, 2, 128, 128, 0), 1);
    // A copy of the three pages as loaded: a full chain, a half-size file and a one-level load.
    // The reload has only these entries to go by.
    TexturePage before[3];
    memcpy(before, TexturePages, sizeof(before));

    // Nothing lost: nothing reloaded.
    DrawRecorderClearLog();
    ReloadLostTexturePages();
    EXPECT_TRUE(Calls(DRAW_CALL_CREATE_TEXTURE).empty());

    DrawSimulateSurfaceLoss();
    DrawRecorderClearLog();
    ReloadLostTexturePages();
    EXPECT_EQ(Calls(DRAW_CALL_RELEASE_TEXTURE).size(), 3u);
    std::vector<DrawRecord> creates = Calls(DRAW_CALL_CREATE_TEXTURE);
    ASSERT_EQ(creates.size(), 3u);
    const int sizes[3] = {256, 128, 128};
    // Levels of the device textures, which differ from the page's own count for page 2:
    // LoadTextureSingle records 0 levels but creates a texture with one. Page 1 was stored as 128
    // under its .bmq name, so the reload must not halve it again.
    const int levels[3] = {2, 1, 1};
    for (int page = 0; page < 3; ++page)
    {
        SCOPED_TRACE(page);
        const TexturePage& p = TexturePages[page];
        EXPECT_EQ(p.loaded, 1);
        EXPECT_EQ(p.width, sizes[page]);
        EXPECT_EQ(p.mipLevels, before[page].mipLevels);
        EXPECT_STREQ(p.name, before[page].name);
        // Creates are matched to pages by position, which relies on the reload going through the
        // table in ascending order.
        EXPECT_EQ(creates[page].args[2], levels[page]);
        EXPECT_FALSE(DrawIsTextureLost(p.texture));
    }
    // The 0 has to survive the reload, as it is what tells a one-level load from a mipmapped one.
    EXPECT_EQ(TexturePages[2].mipLevels, 0);
}

TEST_F(TexturePagesTest, CarPagesOfOneFileShareOneTextureUntilTheLastIsFreed)
{
    const int first = TPAGE_CAR, second = TPAGE_CAR + 1;
    ASSERT_EQ(LoadTextureMips(LEVEL_PAGE, first, 256, 256, 0, 0, 1), 1);
    ASSERT_EQ(LoadTextureMips(LEVEL_PAGE, second, 256, 256, 0, 0, 1), 1);
    // Counted since Open cleared the log, so the second load found the first page's texture and
    // made none.
    EXPECT_EQ(Calls(DRAW_CALL_CREATE_TEXTURE).size(), 1u);
    EXPECT_EQ(TexturePages[second].texture, TexturePages[first].texture);
    EXPECT_EQ(TexturePages[second].mipLevels, 2);

    // Other pictures of the same file are pictures of their own: another size, the colour
    // remap, and any page outside the cars; so is the image stored inside a file.
    std::vector<uint16_t> table(COLOUR_TABLE_SIZE);
    // The entries are all zero, which is enough here because only handles are compared. The table
    // takes effect just in the case that turns old film mode on.
    ColourTable = table.data();
    struct Case
    {
        const char* what;
        int page;
        int size;
        int oldFilm;
    };
    const Case cases[] = {{"halved", TPAGE_CAR + 2, 128, 0},
                          {"remapped", TPAGE_CAR + 3, 256, 1},
                          {"a level page", 0, 256, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderSettings.OldFilmMode = c.oldFilm;
        ASSERT_EQ(LoadTexture(LEVEL_PAGE, c.page, c.size, c.size, 0, 1, 0), 1);
        EXPECT_NE(TexturePages[c.page].texture, TexturePages[first].texture);
    }
    RenderSettings.OldFilmMode = 0;
    // Same file, size and level count; the embedded flag alone must keep these two pages apart.
    ASSERT_EQ(LoadTexture("gfx\\font.bmp", TPAGE_CAR + 4, 128, 128, 0, 1, 1), 1);
    ASSERT_EQ(LoadTexture("gfx\\font.bmp", TPAGE_CAR + 5, 128, 128, 0, 1, 0), 1);
    EXPECT_NE(TexturePages[TPAGE_CAR + 5].texture, TexturePages[TPAGE_CAR + 4].texture);

    DrawRecorderClearLog();
    FreeTexture(first);
    EXPECT_TRUE(Calls(DRAW_CALL_RELEASE_TEXTURE).empty()) << "the second page still draws with it";
    // Forgets the cached page so that SetTexturePage really makes a bind call for the log.
    ResetRenderStates();
    SetTexturePage(second);
    std::vector<DrawRecord> binds = Calls(DRAW_CALL_SET_TEXTURE);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(static_cast<DrawTexture>(binds[0].args[1]), TexturePages[second].texture);
    FreeTexture(second);
    // The release comes with the last page that holds the texture, and just once for the two.
    EXPECT_EQ(Calls(DRAW_CALL_RELEASE_TEXTURE).size(), 1u);

    // A lost texture is not handed on: each page reloads a live one.
    ASSERT_EQ(LoadTextureMips(LEVEL_PAGE, first, 256, 256, 0, 0, 1), 1);
    ASSERT_EQ(LoadTextureMips(LEVEL_PAGE, second, 256, 256, 0, 0, 1), 1);
    DrawSimulateSurfaceLoss();
    // Both pages hold the same lost texture here. The first must not take it back from the second,
    // which still has it; it creates a new one, and the second then shares that.
    ReloadLostTexturePages();
    EXPECT_FALSE(DrawIsTextureLost(TexturePages[first].texture));
    EXPECT_EQ(TexturePages[second].texture, TexturePages[first].texture);
}
