/*
 * Seats a driver in each racer's car, keeps the drivers disabled while a countdown runs, then
 * enables them and fires the node's links. The trigger message sets m_countdown and fills
 * m_drivers through MakeDriver; the update message lowers the countdown and calls Go in the one
 * update that takes it to 0 or below; the render message draws the text for the same number.
 * StartNow uses the same trigger path and then ends the countdown itself. m_countdown alone tells
 * the phases apart: above 0 it is counting, from 0 down to -1 the start text shows, and from -1 on
 * nothing is drawn.
 */
#include "script/rush/RushStart.h"

#include "engine/files/Stream.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/ScriptParameter.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/race/Finish.h"
#include "script/spawn/LocalDriver.h"
#include "vehicles/Car.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/HumanDriver.h"
#include "vehicles/drivers/RaceDriver.h"
#include "vehicles/drivers/RemoteDriver.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr int32_t kTextPass = 31;
constexpr int32_t kTextHeight = 100;
constexpr int32_t kScreenCentre = 0x12;

kxNodeGraphs*& GraphsOverride()
{
    static kxNodeGraphs* graphs = nullptr;
    return graphs;
}

// Graphs set through SetRoadGraphs win over the running game's. With neither the result is null,
// and MakeDriver then spawns the race driver with null graphs.
kxNodeGraphs* RoadGraphs()
{
    if (GraphsOverride())
        return GraphsOverride();
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? &screen->GetWorld().GetGraphs() : nullptr;
}
} // namespace

std::vector<kxRushStart*>& kxRushStart::List()
{
    static std::vector<kxRushStart*> list;
    return list;
}

void kxRushStart::SetRoadGraphs(kxNodeGraphs* graphs)
{
    GraphsOverride() = graphs;
}

kxRushStart::kxRushStart()
{
    List().push_back(this);
}

kxRushStart::~kxRushStart()
{
    std::erase(List(), this);
}

void kxRushStart::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

// The cast cuts off the fraction: 2.4 gives 60002 and 0.4 gives 60000. From 0 down to just above
// -1 the key is 60003, and at -1, the value of a node not yet triggered, it is 0.
int32_t kxRushStart::CountdownTextKey(float countdown)
{
    if (countdown > 0.0f)
        return static_cast<int32_t>(countdown + static_cast<float>(kCountdownTextKey));
    if (countdown > -1.0f)
        return kCountdownTextKey + 3;
    return 0;
}

void kxRushStart::StartNow()
{
    const int32_t self = GetId();
    kxScene* scene = GetScene();
    int32_t sender = -1;
    HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    // Handling the trigger may have removed this node, so the id and scene were copied to locals
    // beforehand and no member is touched until the scene still answers with this same object.
    if (FindEntityInScene(scene, self) != this)
        return;
    // At 0 the next OnUpdate takes the branch that only lets the number fall, so Go does not run a
    // second time and no sound plays.
    m_countdown = 0.0f;
    ResetLinkedRaces(true);
    Go();
}

void kxRushStart::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    m_countdown = kCountdownSeconds;
    // The loop runs over a copy, so a change to racerNodes while other nodes are asked and drivers
    // are made cannot break the iteration.
    for (int32_t node : std::vector<int32_t>(racerNodes))
    {
        std::vector<int32_t> cars;
        GetTriggerTargets(GetScene(), node, cars, 0);
        for (int32_t carId : cars)
            MakeDriver(carId);
    }
    // The race clocks start with the countdown, 3 seconds below 0.
    ResetLinkedRaces(false);
}

void kxRushStart::MakeDriver(int32_t carId)
{
    kxScene* scene = GetScene();
    auto* car = dynamic_cast<kxCar*>(FindEntityInScene(scene, carId));
    if (!scene || !car)
        return;
    auto* racer = dynamic_cast<kxRushCreatePlayerParameter*>(FindEntityInScene(scene, car->GetRacerParameterId()));
    if (!racer)
        return;
    kxDriver* made = nullptr;
    if (!racer->local)
    {
        auto driver = std::make_unique<kxRemoteDriver>(*scene);
        driver->AssignCar(car);
        // The driver is released only after Spawn succeeds; when it fails, the unique_ptr deletes
        // the driver and the car gets none.
        if (driver->Spawn(0))
            made = driver.release();
    }
    else if (racer->computerRacer)
    {
        auto driver = std::make_unique<kxRaceDriver>();
        kxNodeGraphs* graphs = RoadGraphs();
        if (driver->Spawn(*scene, car, graphs ? &graphs->road : nullptr, graphs ? &graphs->traffic : nullptr, 0))
            made = driver.release();
    }
    else
    {
        auto player = std::make_unique<kxPlayer>();
        kxPlayer* record = player.get();
        if (!scene->AddEntity(player.release()))
        {
            delete record;
            return;
        }
        record->SetCar(car->GetId());
        kxHumanDriver* human = AttachLocalHumanDriver(*scene, *record);
        if (!human)
            return;
        made = human;
    }
    if (!made)
        return;
    made->Disable();
    m_drivers.push_back(made->GetId());
}

// Links that are not a kxFinish are passed over. StartNow reaches this twice: first with the
// lead-in through OnTrigger, then without it, and the second reset is the one that counts.
void kxRushStart::ResetLinkedRaces(bool withoutLeadIn)
{
    for (int32_t link : std::vector<int32_t>(GetLinks()))
    {
        auto* finish = dynamic_cast<kxFinish*>(FindEntityInScene(GetScene(), link));
        if (!finish)
            continue;
        if (withoutLeadIn)
            finish->RestartRace();
        else
            finish->OnTriggerReset();
    }
}

void kxRushStart::Go()
{
    for (int32_t id : std::vector<int32_t>(m_drivers))
    {
        if (auto* driver = dynamic_cast<kxDriver*>(FindEntityInScene(GetScene(), id)))
            driver->Enable();
    }
    // The links fire after the drivers are enabled, so whatever they trigger finds the race
    // already under way.
    FireOwnLinks(0);
}

void kxRushStart::OnUpdate(const float& tick)
{
    if (m_countdown <= 0.0f)
    {
        m_countdown -= tick;
        return;
    }
    const float old = m_countdown;
    m_countdown -= tick;
    kxMissionHost& host = GetMissionHost();
    static const char16_t* const kSounds[] = {u"1.WAV", u"2.WAV", u"3.WAV"};
    for (int32_t second = 3; second >= 1; --second)
    {
        const float mark = static_cast<float>(second);
        // A mark sounds in the update that starts at or above it and ends below it: from 2.01 to
        // 1.98 plays "2.WAV". The test includes equality because the countdown starts at exactly
        // 3. One long update from 3 to 0.5 plays all three, highest first.
        if (old >= mark && m_countdown < mark)
            host.PlaySound2D(kSounds[second - 1]);
    }
    if (m_countdown <= 0.0f)
    {
        host.PlaySound2D(u"0.WAV");
        Go();
    }
}

void kxRushStart::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kTextPass)
        return;
    const int32_t key = CountdownTextKey(m_countdown);
    if (key == 0)
        return;
    kxMissionHost& host = GetMissionHost();
    const kxString text = host.GetText(key);
    const float width = host.RaceTextWidth(text, kTextHeight);
    // Starting half the text's width to the left centres it whatever its length: a width of 120
    // starts at -60.
    host.DrawRaceText(text, kTextHeight, -0.5f * width, -200.0f, kScreenCentre, kxColour(1.0f, 1.0f, 1.0f, 1.0f));
}

// Only the racer nodes and the base data are written, in the order Load reads them; the countdown
// and the drivers are not part of the file.
void kxRushStart::Save(kxSerializeSave& writer)
{
    writer.WriteRefList(racerNodes);
    kxTrigger::Save(writer);
}

void kxRushStart::Load(kxSerializeLoad& reader)
{
    racerNodes.clear();
    reader.ReadRefList(racerNodes);
    kxTrigger::Load(reader);
}
