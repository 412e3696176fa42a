// The place a theme's race tracks run through: its furniture and fittings at their real size
// (houses, shelves, plinths, benches, vents, toys, barrels, funnels), laid out once in the world
// frame both tracks of the theme share, with the place's own ground under them.
//
// A level keeps every piece of its place but those its own road and that road's clearance run
// through, so the two tracks of a theme pass the same things at the same places. What a car can
// reach from the road is solid; what it cannot is only drawn.
//
//   std::vector<PlacePiece> place;
//   BuildThemePlace(theme, &place);                 // the whole place, every level of the theme
//   AddPlaceSurfaces(geometry, first, &surfaces);   // this level's share, after its road
#pragma once
#include "tools/databuild/level_design.h"

#include <vector>

enum PlaceShape
{
    PLACE_BOX,   // a box on its base
    PLACE_DRUM,  // an upright six-sided drum, halfAlong its radius
    PLACE_GABLE, // a pitched roof on its base: the ridge runs along the axis, height its rise
};

struct PlacePiece
{
    int shape;
    int sideKind, topKind; // LevelSurfaceKind of its sides and of its top
    Vector base;           // the middle of its underside (y grows downwards)
    Vector axis;           // unit horizontal: the box's length runs along it
    float halfAlong, halfAcross, height;
    float tile;  // world units one texture tile covers on its faces
    int hanging; // it stands clear of the ground: its underside is drawn
    int item;    // pieces of one item (a house and its roof) stay or go together
    int ceiling; // the ceiling or part of its frame: kept over every road, never solid
};

// Clear space a piece keeps from every surface of the road (road, kerb, verge, walls, fronts,
// tunnels, lamps), seen from above, unless it is this far above the road.
constexpr float PLACE_ROAD_CLEARANCE = 100.0f;
constexpr float PLACE_HEADROOM = 600.0f;
// A car that leaves the road can reach things this far out from the drivable surface, and up to
// this far above it.
constexpr float PLACE_REACH = 600.0f;
constexpr float PLACE_REACH_UP = 400.0f;

// The height (y) of the ground the theme's place stands on: just under its lowest road.
float GetThemeGroundY(int theme);

// Indoors, the height (y) of the ceiling or roof over the theme's whole place, which its lamps
// hang from: 1 and *y. 0 outdoors.
int GetThemeCeilingY(int theme, float* y);
// The ceiling's frame and the lamps' cords fill this much under the ceiling; nothing else of a
// level reaches into it.
constexpr float PLACE_CEILING_DEPTH = 50.0f;

// Where the theme's place is a ship: 1 and, unless null, the outline seen from above of its
// side, convex, round every road of the theme, in pieces at most a ground square long. Its
// deck, side, rail and the sea round it are the same for every level of the theme. 0 elsewhere.
int GetThemeHull(int theme, std::vector<Vector>* outline);

// Every piece of the theme's place, the same for every level of the theme.
void BuildThemePlace(int theme, std::vector<PlacePiece>* out);

// Appends the place's ground, its ceiling indoors and the pieces of the level's place clear of the road drawn in
// surfaces[first..]; every one carries LEVEL_SURFACE_PLACE.
void AddPlaceSurfaces(const LevelGeometry& geometry, size_t first,
                      std::vector<LevelSurface>* surfaces);
