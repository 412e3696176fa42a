/*
 * Derives evenly spaced race-position nodes along a loop level's centreline and writes them to
 * disk, once for each driving direction. BuildPositionNodeFiles walks the built-in levels, has
 * DerivePositionNodes fill the node data and passes it through EncodePositionNodeFile before
 * writing.
 */
#include "tools/databuild/position_node_files.h"

#include "level/level_list.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_design.h"

#include <cmath>
#include <string>

namespace
{
// Well inside the limit, so rounding the count never stretches a gap past it.
constexpr float NODE_SPACING = 250.0f;
} // namespace

// Clears the output first, so a failed call leaves no nodes behind.
int DerivePositionNodes(int level, int reversed, PositionNodeData* out)
{
    *out = PositionNodeData{};
    const LevelDesign* design = GetLevelDesign(level);
    if (!design || design->kind != LEVEL_DESIGN_LOOP)
    {
        return 0;
    }
    LevelGeometry g;
    // Written as a negated comparison so that a NaN length is refused as well as zero or less.
    if (!BuildLevelGeometry(design, &g) || !(g.length > 0.0f))
    {
        return 0;
    }
    // Rounding up keeps gaps at or below the spacing: a 1100 unit loop gives 4.4, so 5 nodes 220
    // apart. Their distances are 0, 880, 660, 440 and 220.
    int count = static_cast<int>(std::ceil(g.length / NODE_SPACING));
    if (count < 3)
    {
        // With fewer than three nodes, a node's previous and next links would name the same node.
        count = 3;
    }
    float spacing = g.length / static_cast<float>(count);
    out->nodes.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        float along = spacing * static_cast<float>(i);
        PositionNodeFileRecord& node = out->nodes[static_cast<size_t>(i)];
        node.position = SampleCentreline(g, along, reversed).position;
        // The start line itself is 0 to go; just past it a whole lap is left.
        node.distance = i == 0 ? 0.0f : g.length - along;
        for (int k = 0; k < 4; ++k)
        {
            // -1 marks an unused link; a simple loop fills only slot 0.
            node.previous[k] = -1;
            node.next[k] = -1;
        }
        // Adding count before the remainder keeps node 0 from going negative: with 5 nodes it
        // links back to 4.
        node.previous[0] = (i + count - 1) % count;
        node.next[0] = (i + 1) % count;
    }
    out->startNode = 0;
    out->trackLength = g.length;
    return 1;
}

std::vector<uint8_t> EncodePositionNodeFile(const PositionNodeData& data)
{
    std::vector<uint8_t> out;
    PutU32(&out, static_cast<uint32_t>(data.nodes.size()));
    PutU32(&out, static_cast<uint32_t>(data.startNode));
    PutFloat(&out, data.trackLength);
    for (const PositionNodeFileRecord& node : data.nodes)
    {
        PutVector(&out, node.position);
        PutFloat(&out, node.distance);
        for (int32_t link : node.previous)
        {
            PutU32(&out, static_cast<uint32_t>(link));
        }
        for (int32_t link : node.next)
        {
            PutU32(&out, static_cast<uint32_t>(link));
        }
    }
    return out;
}

int BuildPositionNodeFiles(const std::string& root)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const LevelDesign* design = GetLevelDesign(level);
        if (!design || design->kind != LEVEL_DESIGN_LOOP)
        {
            // Levels without a loop are skipped here, so a zero from DerivePositionNodes below is
            // a real failure and stops the build.
            continue;
        }
        std::string dir = LevelInfoTable[level].Directory;
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            PositionNodeData data;
            if (!DerivePositionNodes(level, reversed, &data))
            {
                return 0;
            }
            std::string path = "levels/" + dir + "/" + (reversed ? "reversed/" : "") + dir + ".pan";
            std::vector<uint8_t> bytes = EncodePositionNodeFile(data);
            if (!WriteDataFile(root, path, bytes.data(), bytes.size()))
            {
                return 0;
            }
        }
    }
    return 1;
}
