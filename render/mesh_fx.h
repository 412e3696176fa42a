// Per-frame lists of callbacks that deform the world mesh or the models being drawn. Objects
// register during their update; the world drawer and the model paths run them while drawing.
#pragma once
#include "maths/matrix.h"

#include <cstdint>

struct GameObject;
struct Model;

constexpr int MESH_FX_LIST_SIZE = 320;

typedef int (*WorldMeshFxFunction)(GameObject* object);
typedef void (*ModelMeshFxFunction)(GameObject* object);

struct WorldMeshFxCallback
{
    WorldMeshFxFunction callback;
    GameObject* object;
};

struct ModelMeshFxCallback
{
    ModelMeshFxFunction callback;
    GameObject* object;
};

struct WorldMeshFxListRecord
{
    WorldMeshFxCallback entries[MESH_FX_LIST_SIZE];
    int32_t count;
};

struct ModelMeshFxListRecord
{
    ModelMeshFxCallback entries[MESH_FX_LIST_SIZE];
    int32_t count;
};

extern WorldMeshFxListRecord WorldMeshFxList;
extern ModelMeshFxListRecord ModelMeshFxList;

// The model being drawn while the model callbacks run.
extern const Model* MeshFxModel;
extern const Matrix* MeshFxMatrix;
extern const Vector* MeshFxPosition;
extern uint16_t MeshFxDrawFlags;

void ResetMeshFxLists();
// Both ignore the addition once their list holds MESH_FX_LIST_SIZE entries.
void AddWorldMeshFx(WorldMeshFxFunction callback, GameObject* object);
void AddModelMeshFx(ModelMeshFxFunction callback, GameObject* object);
// Calls every world entry in order; the world drawer runs it once the visible cubes are known.
void RunWorldMeshFx();
// Records what is being drawn, then calls every model entry in order.
void RunModelMeshFx(const Model* model, const Matrix* matrix, const Vector* position,
                    uint16_t drawFlags);
