// The race-position nodes (.pan) that measure each car's way round the track.
#pragma once

void LoadPositionNodes(const char* path);
void FreePositionNodes();
