/*
 * Keeps a list of the cars that still have to pass this gate and tests them against a sphere every
 * tick. OnTrigger, or the host's frame on a peer, adds a car through Activate; OnUpdate on the
 * deciding side, OnPeerPass on a peer, or OnAlternate takes it out again, and each change is told
 * to the car itself. While links fire, m_currentSubject names the passing car, and OnGetTargets
 * hands it to whichever node asks. The sound and message come after the links, because a linked
 * finish may claim the sound by clearing soundFlag first.
 */
#include "script/race/Checkpoint.h"

#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/race/MinimapProjection.h"
#include "script/race/RaceMessages.h"
#include "vehicles/CarCheckpoints.h"
#include "world/EntityQueries.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kMessageKey = 60050;
constexpr int32_t kMarkerPass = 30;
constexpr int32_t kMessagePass = 31;

// Only the host, or an offline game, decides who passes.
bool DecidesPasses()
{
    kxMissionHost& host = GetMissionHost();
    return host.GetNetServerScene() != nullptr || !host.HasNetClient();
}
} // namespace

kxCheckpoint::kxCheckpoint() = default;
kxCheckpoint::~kxCheckpoint() = default;

void kxCheckpoint::RegisterNetMessages()
{
    RegisterNetMessage(kxTriggerAddCheckpoint_Type().id, 4, KX_NET_FROM_HOST);
    RegisterNetMessage(kxTriggerDelCheckpoint_Type().id, 4, KX_NET_FROM_HOST);
}

void kxCheckpoint::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGetTargets>(kxGetTriggerTarget_Type());
    map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    map.On<&ThisClass::OnAlternate>(kxTriggerAlternateMessage_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnNodeView>(kxTriggerRender_Type());
    map.On<&ThisClass::OnPeerActivation>(kxTriggerAddCheckpoint_Type());
    map.On<&ThisClass::OnPeerPass>(kxTriggerDelCheckpoint_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

// The height of the model plays no part. Half extents of 3 and 4 along x and z give 2 x 5 = 10.
float kxCheckpoint::GetGateRadius() const
{
    return 2.0f * std::sqrt(gateExtent.x * gateExtent.x + gateExtent.z * gateExtent.z);
}

// Can be called repeatedly: what is already there is kept, and what is still missing is tried
// again. Without a video device gateExtent stays as it was, and with it the radius.
void kxCheckpoint::MakeAssets()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    if (!video)
        return;
    if (!m_model)
    {
        m_model = std::make_unique<kxStaticMeshInstance>(video, modelName, kxString());
        m_model->SetParent(&screen->GetWorld());
        gateExtent = m_model->GetBox().halfExtents;
    }
    if (!m_marker)
        m_marker.reset(video->LoadTexture(markerName));
}

void kxCheckpoint::SendToCar(int32_t carId, int32_t messageType, void* record, int32_t size)
{
    if (kxEntity* car = FindEntityInScene(GetScene(), carId))
        car->HandleMessage(messageType, record, size, 0);
}

// The list may hold the same car more than once, one entry for each activation. The car gets this
// gate's id and time allowance with each.
void kxCheckpoint::Activate(int32_t carId)
{
    m_active.push_back(carId);
    kxAddCheckpoint add;
    add.checkpointId = GetId();
    add.time = time;
    SendToCar(carId, kxAddCheckpoint_Type().id, &add, sizeof(add));
}

void kxCheckpoint::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    // Made before any car is activated, since the gate's radius comes from the model and OnUpdate
    // tests with it.
    MakeAssets();
    std::vector<int32_t> cars;
    // The cars are the sender's subjects at this moment. When the sender is another checkpoint,
    // that is just the car passing it, held in its m_currentSubject while its links fire.
    GetTriggerTargets(GetScene(), senderId, cars, 0);
    for (int32_t car : cars)
    {
        if (kxServerScene* server = GetMissionHost().GetNetServerScene())
            server->SendFrame(GetId(), kxTriggerAddCheckpoint_Type().id, &car, sizeof(car), 0);
        Activate(car);
    }
}

void kxCheckpoint::OnPeerActivation(const int32_t& carId)
{
    Activate(carId);
    MakeAssets();
}

void kxCheckpoint::OnAlternate(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    std::vector<int32_t> cars;
    // Works because the sender still names the passing car as its subject: a checkpoint fires its
    // alternate links before it clears m_currentSubject.
    GetTriggerTargets(GetScene(), senderId, cars, 0);
    for (int32_t car : cars)
    {
        kxDelCheckpoint del;
        del.checkpointId = GetId();
        SendToCar(car, kxDelCheckpoint_Type().id, &del, sizeof(del));
        // The first entry only: a car activated twice stays active once more.
        const auto found = std::find(m_active.begin(), m_active.end(), car);
        if (found != m_active.end())
            m_active.erase(found);
    }
}

// Must run after the links have fired. A finish among them clears soundFlag for a pass it gives
// its own sound; the else branch then only sets the flag again, so the next pass is heard. A timer
// of 1 starts the message at its full three seconds.
void kxCheckpoint::SignalPass(int32_t carId)
{
    kxMissionHost& host = GetMissionHost();
    if (soundFlag && carId != 0 && carId == host.GetLocalPlayerCarId())
    {
        messageTimer = 1.0f;
        host.PlaySound2D(soundName);
    }
    else
    {
        soundFlag = 1;
    }
}

void kxCheckpoint::OnUpdate(const float& tick)
{
    // 1. The message fades out over 3 seconds.
    if (messageTimer > 0.0f)
        messageTimer -= tick * 0.33333334f;

    // 2. Peers wait for the host's word.
    if (m_active.empty() || !DecidesPasses())
        return;

    // 3. and 4. The first car in the gate passes.
    const kxSphere gate{position, GetGateRadius()};
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        const int32_t car = m_active[i];
        kxOrientation where;
        // A car that does not answer with a pose stays in the list and is tried again next tick.
        if (!SendOrientation(GetScene(), car, where) || !SphereContainsPoint(gate, where.position))
            continue;

        // a.
        m_currentSubject = car;
        // Taken out before the links fire, so a link that activates this same gate again adds a
        // fresh entry that this pass does not remove.
        m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(i));
        kxDelCheckpoint del;
        del.checkpointId = GetId();
        SendToCar(car, kxDelCheckpoint_Type().id, &del, sizeof(del));
        // b. The links see the car as this node's subject; they may take the node away.
        if (!FireAlternateLinkList(alternateLinks, 0) || !FireOwnLinks(0))
            return;
        // c. and d.
        SignalPass(car);
        if (kxServerScene* server = GetMissionHost().GetNetServerScene())
        {
            int32_t record = car;
            // Sent after the links, so a finish among them has already sent its own frame. A peer
            // that handles the two in that order has the sound flag cleared before OnPeerPass
            // reaches SignalPass.
            server->SendFrame(GetId(), kxTriggerDelCheckpoint_Type().id, &record, sizeof(record), 0);
        }
        // e. One pass per tick.
        m_currentSubject = 0;
        // The links may have changed m_active, so the loop must not go on with its old index;
        // another car in the gate waits for the next tick.
        return;
    }
}

// The peer's side of a pass: it tells the car and gives the sound, but fires no links, since those
// are the deciding side's work.
void kxCheckpoint::OnPeerPass(const int32_t& carId)
{
    for (size_t i = 0; i < m_active.size();)
    {
        if (m_active[i] != carId)
        {
            ++i;
            continue;
        }
        m_currentSubject = carId;
        // The index stays put after an erase, because the next entry has moved into its place.
        m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(i));
        kxDelCheckpoint del;
        del.checkpointId = GetId();
        SendToCar(carId, kxDelCheckpoint_Type().id, &del, sizeof(del));
        SignalPass(carId);
        m_currentSubject = 0;
    }
}

// Outside a pass the subject is 0 and the list is left as it came, so asking this node for its
// targets then yields no car.
void kxCheckpoint::OnGetTargets(void* list)
{
    if (m_currentSubject != 0)
        static_cast<std::vector<int32_t>*>(list)->push_back(m_currentSubject);
}

void kxCheckpoint::OnOrientation(kxOrientation& query)
{
    query.position = position;
    query.rotation = rotation;
}

void kxCheckpoint::OnRender(const kxRenderPass& pass)
{
    kxMissionHost& host = GetMissionHost();
    // 1. The pass message; like the race's messages and the minimap its marker lies on, it goes
    // with the rest of the HUD when the player hides it.
    const bool hudVisible = host.IsHudVisible();
    // Drawn before the test for active cars: the pass that started the message has just removed
    // the car, and the list is often empty by now.
    if (pass.pass == kMessagePass && messageTimer > 0.0f && hudVisible)
        host.DrawCentredMessage(host.GetText(kMessageKey), RaceMessageAlpha(messageTimer));

    // 2. Drawn while active for the local player (or for anyone when always visible).
    if (m_active.empty())
        return;
    const int32_t localCar = host.GetLocalPlayerCarId();
    if (!alwaysVisible && std::find(m_active.begin(), m_active.end(), localCar) == m_active.end())
        return;

    // 3. The gate.
    if (m_model)
    {
        kxMatrix4 transform;
        MatrixFromQuaternionAndPosition(transform, rotation, position);
        m_model->DrawAt(transform, pass.pass, 0);
    }
    // 4. Its marker, on the minimap when the player's HUD shows it.
    if (pass.pass == kMarkerPass && m_marker && host.IsMinimapShown())
    {
        float x = 0.0f, y = 0.0f;
        ProjectToMinimap(position, x, y);
        host.DrawMinimapMarker(m_marker.get(), x, y);
    }
}

void kxCheckpoint::OnNodeView(const kxRenderPass& pass)
{
    // The node view can come before any trigger, so the model is made here on demand.
    MakeAssets();
    if (!m_model)
        return;
    kxMatrix4 transform;
    MatrixFromQuaternionAndPosition(transform, rotation, position);
    m_model->DrawAt(transform, pass.pass, 0);
}

// Load reads the values back in this order with no names or tags between them, so a value added or
// moved here must be added or moved there too.
void kxCheckpoint::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteFloat(position.x);
    stream.WriteFloat(position.y);
    stream.WriteFloat(position.z);
    stream.WriteFloat(rotation.x);
    stream.WriteFloat(rotation.y);
    stream.WriteFloat(rotation.z);
    stream.WriteFloat(rotation.w);
    writer.WriteString(modelName);
    writer.WriteString(soundName);
    writer.WriteString(markerName);
    stream.WriteByte(alwaysVisible);
    stream.WriteByte(hidden);
    stream.WriteByte(silent);
    stream.WriteFloat(time);
    writer.WriteRefList(alternateLinks);
    kxTrigger::Save(writer);
}

void kxCheckpoint::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    position.x = stream.ReadFloat();
    position.y = stream.ReadFloat();
    position.z = stream.ReadFloat();
    rotation.x = stream.ReadFloat();
    rotation.y = stream.ReadFloat();
    rotation.z = stream.ReadFloat();
    rotation.w = stream.ReadFloat();
    reader.ReadString(modelName);
    reader.ReadString(soundName);
    reader.ReadString(markerName);
    alwaysVisible = stream.ReadByte();
    hidden = stream.ReadByte();
    silent = stream.ReadByte();
    // Data from before this version has neither value, so the node keeps what it held: 20 for the
    // time and no alternate links in a new one.
    if (reader.GetDataVersion() >= kTimeGate)
    {
        time = stream.ReadFloat();
        reader.ReadRefList(alternateLinks);
    }
    kxTrigger::Load(reader);
}
