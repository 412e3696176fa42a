// What only changes the picture or the sound draws from the visual generator, so that drawing
// more or fewer frames, another camera or no window at all leaves the race's course alone.
#include "effects_fixture.h"
#include "platform/random.h"
#include "render/electric_arcs.h"
#include "render/screen_fades.h"
#include "render/view_transform.h"
#include "scene/lights.h"
#include "scene/world_fixture.h"
#include "shell/program_entry.h"
#include "support/saved_globals.h"

#include <functional>

namespace
{
// Keeps the globals that the effects and the test change. The Keep calls stand before the display
// is opened and before the test sets its own values, because Restore can only bring back what was
// there when Keep ran. A new case that writes another global needs that global added to the list.
class VisualRandomTest : public WorldTest
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        WorldTest::SetUp();
        saved.Keep(LightTable);
        saved.Keep(WorldLightList);
        saved.Keep(ObjectLightList);
        saved.Keep(LightCount);
        saved.Keep(FrameTime);
        saved.Keep(NoSound);
        saved.Keep(TicksPerSecond);
        saved.Keep(CurrentTicks);
        saved.Keep(FilmScratches);
        saved.Keep(FilmFlickerTimer);
        saved.Keep(FilmFlickerLevel);
        saved.Keep(ArcJitterTable);
        saved.Keep(ArcJitterStart);
        saved.Keep(ArcWavelength);
        saved.Keep(ArcClock);
        saved.Keep(ViewMatrix);
        saved.Keep(ViewPosition);
        saved.Keep(DepthViewMatrix);
        saved.Keep(DepthViewPosition);
        saved.Keep(CameraWorldPosition);
        saved.Keep(CameraOrientation);
        saved.Keep(DisplayState);
        OpenTestDisplay(640, 480);
        NoSound = 1;
        RenderSettings.LightFlag = 1;
        // Empties the light table, so that the lamp the test allocates is the only one
        // UpdateLights can flicker.
        ClearLightFlags();
    }

    // Undoes SetUp in reverse: the kept globals go back first, and the base fixture is torn down
    // last.
    void TearDown() override
    {
        DrawUseBackend(DRAW_BACKEND_GL);
        saved.Restore();
        WorldTest::TearDown();
    }
};
} // namespace

TEST_F(VisualRandomTest, PictureAndSoundDrawOnlyFromTheVisualGenerator)
{
    const Vector eye{0, 0, 0};
    Matrix still;
    SetIdentityMatrix(&still);
    Light* lamp = AllocLight();
    ASSERT_NE(lamp, nullptr);
    *lamp = Light{};
    lamp->type = LIGHT_TYPE_OMNI;
    lamp->flags = LIGHT_FLAG_WORLD | LIGHT_FLAG_FLICKER;
    lamp->reach = 100.0f;
    // The speed must be above 0, since a flickering light with speed 0 never toggles.
    lamp->speed = 3;
    SetLightBounds(lamp);
    TicksPerSecond = 156250;

    // The cases run in this order on shared globals, so the jitter table is filled before the
    // first arc is drawn.
    const struct
    {
        const char* effect;
        std::function<void()> draw;
    } cases[] = {
        {"camera shake", [&] { SetCameraView(&still, &eye, 5.0f); }},
        {"old-film flicker and a scratch that starts",
         [&]
         {
             FilmFlickerTimer = 0.0f;
             for (FilmScratch& s : FilmScratches)
             {
                 s = FilmScratch{1000.0f, 0, 0, 0, 0, 0};
             }
             // Scratch 2 has less wait left than the 0.01 frame, so it runs out during this draw
             // while the others, at 1000, go on waiting.
             FilmScratches[2].wait = 0.001f;
             FrameTime = 0.01f;
             DrawOldFilmEffect();
             EXPECT_LT(FilmScratches[2].wait, 0.0f) << "the scratch shows";
         }},
        {"old-film scratch waits", [] { ResetFilmScratches(); }},
        {"arc jitter table", [] { InitArcJitter(); }},
        {"straight arc in a new jitter window",
         []
         {
             // With TicksPerSecond at 156250 this moves the clock on by one second, out of the
             // jitter window of any earlier arc.
             CurrentTicks += 156250;
             Vector a{-50, 0, 1000}, b{50, 0, 1000};
             DrawElectricArc(&a, &b);
         }},
        {"curved arc's mood and colour",
         []
         {
             Vector a{-50, 0, 1000}, b{50, 0, 1000}, o{0, 20, 0};
             DrawCurvedElectricArc(&a, &b, &o, &o, 0);
         }},
        {"light flicker",
         []
         {
             // Lights do not flicker in a frame of zero length, so the time has to be above 0
             // here.
             FrameTime = 0.02f;
             UpdateLights();
         }},
    };
    // Both generators are seeded after all the setup, so that nothing drawn there counts.
    SeedRandom(4321);
    SeedVisualRandom(99);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.effect);
        uint32_t visual = GetVisualRandomState();
        c.draw();
        // The game state is compared with the seed itself, so one stray draw also fails the cases
        // after it. The visual state is read afresh for each case, so every effect has to draw on
        // its own.
        EXPECT_EQ(GetRandomState(), 4321u) << "the game generator moved";
        EXPECT_NE(GetVisualRandomState(), visual) << "nothing was drawn from the visual generator";
    }
}
