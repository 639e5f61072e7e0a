// ToolEntry and the tool table: the 64 tools of the palette, with the factories of the node tools.
//
// Index = tool number everywhere: 0 "None" (does nothing), 1 the select arrow, 2 to 5 the link
// tools (Normal, Target, Subject, Alternate), 6 to 63 one node kind each with its factory. The
// same factories serve the documents' readers, so the table is also the list of node kinds the
// editor reads. BuildToolTable fills it once and names each factory after its tool, so every
// node a tool or a file makes is titled with the tool's name.
//
// The one thing to know: the table and its factories live until the program ends; the palette
// points the entries' buttons at its own widgets. Main thread only.
#pragma once

#include "editor/GraphItem.h"
#include "engine/core/String.h"

#include <array>
#include <cstdint>

class EditNodeFactory;
class QAbstractButton;

struct ToolEntry
{
    kxString name = kxString(u"None");
    int32_t iconId = 0;
    int32_t controlId = 0;
    int32_t index = 0;
    const char* group = ""; // the palette group box holding the button
    QAbstractButton* button = nullptr;
    EditNodeFactory* factory = nullptr;
};

constexpr int kToolCount = 64;
constexpr int kSelectTool = 1;

// The table (filled or not).
std::array<ToolEntry, kToolCount>& GetToolTable();
// Fills the table; later calls return at once.
void BuildToolTable();
// The link kind made by tools 2 to 5 (Normal, Target, Subject, Alternate); -1 for other tools.
int LinkKindOfTool(int tool);
