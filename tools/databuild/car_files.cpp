// Every file of a built-in car from its description: the layout of its parts, its parameter file
// with the checksum trailer, its part models, texture page and mips, and its collision hull.
#include "cars/car_info.h"
#include "shell/checksum.h"
#include "tools/databuild/car_design.h"
#include "tools/databuild/car_models.h"
#include "tools/databuild/car_pages.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/hull_files.h"
#include "tools/databuild/model_files.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
constexpr float GRAVITY = 2200.0f;
// The model slots the parameter files use.
enum CarModelSlot
{
    SLOT_BODY = 0,
    SLOT_FRONT_WHEEL = 1,
    SLOT_REAR_WHEEL = 2,
    SLOT_SPRING = 3,
    SLOT_AXLE = 4,
    SLOT_SPINNER = 5,
    SLOT_AERIAL_SECTION = 17,
    SLOT_AERIAL_TOP = 18,
};
// How far a spring sits above its wheel's centre.
constexpr float SPRING_RISE = 22.0f;
constexpr float AERIAL_LENGTH = 60.0f;

// Wheels the body hides: the saucer hovers on hidden ones.
bool WheelsShown(const CarDesign& d)
{
    return d.shape != CAR_SHAPE_SAUCER;
}

std::string Folder(const CarDesign& d)
{
    return std::string("cars\\") + d.folder;
}

std::string SlashPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string TexturePath(const CarDesign& d)
{
    return Folder(d) + "\\car.bmp";
}

std::string ModelPath(const CarDesign& d, const char* file)
{
    return Folder(d) + "\\" + file;
}

// Appends a formatted line.
void Line(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string* text, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    *text += buffer;
    *text += "\n";
}

float Volume(const CarDesign& d)
{
    CarLayout layout = LayOutCar(d);
    return (d.right - d.left) * (d.front - d.back) * (layout.sill - layout.roof);
}

float BodyMass(const CarDesign& d)
{
    return std::sqrt(Volume(d) / 370000.0f);
}

float WheelMass(float radius)
{
    return 0.15f * (radius / 15.0f) * (radius / 15.0f);
}

bool Powered(const CarDesign& d, int wheel)
{
    return d.drive == TRANSMISSION_FOUR_WHEEL || (d.drive == TRANSMISSION_FRONT) == (wheel < 2);
}

// The engine's push at the road is its ratio over the wheel's radius, and what it does to the car
// goes with the car's mass: a car lighter than 1 on wheels smaller than 15 units gets a ratio
// smaller in step, or the push overpowers the rear tyres of a small rear-driven car and it spins
// out above a speed it easily reaches.
float EngineRatio(const CarDesign& d, float radius)
{
    return (25000.0f + 4000.0f * d.rating) * std::min(1.0f, radius / 15.0f * BodyMass(d));
}

void WriteWheelBlock(std::string* t, const CarDesign& d, const CarLayout& layout, int wheel)
{
    bool front = wheel < 2;
    float r = layout.radius[wheel];
    int model = !WheelsShown(d) ? -1 : front ? SLOT_FRONT_WHEEL : SLOT_REAR_WHEEL;
    const Vector& w = layout.wheel[wheel];
    Line(t, "WHEEL %d {", wheel);
    Line(t, "  MODELNUM %d", model);
    Line(t, "  OFFSET1 %.2f %.2f %.2f", w.x, w.y, w.z);
    Line(t, "  OFFSET2 0 0 0");
    Line(t, "  ISPRESENT TRUE");
    Line(t, "  ISPOWERED %s", Powered(d, wheel) ? "TRUE" : "FALSE");
    Line(t, "  ISTURNABLE %s", front ? "TRUE" : "FALSE");
    Line(t, "  STEERRATIO %.3f", front ? -(0.42f + 0.02f * d.rating) : 0.0f);
    Line(t, "  ENGINERATIO %.1f", Powered(d, wheel) ? EngineRatio(d, r) : 0.0f);
    Line(t, "  RADIUS %.2f", r);
    Line(t, "  MASS %.3f", WheelMass(r));
    Line(t, "  GRAVITY %.1f", GRAVITY);
    Line(t, "  MAXPOS %.2f", r * 0.5f);
    Line(t, "  SKIDWIDTH %.2f", layout.wheelWidth);
    Line(t, "  TOEIN 0");
    Line(t, "  AXLEFRICTION 0.02");
    Line(t, "  GRIP %.4f", 0.012f + 0.002f * d.rating);
    Line(t, "  STATICFRICTION %.2f", 1.6f + 0.1f * d.rating);
    Line(t, "  KINETICFRICTION %.2f", 1.4f + 0.1f * d.rating);
    Line(t, "}");
}

void WriteCornerBlocks(std::string* t, const CarDesign& d, const CarLayout& layout)
{
    float mass = BodyMass(d);
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        // Each spring carries a quarter of the car and sags 6 units under it, less on small
        // wheels: at rest the damping adds about another unit, and a spring pressed to the end
        // of its travel (half the radius) leaves the car rocking on its body.
        const float sag = std::min(6.0f, 0.3f * layout.radius[i]);
        const float stiffness = mass * GRAVITY / 4.0f / sag;
        const float damping = 2.0f * 0.6f * std::sqrt(stiffness * mass / 4.0f);
        const Vector& s = layout.spring[i];
        Line(t, "SPRING %d {", i);
        Line(t, "  MODELNUM %d", d.suspension ? SLOT_SPRING : -1);
        Line(t, "  OFFSET %.2f %.2f %.2f", s.x, s.y, s.z);
        Line(t, "  LENGTH %.2f", CarSpringLength(d));
        Line(t, "  STIFFNESS %.2f", stiffness);
        Line(t, "  DAMPING %.3f", damping);
        Line(t, "  RESTITUTION -0.9");
        Line(t, "}");
    }
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        const Vector& a = layout.axle[i];
        Line(t, "AXLE %d {", i);
        Line(t, "  MODELNUM %d", d.suspension ? SLOT_AXLE : -1);
        Line(t, "  OFFSET %.2f %.2f %.2f", a.x, a.y, a.z);
        Line(t, "  LENGTH %.2f", CarAxleLength(d));
        Line(t, "}");
    }
    // No car has pins; the list form sets all four at once.
    Line(t, "PIN 0-3 {");
    Line(t, "  MODELNUM -1");
    Line(t, "  OFFSET 0 0 0");
    Line(t, "  LENGTH 1");
    Line(t, "}");
}

// The body's drag, resistance x 120 of its speed a second. The hover handler's thrust (2000 a
// second) knows no top speed, so the hovering car's drag is what holds it to its own.
float BodyResistance(const CarDesign& d)
{
    constexpr float HOVER_THRUST = 2000.0f;
    if (d.shape != CAR_SHAPE_SAUCER)
    {
        return 0.001f;
    }
    // A fifth under the top speed: its wheels push it the rest of the way.
    return HOVER_THRUST / (BodyMass(d) * 120.0f * 0.8f * CarTopSpeedMph(d) * CAR_UNITS_PER_MPH);
}

void WriteBodyBlock(std::string* t, const CarDesign& d, const CarLayout& layout)
{
    float m = BodyMass(d);
    float w = d.right - d.left, l = d.front - d.back, h = layout.sill - layout.roof;
    Line(t, "BODY {");
    Line(t, "  MODELNUM %d", SLOT_BODY);
    Line(t, "  OFFSET 0 0 0");
    Line(t, "  MASS %.3f", m);
    Line(t, "  INERTIA %.1f 0 0", m * (h * h + l * l) / 12.0f);
    Line(t, "          0 %.1f 0", m * (w * w + l * l) / 12.0f);
    Line(t, "          0 0 %.1f", m * (w * w + h * h) / 12.0f);
    Line(t, "  GRAVITY %.1f", GRAVITY);
    Line(t, "  HARDNESS 0.1");
    Line(t, "  RESISTANCE %.5f", BodyResistance(d));
    Line(t, "  ANGRES 0.001");
    Line(t, "  RESMOD 25.0");
    Line(t, "  GRIP 0.01");
    Line(t, "  STATICFRICTION 0.8");
    Line(t, "  KINETICFRICTION 0.4");
    Line(t, "}");
}

void WriteSpecialBlocks(std::string* t, const CarDesign& d, const CarLayout& layout)
{
    const Vector& s = layout.spinner;
    Line(t, "SPINNER {");
    Line(t, "  MODELNUM %d", d.spinner ? SLOT_SPINNER : -1);
    Line(t, "  OFFSET %.2f %.2f %.2f", s.x, s.y, s.z);
    Line(t, "  AXIS %s", d.shape == CAR_SHAPE_SAUCER ? "0 1 0" : "0 0 1");
    Line(t, "  ANGVEL %.1f", d.spinner ? 30.0f : 0.0f);
    Line(t, "}");
    const Vector& a = layout.aerial;
    Line(t, "AERIAL {");
    Line(t, "  SECMODELNUM %d", d.aerial ? SLOT_AERIAL_SECTION : -1);
    Line(t, "  TOPMODELNUM %d", d.aerial ? SLOT_AERIAL_TOP : -1);
    Line(t, "  OFFSET %.2f %.2f %.2f", a.x, a.y, a.z);
    Line(t, "  DIRECTION 0 -1 0");
    Line(t, "  LENGTH %.1f", AERIAL_LENGTH);
    Line(t, "  STIFFNESS 2000");
    Line(t, "  DAMPING 5.5");
    Line(t, "}");
}

void WriteAiBlock(std::string* t, const CarDesign& d)
{
    Line(t, "AI {");
    Line(t, "  UNDERTHRESH %.1f", 300.0f + 40.0f * d.rating);
    Line(t, "  UNDERRANGE 1500");
    Line(t, "  UNDERFRONT 500");
    Line(t, "  UNDERREAR 300");
    Line(t, "  UNDERMAX 0.5");
    Line(t, "  OVERTHRESH %.1f", 1400.0f + 100.0f * d.rating);
    Line(t, "  OVERRANGE 1000");
    Line(t, "  OVERMAX 0.6");
    Line(t, "  OVERACCTHRESH 300");
    Line(t, "  OVERACCRANGE 400");
    Line(t, "  PICKUPBIAS %d", 8192 + 2048 * d.rating);
    Line(t, "  BLOCKBIAS %d", 4096 * (d.rating + 1));
    Line(t, "  OVERTAKEBIAS %d", 8192 + 4096 * d.rating);
    Line(t, "  SUSPENSION %d", d.suspension ? 1 : 0);
    Line(t, "  AGGRESSION %d", d.rating);
    Line(t, "}");
}


// The box round the finest body, so the hull and its spheres cover everything drawn of it, but
// no lower than the wheels reach with their springs fully pressed: a car stands on its wheels.
HullShape BodyHull(const CarDesign& d)
{
    MeshModel body = CarBodyMesh(d);
    float bounds[6];
    SetEmptyBounds(bounds);
    for (const MeshVertex& v : body.levels[0].vertices)
    {
        AddPointToBounds(bounds, &v.position);
    }
    const CarLayout layout = LayOutCar(d);
    for (int i = 0; i < 4; ++i)
    {
        // The wheel's lowest point less its whole travel (MAXPOS is half the radius).
        const float pressed = layout.wheel[i].y + layout.radius[i] * 0.5f;
        bounds[3] = std::max(bounds[2] + 1.0f, std::min(bounds[3], pressed));
    }
    std::vector<Vector> corners;
    for (int i = 0; i < 8; ++i)
    {
        corners.push_back({bounds[i & 1 ? 1 : 0], bounds[i & 2 ? 3 : 2], bounds[i & 4 ? 5 : 4]});
    }
    const std::vector<std::vector<int>> faces = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    return MakeHullShape(corners, faces);
}

// Two rows of spheres inside the body's box, so that the body meets the road only where the box
// does (spheres round the box's corners would reach below the wheels).
std::vector<CollisionSphere> BodySpheres(const HullShape& hull)
{
    const float* b = hull.bounds;
    const float width = b[1] - b[0], height = b[3] - b[2], length = b[5] - b[4];
    const float r = std::max(1.0f, std::min(height / 2, width / 4));
    const int count = std::max(1, std::min(6, static_cast<int>(std::ceil(length / (2 * r)))));
    const float y = b[3] - r;
    std::vector<CollisionSphere> spheres;
    for (int i = 0; i < count; ++i)
    {
        const float z = count == 1 ? (b[4] + b[5]) / 2
                                   : b[4] + r + (length - 2 * r) * static_cast<float>(i) / (count - 1);
        for (float x : {b[0] + r, b[1] - r})
        {
            spheres.push_back({{x, y, z}, r});
        }
    }
    return spheres;
}
} // namespace

CarLayout LayOutCar(const CarDesign& d)
{
    CarLayout c = {};
    const float width = d.right - d.left;
    const float length = d.front - d.back;
    const float rf = d.wheelFront, rr = d.wheelRear;
    c.wheelWidth = std::max(8.0f, std::max(rf, rr) * (d.shape == CAR_SHAPE_TRUCK ? 0.9f : 0.7f));
    float wheelX = width / 2 - c.wheelWidth / 2;
    float zf = d.front - rf - 4.0f, zr = d.back + rr + 4.0f;
    c.bodyFront = d.front - 1.0f;
    c.bodyBack = d.back + 1.0f;
    float clearance = std::max(rf, rr) * 0.5f;
    switch (d.shape)
    {
    case CAR_SHAPE_FORMULA:
        c.bodyHalfWidth = width * 0.16f;
        clearance = 4.0f;
        break;
    case CAR_SHAPE_BUGGY:
        c.bodyHalfWidth = width / 2 - c.wheelWidth - 2.0f;
        clearance = std::max(rf, rr) * 0.8f;
        break;
    case CAR_SHAPE_REVERSIBLE:
        c.bodyHalfWidth = width / 2 - c.wheelWidth - 2.0f;
        c.bodyFront = zf + rf * 0.3f;
        c.bodyBack = zr - rr * 0.3f;
        break;
    case CAR_SHAPE_TRUCK:
        c.bodyHalfWidth = width / 2 - c.wheelWidth * 0.5f;
        clearance = std::max(rf, rr) * 1.2f;
        break;
    case CAR_SHAPE_AIRBOAT:
        c.bodyHalfWidth = width / 2 * 0.7f;
        wheelX = c.bodyHalfWidth - c.wheelWidth / 2 - 2.0f;
        break;
    case CAR_SHAPE_TROLLEY:
        c.bodyHalfWidth = width / 2 - 2.0f;
        wheelX = c.bodyHalfWidth * 0.9f;
        zf = d.front - 20.0f;
        zr = d.back + 20.0f;
        // Room behind the basket for the handle.
        c.bodyBack = d.back + 20.0f;
        break;
    case CAR_SHAPE_SAUCER:
        c.bodyHalfWidth = width / 2;
        wheelX = width / 4;
        zf = length / 4;
        zr = -length / 4;
        break;
    default:
        c.bodyHalfWidth = width / 2 - c.wheelWidth * 0.55f;
        break;
    }
    if (d.shape == CAR_SHAPE_REVERSIBLE)
    {
        // The body sits on the wheels' axis, so either side may face the road.
        c.sill = d.height / 2;
        c.roof = -d.height / 2;
        c.ground = std::max(rf, rr);
    }
    else if (d.shape == CAR_SHAPE_TROLLEY)
    {
        c.sill = 20.0f;
        c.roof = c.sill - d.height;
        c.ground = c.sill + 45.0f;
    }
    else
    {
        c.sill = d.height * 0.35f;
        c.roof = c.sill - d.height;
        c.ground = c.sill + clearance;
    }
    const float z[4] = {zf, zf, zr, zr};
    const float r[4] = {rf, rf, rr, rr};
    for (int i = 0; i < 4; ++i)
    {
        float x = (i % 2 ? 1.0f : -1.0f) * wheelX;
        c.radius[i] = r[i];
        c.wheel[i] = {x, c.ground - r[i], z[i]};
        c.spring[i] = {x * 0.6f, c.wheel[i].y - SPRING_RISE, z[i]};
        c.axle[i] = {x * 0.25f, c.wheel[i].y, z[i]};
    }
    if (d.shape == CAR_SHAPE_SAUCER)
    {
        c.spinner = {0, (c.sill + c.roof) / 2 + 6.0f, 0};
    }
    else
    {
        c.spinner = {0, c.roof - c.bodyHalfWidth * 0.95f - 4.0f, c.bodyBack + 14.0f};
    }
    c.aerial = {-c.bodyHalfWidth * 0.7f, c.roof + 2.0f, c.bodyBack + 0.2f * length};
    return c;
}

float CarSpringLength(const CarDesign& d)
{
    CarLayout layout = LayOutCar(d);
    float dx = layout.wheel[0].x - layout.spring[0].x;
    return std::sqrt(dx * dx + SPRING_RISE * SPRING_RISE);
}

float CarAxleLength(const CarDesign& d)
{
    CarLayout layout = LayOutCar(d);
    return std::fabs(layout.wheel[0].x - layout.axle[0].x);
}

// How far below the body's middle the centre of mass lies. The motor and cells of a toy car
// sit low in its chassis: where the body's middle stands high over a narrow track or a short
// wheelbase, the tyres grip well enough to roll the car in a turn or tip it over its nose under
// braking before they slide, so the weight is put low enough that they slide first.
float CarCentreOfMassDrop(const CarDesign& d)
{
    constexpr float TIP_MARGIN = 2.4f; // above the most grip the tyres give, in g
    const CarLayout layout = LayOutCar(d);
    float arm = std::fabs(layout.wheel[0].x);
    for (int i = 0; i < 4; ++i)
    {
        arm = std::min(arm, std::min(std::fabs(layout.wheel[i].x), std::fabs(layout.wheel[i].z)));
    }
    return std::max(0.0f, layout.ground - arm / TIP_MARGIN);
}

float CarTopSpeedMph(const CarDesign& d)
{
    return 27.0f + 5.0f * d.rating + (d.carClass == CAR_CLASS_GLOW ? 1.5f : 0.0f) + d.speedTweak;
}

float CarAccelerationRating(const CarDesign& d)
{
    return 2.0f + 1.5f * d.rating + (d.carClass == CAR_CLASS_ELECTRIC ? 0.5f : 0.0f);
}

float CarHandlingRating(const CarDesign& d)
{
    float shape = 0.0f;
    switch (d.shape)
    {
    case CAR_SHAPE_FORMULA:
        shape = 0.6f;
        break;
    case CAR_SHAPE_WEDGE:
        shape = 0.3f;
        break;
    case CAR_SHAPE_TRUCK:
    case CAR_SHAPE_TROLLEY:
        shape = -0.6f;
        break;
    case CAR_SHAPE_VAN:
        shape = -0.4f;
        break;
    default:
        break;
    }
    return 2.0f + 1.5f * d.rating + shape;
}

std::string CarParameterText(const CarDesign& d)
{
    CarLayout layout = LayOutCar(d);
    std::string t;
    Line(&t, "{");
    Line(&t, ";==== %s ====", d.name);
    Line(&t, "NAME \"%s\"", d.name);
    Line(&t, "MODEL %d \"%s\"", SLOT_BODY, ModelPath(d, "body.m").c_str());
    Line(&t, "MODEL %d \"%s\"", SLOT_FRONT_WHEEL,
         WheelsShown(d) ? ModelPath(d, "wheelf.m").c_str() : "NONE");
    Line(&t, "MODEL %d \"%s\"", SLOT_REAR_WHEEL,
         WheelsShown(d) ? ModelPath(d, "wheelr.m").c_str() : "NONE");
    Line(&t, "MODEL %d \"%s\"", SLOT_SPRING,
         d.suspension ? ModelPath(d, "spring.m").c_str() : "NONE");
    Line(&t, "MODEL %d \"%s\"", SLOT_AXLE, d.suspension ? ModelPath(d, "axle.m").c_str() : "NONE");
    Line(&t, "MODEL %d \"%s\"", SLOT_SPINNER,
         d.spinner ? ModelPath(d, "spinner.m").c_str() : "NONE");
    Line(&t, "MODEL 6-16 NONE");
    Line(&t, "MODEL %d \"%s\"", SLOT_AERIAL_SECTION,
         d.aerial ? ModelPath(d, "aerial.m").c_str() : "NONE");
    Line(&t, "MODEL %d \"%s\"", SLOT_AERIAL_TOP,
         d.aerial ? ModelPath(d, "aerialt.m").c_str() : "NONE");
    Line(&t, "TPAGE \"%s\"", TexturePath(d).c_str());
    Line(&t, "COLL \"%s\"", ModelPath(d, "hull.hul").c_str());
    Line(&t, "ENVRGB %u %u %u", (d.paint >> 16) & 0xFF, (d.paint >> 8) & 0xFF, d.paint & 0xFF);
    Line(&t, "BESTTIME TRUE");
    Line(&t, "SELECTABLE TRUE");
    Line(&t, "CLASS %d", d.carClass);
    Line(&t, "OBTAIN %d", d.obtain);
    Line(&t, "RATING %d", d.rating);
    float top = CarTopSpeedMph(d);
    Line(&t, "TOPEND %.2f", top * 0.96f);
    Line(&t, "ACC %.2f", CarAccelerationRating(d));
    Line(&t, "WEIGHT %.2f", BodyMass(d));
    Line(&t, "Handling %.2f", CarHandlingRating(d));
    Line(&t, "TRANS %d", d.drive);
    Line(&t, "STEERRATE %.2f", 3.0f + 0.3f * d.rating);
    Line(&t, "STEERMOD 0.4");
    Line(&t, "ENGINERATE %.2f", 4.0f + 0.5f * d.rating);
    Line(&t, "TOPSPEED %.2f", top);
    Line(&t, "MAXREVS %.2f", top * 1.1f);
    Line(&t, "DOWNFORCEMOD %.2f", 2.0f + 0.3f * d.rating);
    // The file's vector is added to the part offsets: parts move up over a lower weight.
    Line(&t, "COM 0 %.2f 0", -CarCentreOfMassDrop(d));
    Line(&t, "WEAPON 0 %.2f %.2f", layout.roof - 10.0f, layout.bodyFront * 0.3f);
    WriteBodyBlock(&t, d, layout);
    for (int w = 0; w < CAR_CORNER_COUNT; ++w)
    {
        WriteWheelBlock(&t, d, layout, w);
    }
    WriteCornerBlocks(&t, d, layout);
    WriteSpecialBlocks(&t, d, layout);
    WriteAiBlock(&t, d);
    Line(&t, "}");
    return t;
}

std::string WithChecksumTrailer(const std::string& text)
{
    char trailer[16];
    snprintf(trailer, sizeof(trailer), "%08X", ComputeCrc32(text.data(), text.size()));
    return text + trailer;
}

std::vector<CarFile> CarFiles(const CarDesign& d)
{
    std::vector<CarFile> files;
    auto Add = [&](const std::string& gamePath, std::vector<uint8_t> bytes)
    { files.push_back({SlashPath(gamePath), std::move(bytes)}); };
    std::string params = WithChecksumTrailer(CarParameterText(d));
    Add(Folder(d) + "\\Parameters.txt", std::vector<uint8_t>(params.begin(), params.end()));
    Add(ModelPath(d, "body.m"), EncodeModelFile(CarBodyMesh(d)));
    if (WheelsShown(d))
    {
        Add(ModelPath(d, "wheelf.m"), EncodeModelFile(CarWheelMesh(d, false)));
        Add(ModelPath(d, "wheelr.m"), EncodeModelFile(CarWheelMesh(d, true)));
    }
    if (d.suspension)
    {
        Add(ModelPath(d, "spring.m"), EncodeModelFile(CarSpringMesh(d)));
        Add(ModelPath(d, "axle.m"), EncodeModelFile(CarAxleMesh(d)));
    }
    if (d.spinner)
    {
        Add(ModelPath(d, "spinner.m"), EncodeModelFile(CarSpinnerMesh(d)));
    }
    if (d.aerial)
    {
        Add(ModelPath(d, "aerial.m"), EncodeModelFile(CarAerialMesh(false)));
        Add(ModelPath(d, "aerialt.m"), EncodeModelFile(CarAerialMesh(true)));
    }
    HullShape hull = BodyHull(d);
    Add(ModelPath(d, "hull.hul"), EncodeHullFile({hull}, BodySpheres(hull)));
    Add(TexturePath(d), EncodeBitmap(PaintCarPage(d, 256), 24, 0));
    std::string mip = TexturePath(d);
    mip.back() = 'q';
    Add(mip, EncodeBitmap(PaintCarPage(d, 128), 24, 0));
    if (d.shape == CAR_SHAPE_TROLLEY)
    {
        // The trolley is always drawn with the page of the shop level's folder.
        Add("levels\\shop1\\trolley.bmp", EncodeBitmap(PaintCarPage(d, 256), 24, 0));
        Add("levels\\shop1\\trolley.bmq", EncodeBitmap(PaintCarPage(d, 128), 24, 0));
    }
    return files;
}

int WriteCarFolder(const std::string& root, const CarDesign& design)
{
    for (const CarFile& f : CarFiles(design))
    {
        if (f.bytes.empty() || !WriteDataFile(root, f.path, f.bytes.data(), f.bytes.size()))
        {
            return 0;
        }
    }
    return 1;
}

int BuildCarFiles(const std::string& root)
{
    for (const CarDesign& d : BuiltInCarDesigns())
    {
        if (!WriteCarFolder(root, d))
        {
            return 0;
        }
    }
    return 1;
}
