/*
 * Turns a compile-time table of class names and maker functions into one factory object per script
 * node class, and uses those factories to read scripts into a scene. The factories live in a
 * single static vector, filled on first need together with the nodes' network message
 * registrations. Each loader sets up a new reader through SetUpScriptReader, which hands it the
 * whole vector. Two loaders take the scene from the mission host and one from its caller; only the
 * linked-script loader also fires the roots it has read.
 */
#include "script/NodeFactory.h"

#include "engine/files/FileSource.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/ScriptParameter.h"
#include "script/StartTrigger.h"
#include "script/Trigger.h"
#include "script/actions/DestroyEntity.h"
#include "script/actions/EndGame.h"
#include "script/actions/ModifyPed.h"
#include "script/create/CreateCamera.h"
#include "script/create/CreateCharacter.h"
#include "script/create/CreateCharacterAI.h"
#include "script/create/CreatePed.h"
#include "script/create/CreateSound.h"
#include "script/create/CreateTextMessage.h"
#include "script/events/EntityKilledEvent.h"
#include "script/events/NearEvent.h"
#include "script/events/PlayerCarTrigger.h"
#include "script/items/GiveItem.h"
#include "script/items/ControlItem.h"
#include "script/items/HurtEntity.h"
#include "script/presentation/CutSceneBars.h"
#include "script/presentation/HUDLink.h"
#include "script/presentation/PlayMusic.h"
#include "script/presentation/ScreenImage.h"
#include "script/presentation/ShowModel.h"
#include "script/presentation/TextNote.h"
#include "script/multiplayer/EntityCache.h"
#include "script/multiplayer/MPAction.h"
#include "script/multiplayer/MPCreateCar.h"
#include "script/multiplayer/MPScoreMenu.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "script/rush/RushCreatePlayer.h"
#include "script/rush/RushEndGame.h"
#include "script/rush/RushStart.h"
#include "script/spawn/CreateAIDriver.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/triggers/CompareTrigger.h"
#include "script/spawn/SpawnBoss.h"
#include "script/spawn/SpawnPedestrians.h"
#include "script/spawn/SpawnTraffic.h"
#include "script/triggers/CountTrigger.h"
#include "script/triggers/DummyTrigger.h"
#include "script/triggers/EnableTrigger.h"
#include "script/triggers/KeyTrigger.h"
#include "script/triggers/LoadSky.h"
#include "script/triggers/RandomTrigger.h"
#include "script/triggers/ScriptClean.h"
#include "script/triggers/TimeScalar.h"
#include "script/triggers/TimeTrigger.h"
#include "script/triggers/TriggerTarget.h"
#include "script/triggers/VolumeTrigger.h"

#include <array>

namespace
{

using MakeFactory = std::unique_ptr<NodeFactory> (*)();

// Gives makers of different node types the same plain function signature, so they fit in one
// constant table.
template <typename Node>
std::unique_ptr<NodeFactory> Make()
{
    return std::make_unique<kxNodeFactoryOf<Node>>();
}

struct TableSlot
{
    const char* className;
    MakeFactory make; // null until the class is built
};

// Row order is the order NodeFactoryTableOrder reports and the order factories reach a reader.
// Name and template argument are separate entries, so renaming a class means changing both.
constexpr TableSlot kTable[] = {
    {"kxCreateAIDriver", &Make<kxCreateAIDriver>},
    {"kxCreateCamera", &Make<kxCreateCamera>},
    {"kxCreateCar", &Make<kxCreateCar>},
    {"kxCreateHumanDriver", &Make<kxCreateHumanDriver>},
    {"kxCreatePed", &Make<kxCreatePed>},
    {"kxCreateSound", &Make<kxCreateSound>},
    {"kxDestroyAIDriver", &Make<kxDestroyAIDriver>},
    {"kxDestroyEntity", &Make<kxDestroyEntity>},
    {"kxResetTrigger", &Make<kxResetTrigger>},
    {"kxEnableTrigger", &Make<kxEnableTrigger>},
    {"kxDisableTrigger", &Make<kxDisableTrigger>},
    {"kxCountTrigger", &Make<kxCountTrigger>},
    {"kxDummyTrigger", &Make<kxDummyTrigger>},
    {"kxKeyTrigger", &Make<kxKeyTrigger>},
    {"kxVolumeTrigger", &Make<kxVolumeTrigger>},
    {"kxRandomTrigger", &Make<kxRandomTrigger>},
    {"kxDelayTrigger", &Make<kxDelayTrigger>},
    {"kxTimeTrigger", &Make<kxTimeTrigger>},
    {"kxCreateTextMessage", &Make<kxCreateTextMessage>},
    {"kxEndGame", &Make<kxEndGame>},
    {"kxDestroySound", &Make<kxDestroySound>},
    {"kxStartTrigger", &Make<kxStartTrigger>},
    {"kxEnterEvent", &Make<kxEnterEvent>},
    {"kxLeaveEvent", &Make<kxLeaveEvent>},
    {"kxEntityKilledEvent", &Make<kxEntityKilledEvent>},
    {"kxCutSceneBars", &Make<kxCutSceneBars>},
    {"kxScreenImage", &Make<kxScreenImage>},
    {"kxTriggerTarget", &Make<kxTriggerTarget>},
    {"kxGiveItem", &Make<kxGiveItem>},
    {"kxControlItem", &Make<kxControlItem>},
    {"kxHUDLink", &Make<kxHUDLink>},
    {"kxShowModel", &Make<kxShowModel>},
    {"kxScriptLink", &Make<kxScriptLink>},
    {"kxScriptClean", &Make<kxScriptClean>},
    {"kxTimeScalar", &Make<kxTimeScalar>},
    {"kxHurtEntity", &Make<kxHurtEntity>},
    {"kxModifyPed", &Make<kxModifyPed>},
    {"kxCreateCharacter", &Make<kxCreateCharacter>},
    {"kxModifyCharacter", &Make<kxModifyCharacter>},
    {"kxCompareTrigger", &Make<kxCompareTrigger>},
    {"kxTextNote", &Make<kxTextNote>},
    {"kxSpawnTraffic", &Make<kxSpawnTraffic>},
    {"kxSpawnPedestrians", &Make<kxSpawnPedestrians>},
    {"kxPlayMusic", &Make<kxPlayMusic>},
    {"kxLoadSky", &Make<kxLoadSky>},
    {"kxSpawnBoss", &Make<kxSpawnBoss>},
    {"kxScriptParameter", &Make<kxScriptParameter>},
    {"kxMPCreateCar", &Make<kxMPCreateCar>},
    {"kxMPScoreMenu", &Make<kxMPScoreMenu>},
    {"kxMPAction", &Make<kxMPAction>},
    {"kxEntityCache", &Make<kxEntityCache>},
    {"kxCheckpoint", &Make<kxCheckpoint>},
    {"kxFinish", &Make<kxFinish>},
    {"kxRushCreatePlayer", &Make<kxRushCreatePlayer>},
    {"kxRushEndGame", &Make<kxRushEndGame>},
    {"kxRushStart", &Make<kxRushStart>},
    // The editor's palette places these three too; a mission holding them reads whole.
    {"kxNearEvent", &Make<kxNearEvent>},
    {"kxPlayerCarTrigger", &Make<kxPlayerCarTrigger>},
    {"kxCreateCharacterAI", &Make<kxCreateCharacterAI>},
};
// Adding or removing a row must change this number too, or the build stops.
static_assert(std::size(kTable) == 59, "the node factory table has 59 slots");

// Copies the name column at compile time, so the names can be listed without building a factory or
// registering a message.
constexpr auto MakeClassNames()
{
    std::array<const char*, std::size(kTable)> names{};
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = kTable[i].className;
    return names;
}
constexpr auto kClassNames = MakeClassNames();

std::vector<std::unique_ptr<NodeFactory>>& Table()
{
    static std::vector<std::unique_ptr<NodeFactory>> table;
    return table;
}

} // namespace

std::span<const char* const> NodeFactoryTableOrder()
{
    return kClassNames;
}

// Does not build the table itself: the vector is empty until BuildNodeFactoryTable has run.
const std::vector<std::unique_ptr<NodeFactory>>& GetNodeFactoryTable()
{
    return Table();
}

void BuildNodeFactoryTable()
{
    std::vector<std::unique_ptr<NodeFactory>>& table = Table();
    // A filled vector is the mark that set-up has run. Without this return a second call would
    // repeat the message registrations and append another 59 factories.
    if (!table.empty())
        return;
    RegisterTriggerNetMessages();
    kxCreateCar::RegisterNetMessages();
    kxCreatePed::RegisterNetMessages();
    kxSpawnTraffic::RegisterNetMessages();
    kxCheckpoint::RegisterNetMessages();
    kxFinish::RegisterNetMessages();
    kxScriptLink::RegisterNetMessages();
    kxSpawnBoss::RegisterNetMessages();
    kxRushEndGame::RegisterNetMessages();
    kxMPAction::RegisterNetMessages();
    kxMPCreateCar::RegisterNetMessages();
    for (const TableSlot& slot : kTable)
    {
        // A slot with a null maker is skipped, which would shift later factories against
        // kClassNames; indices agree only while each row has a maker.
        if (slot.make)
            table.push_back(slot.make());
    }
}

// The table keeps ownership of the factories. The reader gets references, which stay valid because
// the vector does not change after its first build. The scene may be null, as it is with the
// headless host.
void SetUpScriptReader(kxSerializeLoad& reader, kxScene* scene)
{
    BuildNodeFactoryTable();
    reader.SetScene(scene);
    for (const std::unique_ptr<NodeFactory>& factory : GetNodeFactoryTable())
        reader.RegisterFactory(*factory);
}

// Returns the root ids without firing them. An empty list can mean a missing file as well as a
// script that gave no roots.
std::vector<int32_t> LoadScriptIntoGame(const kxString& path)
{
    // Runs ahead of the file check, so the messages are registered even when the path does not
    // exist; the later call inside SetUpScriptReader then returns at once.
    BuildNodeFactoryTable();
    std::vector<int32_t> roots;
    if (!FileExists(path))
        return roots;
    kxSerializeLoad reader;
    SetUpScriptReader(reader, GetMissionHost().GetGameScene());
    reader.ReadFile(path, roots, 0);
    return roots;
}

void LoadLinkedScript(const kxString& path)
{
    BuildNodeFactoryTable();
    if (!FileExists(path))
        return;
    kxMissionHost& host = GetMissionHost();
    kxScene* scene = host.GetGameScene();
    kxSerializeLoad reader;
    SetUpScriptReader(reader, scene);
    std::vector<int32_t> roots;
    reader.ReadFile(path, roots, 1);

    // The roots are triggered directly: the network gate of the firing does not apply to them.
    for (int32_t rootId : roots)
    {
        // Each root is looked up by id just before its turn, so one that no longer exists, perhaps
        // because an earlier root's message removed it, is skipped.
        kxEntity* root = FindEntityInScene(scene, rootId);
        if (!root)
            continue;
        // The type id check must come first, since it is what makes the static_cast valid. The
        // mission is marked before the root is fired, and once for each start trigger root with
        // allowStart set.
        if (root->GetTypeId() == kxStartTrigger::TypeId && static_cast<kxStartTrigger*>(root)->GetSettings().allowStart)
            host.MarkMissionPlayed(path);
        // The payload is the address of this local, so it is valid only during the call.
        int32_t sender = 0;
        root->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    }
    // Comes after the loop, so the host is told once the roots have been fired. It is also reached
    // when the script gave no roots, but not when the file is missing.
    host.OnLinkedScriptStarted(path);
}

// The leading :: is needed: without it the name would resolve to this member, which would call
// itself without end.
void kxScriptLoader::BuildNodeFactoryTable()
{
    ::BuildNodeFactoryTable();
}

// Reads into the caller's scene rather than the host's, without checking that the file exists. The
// roots are left unfired, and rootIds is handed on without being cleared first.
void kxScriptLoader::ReadScript(kxScene& scene, const kxString& path, std::vector<int32_t>& rootIds)
{
    kxSerializeLoad reader;
    SetUpScriptReader(reader, &scene);
    reader.ReadFile(path, rootIds, 1);
}
