// Arbitrary bytes as a level's race-position file: the reader must stay inside them and keep
// only nodes whose links point into the table, and matching a car to them must stay bounded.
// Seeds: levels *.pan
#include "platform/message_box.h"
#include "race/position_nodes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    int loaded = LoadPositionNodesFromMemory(data, size, "fuzz.pan");
    const PositionNodeTableRecord& t = PositionNodeTable;
    if (!loaded && (t.Count || t.Nodes))
    {
        __builtin_trap();
    }
    if (t.Count && (t.StartNode < 0 || t.StartNode >= t.Count || !(t.TrackLength > 0.0f)))
    {
        __builtin_trap();
    }
    for (int32_t i = 0; i < t.Count; ++i)
    {
        const PositionNode& n = t.Nodes[i];
        for (int k = 0; k < POSITION_NODE_LINKS; ++k)
        {
            for (const PositionNode* link : {n.Previous[k], n.Next[k]})
            {
                if (link && (link < t.Nodes || link >= t.Nodes + t.Count))
                {
                    __builtin_trap();
                }
            }
        }
        if (!std::isfinite(n.Position.x) || !std::isfinite(n.Distance))
        {
            __builtin_trap();
        }
    }
    if (t.Count)
    {
        Vector at = t.Nodes[t.Count - 1].Position;
        if (FindNearestPositionNode(&at) < 0)
        {
            __builtin_trap();
        }
    }
    FreePositionNodes();
    return 0;
}
