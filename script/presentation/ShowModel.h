// kxShowModel: the mission node that shows a model, at its own placed pose or on the subjects
// of other nodes (an arrow over the car to chase, a marker on a pedestrian).
//
// Triggered while enabled it replicates its triggering, makes its model (replacing one it
// held) and passes the trigger on with its sender. In the passes the model draws in, it stands
// at the node's pose when the node list is empty; otherwise, for each listed node, on that
// node's last subject (subject matrix x node matrix), but not on a dead one. A reset or leaving
// the scene deletes the model. The node display of the mission editor shows it at the node's
// pose or on the listed nodes' own poses.
//
// The one thing to know: the model's shaders read their parameters through the world scene,
// so it is made only while a game screen with a video device exists. Main thread only.
#pragma once

#include "engine/math/Math.h"
#include "script/Trigger.h"
#include "world/WorldMessages.h"

#include <memory>
#include <vector>

class kxStaticMeshInstance;

class kxShowModel : public kxTrigger
{
    KX_ENTITY_CLASS(kxShowModel, kxTrigger)
public:
    // From this data version on the file holds a list of nodes instead of one reference.
    static constexpr int32_t kNodeListVersion = 16;

    kxShowModel();
    ~kxShowModel() override;

    void OnTriggerDestroy() override;
    virtual void OnTriggerReset();
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnTriggerOrientation(kxTriggerOrientationRecord& record);
    virtual void OnNodeView(const kxTriggerRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    kxStaticMeshInstance* GetModel() const { return m_model.get(); }
    // Where the model stands for each listed node this frame (the node's own pose when the
    // list is empty); nothing for nodes without a subject and for dead subjects.
    std::vector<kxMatrix4> Placements();

    std::vector<int32_t> nodeList;
    kxVector3 position;
    kxQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    kxString modelName;
    uint8_t collision = 0; // kept for the file, not used by the game

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void MakeModel();
    kxMatrix4 NodeMatrix() const;

    std::unique_ptr<kxStaticMeshInstance> m_model;
};
