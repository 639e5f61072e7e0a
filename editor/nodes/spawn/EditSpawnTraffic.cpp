#include "editor/nodes/spawn/EditSpawnTraffic.h"

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"

namespace
{

// The spawners' shared dialog, on this spawner's fields.
const kxDialogSpec<kxEditSpawnTraffic>& Dialog()
{
    using namespace kxFields;
    using Node = kxEditSpawnTraffic;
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

kxEditSpawnTraffic::kxEditSpawnTraffic()
{
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditSpawnTraffic::RefreshSummary()
{
    Summary().SetLine(FormatWide("Count = %d", poolSize), 0);
    UseActionColours();
}

bool kxEditSpawnTraffic::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, Dialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
