// kxEditSpawnTraffic: the edit node of kxSpawnTraffic, which keeps traffic and parked cars around
// the cameras: three distances, the count, the type and two flags.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/spawn/SpawnTraffic.h"

class kxEditSpawnTraffic : public kxEditNode<kxEditSpawnTraffic, kxSpawnTraffic>
{
    KX_EDIT_NODE_CLASS(kxEditSpawnTraffic, kxSpawnTraffic)
public:
    kxEditSpawnTraffic();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
