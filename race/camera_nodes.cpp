/*
 * Reads a level's camera nodes into a shared table and finds the nearest one that can be seen from
 * a point. Each node gets its visibility mask on loading, so the visiboxes must be in place before
 * LoadCameraNodes runs. The search compares those masks with what is hidden from the point.
 */
#include "race/camera_nodes.h"

#include "level/level_load.h"
#include "scene/visiboxes.h"

#include <cstring>

CameraNode CameraNodes[CAMERA_NODE_MAX];
int32_t RailReversed = 0;
CameraNode* NodeCameraNode = nullptr;

namespace
{
constexpr float FIXED_ONE = 65536.0f;
constexpr float ZOOM_SCALE = 0.001f;
constexpr float FAR_NODE = 1000000.0f;

int32_t ReadInt(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

int LoadCameraNodes(FILE* file)
{
    uint8_t word[4];
    if (fread(word, 1, 4, file) != 4)
    {
        return -1;
    }
    // Checked before any record is read, so a bad count cannot run past the table.
    int32_t count = ReadInt(word);
    if (count < 0 || count > CAMERA_NODE_MAX)
    {
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t r[CAMERA_NODE_RECORD_BYTES];
        if (fread(r, 1, sizeof r, file) != sizeof r)
        {
            return -1;
        }
        CameraNode& n = CameraNodes[i];
        n.Type = ReadInt(r);
        n.Position = {ReadInt(r + 4) / FIXED_ONE, ReadInt(r + 8) / FIXED_ONE,
                      ReadInt(r + 12) / FIXED_ONE};
        // Stored in thousandths: 250 becomes 0.25.
        n.ZoomRate = static_cast<float>(ReadInt(r + 16)) * ZOOM_SCALE;
        n.Link = ReadInt(r + 20);
        n.DirectionRule = ReadInt(r + 28);
        n.Id = ReadInt(r + 32);
        // A box of no size, so the mask describes the node's exact position.
        VisiBounds point = {n.Position.x, n.Position.x, n.Position.y,
                            n.Position.y, n.Position.z, n.Position.z};
        n.VisiMask = GetVisiboxMask(&point);
    }
    // The cameras follow links without looking: one outside the file's nodes refuses the file.
    for (int32_t i = 0; i < count; ++i)
    {
        if (CameraNodes[i].Link < -1 || CameraNodes[i].Link >= count)
        {
            return -1;
        }
    }
    // The count is only returned, and -1 can leave the table partly overwritten.
    return count;
}

CameraNode* FindNearestCameraNode(const Vector* point, int32_t type)
{
    // UpdateVisiboxes replaces the shared hidden state, so it is saved here and restored after the
    // search; otherwise a camera search would change what other code sees as hidden.
    uint64_t keptMask = HiddenVisiMask;
    int32_t keptCount = HiddenCubeBoxCount;
    const VisiboxRegion* keptBoxes[VISIBOX_MAX];
    memcpy(keptBoxes, HiddenCubeBoxes, sizeof keptBoxes);
    UpdateVisiboxes(point);
    uint64_t hidden = HiddenVisiMask;
    CameraNode* best = nullptr;
    float bestDistance = FAR_NODE;
    for (int32_t i = 0; i < CameraNodeCount; ++i)
    {
        CameraNode& n = CameraNodes[i];
        if ((n.VisiMask & hidden) || (type != -1 && n.Type != type))
        {
            continue;
        }
        Vector d = SubtractVectors(n.Position, *point);
        float distance = VectorLength(&d);
        // Equal distances keep the earlier node; null means nothing suitable lies within FAR_NODE.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = &n;
        }
    }
    HiddenVisiMask = keptMask;
    HiddenCubeBoxCount = keptCount;
    memcpy(HiddenCubeBoxes, keptBoxes, sizeof keptBoxes);
    return best;
}
