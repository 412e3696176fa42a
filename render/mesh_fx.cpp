/*
 * Keeps two fixed lists of callbacks, each paired with an object, and calls them in the order they
 * were added. Running a list does not empty it, so entries repeat on each run until
 * ResetMeshFxLists. Additions to a full list are silently dropped.
 */
#include "render/mesh_fx.h"

WorldMeshFxListRecord WorldMeshFxList;
ModelMeshFxListRecord ModelMeshFxList;

// Hand the current mesh to the model callbacks, which receive only their object. The pointers are
// borrowed and stay set after the run, so use them only inside a callback.
const Model* MeshFxModel;
const Matrix* MeshFxMatrix;
const Vector* MeshFxPosition;
uint16_t MeshFxDrawFlags;

void ResetMeshFxLists()
{
    WorldMeshFxList.count = 0;
    ModelMeshFxList.count = 0;
}

void AddWorldMeshFx(WorldMeshFxFunction callback, GameObject* object)
{
    if (WorldMeshFxList.count >= MESH_FX_LIST_SIZE)
    {
        return;
    }
    WorldMeshFxList.entries[WorldMeshFxList.count++] = {callback, object};
}

void AddModelMeshFx(ModelMeshFxFunction callback, GameObject* object)
{
    if (ModelMeshFxList.count >= MESH_FX_LIST_SIZE)
    {
        return;
    }
    ModelMeshFxList.entries[ModelMeshFxList.count++] = {callback, object};
}

// Entries added by a callback while the list runs wait for the next run.
void RunWorldMeshFx()
{
    int count = WorldMeshFxList.count;
    for (int i = 0; i < count; ++i)
    {
        const WorldMeshFxCallback& e = WorldMeshFxList.entries[i];
        if (e.callback)
        {
            e.callback(e.object);
        }
    }
}

void RunModelMeshFx(const Model* model, const Matrix* matrix, const Vector* position,
                    uint16_t drawFlags)
{
    MeshFxModel = model;
    MeshFxMatrix = matrix;
    MeshFxPosition = position;
    MeshFxDrawFlags = drawFlags;
    // Fixed before the loop, so a callback that adds entries cannot lengthen this run.
    int count = ModelMeshFxList.count;
    for (int i = 0; i < count; ++i)
    {
        const ModelMeshFxCallback& e = ModelMeshFxList.entries[i];
        if (e.callback)
        {
            e.callback(e.object);
        }
    }
}
