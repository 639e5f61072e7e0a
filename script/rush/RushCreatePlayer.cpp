/*
 * Has cars built for the racers whose name matches a trigger node, then ties the node to the car.
 * OnTrigger works in two passes over the same links: the first hands a racer's settings to the
 * linked nodes and fires them, the second has LabelCar ask those links what they made. The id
 * LabelCar stores is what the rest depends on, since OnRender looks the car up by it and the
 * trigger-target query answers with it. Labelling must follow firing, because it works on what the
 * links report.
 */
#include "script/rush/RushCreatePlayer.h"

#include "engine/files/Stream.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/MissionHost.h"
#include "script/ScriptParameter.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/race/MinimapProjection.h"
#include "script/spawn/CreateCar.h"
#include "vehicles/Car.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>

namespace
{
constexpr int32_t kMarkerPass = 30;

// The host, or an offline game, runs both passes on its own; a peer runs the pass the host sent.
bool RunsTheGraph()
{
    kxMissionHost& host = GetMissionHost();
    return host.GetNetServerScene() != nullptr || !host.HasNetClient();
}

// Four slots have a colour of their own; any other number, including the -1 OnRender passes for a
// node not in the list, gives white.
kxColour SlotColour(int32_t slot)
{
    switch (slot)
    {
    case 0:
        return {0.0f, 1.0f, 0.0f, 1.0f};
    case 1:
        return {1.0f, 0.0f, 0.0f, 1.0f};
    case 2:
        return {0.0f, 0.0f, 1.0f, 1.0f};
    case 3:
        return {1.0f, 1.0f, 0.0f, 1.0f};
    default:
        return {1.0f, 1.0f, 1.0f, 1.0f};
    }
}
} // namespace

// --- The racer description ---

void kxRushCreatePlayerParameter::ApplyToNodes(const std::vector<int32_t>& nodeIds, bool copy)
{
    for (int32_t id : nodeIds)
    {
        auto* node = dynamic_cast<kxCreateCar*>(FindEntityInScene(GetScene(), id));
        // Ids that are not create-car nodes get no settings, yet they stay in nodeIds and go to
        // FireLinks with the rest.
        if (!node)
            continue;
        node->spotLightAllowed = 1;
        node->headlightsOn = 1;
        node->automaticGearbox = automaticGearbox;
        node->gentleContact = computerRacer;
        // Without copy the nodes keep their own car and skin and take just the lights, gearbox and
        // contact settings.
        if (copy)
        {
            node->carName = carName;
            node->skinIndex = skinIndex;
        }
    }
    // On a network client nothing fires: the host's create-car records build the cars there.
    FireLinks(GetScene(), GetId(), nodeIds, 0);
}

// --- The create-player node ---

std::vector<kxRushCreatePlayer*>& kxRushCreatePlayer::List()
{
    static std::vector<kxRushCreatePlayer*> list;
    return list;
}

kxRushCreatePlayer::kxRushCreatePlayer()
{
    List().push_back(this);
}

kxRushCreatePlayer::~kxRushCreatePlayer()
{
    // Later nodes move down one place and change slot colour with it: with three nodes, removing
    // the first turns the second from red (1) to green (0).
    std::erase(List(), this);
}

void kxRushCreatePlayer::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxGetTriggerTarget_Type(),
           [](ThisClass& self, void* query) { static_cast<std::vector<int32_t>*>(query)->push_back(self.createdId); });
    map.On(kxTriggerReset_Type(), [](ThisClass&) {});
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxRushCreatePlayer::Trigger()
{
    // -1 matches neither pass number, so on a network client this runs no pass; a host or offline
    // game runs both.
    int32_t sender = kOutsideSender;
    HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
}

std::vector<int32_t> kxRushCreatePlayer::MatchingRacers() const
{
    std::vector<int32_t> matches;
    for (int32_t id : GlobalPlayerList())
    {
        auto* racer = dynamic_cast<kxRushCreatePlayerParameter*>(FindEntityInScene(GetScene(), id));
        if (racer && racer->name == name && (!racer->computerRacer || allowComputerRacers))
            matches.push_back(id);
    }
    return matches;
}

void kxRushCreatePlayer::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    // Taken before anything fires, because the check after each firing must not read a member of a
    // node that may be gone.
    const int32_t self = GetId();
    kxScene* scene = GetScene();
    ReplicateTrigger(self, 0);
    const bool runsGraph = RunsTheGraph();
    // On a network client senderId is the pass number: 0 builds, 1 labels, and other values do
    // neither.
    if (runsGraph || senderId == 0)
    {
        // A copy of the links: the create-car nodes fired may change the graph.
        const std::vector<int32_t> links = GetLinks();
        for (int32_t id : MatchingRacers())
        {
            // Looked up afresh for each id, since nodes fired for an earlier racer may have
            // removed this description.
            auto* racer = dynamic_cast<kxRushCreatePlayerParameter*>(FindEntityInScene(scene, id));
            if (!racer)
                continue;
            if (useRacersCar)
                racer->Apply(links);
            else
                racer->ApplyToNodes(links, false);
            if (FindEntityInScene(scene, self) != this)
                return; // a fired node took this one away
        }
    }
    ReplicateTrigger(self, 1);
    if (runsGraph || senderId == 1)
    {
        for (int32_t id : MatchingRacers())
            LabelCar(id);
    }
}

void kxRushCreatePlayer::LabelCar(int32_t racerId)
{
    kxScene* scene = GetScene();
    auto* racer = dynamic_cast<kxRushCreatePlayerParameter*>(FindEntityInScene(scene, racerId));
    if (!racer)
        return;
    // Creator nodes replace the list they are asked with: one list per link, collected.
    std::vector<int32_t> subjects;
    for (int32_t link : std::vector<int32_t>(GetLinks()))
    {
        std::vector<int32_t> answered;
        GetTriggerTargets(scene, link, answered, 0);
        subjects.insert(subjects.end(), answered.begin(), answered.end());
    }
    if (subjects.empty())
        return;
    // The last answer collected wins: links answering {7} and {9, 12} pick 12. If that is not a
    // car, the node keeps the car it had.
    auto* car = dynamic_cast<kxCar*>(FindEntityInScene(scene, subjects.back()));
    if (!car)
        return;
    car->SetRacerParameterId(racer->GetId());
    car->SetNameLabel(racer->computerRacer ? GetMissionHost().GetText(nameTextKey) : racer->displayName);
    car->SetOwnerClientKey(racer->clientKey);
    m_carId = car->GetId();
    createdId = m_carId;
    if (racer->computerRacer)
        return;
    kxGameScreen* screen = kxGameScreen::Get();
    if (kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr)
        game->playerStarts.push_back(PlayerStartRecord{m_carId, {}, {0.0f, 0.0f, 0.0f, 1.0f}});
}

void kxRushCreatePlayer::OnRender(const kxRenderPass& pass)
{
    kxMissionHost& host = GetMissionHost();
    auto* car = dynamic_cast<kxCar*>(FindEntityInScene(GetScene(), m_carId));
    if (!car || car->GetId() == host.GetLocalPlayerCarId() || pass.pass != kMarkerPass || !host.IsMinimapShown())
        return;
    // Loaded at the first draw that needs it and then kept; a failed load leaves it empty, so the
    // next draw tries again.
    if (!m_marker)
    {
        kxGameScreen* screen = kxGameScreen::Get();
        kxVideo* video = screen ? screen->GetVideo() : nullptr;
        if (!video)
            return;
        m_marker.reset(video->LoadTexture(markerName));
        if (!m_marker)
            return;
    }
    const std::vector<kxRushCreatePlayer*>& list = List();
    const auto at = std::find(list.begin(), list.end(), this);
    float x = 0.0f, y = 0.0f;
    ProjectToMinimap(car->GetPosition(), x, y);
    host.DrawMinimapMarker(m_marker.get(), x, y, SlotColour(at == list.end() ? -1 : static_cast<int32_t>(at - list.begin())));
}

void kxRushCreatePlayer::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteString(name);
    stream.WriteByte(allowComputerRacers);
    // A file of an older version is written as that version has it.
    const int32_t version = writer.GetDataVersion();
    // At version 23 neither optional field is written, at 24 to 31 only this one, and from 32
    // both.
    if (version > kUseCarGate)
        stream.WriteByte(useRacersCar);
    if (version >= kTextKeyGate)
        stream.WriteInt32(nameTextKey);
    kxTrigger::Save(writer);
}

// Reads in the order Save writes, base class last; an optional field the version lacks keeps the
// value the node had.
void kxRushCreatePlayer::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    const int32_t version = reader.GetDataVersion();
    reader.ReadString(name);
    allowComputerRacers = stream.ReadByte();
    if (version > kUseCarGate)
        useRacersCar = stream.ReadByte();
    if (version >= kTextKeyGate)
        nameTextKey = stream.ReadInt32();
    kxTrigger::Load(reader);
}
