// The demo city: a seeded, generated town that the sample data builder ships as
// "Maps\World.KXW", with the textures, shaders and decoration models it uses.
//
// A grid of blocks with a ring road, junctions and sidewalks, walled in at the plate's edge;
// buildings of varied height and colour; road and traffic graphs with lanes both ways; a
// pedestrian path graph; a decoration graph with movers; traffic lights at the junctions, street
// lamps, bonuses, hit-sound objects, knock-over objects, leaves, a water area and the mission
// helpers. The collision mesh is the drawn ground, wall and building geometry, so a car can
// drive the streets.
//
// The one thing to know: the same seed gives the same bytes.
#pragma once

#include "tools/worldmaker/WorldWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace worldmaker
{

struct DemoCityOptions
{
    uint32_t seed = 1;
    int32_t blocksX = 5, blocksZ = 5; // blocks inside the ring road
    float blockSize = 400.0f;         // kerb to kerb
    float roadWidth = 120.0f;         // between the blocks, sidewalks included
    // The wall round the plate's edge, outside the ring road.
    float edgeWallThickness = 10.0f;
    float edgeWallHeight = 40.0f;
};

WorldFile MakeDemoCity(const DemoCityOptions& options = DemoCityOptions());

// Adds "Maps/World.KXW" and the city's textures ("Textures/..."), shader descriptions and
// programs ("Shaders/...") and decoration models ("Models/A.KXM", ...) to files.
void AddDemoCitySamples(std::map<std::string, std::vector<uint8_t>>& files);

} // namespace worldmaker
