// The type names of the world, the game rules and the vehicles, in their start-up order.
//
// Type ids are HashTypeName of these exact names: they key message maps, travel in network
// frames and are stored as class ids in mission files, so every name is part of the program's
// external interface. The classes themselves build their records on first use (KX_ENTITY_CLASS,
// KX_TYPE_RECORD); WorldTypeNames is the one ordered list of them, built inside a function on
// first use and never rebuilt, so no record depends on the order in which files are linked.
//
// The one thing to know: kxTLData has an id but no name record (hasName false).
#pragma once

#include "engine/core/TypeRecord.h"

#include <cstdint>
#include <vector>

struct WorldTypeName
{
    const char* name;
    int32_t id;
    bool isMessage; // a message type rather than a class
    bool hasName;   // false only for kxTLData
};

// Every type name of the world, game and vehicles, in start-up order.
const std::vector<WorldTypeName>& WorldTypeNames();
