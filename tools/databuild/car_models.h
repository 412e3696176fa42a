// The part models of the built-in cars.
#pragma once
#include "tools/databuild/car_design.h"
#include "tools/databuild/model_files.h"

// The car drawing picks among five levels of detail by distance.
constexpr int CAR_DETAIL_LEVELS = 5;

MeshModel CarSpringMesh(const CarDesign& design);
MeshModel CarAxleMesh(const CarDesign& design);
MeshModel CarSpinnerMesh(const CarDesign& design);
MeshModel CarAerialMesh(bool top);
float CarSpringLength(const CarDesign& design);
float CarAxleLength(const CarDesign& design);

// Where a shape's side windows lie on its side picture: z and height fractions of the body.
struct CarWindowBand
{
    bool present;
    float z0, z1, belt, top;
};
CarWindowBand CarWindows(CarBodyShape shape);
