/*
 * Settles a finished race: pays its rewards into the player's progress, then either starts the
 * game-over script or records the race and returns to the menus. OnTrigger reads one progress
 * record from the host object and passes it by reference through helpers that rely on their order.
 * GiveRewards looks for earlier wins before RecordRace adds this race, and ResetIfBroke sees the
 * money only after the rewards are in. Changes last only when written back through the host
 * object; without one, the steps run on a default record and nothing is saved.
 */
#include "script/rush/RushEndGame.h"

#include "engine/files/Stream.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/VehicleDesc.h"

#include <algorithm>

namespace
{
// Holds a plain pointer and owns nothing, so whoever sets it must keep the object alive for as
// long as it is set.
kxRushHost*& HostSlot()
{
    static kxRushHost* host = nullptr;
    return host;
}

// The host, or an offline game.
bool EndGameRunsTheGraph()
{
    kxMissionHost& host = GetMissionHost();
    return host.GetNetServerScene() != nullptr || !host.HasNetClient();
}

// The class of the catalogue entry with that name; -1 when no entry has the name.
int32_t ClassOfVehicle(const kxString& name)
{
    const int32_t index = FindVehicleByName(name, false);
    if (index < 0)
        return -1;
    return GetVehicleCatalogue()[static_cast<size_t>(index)]->numbers.vehicleClass;
}

void WriteStringList(kxSerializeSave& writer, const std::vector<kxString>& list)
{
    writer.GetStream().WriteInt32(static_cast<int32_t>(list.size()));
    for (const kxString& text : list)
        writer.WriteString(text);
}

void ReadStringList(kxSerializeLoad& reader, std::vector<kxString>& list)
{
    list.clear();
    const int32_t count = reader.ReadCount(4);
    for (int32_t i = 0; i < count; ++i)
    {
        kxString text;
        reader.ReadString(text);
        list.push_back(std::move(text));
    }
}
} // namespace

kxRushHost* GetRushHost()
{
    return HostSlot();
}

void SetRushHost(kxRushHost* host)
{
    HostSlot() = host;
}

void kxRushEndGame::RegisterNetMessages()
{
    RegisterNetMessage(kxDeadSequence_Type().id, sizeof(kxDeadSequenceRecord), KX_NET_FROM_HOST);
}

void kxRushEndGame::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnDeadSequence>(kxDeadSequence_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

bool kxRushEndGame::AnyChange() const
{
    // Doubles as the test for a win, and only gains count: money -500 alone is a loss, but respect
    // -10 with one unlock entry is a win. The lock list has no say.
    return respectChange > 0 || moneyChange > 0 || homiesChange > 0 || !unlockList.empty();
}

void kxRushEndGame::OnDeadSequence(const kxDeadSequenceRecord& record)
{
    // The host's ids count up from 1000 in the lower half of the id space.
    if (record.nextId <= 0)
    {
        RefusePeerFrame("game-over numbering outside the host's ids");
        return;
    }
    // Set before the trigger is raised, so ids given out while it runs carry on from the host's
    // number.
    if (kxScene* scene = GetScene())
        scene->SetNextIdCounter(record.nextId);
    int32_t sender = record.senderId;
    HandleMessage(kxTriggerMessage_Type().id, &sender, sizeof(sender), 0);
}

// Returns false just for a play-once mission already won, leaving progress untouched; OnTrigger
// then skips the car lists as well.
bool kxRushEndGame::GiveRewards(kxRushProgress& progress, const kxString& mission, bool playOnce, bool runsGraph) const
{
    const bool wonBefore =
        std::any_of(progress.raceRecords.begin(), progress.raceRecords.end(), [&](const kxRaceRecordEntry& record) {
            return record.won == 1 && record.mission.Upper() == mission.Upper();
        });
    if (playOnce && wonBefore)
        return false;
    const bool anyChange = AnyChange();
    const int32_t oldRespect = progress.respect, oldMoney = progress.money, oldWon = progress.missionsWon;
    const bool wonExactly =
        std::any_of(progress.raceRecords.begin(), progress.raceRecords.end(),
                    [&](const kxRaceRecordEntry& record) { return record.won == 1 && record.mission == mission; });
    // A mission counts once: not during the prologue, not without a gain, and not when a win under
    // exactly this name is already recorded.
    if (progress.prologueDone && anyChange && !wonExactly)
        progress.missionsWon += 1;
    // Respect stops at 0 (30 with a change of -50 gives 0), while money may go negative and is
    // left for ResetIfBroke.
    progress.respect = std::max(0, progress.respect + respectChange);
    progress.money += moneyChange;
    progress.homies += homiesChange;
    kxRushHost* host = GetRushHost();
    if (host)
        host->WriteProgress(progress, true);
    // A network client is done once its progress is saved; moving the selected contact and mission
    // is left to the host or an offline game.
    if (!runsGraph)
        return true;
    if (host && host->FindNewlyUnlockedMission(progress, oldRespect, oldMoney, oldWon))
        return true;
    // A change of exactly 1 moves on to the next contact and mission 0; other values fall through
    // to the play-once rule.
    if (homiesChange == 1)
    {
        progress.selectedContact += 1;
        progress.selectedMission = 0;
    }
    else if (playOnce && anyChange)
        progress.selectedMission = 0;
    return true;
}

bool kxRushEndGame::ResetIfBroke(kxRushProgress& progress)
{
    // Exactly 0 counts as broke. Homies and the selected contact and mission survive the reset.
    if (progress.money > 0)
        return false;
    progress.respect = 0;
    progress.money = 0;
    progress.missionsWon = 0;
    progress.unlockedCars.clear();
    progress.raceRecords.clear();
    progress.prologueDone = 0;
    return true;
}

void kxRushEndGame::RecordRace(kxRushProgress& progress, const kxString& mission) const
{
    // The first race only ends the prologue and leaves no record; after a reset, the next race to
    // get here is treated that way again.
    if (progress.prologueDone)
        progress.raceRecords.push_back({mission, AnyChange() ? 1u : 0u});
    else
        progress.prologueDone = 1;
}

void kxRushEndGame::ChangeCarLists(kxRushProgress& progress) const
{
    // Locks go first, so a class named in both lists ends up unlocked.
    for (const kxString& text : lockList)
    {
        const int32_t vehicleClass = text.ToInt(0);
        std::erase_if(progress.unlockedCars,
                      [&](const kxString& name) { return ClassOfVehicle(name) == vehicleClass; });
    }
    for (const kxString& text : unlockList)
    {
        const int32_t vehicleClass = text.ToInt(0);
        for (const auto& desc : GetVehicleCatalogue())
        {
            if (desc->numbers.vehicleClass == vehicleClass)
                progress.unlockedCars.push_back(desc->name);
        }
    }
}

void kxRushEndGame::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxMissionHost& missionHost = GetMissionHost();
    kxRushHost* host = GetRushHost();
    kxRushProgress progress = host ? host->ReadProgress() : kxRushProgress();
    const kxString mission = missionHost.GetMissionName();
    const bool playOnce = host && host->IsPlayOnce();

    // 3 to 6.
    const bool rewarded = GiveRewards(progress, mission, playOnce, EndGameRunsTheGraph());
    if (ResetIfBroke(progress) && host)
        host->WriteProgress(progress, true);

    // 7. Game over; never in a network game, whose end goes back to the session's lobby on
    // every peer whatever a player's money (a game-over script there would strand the session).
    const bool networkGame = missionHost.HasNetClient();
    // Sender 0 forces game over and 1 rules it out; other senders go by money. With 120 and a
    // change of -200 the balance is -80, ResetIfBroke makes it 0, and the test still holds.
    if (!networkGame && (senderId == 0 || (senderId != 1 && progress.money <= 0)))
    {
        kxScene* scene = GetScene();
        if (kxServerScene* server = missionHost.GetNetServerScene())
        {
            kxDeadSequenceRecord record;
            record.nextId = scene ? scene->GetNextIdCounter() : 0;
            record.senderId = 0;
            server->SendFrame(GetId(), kxDeadSequence_Type().id, &record, sizeof(record), 0);
        }
        if (scene)
            scene->BeginBroadcast();
        if (host)
            host->LoadAndStartScript(kGameOverScript);
        if (scene)
            scene->EndBroadcast();
        // Leaving here means the race is not recorded, the car lists stay as they are and the
        // node's links do not fire.
        return;
    }

    // 8.
    ReplicateTrigger(GetId(), 1);
    // 9. and 10.
    RecordRace(progress, mission);
    if (rewarded)
        ChangeCarLists(progress);
    if (host)
    {
        // Saved at once: the race just played is on the record even if the program ends before
        // the next save.
        host->WriteProgress(progress, true);
        host->LeaveForMenus();
    }
    // 12.
    FireOwnLinks(0);
}

void kxRushEndGame::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteInt32(respectChange);
    stream.WriteInt32(moneyChange);
    stream.WriteInt32(homiesChange);
    WriteStringList(writer, unlockList);
    WriteStringList(writer, lockList);
    kxTrigger::Save(writer);
}

void kxRushEndGame::Load(kxSerializeLoad& reader)
{
    // Field order must match Save, base class last, as nothing in the stream names the fields.
    kxStream& stream = reader.GetStream();
    respectChange = stream.ReadInt32();
    moneyChange = stream.ReadInt32();
    homiesChange = stream.ReadInt32();
    ReadStringList(reader, unlockList);
    ReadStringList(reader, lockList);
    kxTrigger::Load(reader);
}
