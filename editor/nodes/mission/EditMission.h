// kxEditMission: the mission root, the box titled "Mission" that heads every mission graph.
//
// Its game class is kxStartTrigger, so the root carries the mission's header: the name and
// description keys, the picture, the multiplayer teams with their vehicles and the Rush data.
// A new mission makes exactly one; it is the first root of every file the editor writes, cannot
// be deleted (marker 4) and links only to ordinary nodes with Normal links. Its box is a fixed
// red 120 x 60 without summary lines; its dialog "Mission" edits the header.
//
// The one thing to know: loading runs the game Load alone (there are no lines to refresh).
// Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/StartTrigger.h"

class kxEditMission : public kxEditNode<kxEditMission, kxStartTrigger>
{
    KX_EDIT_NODE_CLASS(kxEditMission, kxStartTrigger)
public:
    kxEditMission();

    GraphSize GetSize() const override { return {120, 60}; }
    // Only Normal links, and only to nodes that are not roots.
    bool CanLinkTo(CGraphItem* target, LinkKind kind) override;
    bool ShowSettings(QWidget* parent) override;
    void Load(kxSerializeLoad& reader) override { kxStartTrigger::Load(reader); }

    // The rows of the AI mode list, in order.
    static const char* const kAIModeNames[5];
};
