#include "editor/nodes/spawn/EditSpawnPedestrians.h"

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"

namespace
{

// The spawners' shared dialog, on this spawner's fields.
const kxDialogSpec<kxEditSpawnPedestrians>& Dialog()
{
    using namespace kxFields;
    using Node = kxEditSpawnPedestrians;
    static const kxDialogSpec<Node> spec{kxString("Spawn Traffic"),
                                         {
                                             Real<Node>(1100, "Spawn In", &kxSpawnerFields::spawnRadius),
                                             Real<Node>(1101, "Spawn Out", &kxSpawnerFields::innerRadius),
                                             Real<Node>(1102, "Remove", &kxSpawnerFields::keepRadius),
                                             Integer<Node>(1103, "Count", &kxSpawnerFields::poolSize),
                                             Integer<Node>(1033, "Type", &kxSpawnerFields::spareNumber),
                                             Check<Node>(1034, "Full Start", &kxSpawnerFields::fillAtStart),
                                             Check<Node>(1036, "Instant Empty", &kxSpawnerFields::spareFlag),
                                         }};
    return spec;
}

} // namespace

kxEditSpawnPedestrians::kxEditSpawnPedestrians()
{
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditSpawnPedestrians::RefreshSummary()
{
    Summary().SetLine(FormatWide("Count = %d", poolSize), 0);
    UseActionColours();
}

bool kxEditSpawnPedestrians::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, Dialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
