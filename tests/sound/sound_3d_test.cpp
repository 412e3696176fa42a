/*
 * Checks how positioned sounds are heard and how they hold mixer channels. The early tests call
 * ComputeSound3D directly, with volume, rate and pan as in-out values. The later ones drive
 * Sound3D slots through CreateSound3D, UpdateSound and FreeSound3D and read the result back from
 * the platform voice. Expected values depend on the fixture's camera, which rests at the origin
 * facing +z unless a test changes it. A slot keeps its channel only until a sound of higher
 * priority takes it, so several tests check who owns a channel after it has changed hands.
 */
#include "sound_fixture.h"

#include "render/render_settings.h"

#include <cmath>
#include <limits>

namespace
{
using Positional = SoundFixture;

// One position and what a request at volume 100 should become there. The table rows are filled in
// this field order.
struct HearCase
{
    const char* name;
    Vector at;
    // Multiplies the falloff distances: with 2, full volume reaches to 1128.88, so a sound at 1128
    // is still at 100. Zero turns positioning off.
    float range;
    int volume, pan;
};

// The volumes fit a falloff with one over the distance, from full at 564.44 to zero at 9525, cut
// to a whole number. At 1200 that is (1/1200 - 1/9525) / (1/564.44 - 1/9525) = 0.437, so 100
// becomes 43. Pan goes from 1 to 126 with 64 as the centre, and a silent sound still gets 64.
TEST_F(Positional, VolumeAndPanFollowDistanceAndScreenPlace)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const HearCase cases[] = {
        {"straight ahead, within full volume", {0, 0, 564}, 1, 100, 64},
        {"full volume ends at 564.44", {0, 0, 570}, 1, 98, 64},
        {"half way", {0, 0, 1200}, 1, 43, 64},
        {"silent from 9525", {0, 0, 9525}, 1, 0, 64},
        {"silent beyond", {0, 0, 50000}, 1, 0, 64},
        {"behind counts as ahead for the pan", {0, 0, -564}, 1, 100, 64},
        {"far right stops at 126", {5000, 0, 100}, 1, 5, 126},
        {"far left stops at 1", {-5000, 0, 100}, 1, 5, 1},
        {"right of centre", {300, 0, 300}, 1, 100, 115},
        {"near sounds pan towards the centre", {30, 0, 30}, 1, 100, 86},
        {"nearer still", {3, 0, 3}, 1, 100, 66},
        {"at the camera", {0, 0, 0}, 1, 100, 64},
        {"in the camera plane, right", {1000, 0, 0}, 1, 53, 126},
        {"in the camera plane, left", {-1000, 0, 0}, 1, 53, 1},
        {"in the camera plane, above", {0, -800, 0}, 1, 68, 64},
        {"range 2 doubles the distances", {0, 0, 1128}, 2, 100, 64},
        {"range 0 is not positioned", {40000, 0, 3}, 0, 100, 64},
        {"a position at infinity is silent", {inf, 0, 0}, 1, 0, 64},
        {"a position that is not a number is silent", {nan, 0, 0}, 1, 0, 64},
    };
    for (const HearCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A pan of -5 is no expected result, so it shows that the pan is written in every case,
        // the silent ones included.
        int volume = 100, rate = 22050, pan = -5;
        ComputeSound3D(&volume, &rate, &pan, &c.at, 0.0f, c.range);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(pan, c.pan);
        EXPECT_EQ(rate, 22050);
    }
}

// The sound's offset from the camera is measured along the camera's own right, up and forward
// rows. For {1500, 0, -5000} the offset is {500, 0, -5000}: 5000 to the right and 500 ahead, so
// the pan stops at 126, and the distance of about 5025 leaves volume 5.
TEST_F(Positional, ListenerIsTheMainCamerasFrame)
{
    // Looking along +x from (1000, 0, 0): right is -z.
    camera.Orientation = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    camera.Position = {1000, 0, 0};
    const struct
    {
        Vector at;
        int volume, pan;
    } cases[] = {
        {{1500, 0, 0}, 100, 64},
        {{1500, 0, -5000}, 5, 126},
        {{1500, 0, 5000}, 5, 1},
        {{1000, 0, 1200}, 43, 1},
    };
    for (const auto& c : cases)
    {
        int volume = 100, rate = -1, pan = 0;
        ComputeSound3D(&volume, &rate, &pan, &c.at, 0.0f, 1.0f);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(pan, c.pan);
        EXPECT_EQ(rate, -1); // -1 keeps the rate
    }
}

// A positive doppler lowers the rate and a negative one raises it: 1024 halves 22050 and -512
// doubles it. The rise is capped at four times, so -1024 and -5000 both give 88200. A huge
// positive value goes down to 0, and one that is not a number leaves the rate alone.
TEST_F(Positional, DopplerScalesTheRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float doppler;
        int rate;
    } cases[] = {
        {0, 22050},     {1024, 11025},  {-512, 44100}, {102.4f, 20068},
        {-1024, 88200}, {-5000, 88200}, {nan, 22050},  {1e30f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.doppler);
        Vector at = {0, 0, 100};
        int volume = 100, rate = 22050, pan = 0;
        ComputeSound3D(&volume, &rate, &pan, &at, c.doppler, 1.0f);
        EXPECT_EQ(rate, c.rate);
    }
}

// Only speed along the line between sound and camera counts. A step of 2048 in a 0.1 second frame
// is 20480 units a second, which gives the same 20068 as a doppler argument of 102.4 in the test
// above. A camera moving along at 20480 cancels it, and one moving sideways changes nothing.
TEST_F(Positional, MovingSoundsChangePitchWithClosingSpeed)
{
    StartSound(4);
    FrameTime = 0.1f;
    const struct
    {
        float soundStep; // units along +z each frame, the camera at the origin
        Vector cameraVelocity;
        int rate;
    } cases[] = {
        {0, {0, 0, 0}, 22050},        {2048, {0, 0, 0}, 20068},   {-256, {0, 0, 0}, 22308},
        {2048, {0, 0, 20480}, 22050}, {0, {0, 0, -20480}, 20068}, {0, {20480, 0, 0}, 22050},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "step " << c.soundStep);
        camera.Velocity = c.cameraVelocity;
        Vector at = {0, 0, 3000};
        Sound3D* s = CreateSound3D(SAMPLE_MOTO, 100, 22050, 1, &at, 1);
        UpdateSound(); // takes its channel
        ASSERT_NE(s->Channel, nullptr);
        // The step lies between two updates, so the second one sees it as one frame of movement.
        s->Position.z += c.soundStep;
        UpdateSound();
        EXPECT_EQ(Voice(s->Channel).rate, c.rate);
        // Gives the slot and its channel back, so that six cases fit on four channels.
        FreeSound3D(s);
    }
}

TEST_F(Positional, PlaySample3DIsHeardFromTheCamera)
{
    StartSound(4);
    const struct
    {
        Vector at;
        // False where the volume works out as 0: the call then returns null instead of starting a
        // voice.
        bool plays;
        int volume, pan;
    } cases[] = {
        {{0, 0, 100}, true, 100, 64},
        {{5000, 0, 100}, true, 5, 126},
        {{0, 0, 1200}, true, 43, 64},
        {{0, 0, 9525}, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SoundChannel* ch = PlaySample3D(SAMPLE_HIT1, 100, 22050, &c.at, 1);
        ASSERT_EQ(ch != nullptr, c.plays);
        if (ch)
        {
            EXPECT_EQ(Voice(ch).volume, c.volume);
            EXPECT_EQ(Voice(ch).pan, c.pan);
            EXPECT_EQ(Voice(ch).rate, 22050);
        }
    }
    // A silent sound takes no channel.
    for (int i = 3; i < ChannelCount; ++i)
    {
        // The three audible cases can fill channels 0 to 2 at most, so the last one must be
        // untouched.
        EXPECT_EQ(Status(i), SOUND_STATUS_DONE);
    }
}

TEST_F(Positional, OneNewLoopingSoundStartsEachFrame)
{
    StartSound(4);
    Vector near = {0, 0, 200};
    Vector far = {0, 0, 20000};
    // Created first on purpose: an inaudible sound must not use up the one start that a frame
    // allows.
    Sound3D* silent = CreateSound3D(SAMPLE_MOTO, 100, 22050, 1, &far, 1);
    Sound3D* a = CreateSound3D(SAMPLE_PETROL, 100, 22050, 1, &near, 1);
    Sound3D* b = CreateSound3D(SAMPLE_SCRAPE, 80, 22050, 1, &near, 1);
    ASSERT_TRUE(silent && a && b);
    EXPECT_EQ(a->Channel, nullptr); // looping sounds wait for the update

    const struct
    {
        bool aHas, bHas;
        int aVolume; // -1 when it has no channel yet
    } frames[] = {
        {true, false, 0},  // a starts silent; b waits
        {true, true, 100}, // a gets its volume; b starts
        {true, true, 100},
    };
    for (const auto& f : frames)
    {
        UpdateSound();
        EXPECT_EQ(a->Channel != nullptr, f.aHas);
        EXPECT_EQ(b->Channel != nullptr, f.bHas);
        EXPECT_EQ(Voice(a->Channel).volume, f.aVolume);
        EXPECT_EQ(silent->Channel, nullptr);
    }
    EXPECT_EQ(Voice(b->Channel).volume, 80);
    // A loop count of 0 repeats without end, where a one-shot has 1.
    EXPECT_EQ(Voice(a->Channel).loopCount, 0);
    EXPECT_EQ(Voice(a->Channel).status, SOUND_STATUS_PLAYING);
}

// A distance of 12000 is past the 9525 where range 1 falls silent, so the update ends the voice
// and clears Channel. The slot itself stays in use, and moving the sound back to 300 is enough to
// have it started again.
TEST_F(Positional, SilentLoopingSoundGivesItsChannelBack)
{
    StartSound(4);
    Sound3D* s = StartLoopingSound(SAMPLE_MOTO, {0, 0, 300});
    SoundChannel* first = s->Channel;
    ASSERT_NE(first, nullptr);

    s->Position = {0, 0, 12000};
    UpdateSound();
    EXPECT_EQ(s->Channel, nullptr);
    EXPECT_EQ(StatusOf(first), SOUND_STATUS_DONE);

    // Audible again: a new channel in the next update.
    PlaySample(SAMPLE_HONKA, 100, 64, -1, 1); // now on the first channel
    s->Position = {0, 0, 300};
    UpdateSound();
    ASSERT_NE(s->Channel, nullptr);
    EXPECT_NE(s->Channel, first);
    EXPECT_EQ(first->Sample, SAMPLE_HONKA);
    EXPECT_EQ(StatusOf(first), SOUND_STATUS_PLAYING);
}

// Unlike a looping sound, a one-shot takes its channel when it is created, at volume 0, and the
// next update gives it its real volume. When the voice has ended, an update clears Channel, but
// Active stays 1 until FreeSound3D.
TEST_F(Positional, OneShotPlaysOnceAndStaysUntilFreed)
{
    StartSound(4);
    Vector at = {0, 0, 100};
    Sound3D* s = CreateSound3D(SAMPLE_MENU_NEXT, 90, 22050, 0, &at, 1);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->Channel, nullptr);
    EXPECT_EQ(Voice(s->Channel).volume, 0);
    EXPECT_EQ(Voice(s->Channel).loopCount, 1);
    UpdateSound();
    EXPECT_EQ(Voice(s->Channel).volume, 90);
    PlayOut();
    UpdateSound();
    EXPECT_EQ(s->Channel, nullptr);
    EXPECT_EQ(s->Active, 1);
    FreeSound3D(s);
    EXPECT_EQ(s->Active, 0);

    // Refusals: an empty sample slot, an id outside the table, no position, all channels taken.
    EXPECT_EQ(CreateSound3D(60, 90, 22050, 0, &at, 1), nullptr);
    EXPECT_EQ(CreateSound3D(-1, 90, 22050, 1, &at, 1), nullptr);
    EXPECT_EQ(CreateSound3D(SAMPLE_SLOT_COUNT, 90, 22050, 1, &at, 1), nullptr);
    EXPECT_EQ(CreateSound3D(SAMPLE_MOTO, 90, 22050, 1, nullptr, 1), nullptr);
    // With priority 5 on all four channels, a one-shot that also asks with 5 gets none: only a
    // higher priority takes a busy channel.
    for (int i = 0; i < 4; ++i)
    {
        PlaySample(SAMPLE_MOTO, 100, 64, -1, 5);
    }
    EXPECT_EQ(CreateSound3D(SAMPLE_HIT1, 90, 22050, 0, &at, 5), nullptr);
    // A refused request must not leave a slot marked as in use.
    for (const Sound3D& slot : Sound3DTable)
    {
        EXPECT_EQ(slot.Active, 0);
    }
}

// The lowest free slot is handed out first. Looping sounds need no channel on creation, so four
// channels do not limit how many can be made.
TEST_F(Positional, AllSlotsInUseGivesNone)
{
    StartSound(4);
    Vector at = {0, 0, 100};
    for (int i = 0; i < SOUND_3D_COUNT; ++i)
    {
        ASSERT_EQ(CreateSound3D(SAMPLE_MOTO, 90, 22050, 1, &at, 1), &Sound3DTable[i]);
    }
    EXPECT_EQ(CreateSound3D(SAMPLE_MOTO, 90, 22050, 1, &at, 1), nullptr);
    FreeSound3D(&Sound3DTable[10]);
    EXPECT_EQ(CreateSound3D(SAMPLE_MOTO, 90, 22050, 1, &at, 1), &Sound3DTable[10]);
}

// A single channel and priority 9 against 1 force the take-over. The positional sound would set
// volume 43, pan 64 and rate 22050, so the new sound's 120, 10 and 30000 show whether an update
// still writes to the channel. The same-sample cases matter because comparing sample ids cannot
// tell the two sounds apart.
TEST_F(Positional, FreeingAfterATakeOverLeavesTheOtherSoundPlaying)
{
    const struct
    {
        const char* name;
        int looping;
        int thiefSample;
    } cases[] = {
        {"one-shot, other sample", 0, SAMPLE_HONKA},
        {"one-shot, same sample", 0, SAMPLE_MOTO},
        {"looping, other sample", 1, SAMPLE_HONKA},
        {"looping, same sample", 1, SAMPLE_MOTO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartSound(1);
        Vector at = {0, 0, 1200}; // heard at 43 of 100
        Sound3D* s = CreateSound3D(SAMPLE_MOTO, 100, 22050, c.looping, &at, 1);
        UpdateSound();
        // A looping sound starts silent in the first update and gets its volume in the second.
        UpdateSound();
        ASSERT_NE(s->Channel, nullptr);
        SoundChannel* thief = PlaySample(c.thiefSample, 120, 10, 30000, 9);
        ASSERT_EQ(thief, s->Channel);

        // The positional sound no longer steers the channel...
        UpdateSound();
        EXPECT_EQ(s->Channel, nullptr);
        EXPECT_EQ(Voice(thief).volume, 120);
        EXPECT_EQ(Voice(thief).pan, 10);
        EXPECT_EQ(Voice(thief).rate, 30000);
        // ...and freeing it does not stop what plays there now.
        FreeSound3D(s);
        EXPECT_EQ(StatusOf(thief), SOUND_STATUS_PLAYING);
        ShutdownSound();
    }
}

// No update runs between the take-over and the free, so the slot still points at the channel.
// FreeSound3D must find out for itself that another sound plays there, even one with the same
// sample.
TEST_F(Positional, FreeingBeforeTheUpdateNoticesTheTakeOver)
{
    StartSound(1);
    Vector at = {0, 0, 100};
    Sound3D* s = CreateSound3D(SAMPLE_MOTO, 100, 22050, 0, &at, 1);
    ASSERT_NE(s, nullptr);
    SoundChannel* thief = PlaySample(SAMPLE_MOTO, 120, 64, -1, 9);
    ASSERT_EQ(thief, s->Channel);
    FreeSound3D(s);
    EXPECT_EQ(StatusOf(thief), SOUND_STATUS_PLAYING);

    // Changing the sample of a sound that lost its channel leaves the channel alone too.
    StopChannel(thief);
    Sound3D* other = CreateSound3D(SAMPLE_PETROL, 100, 22050, 1, &at, 1);
    // The only channel was just stopped, so this update can give it to the looping sound.
    UpdateSound();
    ASSERT_EQ(other->Channel, thief);
    ASSERT_EQ(PlaySample(SAMPLE_HONKA, 120, 64, -1, 10), thief);
    ChangeSound3DSample(other, SAMPLE_SCRAPE);
    EXPECT_EQ(StatusOf(thief), SOUND_STATUS_PLAYING);
    EXPECT_EQ(thief->Sample, SAMPLE_HONKA);
}

// The change ends the old voice and clears Channel at once. The new sample starts in the next
// update, as a newly created looping sound does.
TEST_F(Positional, ChangingTheSampleRestartsALoopingSound)
{
    StartSound(4);
    Sound3D* s = StartLoopingSound(SAMPLE_MOTO, {0, 0, 100});
    SoundChannel* before = s->Channel;
    ASSERT_NE(before, nullptr);
    ChangeSound3DSample(s, SAMPLE_PETROL);
    EXPECT_EQ(s->Channel, nullptr);
    EXPECT_EQ(StatusOf(before), SOUND_STATUS_DONE);
    UpdateSound();
    ASSERT_NE(s->Channel, nullptr);
    EXPECT_EQ(s->Channel->Sample, SAMPLE_PETROL);

    // A sample id outside the table never plays and never indexes past it.
    ChangeSound3DSample(s, 100000);
    UpdateSound();
    UpdateSound();
    EXPECT_EQ(s->Channel, nullptr);
}

// The result matches the "half way" case above, so a null MainCamera acts like one at the origin
// facing +z.
TEST_F(Positional, NoMainCameraListensFromTheOrigin)
{
    MainCamera = nullptr;
    Vector at = {0, 0, 1200};
    int volume = 100, rate = 22050, pan = 0;
    ComputeSound3D(&volume, &rate, &pan, &at, 0.0f, 1.0f);
    EXPECT_EQ(volume, 43);
    EXPECT_EQ(pan, 64);
}
} // namespace
