// kxEditSpawnPedestrians: the edit node of kxSpawnPedestrians, which keeps pedestrians around the
// cameras; the same dialog as the traffic spawner's, on its own fields.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/spawn/SpawnPedestrians.h"

class kxEditSpawnPedestrians : public kxEditNode<kxEditSpawnPedestrians, kxSpawnPedestrians>
{
    KX_EDIT_NODE_CLASS(kxEditSpawnPedestrians, kxSpawnPedestrians)
public:
    kxEditSpawnPedestrians();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
