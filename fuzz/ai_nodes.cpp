// Arbitrary bytes as a level's racing-line file: the reader must stay inside them, keep every
// link inside the table and leave a graph that every walk over it leaves again.
// Seeds: levels *.fan
#include "ai/ai_nodes.h"
#include "objects/objects.h"
#include "platform/message_box.h"
#include "race/players.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
bool InTable(const AiNode* n)
{
    return !n || (n >= AiNodeTable.Nodes && n < AiNodeTable.Nodes + AiNodeTable.Count);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    int loaded = LoadAiNodesFromMemory(data, size, "fuzz.fan");
    if (!loaded && (AiNodeTable.Count || AiNodeTable.Nodes))
    {
        __builtin_trap();
    }
    for (int32_t i = 0; i < AiNodeTable.Count; ++i)
    {
        const AiNode& n = AiNodeTable.Nodes[i];
        for (int k = 0; k < 2; ++k)
        {
            if (!InTable(n.Next[k]) || !InTable(n.Previous[k]))
            {
                __builtin_trap();
            }
        }
        if (!(n.Width >= AI_NODE_MIN_WIDTH) || !std::isfinite(n.Length))
        {
            __builtin_trap();
        }
    }
    if (AiNodeTable.Count > 0)
    {
        static Player player;
        static GameObject body;
        memset(&player, 0, sizeof(player));
        memset(&body, 0, sizeof(body));
        player.CarBody = &body;
        body.Body.Position = AiNodeTable.Nodes[0].RacingPoint;
        player.Ai.CurrentNode = &AiNodeTable.Nodes[0];
        FindCurrentNode(&player, 1e30f);
        Vector target;
        GetLookAheadPoint(&player, 1e30f, &target);
    }
    FreeAiNodes();
    return 0;
}
