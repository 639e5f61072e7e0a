/*
 * Hands its summary and dialog to the shared spawner templates; a poolSize of 20 reads "Count =
 * 20".
 */
#include "editor/nodes/spawn/EditSpawnPedestrians.h"

#include "editor/nodes/spawn/SpawnerEditing.h"

kxEditSpawnPedestrians::kxEditSpawnPedestrians()
{
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditSpawnPedestrians::RefreshSummary()
{
    RefreshSpawnerSummary(*this);
}

bool kxEditSpawnPedestrians::ShowSettings(QWidget* parent)
{
    return ShowSpawnerSettings(*this, parent);
}
