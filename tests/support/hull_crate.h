// A crate as the game's hull props are built: one box hull for the pair test, and a sphere at each
// corner, inside the box and touching its faces, for the world test and for its side of the pair
// test. The model arrays live here; a body's skin points at them, as it would at a loaded model.
#pragma once
#include "physics/collision_skin.h"
#include "physics/rigid_body.h"
#include "tools/databuild/hull_files.h"

struct CrateModel
{
    HullShape Shape;
    ConvexHull Hull;
    CollisionSphere Spheres[8];
    Vector Half;
};

// A box of half sizes half with corner spheres of the given radius (at most the smallest half).
inline void MakeCrateModel(CrateModel* model, Vector half, float radius)
{
    model->Half = half;
    model->Shape = MakeBoxHull(half);
    model->Hull = {static_cast<int16_t>(model->Shape.planes.size()), model->Shape.planes.data(),
                   {-half.x, half.x, -half.y, half.y, -half.z, half.z}};
    for (int k = 0; k < 8; ++k)
    {
        Vector c = {(k & 1) ? half.x - radius : radius - half.x,
                    (k & 2) ? half.y - radius : radius - half.y,
                    (k & 4) ? half.z - radius : radius - half.z};
        model->Spheres[k] = {c, radius};
    }
}

// A hull body of the crate with a solid box's inertia, placed at a pose; 0 when its skin could not
// be made.
inline int SetCrateBody(RigidBody* b, CrateModel* model, float mass, const Vector& at,
                        const Matrix& pose)
{
    InitBody(b);
    SetPointMass(b, mass);
    b->Shape = BODY_SHAPE_HULL;
    b->Skin.ModelHulls = &model->Hull;
    b->Skin.HullCount = 1;
    b->Skin.ModelSpheres = model->Spheres;
    b->Skin.SphereCount = 8;
    SetSkinBounds(&b->Skin);
    if (!CopyCollisionSkin(&b->Skin))
    {
        return 0;
    }
    const Vector& h = model->Half;
    const float k = mass / 3.0f;
    Matrix inertia = {{k * (h.y * h.y + h.z * h.z), 0, 0},
                      {0, k * (h.x * h.x + h.z * h.z), 0},
                      {0, 0, k * (h.x * h.x + h.y * h.y)}};
    if (!SetBodyInertia(b, &inertia))
    {
        return 0;
    }
    PlaceBody(b, &at, &pose);
    return 1;
}
