// The ten best times of each track variant.
#pragma once
#include <cstdint>

void LoadBestTimes(int32_t level, int32_t mirrored, int32_t reversed);
void SaveBestTimes();
