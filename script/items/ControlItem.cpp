/*
 * Works one control on the cars that other nodes report. OnTrigger collects subject ids source by
 * source, keeps those that are cars and hands each to ApplyToCar, which sets the driver's target
 * first and then acts on the boost meter, weapon or horn. The links are fired last, after all the
 * cars are done.
 */
#include "script/items/ControlItem.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/Driver.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"
#include "vehicles/weapons/CarWeapon.h"

namespace
{
// The data version from which the last-subject byte is in the file.
constexpr int32_t kLastSubjectGate = 17;
} // namespace

void kxControlItem::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

// Disabled, the node neither works a car nor passes the trigger on.
void kxControlItem::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    // A copy, so the loop keeps a fixed list of sources even if something it calls changes
    // targets.
    const std::vector<int32_t> sources = targets.empty() ? std::vector<int32_t>{senderId} : targets;
    for (int32_t source : sources)
    {
        std::vector<int32_t> subjects;
        if (!GetTriggerTargets(scene, source, subjects, 0) || subjects.empty())
            continue;
        // Safe only after the empty check above, since end() - 1 needs an element. Subjects {4, 7,
        // 9} become {9}. If that last one is not a car, this source works nothing; an earlier car
        // is not tried instead.
        if (lastSubjectOnly)
            subjects.erase(subjects.begin(), subjects.end() - 1);
        for (int32_t id : subjects)
        {
            kxEntity* subject = FindEntityInScene(scene, id);
            if (subject && subject->GetTypeId() == kxCar::TypeId)
                ApplyToCar(*static_cast<kxCar*>(subject));
        }
    }
    PassOnLinks(senderId, 0);
}

void kxControlItem::ApplyToCar(kxCar& car)
{
    // Both targets are set before the control is worked, so a weapon fired below already finds the
    // new aim. When the aim node reports nothing, the driver keeps the targets it had.
    if (auto* driver = dynamic_cast<kxDriver*>(car.GetDriver()); driver && aimNode)
    {
        std::vector<int32_t> aims;
        if (GetTriggerTargets(GetScene(), aimNode, aims, 0) && !aims.empty())
            driver->targetId = driver->secondTargetId = aims.back();
    }
    // Boost and horn only tell zero from non-zero, so 5 works like 1; Fire sends the value itself.
    const bool on = value != 0;
    switch (control)
    {
    case Boost:
        if (kxBoostMeter* meter = car.GetBoostMeter())
            meter->SetActive(on);
        break;
    case Fire:
        if (kxCarWeapon* weapon = car.GetWeapon())
        {
            kxCarWeaponFire fire;
            fire.value = value;
            weapon->HandleMessage(kxCarWeaponFire_Type().id, &fire, int32_t(sizeof fire), 0);
        }
        break;
    case HornOrSiren:
        if (kxCarHorn* horn = car.GetHorn())
            horn->OnButtons(on, on);
        break;
    // A control with no case, such as 1, still has had its aim applied above.
    default:
        break;
    }
}

void kxControlItem::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteRefList(targets);
    stream.WriteInt32(control);
    stream.WriteInt32(value);
    writer.WriteRef(aimNode);
    stream.WriteByte(lastSubjectOnly);
    kxTrigger::Save(writer);
}

void kxControlItem::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    reader.ReadRefList(targets);
    control = stream.ReadInt32();
    value = stream.ReadInt32();
    reader.ReadRef(aimNode);
    if (reader.GetDataVersion() >= kLastSubjectGate)
        lastSubjectOnly = stream.ReadByte();
    kxTrigger::Load(reader);
}
