// The camera table and the view transform: viewports in pixels, world points through the view
// onto the screen, mirrored tracks, the frustum side planes, and the per-frame camera update.
#include "../render/effects_fixture.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "render/screen_projection.h"
#include "shell/settings.h"
#include "support/saved_globals.h"

#include <cmath>

namespace
{
class CameraTest : public EffectsTest
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        // The globals are kept before the base set-up and restored before the base tear-down, so
        // the two fixtures nest and each undoes its own changes.
        saved.Keep(RenderSettings);
        saved.Keep(CurrentGame);
        saved.Keep(FrameTime);
        saved.Keep(DisplayState);
        EffectsTest::SetUp();
        ResetCameras();
        CurrentGame.Mirrored = 0;
    }

    void TearDown() override
    {
        ResetCameras();
        SetTestView(640, 480);
        saved.Restore();
        EffectsTest::TearDown();
    }
};

// The screen position the view formulas give for p seen from a camera.
void ExpectedScreen(const Matrix& m, const Vector& eye, const Vector& p, float* sx, float* sy)
{
    const RenderSettingsRecord& r = RenderSettings;
    Vector d = SubtractVectors(p, eye);
    // Depth is measured along the look axis, not straight to the eye. Both coordinates are divided
    // by it, so p has to lie in front of the camera for the result to mean anything.
    float depth = DotProduct(d, m.look);
    // The sign is applied before the centre is added, so mirroring turns the picture about the
    // viewport's centre and leaves y alone.
    float mirror = CurrentGame.Mirrored ? -1.0f : 1.0f;
    *sx = mirror * r.ProjectionScaleX * DotProduct(d, m.right) / depth + r.ScreenCentreX;
    *sy = r.ProjectionScaleY * DotProduct(d, m.up) / depth + r.ScreenCentreY;
}
} // namespace

TEST_F(CameraTest, ViewportSetsScalesClipAndClearRectangles)
{
    struct Case
    {
        // The viewport may have fractions of a pixel, but the clear rectangle has each edge
        // rounded: the second case spans 153.6 to 384 and 51.2 to 224, giving 154, 51, 384, 224.
        float x, y, w, h, lens;
        DrawRect clear;
    } cases[] = {
        {0, 0, 1024, 768, 512, {0, 0, 1024, 768}},
        {153.6f, 51.2f, 230.4f, 172.8f, 400, {154, 51, 384, 224}},
        {0, 240, 640, 240, 512, {0, 240, 640, 480}},
    };
    for (const Case& c : cases)
    {
        OpenTestDisplay(1024, 768);
        SetViewport(c.x, c.y, c.w, c.h, c.lens);
        const RenderSettingsRecord& r = RenderSettings;
        EXPECT_FLOAT_EQ(r.Lens, c.lens);
        EXPECT_FLOAT_EQ(r.ScreenCentreX, c.x + c.w / 2);
        EXPECT_FLOAT_EQ(r.ScreenCentreY, c.y + c.h / 2);
        // Scales are relative to a 640 by 480 screen. The inset gives 230.4 / 640 = 0.36 across
        // and 172.8 / 480 = 0.36 down, so its lens of 400 projects at 144.
        EXPECT_FLOAT_EQ(r.ViewScaleX, c.w / 640);
        EXPECT_FLOAT_EQ(r.ViewScaleY, c.h / 480);
        EXPECT_FLOAT_EQ(r.ProjectionScaleX, c.lens * c.w / 640);
        EXPECT_FLOAT_EQ(r.ProjectionScaleY, c.lens * c.h / 480);
        EXPECT_FLOAT_EQ(r.ClipLeft, c.x);
        // The clip edge is the last pixel inside, 1023 for a width of 1024, while the clear
        // rectangle ends one past it, at 1024.
        EXPECT_FLOAT_EQ(r.ClipRight, c.x + c.w - 1);
        EXPECT_FLOAT_EQ(r.QuadClipTop, c.y);
        EXPECT_FLOAT_EQ(r.QuadClipBottom, c.y + c.h - 1);
        EXPECT_FLOAT_EQ(ViewportLeft, c.x);
        EXPECT_FLOAT_EQ(ViewportTop, c.y);
        const DrawRect& k = DisplayState.ViewportClearRect;
        EXPECT_EQ(k.x1, c.clear.x1);
        EXPECT_EQ(k.y1, c.clear.y1);
        EXPECT_EQ(k.x2, c.clear.x2);
        EXPECT_EQ(k.y2, c.clear.y2);
        int viewports = 0;
        for (const DrawRecord& d : DrawRecorderLog())
        {
            // The draw call takes whole pixels, so the inset's 153.6 and 230.4 arrive as 154 and
            // 230.
            if (d.call == DRAW_CALL_SET_VIEWPORT)
            {
                ++viewports;
                EXPECT_EQ(d.args[0], static_cast<int32_t>(std::nearbyint(c.x)));
                EXPECT_EQ(d.args[2], static_cast<int32_t>(std::nearbyint(c.w)));
            }
        }
        EXPECT_EQ(viewports, 1);
    }
}

TEST_F(CameraTest, WorldPointsLandWhereTheViewFormulasPutThem)
{
    // Turning about two axes gives a matrix in which a mixed-up axis or a transposed product would
    // show; an identity camera would hide both.
    Matrix turn, tilt, m;
    BuildRotationY(&turn, 0.13f);
    BuildRotationX(&tilt, 0.04f);
    RotateMatrix(&turn, &tilt, &m);
    const Vector eye = {1200.0f, -300.0f, -450.0f};
    const Vector points[] = {{1300, -250, 900}, {800, -100, 2000}, {2500, -600, 4000}};
    for (int mirrored = 0; mirrored < 2; ++mirrored)
    {
        for (auto [w, h] : {std::pair{640.0f, 480.0f}, {1024.0f, 768.0f}, {320.0f, 240.0f}})
        {
            CurrentGame.Mirrored = mirrored;
            OpenTestDisplay(static_cast<int>(w), static_cast<int>(h));
            SetViewport(0, 0, w, h, 512);
            SetCameraView(&m, &eye, 0.0f);
            for (const Vector& p : points)
            {
                float sx, sy;
                ExpectedScreen(m, eye, p, &sx, &sy);
                ProjectedPoint q;
                ProjectWorldPoint(&p, &q);
                EXPECT_NEAR(q.x, sx, 0.01f) << mirrored << " " << w;
                EXPECT_NEAR(q.y, sy, 0.01f) << mirrored << " " << w;
                Vector d = SubtractVectors(p, eye);
                EXPECT_NEAR(1.0f / q.rhw, DotProduct(d, m.look), 0.05f);
                EXPECT_NEAR(CameraDepth(p), DotProduct(d, m.look), 0.05f);
            }
            EXPECT_EQ(memcmp(&CameraOrientation, &m, sizeof(m)), 0);
            EXPECT_EQ(CameraWorldPosition.x, eye.x);
        }
    }
}

TEST_F(CameraTest, MirroredTrackFlipsTheScreenLeftToRight)
{
    Matrix m;
    BuildRotationY(&m, 0.3f);
    const Vector eye = {0, -100, 0};
    const Vector p = {500, -50, 1500};
    ProjectedPoint normal, flipped;
    SetViewport(0, 0, 640, 480, 512);
    SetCameraView(&m, &eye, 0.0f);
    ProjectWorldPoint(&p, &normal);
    CurrentGame.Mirrored = 1;
    SetCameraView(&m, &eye, 0.0f);
    ProjectWorldPoint(&p, &flipped);
    // 320 is the centre of the 640-pixel viewport, so a point drawn at 400 would have to come back
    // at 240.
    EXPECT_NEAR(flipped.x - 320.0f, -(normal.x - 320.0f), 0.01f);
    EXPECT_NEAR(flipped.y, normal.y, 0.01f);
    // The reflected view reverses world y only.
    EXPECT_FLOAT_EQ(MirrorViewMatrix.up.x, -ViewMatrix.up.x);
    EXPECT_FLOAT_EQ(MirrorViewMatrix.right.x, ViewMatrix.right.x);
    // The camera data stay as given.
    EXPECT_EQ(memcmp(&CameraOrientation, &m, sizeof(m)), 0);
}

TEST_F(CameraTest, FrustumPlanesContainTheVirtualScreenCorners)
{
    Matrix turn, tilt, m;
    BuildRotationY(&turn, -0.2f);
    BuildRotationX(&tilt, 0.07f);
    RotateMatrix(&turn, &tilt, &m);
    const Vector eye = {-300, -200, 700};
    OpenTestDisplay(1024, 768);
    // A longer lens narrows the view and the planes must follow it: the half width of 320 is seen
    // under about 32 degrees at 512, 47 at 300 and 22 at 800.
    for (float lens : {512.0f, 300.0f, 800.0f})
    {
        SetViewport(0, 0, 1024, 768, lens);
        SetCameraView(&m, &eye, 0.0f);
        // Each corner lies on the two planes that meet at it.
        struct Corner
        {
            // Corners are given on the 640 by 480 virtual screen, 320 and 240 from its centre,
            // whatever the display's size in pixels. Negative y is the top.
            float x, y;
            int a, b;
        } corners[] = {{-320, -240, FRUSTUM_LEFT, FRUSTUM_TOP},
                       {320, -240, FRUSTUM_RIGHT, FRUSTUM_TOP},
                       {-320, 240, FRUSTUM_LEFT, FRUSTUM_BOTTOM},
                       {320, 240, FRUSTUM_RIGHT, FRUSTUM_BOTTOM}};
        for (const Corner& c : corners)
        {
            // These are two points on the same ray from the eye: if both lie on a plane, so does
            // the whole edge. The tolerance grows with the distance, as rounding does.
            for (float far : {1.0f, 7.0f})
            {
                Vector local = {c.x * far, c.y * far, lens * far}, p;
                TransformPoint(&m, &eye, &local, &p);
                for (int plane : {c.a, c.b})
                {
                    const Plane& f = FrustumPlanes[plane];
                    EXPECT_NEAR(f.a * p.x + f.b * p.y + f.c * p.z + f.d, 0.0f, 0.05f * far)
                        << lens << " corner " << c.x << "," << c.y << " plane " << plane;
                }
            }
        }
        // A point on the view axis is inside all four; one past each edge is outside that one.
        const struct
        {
            // Each probe sits at the lens distance, 80 units past a side edge or 60 past the top
            // or bottom one.
            Vector local;
            int outside;
        } probes[] = {{{-400, 0, lens}, FRUSTUM_LEFT},
                      {{400, 0, lens}, FRUSTUM_RIGHT},
                      {{0, -300, lens}, FRUSTUM_TOP},
                      {{0, 300, lens}, FRUSTUM_BOTTOM}};
        Vector ahead = {0, 0, 1000}, centre;
        TransformPoint(&m, &eye, &ahead, &centre);
        for (const Plane& f : FrustumPlanes)
        {
            // Inside is the negative side of a plane, and -10 asks for the axis point to be
            // clearly off the boundary, not just below zero.
            EXPECT_LT(f.a * centre.x + f.b * centre.y + f.c * centre.z + f.d, -10.0f);
        }
        for (const auto& probe : probes)
        {
            Vector p;
            TransformPoint(&m, &eye, &probe.local, &p);
            const Plane& f = FrustumPlanes[probe.outside];
            EXPECT_GT(f.a * p.x + f.b * p.y + f.c * p.z + f.d, 0.0f) << probe.outside;
        }
    }
}

TEST_F(CameraTest, ShakeTurnsTheViewButNotTheCameraData)
{
    Matrix m;
    // With an identity camera the expected numbers can be read off: the lens of 512 at a scale of
    // 1 multiplies the right axis, and the look axis stays at 1.
    SetIdentityMatrix(&m);
    const Vector eye = {0, 0, 0};
    SetViewport(0, 0, 640, 480, 512);
    SetCameraView(&m, &eye, 0.0f);
    // Without shake the view is the camera matrix exactly, scaled.
    EXPECT_EQ(ViewMatrix.right.x, 512.0f);
    EXPECT_EQ(ViewMatrix.right.y, 0.0f);
    EXPECT_EQ(ViewMatrix.look.z, 1.0f);
    Matrix still = ViewMatrix;
    // The turn is bounded, not compared with an exact value. The limit below allows 0.05
    // revolutions, two axes' worth of 0.025, which is 18 degrees with a cosine of about 0.951.
    SetCameraView(&m, &eye, 5.0f);
    EXPECT_NE(memcmp(&still, &ViewMatrix, sizeof(still)), 0);
    // At most 0.025 revolutions about each axis.
    EXPECT_GT(ViewMatrix.look.z, std::cos(0.05f * TWO_PI));
    EXPECT_EQ(memcmp(&CameraOrientation, &m, sizeof(m)), 0);
}

TEST_F(CameraTest, AddCameraScalesItsRectangleAndRunsOutAtEight)
{
    OpenTestDisplay(1024, 768);
    Camera* whole = AddCamera(0, 0, 0, 0, VIEW_TYPE_MAIN);
    ASSERT_EQ(whole, &CameraTable[0]);
    EXPECT_FLOAT_EQ(whole->ViewportWidth, 1024.0f);
    EXPECT_FLOAT_EQ(whole->ViewportHeight, 768.0f);
    EXPECT_FLOAT_EQ(whole->CurrentOffset.y, -44.0f);
    // Rectangles are given on the 640 by 480 screen and scaled to the display: 1024 / 640 = 1.6,
    // so 96 becomes 153.6 and 144 becomes 230.4.
    Camera* inset = AddCamera(96, 32, 144, 108, VIEW_TYPE_INSET);
    ASSERT_EQ(inset, &CameraTable[1]);
    EXPECT_FLOAT_EQ(inset->ViewportX, 153.6f);
    EXPECT_FLOAT_EQ(inset->ViewportY, 51.2f);
    EXPECT_FLOAT_EQ(inset->ViewportWidth, 230.4f);
    EXPECT_FLOAT_EQ(inset->ViewportHeight, 172.8f);
    for (int i = 2; i < CAMERA_COUNT; ++i)
    {
        EXPECT_EQ(AddCamera(10, 10, 20, 20, VIEW_TYPE_INSET), &CameraTable[i]);
    }
    // The table is full now. Slot 3 is compared byte for byte to show that a refused request does
    // not take over a camera in use.
    Camera before = CameraTable[3];
    EXPECT_EQ(AddCamera(0, 0, 0, 0, VIEW_TYPE_INSET), nullptr);
    EXPECT_EQ(memcmp(&before, &CameraTable[3], sizeof(before)), 0);
    // A freed slot is the next one taken; freeing it twice changes nothing more.
    FreeCamera(&CameraTable[3]);
    FreeCamera(&CameraTable[3]);
    EXPECT_EQ(AddCamera(0, 0, 0, 0, VIEW_TYPE_INSET), &CameraTable[3]);
}

TEST_F(CameraTest, DetachingAnObjectFreesTheCamerasOnIt)
{
    GameObject a{}, b{};
    Camera* one = AddCamera(0, 0, 0, 0, VIEW_TYPE_MAIN);
    Camera* two = AddCamera(0, 0, 0, 0, VIEW_TYPE_INSET);
    // The cameras follow different objects, so only the one whose target matches may be freed.
    SetCameraTarget(&a, one);
    SetCameraTarget(&b, two);
    DetachCamerasFrom(&a);
    EXPECT_EQ(one->ViewType, VIEW_TYPE_NONE);
    EXPECT_EQ(two->ViewType, VIEW_TYPE_INSET);
    ClearCameraTarget(two);
    EXPECT_EQ(two->Target, nullptr);
}

TEST_F(CameraTest, UpdateKeepsAPoseWithoutHandlersAndDecaysShakeAndZooms)
{
    Camera* c = AddCamera(0, 0, 0, 0, VIEW_TYPE_MAIN);
    BuildRotationY(&c->Orientation, 0.2f);
    c->Position = {10, -20, 30};
    Matrix pose = c->Orientation;
    c->Shake = 0.5f;
    // A slot keeps the timer of its last use: only what the updates add counts.
    const float timer = c->Timer;
    FrameTime = 0.1f;
    for (int i = 0; i < 4; ++i)
    {
        UpdateCamera(c);
    }
    // Shake falls by the frame time: four steps of 0.1 take 0.5 to 0.1. Two more would pass zero,
    // so the exact 0 below shows that it stops there.
    EXPECT_NEAR(c->Shake, 0.1f, 1e-5f);
    UpdateCamera(c);
    UpdateCamera(c);
    EXPECT_EQ(c->Shake, 0.0f);
    EXPECT_NEAR(c->Timer, timer + 0.6f, 1e-5f);
    EXPECT_EQ(memcmp(&pose, &c->Orientation, sizeof(pose)), 0);
    EXPECT_EQ(c->Position.x, 10.0f);

    GameObject target{};
    c->Target = &target;
    c->ZoomByDistance = 1;
    const struct
    {
        // The addition is rate * (distance - 512) and goes no lower than -256: 0.25 * (100 - 512)
        // = -103, while 200 at rate 1 would give -312 and stops at -256. At 1512 it is 250.
        float distance, rate, addition;
    } zooms[] = {{100, 0.25f, -103}, {0, 0.25f, -128}, {200, 1.0f, -256}, {0, 1.0f, -256},
                 {1512, 0.25f, 250}};
    for (const auto& z : zooms)
    {
        c->Position = {0, 0, 0};
        target.Body.Position = {0, 0, z.distance};
        c->ZoomRate = z.rate;
        UpdateCamera(c);
        EXPECT_FLOAT_EQ(c->LensAddition, z.addition) << z.distance;
    }
    c->UnderWater = 1;
    UpdateCamera(c);
    EXPECT_EQ(c->UnderWater, 0);
}
