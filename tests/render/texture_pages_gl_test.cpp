// Texture pages on the OpenGL device while the loading thread shares it.
#include "render/texture_pages.h"

#include "platform/window.h"
#include "support/game_process.h"
#include "support/pixel_checks.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

namespace
{
class TexturePagesGlTest : public ::testing::Test
{
protected:
    TextureDataFolder data{true};
    SavedGlobals saved;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        KeepTexturePages(&saved);
        OpenGlTestDisplay("Zorvic texture page test", 64, 64);
        if (HasFatalFailure())
        {
            return;
        }
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();
        ClearTexturePages();
        data.Write("gfx/pagea.bmp", EncodeBitmap(NumberedImage(16, 16), 24, 0));
        data.Write("gfx/pagea.bmq", EncodeBitmap(NumberedImage(8, 8), 24, 0)); // its second level
    }

    void TearDown() override
    {
        if (HaveDisplay())
        {
            FreeAllTextures();
            FreeTexturePages();
            DrawCloseAdapter();
            PlatformShutdown();
        }
    }
};

// The GL calls one load makes, a page of the same size having been loaded there before.
template <typename Load> int CallsOfLoad(Load load)
{
    uint64_t before = DrawGlCallCount();
    EXPECT_EQ(load(), 1);
    return static_cast<int>(DrawGlCallCount() - before);
}
} // namespace

TEST_F(TexturePagesGlTest, APageLoadedWhileSharingHandsTheContextOverOnce)
{
    auto mipmapped = [] { return LoadTexture("gfx\\pagea.bmp", 5, 16, 16, 0, 2, 0); };
    auto single = [] { return LoadTextureSingle("gfx\\pagea.bmp", 6, 16, 16, 0); };
    CallsOfLoad(mipmapped);
    CallsOfLoad(single);
    int alone[2] = {CallsOfLoad(mipmapped), CallsOfLoad(single)};

    DrawBeginSharing();
    // Taking the context for the load and giving it back after it: two calls, not two per
    // device call of the load.
    EXPECT_EQ(CallsOfLoad(mipmapped), alone[0] + 2);
    EXPECT_EQ(CallsOfLoad(single), alone[1] + 2);
    DrawEndSharing();
    EXPECT_EQ(TexturePages[5].loaded, 1);
    EXPECT_EQ(TexturePages[6].loaded, 1);
}
