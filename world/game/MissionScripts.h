// kxMissionScripts: what the script game asks of the mission-script reader.
//
// The mission scripts are read and their nodes made by the script layer, which sits above the
// world; the script game reaches them through this interface. The program hands the game screen
// one implementation at start-up; without one, no script loads and the game runs an empty
// mission.
//
// The one thing to know: ReadScript creates the file's nodes in the given scene and, when it
// read a valid script, replaces rootIds by the ids of the file's root nodes; a missing, short or
// damaged file leaves rootIds as it was (the reader logs why).
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <vector>

class kxScene;

class kxMissionScripts
{
public:
    virtual ~kxMissionScripts() = default;

    // Builds the node factory table once; later calls do nothing.
    virtual void BuildNodeFactoryTable() = 0;
    // Reads a ".kxScript" with its links into the scene.
    virtual void ReadScript(kxScene& scene, const kxString& path, std::vector<int32_t>& rootIds) = 0;
};
