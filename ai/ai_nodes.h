// The computer drivers' track zones (.taz) and racing-line nodes (.fan).
#pragma once

void LoadAiZones(const char* path);
void LoadAiNodes(const char* path);
void AssignAiNodesToZones();
void FreeAiNodes();
void FreeAiZones();
