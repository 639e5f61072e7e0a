/*
 * Gives cars made by other nodes a new computer driver when triggered, and keeps the node's
 * settings in the mission file. OnTrigger asks each source node for its subjects, takes the last
 * one if it is a car, swaps the car's driver and then fires the links. The ids of the cars it
 * handled collect in m_drivenCars, from which the node answers when another node asks for its own
 * subjects. Load and Save must walk the fields in the same order, with Load leaving out groups
 * that older data does not have.
 */
#include "script/spawn/CreateAIDriver.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/spawn/CreateCar.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/AIDriver.h"

#include <memory>

namespace
{
// The data version from which each group of fields is in the file.
constexpr int32_t kSourceListGate = 4;
// Load compares with greater-than, so a gate of 2 means that data version 3 is the first one read
// with the driving fields.
constexpr int32_t kDrivingGate = 2;
constexpr int32_t kWeaponsGate = 6;
constexpr int32_t kBodyGate = 7;
constexpr int32_t kPriorityGate = 10;
constexpr int32_t kOptionGGate = 19;

} // namespace

void kxCreateAIDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        AnswerCreatedSubjects(self.GetScene(), self.m_drivenCars, *static_cast<std::vector<int32_t>*>(query));
    });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
    // The node owns no physics object.
    map.On(kxCollisionCull_Type(), [](ThisClass&, kxCollisionCull& cull) { cull.keep = 0; });
}

void kxCreateAIDriver::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    std::vector<int32_t> sourceList = sources;
    // Without sources of its own the node asks whichever node triggered it.
    if (sourceList.empty())
        sourceList.push_back(senderId);
    for (int32_t source : sourceList)
    {
        std::vector<int32_t> subjects;
        // A zero id, a node that does not answer or an empty answer only skips this source; the
        // others are still handled.
        if (!source || !GetTriggerTargets(scene, source, subjects, 0) || subjects.empty())
            continue;
        // Only cars can be driven; any other last subject is passed over.
        kxEntity* subject = FindEntityInScene(scene, subjects.back());
        // The exact type test is what makes the static_cast below valid.
        if (!subject || subject->GetTypeId() != kxCar::TypeId)
            continue;
        kxCar* car = static_cast<kxCar*>(subject);
        // Noted before the driver is spawned, so the car counts as a subject of this node even if
        // Spawn fails.
        m_drivenCars.push_back(car->GetId());
        auto driver = std::make_unique<kxAIDriver>(*scene);
        car->SetTargetPriority(targetPriority);
        if (kxDriver* previous = dynamic_cast<kxDriver*>(car->GetDriver()))
        {
            // The old driver gives up the car before it is destroyed, so that its end does not
            // involve a car about to get a new driver.
            previous->AssignCar(nullptr);
            previous->Destroy();
        }
        car->SwitchHornSpecial(specialOn != 0);
        car->SetLightsOn(headlightsOn != 0);
        driver->AssignCar(car);
        driver->maxSpeed = topSpeed;
        driver->throttleLevel = throttle;
        driver->targetSources = targets;
        driver->weaponsEnabled = usesWeapons;
        // On success the driver no longer belongs to this function; on failure the unique_ptr
        // deletes it.
        if (driver->Spawn(0))
            driver.release();
    }
    // Fires once after all the sources, even when no car was given a driver.
    FireOwnLinks(0);
}

// Writes every field whatever version the data was loaded from. A field added or moved here needs
// the same change in Load.
void kxCreateAIDriver::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteRefList(sources);
    stream.WriteInt32(number);
    stream.WriteByte(optionB);
    stream.WriteByte(optionD);
    stream.WriteByte(specialOn);
    stream.WriteByte(optionA);
    writer.WriteString(name);
    stream.WriteByte(optionC);
    stream.WriteByte(headlightsOn);
    stream.WriteByte(optionE);
    stream.WriteFloat(topSpeed);
    stream.WriteFloat(throttle);
    writer.WriteRefList(targets);
    stream.WriteByte(usesWeapons);
    stream.WriteByte(optionF);
    stream.WriteByte(optionG);
    writer.WriteString(bodyModel);
    stream.WriteFloat(targetPriority);
    kxTrigger::Save(writer);
}

void kxCreateAIDriver::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    const int32_t version = reader.GetDataVersion();
    if (version > kSourceListGate)
        reader.ReadRefList(sources);
    else
    {
        sources.clear();
        int32_t id = 0;
        // Older data holds a single reference instead of a list. A zero one leaves the list empty,
        // which OnTrigger takes to mean the sender.
        if (reader.ReadRef(id) != 0)
            sources.push_back(id);
    }
    number = stream.ReadInt32();
    optionB = stream.ReadByte();
    optionD = stream.ReadByte();
    specialOn = stream.ReadByte();
    optionA = stream.ReadByte();
    reader.ReadString(name);
    // Fields that the data is too old for keep the values they had, which in a new node are the
    // header's defaults, such as a throttle of 1.
    if (version > kDrivingGate)
    {
        optionC = stream.ReadByte();
        headlightsOn = stream.ReadByte();
        optionE = stream.ReadByte();
        topSpeed = stream.ReadFloat();
        throttle = stream.ReadFloat();
    }
    reader.ReadRefList(targets);
    if (version > kWeaponsGate)
    {
        usesWeapons = stream.ReadByte();
        optionF = stream.ReadByte();
    }
    // The gates follow the order of the file, not of the versions, so sorting them would misread
    // the stream. Version 12, for example, skips optionG but reads bodyModel and targetPriority.
    if (version > kOptionGGate)
        optionG = stream.ReadByte();
    if (version > kBodyGate)
        reader.ReadString(bodyModel);
    if (version > kPriorityGate)
        targetPriority = stream.ReadFloat();
    kxTrigger::Load(reader);
}
