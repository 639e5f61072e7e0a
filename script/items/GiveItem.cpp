/*
 * Gives items to cars, or takes them away, when triggered. OnTrigger asks each source for its
 * subjects, GiveToSubject lets only cars through, and GiveToCar turns the item kind into a call on
 * the car or on the weapon pools. The sender for the links is chosen along with the sources, so
 * that the nodes further down ask the right node for subjects.
 */
#include "script/items/GiveItem.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/Car.h"
#include "vehicles/weapons/CarSpecial.h"
#include "vehicles/weapons/WeaponGiving.h"

namespace
{
// The last-subject-only byte is in files of this data version and later.
constexpr int32_t kGiveLastSubjectGate = 17;
} // namespace

void kxGiveItem::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxGetTriggerTarget_Type(),
           [](ThisClass& self, void* query) { self.OnGetTriggerTarget(*static_cast<std::vector<int32_t>*>(query)); });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

// Disabled, the node gives nothing and does not pass the trigger on.
void kxGiveItem::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    const bool ownList = !targets.empty();
    const std::vector<int32_t> sources = ownList ? targets : std::vector<int32_t>{senderId};
    // With its own list the node names itself, since it can answer for its targets through
    // OnGetTriggerTarget. With an empty list it would answer with no subjects, so the first sender
    // is kept: triggered by node 12, it passes on 12.
    const int32_t passOnSender = ownList ? GetId() : senderId;
    for (int32_t source : sources)
    {
        std::vector<int32_t> subjects;
        // The list is new for each source, which makes "last" a choice per source: with
        // lastSubjectOnly, sources reporting {4, 7} and {9} give to 7 and 9. An empty answer gives
        // nothing and the next source is tried.
        GetTriggerTargets(GetScene(), source, subjects, 0);
        if (lastSubjectOnly != 0)
        {
            if (!subjects.empty())
                GiveToSubject(subjects.back());
            continue;
        }
        for (int32_t id : subjects)
            GiveToSubject(id);
    }
    PassOnLinks(passOnSender, 0);
}

void kxGiveItem::OnGetTriggerTarget(std::vector<int32_t>& subjects)
{
    for (int32_t target : targets)
        GetTriggerTargets(GetScene(), target, subjects, 0);
}

void kxGiveItem::GiveToSubject(int32_t id)
{
    // Only cars take items.
    if (auto* car = dynamic_cast<kxCar*>(FindEntityInScene(GetScene(), id)))
        GiveToCar(*car);
}

void kxGiveItem::GiveToCar(kxCar& car)
{
    switch (itemKind)
    {
    // Clears the special and the weapon but leaves the boost meter as it is.
    case TakeAll:
        car.SetSpecial(nullptr);
        car.SetWeapon(nullptr);
        return;
    case TakeSpecial:
        car.SetSpecial(nullptr);
        return;
    case TakeWeapon:
        car.SetWeapon(nullptr);
        return;
    case FillBoost:
        car.FillBoostMeter();
        return;
    case Rock:
        // The rock is sent on as soon as it is given. The cast also covers a null result, so when
        // no rock is handed out nothing is sent.
        if (auto* rock = dynamic_cast<kxCarSpecial*>(GiveCarWeapon(car, kxWeaponKind::Rock, 1)))
            rock->SendOn();
        return;
    case AirStrike:
        GiveCarWeapon(car, kxWeaponKind::AirStrike, 1);
        return;
    case Flamer:
        GiveCarWeapon(car, kxWeaponKind::Flamer, 1);
        return;
    case Mine:
        GiveCarWeapon(car, kxWeaponKind::Mine, 1);
        return;
    case MiniGun:
        GiveCarWeapon(car, kxWeaponKind::MiniGun, 1);
        return;
    case Missile:
        GiveCarWeapon(car, kxWeaponKind::Missile, 1);
        return;
    case Rocket:
        GiveCarWeapon(car, kxWeaponKind::Rocket, 1);
        return;
    default:
        return;
    }
}

void kxGiveItem::Save(kxSerializeSave& writer)
{
    writer.WriteRefList(targets);
    writer.GetStream().WriteInt32(itemKind);
    // The same gate stands in Load. The two must agree, or the kxTrigger part that follows would
    // be read one byte off.
    if (writer.GetDataVersion() >= kGiveLastSubjectGate)
        writer.GetStream().WriteByte(lastSubjectOnly);
    kxTrigger::Save(writer);
}

void kxGiveItem::Load(kxSerializeLoad& reader)
{
    reader.ReadRefList(targets);
    itemKind = reader.GetStream().ReadInt32();
    // Files before version 17 lack the byte; 0 then makes the node give to all subjects.
    lastSubjectOnly = reader.GetDataVersion() >= kGiveLastSubjectGate ? reader.GetStream().ReadByte() : uint8_t(0);
    kxTrigger::Load(reader);
}
