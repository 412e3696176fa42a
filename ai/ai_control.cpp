#include "ai/ai_control.h"

#include "ai/ai_nodes.h"
#include "ai/route_choice.h"
#include "objects/objects.h"
#include "race/players.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int AI_EDGE_SEARCH_NODES = 9;
// How near the forecast may come to an edge before the car is steered off it: the body reaches
// well past its centre, and with less it scrapes kerbs and islands at racing speed.
constexpr float AI_EDGE_MARGIN = 60.0f;
constexpr float AI_EDGE_FORECAST_TIME = 0.35f;
constexpr float AI_CHASE_DISTANCE = 600.0f;
// Bends: the turn of the line over a span gives its radius, and the grip asked of the car there
// its speed; the braking counted on before it gives how soon to slow.
constexpr int AI_BEND_NODES = 64;
constexpr float AI_BEND_SPAN = 900.0f;
constexpr float AI_BEND_GRIP = 1400.0f;
constexpr float AI_BEND_SLOWEST = 700.0f;
constexpr float AI_BEND_BRAKING = 1200.0f;
// Over the bend's speed by less than this, the car lifts off rather than brakes.
constexpr float AI_BEND_COAST = 100.0f;
// Sideways acceleration (yaw rate times speed) past which the rear starts to let go: steering
// further into the yaw fades out until, past the second, only spins the car and is dropped, and
// the car coasts rather than brakes.
constexpr float AI_YAW_GRIP = 1600.0f;
constexpr float AI_YAW_SPIN = 2600.0f;
// Sideways speed for each unit of forward speed past which the tyres are sliding: the car
// lifts off until they grip again, since driving on through the slide spins it out.
constexpr float AI_SLIDE_RATIO = 0.045f;
// Below racing speed a slide does not spin the car, and a car creeping across a slope or over
// a hump needs its throttle.
constexpr float AI_SLIDE_SLOWEST = 800.0f;

int32_t Clamp127(int32_t v)
{
    return std::clamp(v, -127, 127);
}

// Horizontal unit vector from a to b; zero when they stand one above the other.
Vector FlatDirection(const Vector& a, const Vector& b)
{
    Vector d = {b.x - a.x, 0.0f, b.z - a.z};
    if (NormaliseVector(&d) <= 0.0f)
    {
        d = {0.0f, 0.0f, 0.0f};
    }
    return d;
}

float SideDistance(const Plane& p, const Vector& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

// The body's velocity at a point, across the wheel's steering frame.
float SidewaysSpeed(const RigidBody& b, const Wheel& w)
{
    Vector lever = SubtractVectors(w.Centre, b.Position);
    Vector v = AddVectors(b.Velocity, CrossProduct(b.AngularVelocity, lever));
    return DotProduct(v, w.SteerMatrix.right);
}

// Adds an edge push to the steering; what passes full lock goes onto the throttle.
void PushSteering(PlayerControls& c, int32_t push)
{
    int32_t s = c.Steering + push;
    if (s > 127 || s < -127)
    {
        int32_t excess = std::abs(s) - 127;
        c.Throttle = static_cast<int8_t>(std::min(c.Throttle + excess, 127));
    }
    c.Steering = static_cast<int8_t>(Clamp127(s));
}
} // namespace

int AiWheelsInContact(const Car& car)
{
    int n = 0;
    for (const Wheel& w : car.Wheels)
    {
        n += (w.Flags & WHEEL_IN_CONTACT) != 0;
    }
    return n;
}

float ComputeAiSteering(Player* player, float dt, Vector* toTarget, Vector* across,
                        float* steeringError)
{
    AiDriver& ai = player->Ai;
    const Vector& pos = player->CarBody->Body.Position;
    Player* ahead = ai.CarAhead;
    if (player->Type == PLAYER_TYPE_COMPUTER && player->Car.PuttyBombCarried && ahead &&
        ahead->CarBody && ai.DistanceAhead < AI_CHASE_DISTANCE)
    {
        ai.Target = ahead->CarBody->Body.Position;
        *toTarget = FlatDirection(pos, ai.Target);
        *across = {toTarget->z, 0.0f, -toTarget->x};
        *steeringError = DotProduct(*across, ai.Forward);
        return std::fabs(DotProduct(*toTarget, ai.Forward));
    }
    if (ai.State == AI_STATE_RACE)
    {
        ai.LookAheadDistance = ai.CurrentNode ? 600.0f + 0.1f * ai.Speed : 2000.0f;
    }
    else
    {
        ai.LookAheadDistance = 200.0f;
    }
    AiNode* node = GetLookAheadPoint(player, ai.LookAheadDistance, &ai.Target);
    ai.LookAheadNode = node;
    if (!node)
    {
        *steeringError = 0.0f;
        return 1.0f;
    }
    *toTarget = FlatDirection(pos, ai.Target);
    *across = {toTarget->z, 0.0f, -toTarget->x};
    float a = SideDistance(node->SideA, ai.Target);
    float b = SideDistance(node->SideB, ai.Target);
    float cap = std::min(std::fabs(std::min(a, b) - ai.EdgeOffset), ai.DeadBandCap);
    Vector ahead2 = AddVectors(pos, ScaleVector(ai.Forward, ai.LookAheadDistance));
    Vector miss = SubtractVectors(ahead2, ai.Target);
    *steeringError = across->x * miss.x + across->z * miss.z;
    float facing = DotProduct(*toTarget, ai.Forward);
    float result;
    if (std::fabs(*steeringError) > ai.DeadBand)
    {
        ai.DeadBand = std::min(ai.DeadBand + ai.GrowRate * dt, std::max(cap, ai.DeadBand));
        result = facing;
    }
    else
    {
        ai.DeadBand = std::max(ai.DeadBand - ai.ShrinkRate * dt, AI_DEAD_BAND);
        result = 1.5f * facing;
    }
    return std::clamp(result, -1.0f, 1.0f);
}

void SteerTowardsTarget(Player* player)
{
    const Car& car = player->Car;
    AiDriver& ai = player->Ai;
    float scale = car.MaxSteerAngle > 0.0f ? 90.0f / car.MaxSteerAngle : 1.0f;
    float a = std::sqrt(std::max(0.0f, 1.0f - ai.AbsoluteAlignment)) * scale;
    float s = a < 0.0f ? 0.0f : std::min(0.5f * a, 1.0f);
    int32_t steering = static_cast<int32_t>(s * 127.0f);
    if (ai.SteeringError >= 0.0f)
    {
        steering = -steering;
    }
    player->Controls.Steering = static_cast<int8_t>(Clamp127(steering));
}

namespace
{
// The sideways acceleration the car's yaw asks of its tyres.
float YawAcceleration(const Player* player)
{
    return std::fabs(player->CarBody->Body.AngularVelocity.y) * player->Ai.Speed;
}
} // namespace

void HoldYawWithinGrip(Player* player)
{
    if (!player->CarBody)
    {
        return;
    }
    const float yaw = player->CarBody->Body.AngularVelocity.y;
    PlayerControls& c = player->Controls;
    const float sideways = YawAcceleration(player);
    if (yaw * static_cast<float>(c.Steering) <= 0.0f || sideways <= AI_YAW_GRIP)
    {
        return;
    }
    const float kept = std::max(0.0f, (AI_YAW_SPIN - sideways) / (AI_YAW_SPIN - AI_YAW_GRIP));
    c.Steering = static_cast<int8_t>(static_cast<float>(c.Steering) * kept);
}

void CorrectSkid(Player* player)
{
    Car& car = player->Car;
    if (!player->CarBody || AiWheelsInContact(car) <= 2)
    {
        return;
    }
    const float* k = player->Ai.AiConstants;
    const float underThresh = k[0], underRange = k[1], underFront = k[2], underRear = k[3],
                underMax = k[4], overThresh = k[5], overRange = k[6], overMax = k[7],
                overAccThresh = k[8], overAccRange = k[9];
    const RigidBody& b = player->CarBody->Body;
    float f = SidewaysSpeed(b, car.Wheels[0]);
    float r = SidewaysSpeed(b, car.Wheels[2]);
    float under = 0.0f;
    float over = 0.0f;
    if ((f >= 0.0f) == (r >= 0.0f))
    {
        float s = std::fabs(r) - std::fabs(f) - overThresh;
        if (s > 0.0f)
        {
            over = overRange > 0.0f ? std::min(s / overRange, overMax) : overMax;
        }
        else
        {
            s = std::fabs(f + r) - underThresh;
            if (s > 0.0f)
            {
                under = underRange > 0.0f ? std::min(s / underRange, underMax) : underMax;
            }
        }
    }
    else
    {
        float s = std::fabs(f - r) - overThresh;
        if (s > 0.0f)
        {
            over = overRange > 0.0f ? std::min(s / overRange, overMax) : overMax;
        }
    }
    PlayerControls& c = player->Controls;
    if (under > 0.0f)
    {
        int32_t push = static_cast<int32_t>(under * 127.0f);
        c.Steering = static_cast<int8_t>(Clamp127(c.Steering + (c.Steering >= 0 ? push : -push)));
        if (!(std::fabs(f) > underFront && std::fabs(r) > underRear))
        {
            c.Throttle =
                static_cast<int8_t>(Clamp127(static_cast<int32_t>(-127.0f * (1.0f - under))));
        }
    }
    else if (over > 0.0f)
    {
        float s = f < 0.0f ? car.Steering - over : car.Steering + over;
        c.Steering = static_cast<int8_t>(Clamp127(static_cast<int32_t>(s * 127.0f)));
        float g = std::max(std::fabs(f), std::fabs(r)) - overAccThresh;
        if (g > 0.0f)
        {
            float m = overAccRange > 0.0f ? std::min(g / overAccRange, 1.5f) : 1.5f;
            c.Throttle = static_cast<int8_t>(Clamp127(static_cast<int32_t>(-127.0f * (1.0f - m))));
        }
    }
}

void AvoidTrackEdges(Player* player)
{
    AiDriver& ai = player->Ai;
    if (!ai.CurrentNode || !player->CarBody || AiWheelsInContact(player->Car) <= 2)
    {
        return;
    }
    const RigidBody& b = player->CarBody->Body;
    const AiNode* node = ai.CurrentNode;
    ai.SideDistanceA = SideDistance(node->SideA, b.Position);
    ai.SideDistanceB = SideDistance(node->SideB, b.Position);
    ai.ForecastPoint = AddVectors(b.Position, ScaleVector(b.Velocity, AI_EDGE_FORECAST_TIME));
    // The line's quads are short against the distance a racing car covers in the forecast, so
    // the forecast is on the road in any quad of the route ahead; the edges are those of the
    // quad that holds it.
    const AiNode* found = nullptr;
    const AiNode* n = node;
    for (int i = 0; i < AI_EDGE_SEARCH_NODES && n && !found; ++i)
    {
        if (IsPointInNodeQuad(&ai.ForecastPoint, n))
        {
            found = n;
        }
        const int next = ChooseBranch(player, n);
        n = n->Next[next] ? n->Next[next] : n->Next[1 - next];
    }
    PlayerControls& c = player->Controls;
    if (found)
    {
        float a = SideDistance(found->SideA, ai.ForecastPoint);
        float bb = SideDistance(found->SideB, ai.ForecastPoint);
        if (a < AI_EDGE_MARGIN)
        {
            PushSteering(c, static_cast<int32_t>((AI_EDGE_MARGIN - a) / AI_EDGE_MARGIN * 127.0f));
        }
        else if (bb < AI_EDGE_MARGIN)
        {
            PushSteering(c, -static_cast<int32_t>((AI_EDGE_MARGIN - bb) / AI_EDGE_MARGIN * 127.0f));
        }
        return;
    }
    if (ai.Speed > AI_SPEED_30_MPH)
    {
        c.Steering = 0;
        c.Throttle = 127;
    }
    else if (ai.Speed > AI_SPEED_20_MPH)
    {
        c.Throttle = 127;
    }
}

void ApplyNodeSpeedLimit(Player* player)
{
    AiDriver& ai = player->Ai;
    if (!ai.CurrentNode)
    {
        return;
    }
    PlayerControls& c = player->Controls;
    const float v = ai.Speed;
    switch (ai.CurrentNode->Type)
    {
    case 4:
        c.Throttle = v > AI_SPEED_25_MPH ? 127 : c.Throttle;
        break;
    case 7:
        c.Throttle = v > 0.25f * ai.TopSpeed ? 127 : c.Throttle;
        break;
    case 14:
        if (player->Car.Class != CAR_CLASS_GLOW)
        {
            break;
        }
        [[fallthrough]];
    case 13:
        c.Throttle = v > AI_SPEED_20_MPH ? 0 : -63;
        break;
    case 16:
        c.Throttle = v > AI_SPEED_15_MPH ? 127 : c.Throttle;
        break;
    case 17:
        c.Throttle = v > AI_SPEED_20_MPH ? 127 : c.Throttle;
        break;
    case 18:
        c.Throttle = v > AI_SPEED_30_MPH ? 127 : c.Throttle;
        break;
    default:
        break;
    }
}

float BendSpeedAhead(Player* player)
{
    AiDriver& ai = player->Ai;
    const AiNode* n = ai.CurrentNode;
    float along[AI_BEND_NODES];
    Vector heading[AI_BEND_NODES];
    int count = 0;
    float s = -ai.AlongNode;
    const float reach = ai.Speed * ai.Speed / (2.0f * AI_BEND_BRAKING) + AI_BEND_SPAN;
    // A node without a next one has no heading: the line ends there.
    while (n && n->Length > 0.0f && count < AI_BEND_NODES && s < reach)
    {
        along[count] = s;
        heading[count] = n->Direction;
        ++count;
        s += n->Length;
        const int next = ChooseBranch(player, n);
        n = n->Next[next] ? n->Next[next] : n->Next[1 - next];
    }
    float allowed = AI_NO_BEND_SPEED;
    for (int a = 0, b = 0; a < count; ++a)
    {
        b = std::max(a, b);
        while (b + 1 < count && along[b + 1] - along[a] <= AI_BEND_SPAN)
        {
            ++b;
        }
        // A window cut short by the end of the walk would read a kink as a bend.
        const float span = along[b] - along[a];
        if (span < 0.5f * AI_BEND_SPAN)
        {
            continue;
        }
        // The angle turned from the chord between the two headings: no transcendental call, so
        // every machine brakes at the same step.
        const float dx = heading[b].x - heading[a].x, dz = heading[b].z - heading[a].z;
        const float chord = std::sqrt(dx * dx + dz * dz);
        const float turn = chord * (1.0f + chord * chord / 24.0f);
        if (turn < 1e-3f)
        {
            continue;
        }
        const float bend = std::max(std::sqrt(AI_BEND_GRIP * span / turn), AI_BEND_SLOWEST);
        const float before = std::max(along[a], 0.0f);
        allowed = std::min(allowed, std::sqrt(bend * bend + 2.0f * AI_BEND_BRAKING * before));
    }
    return allowed;
}

void BrakeForBends(Player* player)
{
    AiDriver& ai = player->Ai;
    if (!ai.CurrentNode || !player->CarBody || AiWheelsInContact(player->Car) <= 2)
    {
        return;
    }
    const float allowed = BendSpeedAhead(player);
    PlayerControls& c = player->Controls;
    if (ai.Speed > allowed + AI_BEND_COAST)
    {
        // Braking hard while the car already yaws past its grip swings the rear out: coast.
        c.Throttle = YawAcceleration(player) > AI_YAW_GRIP ? 0 : 127;
    }
    else if (ai.Speed > allowed && c.Throttle < 0)
    {
        c.Throttle = 0;
    }
}

void LiftOffWhenSliding(Player* player)
{
    PlayerControls& c = player->Controls;
    if (!player->CarBody || c.Throttle >= 0)
    {
        return;
    }
    const RigidBody& b = player->CarBody->Body;
    const Vector& look = b.Rotation.look;
    const float along = b.Velocity.x * look.x + b.Velocity.z * look.z;
    const float across = b.Velocity.x * look.z - b.Velocity.z * look.x;
    if (along > AI_SLIDE_SLOWEST && std::fabs(across) > AI_SLIDE_RATIO * along)
    {
        c.Throttle = 0;
    }
}

int8_t QuantizeControl(int32_t value)
{
    if (value >= 0)
    {
        return static_cast<int8_t>(std::min((value + 4) / 8 * 8, 127));
    }
    return static_cast<int8_t>(-std::min((-value + 4) / 8 * 8, 127));
}

void QuantizeControls(PlayerControls* controls)
{
    controls->Steering = QuantizeControl(controls->Steering);
    controls->Throttle = QuantizeControl(controls->Throttle);
}
