// The overlays' logic: which name tag each other car gets in a view, and when the practice star
// shows.
#include "player_fixture.h"
#include "race/race_hud.h"
#include "race/race_clock.h"
#include "render/view_transform.h"
#include "shell/settings.h"

#include <string>

namespace
{
// Checks the name tags built over other cars and the star shown in practice, by comparing computed
// values instead of drawn pictures. The fixture puts the view at the origin with an identity
// matrix, so a car's world position is also its position in the view and z is its distance. The
// start data is cleared, so a car is marked as modified only when a test says so. The star test
// needs no players and keeps its own saved globals.
class NameTagTest : public PlayerTableTest
{
protected:
    void SetUp() override
    {
        PlayerTableTest::SetUp();
        saved.Keep(DepthViewMatrix);
        saved.Keep(DepthViewPosition);
        saved.Keep(CurrentGame);
        DepthViewMatrix = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        DepthViewPosition = {0, 0, 0};
        CurrentGame.Mirrored = 0;
        ClearStartData();
    }
};

TEST_F(NameTagTest, ATagSitsOverTheCarCentredAndFadesWithDistance)
{
    Player* local = Create(PLAYER_TYPE_LOCAL);
    LocalPlayer = local;
    Player* other = Create(PLAYER_TYPE_REMOTE);
    ASSERT_NE(other, nullptr);
    strcpy(other->Name, "Rival");
    const struct
    {
        float z;
        int shown;
        uint32_t alpha;
        float width, height;
    } cases[] = {
        {1000.0f, 1, 255, 1000.0f / 192 + 12, 1000.0f / 128 + 18},
        {3072.0f, 1, 255, 3072.0f / 192 + 12, 3072.0f / 128 + 18},
        {3500.0f, 1, 148, 30.229f, 45.344f},
        {4095.0f, 1, 0, 4095.0f / 192 + 12, 4095.0f / 128 + 18},
        {4096.0f, 0, 0, 0, 0},
        {-10.0f, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        other->CarBody->Body.Position = {40.0f, 0.0f, c.z};
        NameTag tag;
        ASSERT_EQ(BuildNameTag(other, &tag), c.shown) << c.z;
        if (!c.shown)
        {
            continue;
        }
        EXPECT_STREQ(tag.Text, "Rival");
        EXPECT_NEAR(tag.CellWidth, c.width, 0.01f) << c.z;
        EXPECT_NEAR(tag.CellHeight, c.height, 0.01f) << c.z;
        EXPECT_EQ(tag.Colour >> 24, c.alpha) << c.z;
        EXPECT_EQ(tag.Colour & 0xFFFFFF, PlayerColour(other->Slot) & 0xFFFFFF);
        // Half of the five characters lie left of the car, hence 2.5 cell widths.
        EXPECT_NEAR(tag.At.x, 40.0f - 2.5f * c.width, 0.01f) << "centred over the car";
        EXPECT_FLOAT_EQ(tag.At.y, -72.0f) << "above it (y grows downwards)";
    }
    NameTag tag;
    EXPECT_EQ(BuildNameTag(local, &tag), 0) << "no tag over your own car";
}

TEST_F(NameTagTest, AModifiedCarIsMarkedATallCarRaisesItAndAMirroredTrackFlipsIt)
{
    LocalPlayer = Create(PLAYER_TYPE_LOCAL);
    Player* other = Create(PLAYER_TYPE_REMOTE);
    ASSERT_NE(other, nullptr);
    strcpy(other->Name, "Rival");
    other->CarBody->Body.Position = {40.0f, 0.0f, 1000.0f};
    // The entry count must cover the car's slot for its grid entry to be used.
    StartData.EntryCount = other->Slot + 1;
    StartData.Grid[other->Slot].ModifiedCar = 1;
    other->Car.Type = 27;
    CurrentGame.Mirrored = 1;
    NameTag tag;
    ASSERT_EQ(BuildNameTag(other, &tag), 1);
    EXPECT_STREQ(tag.Text, "Rival (Cheat)");
    EXPECT_FLOAT_EQ(tag.At.y, -100.0f);
    // Mirroring negates the car's x, from 40 to -40, but the text still runs rightwards from its
    // left edge. The mark makes 13 characters, so half the width is 6.5 cells.
    EXPECT_NEAR(tag.At.x, -40.0f - 6.5f * tag.CellWidth, 0.01f);
}

TEST(StarFoundTest, TheStarShowsInPracticeOnceFoundAndBlinksWhileItsTimerRuns)
{
    SavedGlobals saved;
    saved.Keep(CurrentGame);
    saved.Keep(LevelSecrets);
    saved.Keep(StarFoundTimer);
    saved.Keep(FrameTime);
    CurrentGame.LevelIndex = 2;
    const struct
    {
        int32_t gameType;
        uint32_t progress;
        int32_t timer;
        // While the timer runs, its bit 64 hides the star: 64 has the bit set, 128 does not, and
        // neither does 0, so the star stays visible at the end.
        bool visible;
    } cases[] = {
        {GAME_TYPE_PRACTICE, PROGRESS_STAR_FOUND, 0, true},
        {GAME_TYPE_PRACTICE, PROGRESS_STAR_FOUND, 64, false},
        {GAME_TYPE_PRACTICE, PROGRESS_STAR_FOUND, 128, true},
        {GAME_TYPE_PRACTICE, 0, 0, false},
        {GAME_TYPE_SINGLE_RACE, PROGRESS_STAR_FOUND, 0, false},
    };
    for (const auto& c : cases)
    {
        CurrentGame.GameType = c.gameType;
        LevelSecrets.LevelProgress[2] = c.progress;
        StarFoundTimer = c.timer;
        EXPECT_EQ(StarFoundVisible(), c.visible) << c.gameType << " " << c.progress << " " << c.timer;
    }
    // The timer runs down with the frames, never below 0, and only while the star shows.
    CurrentGame.GameType = GAME_TYPE_PRACTICE;
    LevelSecrets.LevelProgress[2] = PROGRESS_STAR_FOUND;
    StarFoundTimer = 100;
    FrameTime = 0.04f;
    // A frame of 0.04 s takes 40 from the timer, so 100 goes to 60, then 20, and the third update
    // stops at 0 instead of -20.
    UpdateStarFound();
    EXPECT_EQ(StarFoundTimer, 60);
    UpdateStarFound();
    UpdateStarFound();
    EXPECT_EQ(StarFoundTimer, 0);
    LevelSecrets.LevelProgress[2] = 0;
    StarFoundTimer = 100;
    UpdateStarFound();
    EXPECT_EQ(StarFoundTimer, 100);
    CurrentGame.LevelIndex = 40;
    EXPECT_FALSE(StarFoundShown()) << "a level outside the progress table has no star";
}
} // namespace
