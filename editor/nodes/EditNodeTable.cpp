/*
 * Holds a constant table that pairs the name of each edit class with a function that makes its
 * factory. EditNodeClasses hands out the whole table in order, and FindEditNodeClass searches it
 * by name; the caller then calls makeFactory on the entry and owns the result. The table stores
 * only names and function addresses, so no factory exists until such a call. The class headers are
 * included because the table names each class as a template argument.
 */
#include "editor/nodes/EditNodeTable.h"

#include "editor/EditNodeFactory.h"
#include "editor/nodes/action/EditCreateCharacterAI.h"
#include "editor/nodes/action/EditDestroyAIDriver.h"
#include "editor/nodes/action/EditDestroyEntity.h"
#include "editor/nodes/action/EditDestroySound.h"
#include "editor/nodes/action/EditEndGame.h"
#include "editor/nodes/action/EditFinish.h"
#include "editor/nodes/action/EditHurtEntity.h"
#include "editor/nodes/action/EditModCharacter.h"
#include "editor/nodes/car/EditCreateAIDriverTrigger.h"
#include "editor/nodes/car/EditCreateCarTrigger.h"
#include "editor/nodes/car/EditCreateDriverTrigger.h"
#include "editor/nodes/character/EditControlItem.h"
#include "editor/nodes/character/EditCreateCharacter.h"
#include "editor/nodes/character/EditGiveItem.h"
#include "editor/nodes/character/EditSpawnBoss.h"
#include "editor/nodes/character/EditTriggerTarget.h"
#include "editor/nodes/create/EditCreateCameraTrigger.h"
#include "editor/nodes/create/EditCreatePed.h"
#include "editor/nodes/create/EditCreateSound.h"
#include "editor/nodes/create/EditModifyPed.h"
#include "editor/nodes/flow/EditCompareTrigger.h"
#include "editor/nodes/flow/EditEntityCache.h"
#include "editor/nodes/flow/EditEntityKilledEvent.h"
#include "editor/nodes/flow/EditScreenImage.h"
#include "editor/nodes/flow/EditScriptClean.h"
#include "editor/nodes/flow/EditScriptLink.h"
#include "editor/nodes/flow/EditScriptParameter.h"
#include "editor/nodes/flow/EditTimeScalar.h"
#include "editor/nodes/logic/EditCountTrigger.h"
#include "editor/nodes/logic/EditDelayTrigger.h"
#include "editor/nodes/logic/EditDisableTrigger.h"
#include "editor/nodes/logic/EditDummyTrigger.h"
#include "editor/nodes/logic/EditEnableTrigger.h"
#include "editor/nodes/logic/EditKeyTrigger.h"
#include "editor/nodes/logic/EditRandomTrigger.h"
#include "editor/nodes/logic/EditResetTrigger.h"
#include "editor/nodes/logic/EditTimeTrigger.h"
#include "editor/nodes/mission/EditMission.h"
#include "editor/nodes/presentation/EditCreateTextMessage.h"
#include "editor/nodes/presentation/EditCutSceneBars.h"
#include "editor/nodes/presentation/EditHUDLink.h"
#include "editor/nodes/presentation/EditLoadSky.h"
#include "editor/nodes/presentation/EditPlayMusic.h"
#include "editor/nodes/presentation/EditShowModel.h"
#include "editor/nodes/presentation/EditTextNote.h"
#include "editor/nodes/race/EditCheckpoint.h"
#include "editor/nodes/race/EditMPAction.h"
#include "editor/nodes/race/EditMPCreateCar.h"
#include "editor/nodes/race/EditMPScoreMenu.h"
#include "editor/nodes/rush/EditRushCreatePlayer.h"
#include "editor/nodes/rush/EditRushEndGame.h"
#include "editor/nodes/rush/EditRushStart.h"
#include "editor/nodes/spawn/EditNearEvent.h"
#include "editor/nodes/spawn/EditPlayerCarTrigger.h"
#include "editor/nodes/spawn/EditSpawnPedestrians.h"
#include "editor/nodes/spawn/EditSpawnTraffic.h"
#include "editor/nodes/volume/EditEnterEvent.h"
#include "editor/nodes/volume/EditLeaveEvent.h"
#include "editor/nodes/volume/EditVolumeTrigger.h"

namespace
{

// One instance of this function exists per edit class. It captures nothing, so its address fits
// the plain function pointer in kxEditClassEntry, and the class is remembered by the instance
// itself. Each call makes a new factory, returned as its base type. Code that calls it needs
// EditNodeFactory.h, since the table's header only declares that type and unique_ptr must see it
// whole to delete it.
template <typename EditClass>
std::unique_ptr<EditNodeFactory> MakeFactory()
{
    return std::make_unique<kxEditNodeFactoryOf<EditClass>>();
}

// Takes the address of MakeFactory without calling it. Being constexpr with constant arguments, it
// lets the table be set up before any code runs, so start-up code elsewhere can already search it.
// Only the pointer to the name is kept, so the name must outlive the table, as a string literal
// does.
template <typename EditClass>
constexpr kxEditClassEntry Entry(const char* editName)
{
    return {editName, &MakeFactory<EditClass>};
}

// Makes the type and its name from one word, so they cannot drift apart: kxEditMission gives
// Entry<kxEditMission>("kxEditMission"). A template alone could not spell the class name. Renaming
// a class therefore also changes the name under which FindEditNodeClass finds it, and text that
// uses the old name no longer matches.
#define KX_EDIT_CLASS_ENTRY(EditClass) Entry<EditClass>(#EditClass)

// In the order of the classes' type records.
const kxEditClassEntry kEditClasses[] = {
    KX_EDIT_CLASS_ENTRY(kxEditTimeTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditCountTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditResetTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditKeyTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditVolumeTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditDummyTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditCreateCarTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditCreateAIDriverTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditCreateCameraTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditRandomTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditCreateDriverTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditEnableTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditDisableTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditDelayTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditCreateSound),
    KX_EDIT_CLASS_ENTRY(kxEditEnterEvent),
    KX_EDIT_CLASS_ENTRY(kxEditLeaveEvent),
    KX_EDIT_CLASS_ENTRY(kxEditCreatePed),
    KX_EDIT_CLASS_ENTRY(kxEditModifyPed),
    KX_EDIT_CLASS_ENTRY(kxEditScreenImage),
    KX_EDIT_CLASS_ENTRY(kxEditTriggerTarget),
    KX_EDIT_CLASS_ENTRY(kxEditScriptClean),
    KX_EDIT_CLASS_ENTRY(kxEditTimeScalar),
    KX_EDIT_CLASS_ENTRY(kxEditScriptLink),
    KX_EDIT_CLASS_ENTRY(kxEditControlItem),
    KX_EDIT_CLASS_ENTRY(kxEditGiveItem),
    KX_EDIT_CLASS_ENTRY(kxEditEntityKilledEvent),
    KX_EDIT_CLASS_ENTRY(kxEditCompareTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditCreateCharacter),
    KX_EDIT_CLASS_ENTRY(kxEditMission),
    KX_EDIT_CLASS_ENTRY(kxEditScriptParameter),
    KX_EDIT_CLASS_ENTRY(kxEditMPCreateCar),
    KX_EDIT_CLASS_ENTRY(kxEditMPScoreMenu),
    KX_EDIT_CLASS_ENTRY(kxEditEntityCache),
    KX_EDIT_CLASS_ENTRY(kxEditMPAction),
    KX_EDIT_CLASS_ENTRY(kxEditCheckpoint),
    KX_EDIT_CLASS_ENTRY(kxEditSpawnBoss),
    KX_EDIT_CLASS_ENTRY(kxEditFinish),
    KX_EDIT_CLASS_ENTRY(kxEditCreateCharacterAI),
    KX_EDIT_CLASS_ENTRY(kxEditCreateTextMessage),
    KX_EDIT_CLASS_ENTRY(kxEditCutSceneBars),
    KX_EDIT_CLASS_ENTRY(kxEditDestroyAIDriver),
    KX_EDIT_CLASS_ENTRY(kxEditDestroyEntity),
    KX_EDIT_CLASS_ENTRY(kxEditDestroySound),
    KX_EDIT_CLASS_ENTRY(kxEditEndGame),
    KX_EDIT_CLASS_ENTRY(kxEditHUDLink),
    KX_EDIT_CLASS_ENTRY(kxEditHurtEntity),
    KX_EDIT_CLASS_ENTRY(kxEditLoadSky),
    KX_EDIT_CLASS_ENTRY(kxEditModCharacter),
    KX_EDIT_CLASS_ENTRY(kxEditNearEvent),
    KX_EDIT_CLASS_ENTRY(kxEditPlayerCarTrigger),
    KX_EDIT_CLASS_ENTRY(kxEditPlayMusic),
    KX_EDIT_CLASS_ENTRY(kxEditShowModel),
    KX_EDIT_CLASS_ENTRY(kxEditSpawnPedestrians),
    KX_EDIT_CLASS_ENTRY(kxEditSpawnTraffic),
    KX_EDIT_CLASS_ENTRY(kxEditTextNote),
    KX_EDIT_CLASS_ENTRY(kxEditRushCreatePlayer),
    KX_EDIT_CLASS_ENTRY(kxEditRushEndGame),
    KX_EDIT_CLASS_ENTRY(kxEditRushStart),
};
// Adding or removing an entry stops the build until the number is changed with it, which catches a
// line lost in an edit. It counts entries only; that the names differ is up to the list.
static_assert(std::size(kEditClasses) == 59, "the editor edits 59 node classes");

} // namespace

// The span looks at the static table and copies nothing, so it stays valid for the whole run and
// its order is that of the list above.
std::span<const kxEditClassEntry> EditNodeClasses()
{
    return kEditClasses;
}

// Compares whole names, with case: "kxEditmission" does not find kxEditMission, and an empty name
// finds nothing. The name need not end in a zero, so part of a longer text can be passed. The
// result points into the static table and must not be deleted; test it for null before calling
// makeFactory.
const kxEditClassEntry* FindEditNodeClass(std::string_view editName)
{
    for (const kxEditClassEntry& entry : kEditClasses)
        if (editName == entry.editName)
            return &entry;
    return nullptr;
}
