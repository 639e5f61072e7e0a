// LinkKind: the four kinds of link a node box draws and edits.
//
// Normal links fire nodes; the others name the nodes a node acts on (Subject), aims at
// (Target) or fires instead (Alternate). Which of a game node's id lists and fields each kind
// edits is each node kind's choice (editor/nodes/NodeRow.h).
#pragma once

#include <cstdint>

enum class LinkKind : int32_t
{
    Normal = 0,
    Subject = 1,
    Target = 2,
    Alternate = 3,
};
