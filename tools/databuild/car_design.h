// The built-in cars: one description each, from which every file of the car follows (its
// parameter file, part models, texture page with its mips and collision hull).
#pragma once
#include "maths/vector.h"

#include <cstdint>
#include <string>
#include <vector>

// How the body is shaped.
enum CarBodyShape
{
    CAR_SHAPE_BUGGY,      // open tub with a roll cage and a rear wing
    CAR_SHAPE_TRUCK,      // tall body high above big wheels
    CAR_SHAPE_COUPE,      // low, long bonnet, short cabin
    CAR_SHAPE_TOURING,    // saloon with a boot spoiler
    CAR_SHAPE_FORMULA,    // open wheels, nose, front and rear wings
    CAR_SHAPE_VAN,        // box body, flat front
    CAR_SHAPE_PICKUP,     // cab and open bed
    CAR_SHAPE_HATCH,      // short, tall tail
    CAR_SHAPE_WEDGE,      // low doorstop sports car
    CAR_SHAPE_ROADSTER,   // open two-seater with a windscreen
    CAR_SHAPE_REVERSIBLE, // flat slab inside huge wheels, drives either way up
    CAR_SHAPE_AIRBOAT,    // hull with a fan in a cage at the back
    CAR_SHAPE_TROLLEY,    // wire basket on castors
    CAR_SHAPE_BUBBLE,     // tiny round car
    CAR_SHAPE_SAUCER,     // disc with a dome
    CAR_SHAPE_CUBE,       // soft box
};

// The pattern painted along the sides.
enum CarLivery
{
    CAR_LIVERY_PLAIN,
    CAR_LIVERY_STRIPE, // one band along the side
    CAR_LIVERY_TWIN,   // two thin bands
    CAR_LIVERY_CHECKS, // a row of checks
    CAR_LIVERY_FLAMES, // a zigzag up from the sill
    CAR_LIVERY_SPOTS,  // big round spots
};

struct CarDesign
{
    const char* folder; // below cars\ .
    const char* name;
    int32_t carClass; // CarClass
    int32_t rating;
    int32_t obtain;
    CarBodyShape shape;
    CarLivery livery;
    // The shadow box: x of the sides, z of the front and back.
    float left, right, front, back;
    uint32_t paint, trim; // 0x00RRGGBB
    int number;           // painted on the side; 0 none
    float height;         // of the body from sill to roof
    float wheelFront, wheelRear; // radii
    int drive;                   // Transmission: powered wheels
    bool suspension;             // springs and axles are drawn
    bool aerial;
    bool spinner;
    float speedTweak; // mph beside what class and rating give, -1 to 2.5
};

// Where a car's parts lie, derived from its description (model space: x right, y down, z
// forward; the origin is the centre of mass).
struct CarLayout
{
    float bodyHalfWidth;
    float bodyFront, bodyBack;
    float sill, roof;  // y of the body's bottom and top
    float ground;      // y of the road under the wheels at rest
    float wheelWidth;
    Vector wheel[4];   // centres: 0 front left, 1 front right, 2 rear left, 3 rear right
    float radius[4];
    Vector spring[4];  // tops of the springs
    Vector axle[4];    // inner ends of the axles
    Vector spinner;
    Vector aerial;
};
CarLayout LayOutCar(const CarDesign& design);

const std::vector<CarDesign>& BuiltInCarDesigns();
// Cars that only tests read, written outside the shipped data.
CarDesign TestCarDesign(const char* folder);

// A built file of a car: path below the data root (with slashes), bytes.
struct CarFile
{
    std::string path;
    std::vector<uint8_t> bytes;
};

// Every file of one car; the texture's folder is the car's own unless textureFolder names
// another (below the data root, with slashes).
std::vector<CarFile> CarFiles(const CarDesign& design);
// The parameter file's text without its trailer, and with it.
std::string CarParameterText(const CarDesign& design);
std::string WithChecksumTrailer(const std::string& text);
// The meshes of the body and of a wheel, as written.
struct MeshModel;
MeshModel CarBodyMesh(const CarDesign& design);
MeshModel CarWheelMesh(const CarDesign& design, bool rear);
// Writes every file of the car below root; 1 on success.
int WriteCarFolder(const std::string& root, const CarDesign& design);

// The performance the files give a car of its class and rating.
float CarTopSpeedMph(const CarDesign& design);
float CarAccelerationRating(const CarDesign& design);
float CarHandlingRating(const CarDesign& design);
float CarCentreOfMassDrop(const CarDesign& design);
