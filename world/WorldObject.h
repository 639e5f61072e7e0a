// World objects: the placed things of the city that are not part of the collision mesh, and
// the two probes the world loading uses to look down onto the collision mesh.
//
// kxWorldObject is a static object (drawn and culled, never moving); kxDynamicObject may carry
// a collision box, hit sounds and attachments (a traffic signal, a lamp light) and may be
// knocked over by the world renderer. Attachments form a chain on their object; within a chain
// only the last attachment may be one that ends chains (a hit-sound set). kxLightCallback keeps
// the most upward-facing surface a ray meets; kxDropPointRay finds the road name under a point.
//
// The one thing to know: static objects live inline in the world scene's array, which is sized
// once and never reallocated after the objects join the game scene. Attachments are owned by
// whoever created them; the chain only links them. Main thread only.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"
#include "render/StaticMesh.h"
#include "world/WorldRecords.h"

#include <cstdint>
#include <vector>

class kxRigidBody;
class kxWorldRender;
struct kxCollisionCull;
struct kxOcclusionDataRecord;
struct kxOcclusionRenderPass;
struct kxVisTestData;
struct kxCollision;
struct kxContact;
struct kxTriangleContact;

class kxObjectAttachment
{
public:
    explicit kxObjectAttachment(bool endsChain = false) : chainable(endsChain ? 0 : 1) {}
    virtual ~kxObjectAttachment() = default;

    virtual void OnShown() {}
    virtual void OnKnockedDown(const kxVector3&) {}
    virtual void SwitchOff() {}
    virtual void SwitchOn() {}

    kxObjectAttachment* next = nullptr;
    uint8_t chainable;
};

class kxWorldObject : public kxEntity
{
    KX_ENTITY_CLASS(kxWorldObject, kxEntity)
public:
    kxWorldObject() = default;

    // The visibility and occlusion handlers (defined with the world renderer, which draws what
    // they queue): in view, the sub-meshes join their materials' draw lists.
    virtual void OnOcclusionData(kxOcclusionDataRecord& record);
    virtual void OnVisTest(kxVisTestData& test);
    virtual void OnOcclusionRender(kxOcclusionRenderPass& pass);
    virtual float GetFallTimer() const { return 0.0f; }
    virtual kxVector3 GetPosition() const { return position; }
    virtual kxQuaternion GetOrientation() const { return orientation; }
    virtual void SetPosition(const kxVector3& p) { position = p; }
    virtual void SetOrientation(const kxQuaternion& q) { orientation = q; }

    // Transform from orientation and position, and the world box from the mesh's box.
    void UpdateTransformAndBox();
    // Adds every sub-mesh to its material's draw list.
    void QueueSubMeshes();

    kxString name;
    const ObjectMesh* mesh = nullptr;
    kxVector3 position;
    kxQuaternion orientation;
    kxMatrix4 transform;
    kxBox worldBox;
    uint8_t hidden = 0;
    uint8_t hiddenInCar = 0;
    uint8_t hiddenOnFoot = 0;
    uint8_t far = 0;
    kxWorldRender* renderer = nullptr; // set by the world scene; draws what the object queues

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

enum kxDynamicKind : int32_t
{
    kxDynamic_None = 0,
    kxDynamic_KnockOver = 1,
    kxDynamic_KnockOverSoft = 2,
    kxDynamic_Leaf = 3,
    kxDynamic_Water = 4,
};

class kxDynamicObject : public kxWorldObject
{
    KX_ENTITY_CLASS(kxDynamicObject, kxWorldObject)
public:
    kxDynamicObject();
    ~kxDynamicObject() override;

    kxVector3 GetPosition() const override;
    kxQuaternion GetOrientation() const override;
    void SetPosition(const kxVector3& p) override;
    void SetOrientation(const kxQuaternion& q) override;

    void OnOcclusionData(kxOcclusionDataRecord& record) override;
    void OnVisTest(kxVisTestData& test) override;
    void OnOcclusionRender(kxOcclusionRenderPass& pass) override;
    float GetFallTimer() const override { return fallTimer; }

    // A new game: back to the placement, out of the world renderer's active list.
    virtual void OnGameReset();
    // Water respawns what falls in, leaves start falling, knock-over objects take a body.
    virtual void OnCollision(kxCollision& collision);
    // Back to the placement: the body returns to the pool, the collision box stands at the
    // mesh's centre again, far flag and fall timer cleared, and the attachments that the fall
    // switched off (lamps, traffic signals) are switched on.
    void Reset();
    // The collision box's place for the object's own position and orientation: the mesh's box
    // centre, not the object's origin.
    void PlaceCollisionBox();
    void NotifySwitchOn();
    virtual void OnCollisionCull(kxCollisionCull& cull);
    virtual void OnContact(kxContact& contact);

    // Links e into the chain (see the header's note on chain ends).
    void Attach(kxObjectAttachment* e);
    void NotifyShown();
    void NotifyKnockedDown(const kxVector3& position);
    // A knock-over object takes a pooled body and falls (after the collision pass that hit it).
    void KnockDown();

    kxPhysicsBox collisionBox{kxVector3(1.0f, 1.0f, 1.0f)};
    bool hasCollisionBox = false;
    kxRigidBody* body = nullptr;
    int32_t kind = kxDynamic_None;
    kxObjectAttachment* attachments = nullptr;
    float restTime = 0.0f;
    uint8_t widen = 0;
    uint8_t softForVehicles = 0;
    float fallTimer = 0.0f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// Keeps the most upward-facing surface a ray meets, lifted 1.6 units off it.
class kxLightCallback : public kxEntity
{
    KX_ENTITY_CLASS(kxLightCallback, kxEntity)
public:
    virtual void OnContact(kxContact& contact);
    // Rows -q, normal, p (from BuildPlaneSpace of the normal) and (0, 0, 0, 1).
    kxMatrix4 GetSurfaceMatrix() const;
    void ClearHit() { hit = nullptr; }

    const kxPhysicsObject* hit = nullptr;
    float depth = 0.0f;
    kxVector3 hitPoint;
    kxVector3 normal;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// A sphere of radius 100 that names the static object owning the collision triangles it meets.
class kxDropPointRay : public kxEntity
{
    KX_ENTITY_CLASS(kxDropPointRay, kxEntity)
public:
    explicit kxDropPointRay(const std::vector<kxWorldObject>* staticObjects);

    virtual void OnTriangleContact(kxTriangleContact& contact);

    kxPhysicsSphere sphere{1.0f};
    kxString foundName;

private:
    const std::vector<kxWorldObject>* m_staticObjects;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
