// Where every car is on the track: its zone, the racing-line node it is in and how far along
// it, refreshed each AI tick for computer cars and each frame for the others.
#pragma once

struct Player;

// The distance FindCurrentNode searches along the route from the car's node.
constexpr float CAR_TRACKING_NODE_SEARCH = 2000.0f;

void UpdateCarTracking(Player* player);
