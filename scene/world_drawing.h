// Drawing the world mesh for one camera pass: cubes culled against the view and the visibility
// boxes, sorted near to far, lit, transformed on the processor and handed to the polygon
// buckets (opaque), the sorted list (translucent) and the environment buckets; the near part
// unfogged, the far part fogged, the mirror reflections last.
#pragma once
#include "scene/world_mesh.h"

#include <cstdint>

// The cubes of this pass that passed culling, near to far.
extern int16_t VisibleCubeCount;
// 0 while the unfogged cubes are drawn, 1 afterwards.
extern int16_t WorldFogPhase;
// POLY_ENV while the environment setting is on, else 0.
extern int16_t WorldEnvMask;
// Set by the developer wireframe switch: the race frame then draws the cube edges.
extern int32_t WireframeFlag;
// Developer statistics, kept only outside the consumer build: big cubes that passed culling
// this pass, and triangles submitted since the last render-state reset (a quad counting two).
extern int32_t WorldBigCubesDrawn;
extern int32_t WorldTriangleCount;

void DrawWorld();
void DrawWorldCube(WorldCube* cube);
void DrawWorldCubeMirror(WorldCube* cube);
void DrawWorldWireframe();
void DrawWorldCubeEdges(const WorldCube* cube);
// Once per race frame: every texture animation by the frame time, at most one frame a call.
void UpdateTextureAnims();

// The vertex transforms (alternate positions, outcodes, fog) and the submitters.
void TransformWorldCube(WorldMesh* mesh);
void TransformWorldCubeFog(WorldMesh* mesh);
void TransformWorldCubeClip(WorldMesh* mesh);
void TransformWorldCubeClipFog(WorldMesh* mesh);
void TransformWorldCubeAlt(WorldMesh* mesh);
void TransformWorldCubeAltFog(WorldMesh* mesh);
void TransformWorldCubeAltClip(WorldMesh* mesh);
void TransformWorldCubeAltClipFog(WorldMesh* mesh);
void TransformMirrorVerts(WorldMesh* mesh);
void TransformMirrorVertsAlt(WorldMesh* mesh);
void SubmitWorldPolys(WorldMesh* mesh, int lights);
void SubmitWorldPolysClip(WorldMesh* mesh, int lights);
void SubmitWorldPolysNear(WorldMesh* mesh, int lights);
void SubmitMirrorPolys(WorldMesh* mesh, int lights);

// The level's sky box, on while the level has one; and the tint of a camera under water.
extern int32_t SkyBoxOn;
void DrawSkyBox();
void DrawWaterTint();
