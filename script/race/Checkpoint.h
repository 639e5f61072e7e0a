// kxCheckpoint: a gate of a race or a timed drive.
//
// Triggered (while enabled), it becomes active for each subject car of the sender: the car is
// sent kxAddCheckpoint with the gate's time allowance and the gate is drawn, with its minimap
// marker, while it is active for the local player. Each tick the first active car found inside
// the gate's sphere passes: the car is sent kxDelCheckpoint, the alternate links (the other
// branch of a fork) are cancelled, the node's own links fire with the passing car as its
// subject (the next gate, or the race finish at the line), and the local player hears the gate
// and sees its message. A car passes at most one gate per tick per gate.
//
// The one thing to know: only the host, or an offline game, decides passes; peers learn of
// activations and passes through kxTriggerAddCheckpoint and kxTriggerDelCheckpoint {car id},
// which only the host sends. The gate's radius comes from its model's extent, so a gate whose
// model cannot be made (no video device) has radius 0 unless gateExtent is set. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "script/Trigger.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxStaticMeshInstance;
class kxTexture;
struct kxOrientation;
struct kxRenderPass;

KX_TYPE_RECORD(kxTriggerAddCheckpoint)
KX_TYPE_RECORD(kxTriggerDelCheckpoint)

class kxCheckpoint : public kxTrigger
{
    KX_ENTITY_CLASS(kxCheckpoint, kxTrigger)
public:
    // The data version from which the time allowance and the alternate links are in the file.
    static constexpr int32_t kTimeGate = 23;

    kxCheckpoint();
    ~kxCheckpoint() override;

    virtual void OnGetTargets(void* list);
    virtual void OnOrientation(kxOrientation& query);
    virtual void OnAlternate(const int32_t& senderId);
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnUpdate(const float& tick);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnNodeView(const kxRenderPass& pass);
    virtual void OnPeerActivation(const int32_t& carId);
    virtual void OnPeerPass(const int32_t& carId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // The sphere a car must reach: around the position, radius 2 x |(extent x, extent z)|.
    float GetGateRadius() const;
    const std::vector<int32_t>& GetActiveCars() const { return m_active; }

    // Registers the peer records with the transport (host to clients, 4 bytes each).
    static void RegisterNetMessages();

    float messageTimer = 0.0f;
    // Cleared by the race finish when it gives a sound of its own for this pass.
    uint8_t soundFlag = 1;
    kxVector3 position;
    kxQuaternion rotation;
    kxString modelName{"Checkpoint.KXM"};
    kxString soundName{"Checkpoint.WAV"};
    kxString markerName{"Checkpoint.KXT"};
    uint8_t alwaysVisible = 0;
    float time = 20.0f;
    uint8_t hidden = 0; // kept for the editor
    uint8_t silent = 0; // kept for the editor
    std::vector<int32_t> alternateLinks;
    // The model's extent (half extents); set when the model is made.
    kxVector3 gateExtent;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void MakeAssets();
    void Activate(int32_t carId);
    // The sound and message of a pass, for the local player's car only; a pass that does not
    // use them re-arms the sound flag.
    void SignalPass(int32_t carId);
    void SendToCar(int32_t carId, int32_t messageType, void* record, int32_t size);

    std::unique_ptr<kxStaticMeshInstance> m_model;
    std::unique_ptr<kxTexture> m_marker;
    std::vector<int32_t> m_active;
    int32_t m_currentSubject = 0;
};
