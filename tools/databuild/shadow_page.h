// The shadow page: one soft car-shaped shadow in each cell the car shadow table names, and the
// tyre strip the skid marks are cut from.
#pragma once
#include <cstdint>

// Under the darkening blend a brighter texel darkens more; black leaves the ground as it is.
// u and v run 0..1 over the page, v downwards.
uint32_t ShadowPageTexel(float u, float v);
