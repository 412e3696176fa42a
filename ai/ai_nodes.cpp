#include "ai/ai_nodes.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void LoadAiZones(const char*)
{
    NotePlaceholderCall("LoadAiZones");
}

void LoadAiNodes(const char*)
{
    NotePlaceholderCall("LoadAiNodes");
}

void AssignAiNodesToZones()
{
    NotePlaceholderCall("AssignAiNodesToZones");
}

void FreeAiNodes()
{
    NotePlaceholderCall("FreeAiNodes");
}

void FreeAiZones()
{
    NotePlaceholderCall("FreeAiZones");
}
