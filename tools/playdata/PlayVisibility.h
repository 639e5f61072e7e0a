// The play data's visibility file: "Maps\World.KXV" for the world of a data folder, computed by
// the program itself.
//
// The program runs in-process as a player would start it for testing ("-F -M -TEST", SDL's
// offscreen video driver, the dummy sound driver); once its game screen has loaded the world,
// the console command VISCOMPILE runs the compile at the default split count and writes the
// file, and the program exits. The world's entities are thus numbered exactly as in the game.
//
// The one thing to know: the compile takes tens of seconds, so it runs only when the folder's
// file was not computed from the same inputs: a key over the world file, the unit box, its
// shader and the split count is kept beside it ("Maps\World.KXV.key"). One program run per
// process, so call this once, last, from a tool of its own (kx_make_play_data).
#pragma once

#include <cstdint>
#include <string>

namespace playdata
{

// The key of the inputs the compile of the folder would read (0 when the world is missing).
uint64_t VisibilityKey(const std::string& folder);

// Writes "Maps/World.KXV" into folder (which holds the rest of the play data) unless its key
// is current. False, with a line on stderr, when the program could not compute it.
bool WriteVisibility(const std::string& folder);

} // namespace playdata
