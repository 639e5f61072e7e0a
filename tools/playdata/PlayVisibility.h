// The play data the program makes itself: the visibility file "Maps\World.KXV" and the
// minimap's picture "Textures\Map.KXT" for the world of a data folder.
//
// The program runs in-process as a player would start it for testing ("-F -M -TEST", SDL's
// offscreen video driver, the dummy sound driver) over a world loaded without a visibility
// file; once its game screen has loaded the world, it bakes the map from above (the testers'
// map bake, made into the minimap's picture by tools/playdata/PlayMap.h), the console command
// VISCOMPILE runs the compile at the default split count and writes the file, and the program
// exits. The world's entities are thus numbered exactly as in the game, and the map is framed
// exactly as the game frames the minimap.
//
// The one thing to know: the compile takes tens of seconds and a run loads the whole town, so
// each file is made only when it was not made from the same inputs: a key over the world file,
// the unit box, its shader and the split count is kept beside the visibility file
// ("Maps\World.KXV.key"), one over the packed data and the shader files beside the map
// ("Textures\Map.KXT.key"). One program run per call.
#pragma once

#include <cstdint>
#include <string>

namespace playdata
{

// The key of the inputs the compile of the folder would read (0 when the world is missing).
uint64_t VisibilityKey(const std::string& folder);

// The key of the inputs the map bake of the folder would read (0 when the packed data is missing).
uint64_t MinimapKey(const std::string& folder);

// Writes "Textures/Map.KXT" and, with visibility, "Maps/World.KXV" into folder (which holds the
// rest of the play data), each unless its key is current, in one program run. False, with a line
// on stderr, when the program could not make one of them.
bool WriteProgramMadeData(const std::string& folder, bool visibility = true);

} // namespace playdata
