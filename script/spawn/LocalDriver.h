// The player at this machine's keys: a human driver for a player record, bound to the game
// camera, the player made the running game's local player.
//
// Used by the racing modes' start and the multiplayer create-car node, which make the record
// themselves.
//
// The one thing to know: without a game screen (tools, tests) there is no camera and no game;
// the driver is made and bound all the same. Main thread only.
#pragma once

class kxHumanDriver;
class kxPlayer;
class kxScene;

// Adds a human driver to the scene and binds it to the player (none when the scene refused it).
kxHumanDriver* AttachLocalHumanDriver(kxScene& scene, kxPlayer& player);
