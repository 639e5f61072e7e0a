/*
 * Turns a trigger into a playable local driver in two stages. The subjects of other nodes are
 * first reduced to at most one car id and one character id, and only then are a player record and
 * a driver added to the scene. The record enters the scene before the driver is bound to it, and
 * the camera snaps after that binding. The node keeps the driver's id for OnReset, while the
 * player's id is read back from the running game whenever another node asks for this one's
 * subjects.
 */
#include "script/spawn/CreateHumanDriver.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/HumanDriver.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <memory>

namespace
{
// Characters are built in a later layer; the node only needs to know their class.
constexpr int32_t kCharacterClassId = HashTypeName("kxCharacter");
constexpr int32_t kDriverSourceListGate = 8; // a count and references above it
constexpr int32_t kTwoSourcesGate = 1; // two references from version 2 on

// The last subject of a node, or none.
kxEntity* LastSubject(kxScene* scene, int32_t nodeId)
{
    std::vector<int32_t> subjects;
    if (!GetTriggerTargets(scene, nodeId, subjects, 0) || subjects.empty())
        return nullptr;
    // The node may still list an entity that has left the scene, so this can be null even for a
    // list with entries; callers test for it.
    return FindEntityInScene(scene, subjects.back());
}

// Gives null without a game screen, without a game camera, or when the camera's entity is of
// another class.
kxEntityCamera* GameCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* camera = screen ? screen->GetGameCamera() : nullptr;
    return camera ? dynamic_cast<kxEntityCamera*>(&camera->GetEntity()) : nullptr;
}
} // namespace

void kxCreateHumanDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxTriggerDestroy_Type(), [](ThisClass& self) { self.OnTriggerDestroy(); });
    map.On(kxTriggerReset_Type(), [](ThisClass& self) { self.OnReset(); });
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    // A local player id of 0 is not pushed, so the asker's list stays empty and LastSubject
    // reports no subject.
    map.On(kxGetTriggerTarget_Type(), [](ThisClass&, void* query) {
        if (const int32_t player = LocalPlayerId())
            static_cast<std::vector<int32_t>*>(query)->push_back(player);
    });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

int32_t kxCreateHumanDriver::LocalPlayerId()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen && screen->GetCurrentGame() ? screen->GetCurrentGame()->GetLocalPlayerId() : 0;
}

void kxCreateHumanDriver::OnTrigger(const int32_t& senderId)
{
    // A disabled node returns before FireOwnLinks, unlike a refused one, so the chain stops here.
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    int32_t carId = 0;
    int32_t characterId = 0;
    bool senderCar = false; // the car is the sender's subject
    // A copy: asking a source may run code that edits the list.
    const std::vector<int32_t> sourceList = sources;
    // With two sources whose last subjects are car 12 and then car 15, carId ends as 15. Null
    // references and sources without a subject leave the earlier result alone.
    for (int32_t source : sourceList)
    {
        kxEntity* subject = source ? LastSubject(scene, source) : nullptr;
        if (!subject)
            continue;
        if (subject->GetTypeId() == kxCar::TypeId)
            carId = subject->GetId();
        else if (subject->GetTypeId() == kCharacterClassId)
            characterId = subject->GetId();
    }
    // The sender is one more source, asked only while something is missing, and its subject fills
    // at most one gap. If the sources gave a car and the sender's subject is also a car, nothing
    // changes and characterId stays 0.
    if (carId == 0 || characterId == 0)
    {
        if (kxEntity* subject = LastSubject(scene, senderId))
        {
            if (subject->GetTypeId() == kCharacterClassId && characterId == 0)
                characterId = subject->GetId();
            else if (subject->GetTypeId() == kxCar::TypeId && carId == 0)
            {
                carId = subject->GetId();
                senderCar = true;
            }
        }
    }

    // The order of the tests matters: the scene is checked before it is dereferenced for the
    // count, and FiringMayCreate is not asked when there is no body to drive or the game is full.
    if (scene && (carId != 0 || characterId != 0) &&
        GameMayHoldMore(GetId(), "kxCreateHumanDriver", "player", "players",
                        CountEntitiesOfTypes(*scene, {kxPlayer::TypeId}), kMaxMissionPlayers, m_refusalReported) &&
        FiringMayCreate(GetId(), "kxCreateHumanDriver"))
    {
        m_refusalReported = false;
        // The sender's car gives up its driver (a computer's) to the player.
        kxEntity* car = senderCar ? scene->Find(carId) : nullptr;
        // The static_cast relies on senderCar being set only after the type id matched kxCar. The
        // old driver is taken off the car before it is destroyed. A car found through the sources
        // skips this step.
        if (kxDriver* previous = car ? dynamic_cast<kxDriver*>(static_cast<kxCar*>(car)->GetDriver()) : nullptr)
        {
            previous->AssignCar(nullptr);
            previous->Destroy();
        }
        auto player = std::make_unique<kxPlayer>();
        kxPlayer* record = player.get();
        // The unique_ptr gives up the object before the call, so a refused entity has to be
        // deleted by hand in the else branch; record stays usable for that.
        if (scene->AddEntity(player.release()))
        {
            record->SetCar(carId);
            record->SetCharacter(characterId);
            auto driver = std::make_unique<kxHumanDriver>();
            kxHumanDriver* human = driver.get();
            if (scene->AddEntity(driver.release()))
            {
                kxEntityCamera* camera = GameCamera();
                human->AttachPlayerAndCamera(record, camera);
                if (kxGameScreen* screen = kxGameScreen::Get(); screen && screen->GetCurrentGame())
                    screen->GetCurrentGame()->SetLocalPlayer(record->GetId());
                m_driverId = human->GetId();
                if (camera)
                    camera->SnapToTarget();
            }
            else
                delete human;
        }
        else
            delete record;
    }
    FireOwnLinks(0);
}

void kxCreateHumanDriver::OnReset()
{
    // Finding nothing, or something that is not a driver, ends the reset quietly. Otherwise the
    // driver lets go of both car and character before Destroy; the player record is not touched
    // here.
    kxEntity* entity = FindEntityInScene(GetScene(), m_driverId);
    kxDriver* driver = dynamic_cast<kxDriver*>(entity);
    if (!driver)
        return;
    driver->AssignCar(nullptr);
    driver->AssignCharacter(nullptr);
    driver->Destroy();
    m_driverId = 0;
}

void kxCreateHumanDriver::Save(kxSerializeSave& writer)
{
    writer.WriteRefList(sources);
    kxTrigger::Save(writer);
}

void kxCreateHumanDriver::Load(kxSerializeLoad& reader)
{
    const int32_t version = reader.GetDataVersion();
    sources.clear();
    // Old files keep every reference read, a null one included (skipped when firing).
    auto readOne = [&] {
        int32_t id = 0;
        reader.ReadRef(id);
        sources.push_back(id);
    };
    // Versions 9 and up hold a counted list, 2 to 8 exactly two references, and older ones a
    // single reference. Reading the wrong number would shift everything kxTrigger::Load reads
    // next.
    if (version > kDriverSourceListGate)
        reader.ReadRefList(sources);
    else if (version > kTwoSourcesGate)
    {
        readOne();
        readOne();
    }
    else
        readOne();
    kxTrigger::Load(reader);
}
