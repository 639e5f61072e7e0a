// kxDecoObject: a model that travels on its own along the decoration graph of the world.
//
// The world loading makes one per decoration record of the world file, with its one-letter
// model ("A.KXM" for model 0, ...) and its node list (entry 0 the start node, entry 1 the
// first target; at least three nodes, all in the graph), and adds it to the game scene. Each
// tick it turns smoothly towards its target node, moves along its heading, takes the speed
// stored at the target and, on arrival, heads for a free linked node; where the path ends, and
// at every kxGameReset, it starts again from its start node. Pure kinematics: no physics.
//
// The one thing to know: the models face their negative Z axis along the way, so the world
// transform turns them half round about their own Y axis before placing them.
#pragma once

#include "engine/scene/Entity.h"
#include "world/NodeGraphs.h"

#include <memory>
#include <vector>

class kxStaticMeshInstance;
struct kxRenderPass;
struct kxVisTestData;

class kxDecoObject : public kxEntity
{
    KX_ENTITY_CLASS(kxDecoObject, kxEntity)
public:
    // The graph belongs to the world and outlives the decoration; model may be null (headless).
    kxDecoObject(const std::vector<DecorationNode>* graph, std::unique_ptr<kxStaticMeshInstance> model,
                 std::vector<int32_t> nodes);
    ~kxDecoObject() override;

    // Back to the start node, standing, facing the first target.
    virtual void OnGameReset();
    // Sends itself kxGameReset, so it starts at its start node.
    virtual void OnSceneAdd();
    virtual void OnSceneDel() {}
    virtual void OnUpdate(float dt);
    virtual void OnVisTest(kxVisTestData& test);
    virtual void OnRender(const kxRenderPass& pass);

    // Orientation and position, the model turned by pi about its own Y axis first.
    kxMatrix4 WorldTransform() const;

    kxVector3 position;
    kxQuaternion orientation;
    float speed = 0.0f;
    int32_t target = -1; // decoration-graph node
    std::unique_ptr<kxStaticMeshInstance> model;
    std::vector<int32_t> nodes;

private:
    const DecorationNode& Node(int32_t index) const { return (*m_graph)[static_cast<size_t>(index)]; }
    // The orientation looking from the position towards the target, with the world's up.
    kxQuaternion FacingTarget() const;

    const std::vector<DecorationNode>* m_graph;

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
