// Where a car is along a builder level's centreline, followed from cross-section to
// cross-section, so a test driver can aim ahead along the road; and the driver that does, in
// either direction of the loop.
#pragma once
#include "maths/vector.h"
#include "scripted_keys.h"
#include "tools/databuild/level_design.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct CentrelineTrack
{
    const LevelGeometry* geometry = nullptr;
    int reversed = 0;
    int ring = 0;
    float travelled = 0.0f; // along the way driven since Start, backwards negative
    int route = 0;          // where the road parts: 0 the long road, 1 the short one

    static float SquaredFlatDistance(const Vector& a, const Vector& b)
    {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return dx * dx + dz * dz;
    }

    void Start(const LevelGeometry* g, const Vector& at, int reverse = 0)
    {
        geometry = g;
        reversed = reverse;
        travelled = 0.0f;
        ring = 0;
        const int n = static_cast<int>(g->rings.size());
        for (int i = 1; i < n; ++i)
        {
            if (SquaredFlatDistance(g->rings[i].centre, at) <
                SquaredFlatDistance(g->rings[ring].centre, at))
            {
                ring = i;
            }
        }
    }

    // Moves to the nearest cross-section a little behind or ahead of the last one.
    void Update(const Vector& at)
    {
        const int n = static_cast<int>(geometry->rings.size());
        const int ahead = reversed ? -1 : 1;
        int best = ring;
        for (int k = -4; k <= 12; ++k)
        {
            const int i = ((ring + ahead * k) % n + n) % n;
            if (SquaredFlatDistance(geometry->rings[i].centre, at) <
                SquaredFlatDistance(geometry->rings[best].centre, at))
            {
                best = i;
            }
        }
        float step = geometry->rings[best].distance - geometry->rings[ring].distance;
        if (step < -0.5f * geometry->length)
        {
            step += geometry->length;
        }
        else if (step > 0.5f * geometry->length)
        {
            step -= geometry->length;
        }
        travelled += reversed ? -step : step;
        ring = best;
    }

    // Along the way driven from the start line.
    float Distance() const
    {
        const float d = geometry->rings[ring].distance;
        return reversed && d > 0.0f ? geometry->length - d : d;
    }

    // The middle of the road the driver keeps to at a sample.
    Vector Aim(const CentrelineSample& c) const
    {
        return AddVectors(c.position, ScaleVector(c.right, BranchRouteOffset(c, route)));
    }

    // How far the point is off the road, beside it or into the block between a branch's two
    // roads: 0 while on it.
    float BeyondEdge(const Vector& at) const
    {
        const LevelRing& r = geometry->rings[ring];
        const Vector d = SubtractVectors(at, r.centre);
        const float across = std::fabs(d.x * r.right.x + d.z * r.right.z);
        // The block's ends are wedges: its width where the point is, between two cross-sections.
        const int n = static_cast<int>(geometry->rings.size());
        const float along = d.x * r.forward.x + d.z * r.forward.z;
        const LevelRing& other = geometry->rings[((ring + (along >= 0.0f ? 1 : -1)) % n + n) % n];
        const float f = std::fmin(1.0f, std::fabs(along) / LEVEL_RING_STEP);
        const float parting = r.parting + (other.parting - r.parting) * f;
        return std::fmax(std::fmax(0.0f, across - r.halfWidth), parting - across);
    }
};

// A driver that keeps to the road with the keys: it aims at a point ahead on the centreline,
// further ahead the faster it goes, brakes in time for the bends ahead, lifts off the throttle
// while the car slides sideways (on sand or polished floors a held throttle spins it round),
// takes the outer lane where an island splits the road (the lane opens as the road widens for
// the island) and its route's road where the road parts. Caught nose against a wall, it backs
// off the wall as a player would, and drives on.
struct CentrelineDriver
{
    static constexpr float LOOK_AHEAD = 350.0f;
    static constexpr float BEND_AHEAD = 900.0f; // how far ahead it looks for bends
    static constexpr float BEND_GRIP = 1400.0f; // the sideways acceleration it asks in them
    static constexpr float SLOWEST = 700.0f;
    static constexpr float BRAKING = 1500.0f;   // the deceleration it counts on before a bend
    static constexpr float BRAKE_AHEAD = 2400.0f; // how far ahead it looks for them
    static constexpr float MAX_SLIP = 0.12f; // sideways speed for each unit of forward speed
    static constexpr float STUCK_SPEED = 50.0f;
    static constexpr int STUCK_FRAMES = 30;
    static constexpr int BACK_OFF_FRAMES = 45;
    static constexpr float LOOK_AHEAD_TIME = 0.3f; // seconds of the car's speed
    // How far out the outer lane's middle lies for each unit the road widens beside an island.
    static constexpr float LANE = 0.57f;

    struct Island
    {
        float from, to; // along the way driven
        float outerSide; // 1 right of the way driven
    };

    const LevelGeometry* geometry = nullptr;
    int reversed = 0;
    std::vector<Island> islands;
    CentrelineTrack track;
    int stuckFrames = 0;
    int backingOff = 0; // frames left of backing off a wall
    int backOffs = 0;

    void Start(const LevelGeometry* g, int reverse, const Vector& at)
    {
        geometry = g;
        reversed = reverse;
        track.Start(g, at, reverse);
        stuckFrames = backingOff = backOffs = 0;
        islands.clear();
        const LevelDesign* design = g->design;
        for (int i = 0; i < design->featureCount; ++i)
        {
            const LevelFeature& f = design->features[i];
            if (f.kind != FEATURE_SHORTCUT)
            {
                continue;
            }
            Island island;
            island.from = reversed ? g->length - f.start - f.length : f.start;
            island.to = island.from + f.length;
            // The island stands towards the inside of the bend its shortcut cuts.
            const float mid = island.from + f.length * 0.5f;
            const Vector a = SampleCentreline(*g, mid - 600.0f, reversed).direction;
            const Vector b = SampleCentreline(*g, mid + 600.0f, reversed).direction;
            island.outerSide = a.z * b.x - a.x * b.z >= 0.0f ? -1.0f : 1.0f;
            islands.push_back(island);
        }
    }

    // The way its road runs at a distance, and where: where the road parts, along its route's
    // road, whose bends are tighter on the inside.
    Vector RouteAt(float distance, Vector* direction) const
    {
        const CentrelineSample c = SampleCentreline(*geometry, distance, reversed);
        *direction = c.direction;
        if (c.split > 0.0f)
        {
            const Vector next =
                track.Aim(SampleCentreline(*geometry, distance + LEVEL_RING_STEP, reversed));
            const Vector here = track.Aim(c);
            *direction = {next.x - here.x, 0.0f, next.z - here.z};
            NormaliseVector(direction);
            return here;
        }
        return c.position;
    }

    // The speed it holds at a distance: what the sharpest bend ahead allows, with the room
    // to brake for it.
    float SpeedAt(float distance, float fastest) const
    {
        float speed = fastest;
        for (float ahead = 0.0f; ahead <= BRAKE_AHEAD; ahead += LEVEL_RING_STEP)
        {
            const float at = distance + ahead;
            Vector a, b;
            const Vector from = RouteAt(at, &a);
            const Vector to = RouteAt(at + BEND_AHEAD, &b);
            const float turn = std::acos(std::clamp(a.x * b.x + a.z * b.z, -1.0f, 1.0f));
            if (turn < 1e-3f)
            {
                continue;
            }
            const bool parted = SampleCentreline(*geometry, at, reversed).split > 0.0f ||
                                SampleCentreline(*geometry, at + BEND_AHEAD, reversed).split > 0.0f;
            const float run = parted ? std::hypot(to.x - from.x, to.z - from.z) : BEND_AHEAD;
            const float bend = BEND_GRIP * run / turn;
            speed = std::min(speed, std::sqrt(bend + 2.0f * BRAKING * ahead));
        }
        return std::clamp(speed, SLOWEST, fastest);
    }

    // The car's path turned from where its nose points by more than the tyres hold.
    static bool SlipsSideways(const Player* p)
    {
        const RigidBody& b = p->CarBody->Body;
        const float along = b.Velocity.x * b.Rotation.look.x + b.Velocity.z * b.Rotation.look.z;
        const float across = b.Velocity.x * b.Rotation.look.z - b.Velocity.z * b.Rotation.look.x;
        return along > 100.0f && std::fabs(across) > MAX_SLIP * along;
    }

    float OuterSideAt(float distance) const
    {
        const float d = std::fmod(std::fmod(distance, geometry->length) + geometry->length,
                                  geometry->length);
        for (const Island& island : islands)
        {
            if (d >= island.from && d <= island.to)
            {
                return island.outerSide;
            }
        }
        return 0.0f;
    }

    // One frame's keys: the car's place on the road, then towards the point ahead.
    void DriveOn(ScriptedKeys* keys, const Player* p, float fastest)
    {
        track.Update(p->CarBody->Body.Position);
        const float d = track.Distance();
        const float ahead = std::max(LOOK_AHEAD, LOOK_AHEAD_TIME * ScriptedKeys::ForwardSpeed(p));
        const CentrelineSample c = SampleCentreline(*geometry, d + ahead, reversed);
        Vector aim = track.Aim(c);
        if (c.features & (1u << FEATURE_SHORTCUT))
        {
            const float lane = LANE * (c.width - geometry->design->width);
            aim = AddVectors(aim, ScaleVector(c.right, OuterSideAt(d + ahead) * lane));
        }
        if (backingOff > 0)
        {
            --backingOff;
            keys->DriveTowards(p, aim, -fastest, true);
            return;
        }
        keys->DriveTowards(p, aim, SpeedAt(d, fastest));
        if (SlipsSideways(p))
        {
            keys->Hold(KEY_FWD, false);
        }
        stuckFrames = keys->held[KEY_FWD] && ScriptedKeys::ForwardSpeed(p) < STUCK_SPEED
                          ? stuckFrames + 1
                          : 0;
        if (stuckFrames >= STUCK_FRAMES)
        {
            stuckFrames = 0;
            backingOff = BACK_OFF_FRAMES;
            ++backOffs;
        }
    }
};
