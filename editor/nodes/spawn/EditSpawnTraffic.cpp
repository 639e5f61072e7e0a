/*
 * Hands its summary and dialog to the shared spawner templates, whose static dialog table exists
 * once per node class.
 */
#include "editor/nodes/spawn/EditSpawnTraffic.h"

#include "editor/nodes/spawn/SpawnerEditing.h"

kxEditSpawnTraffic::kxEditSpawnTraffic()
{
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditSpawnTraffic::RefreshSummary()
{
    RefreshSpawnerSummary(*this);
}

bool kxEditSpawnTraffic::ShowSettings(QWidget* parent)
{
    return ShowSpawnerSettings(*this, parent);
}
