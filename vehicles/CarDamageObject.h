// kxCar::DamageObject: one hinged door or panel of the chassis model a car draws.
//
// The car makes one record per part of the drawn chassis model whose name begins with
// DAMAGE_DOOR (a door, hinged about the car's up axis) or DAMAGE_ (a panel such as a bonnet or
// a boot lid, hinged about the car's side axis), whenever the drawn model changes. Each tick
// the car swings the parts by its own acceleration (Move) and places them in the model (Place);
// a part that hits its stop too hard loses strength, and at no strength it falls off and lies
// where it landed until the model changes. A door also has a non-solid box in the physics world,
// so that what it brushes against pushes it (Push).
//
// The one thing to know: a record changes its mesh node (rotation, position, whether it moves
// with the car) and keeps the node's first placement; the car calls Restore before it drops the
// records, so a model drawn again later starts with its parts in place. Angles in radians, the
// part's node position is its hinge.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "vehicles/Car.h"

#include <cstdint>
#include <memory>

class kxPhysicsBox;
class kxPhysicsWorld;
class kxStaticMeshInstance;
struct kxContact;

class kxCar::DamageObject : public kxEntity
{
    KX_ENTITY_CLASS(kxCar::DamageObject, kxEntity)
public:
    static constexpr uint32_t kDoorBoxCategory = 16;
    static constexpr uint32_t kDoorBoxCollide = 1;
    static constexpr float kDoorStrength = 2.0f;
    static constexpr float kPanelStrength = 0.5f;

    // The record of node `node` of the model; a door gets its box in the physics world.
    DamageObject(kxCar& car, kxStaticMeshInstance& model, int32_t node, bool door, kxPhysicsWorld* physics);
    ~DamageObject() override;
    DamageObject(const DamageObject&) = delete;
    DamageObject& operator=(const DamageObject&) = delete;

    // One tick: an attached part swings by the car's local acceleration (units per second
    // squared) against its stops; a fallen one falls.
    void Move(const kxVector3& acceleration, float dt);
    // An attached part goes where the seat transform puts it and moves with the car; a fallen
    // one is drawn at its own place.
    void Place(const kxMatrix4& seat, const kxVector3& bodyVelocity);
    // A contact on the door box swings the door away from what it touched.
    virtual void Push(const kxContact& contact);
    // The node as the model had it.
    void Restore();

    bool IsDoor() const { return m_door; }
    bool IsAttached() const { return m_strength > 0.0f; }
    int32_t GetNode() const { return m_node; }
    float GetStrength() const { return m_strength; }
    float GetHingeAngle() const { return m_hingeAngle; }
    float GetHingeSpeed() const { return m_hingeSpeed; }
    float GetMinimumAngle() const { return m_minimumAngle; }
    float GetMaximumAngle() const { return m_maximumAngle; }
    void SetHinge(float angle, float speed)
    {
        m_hingeAngle = angle;
        m_hingeSpeed = speed;
    }
    const kxVector3& GetWorldPosition() const { return m_worldPosition; }
    kxPhysicsBox* GetDoorBox() const { return m_doorBox.get(); }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    // The part's rotation in the model with the hinge turned.
    kxMatrix4 HingedRotation() const;

    kxCar& m_car;
    kxStaticMeshInstance& m_model;
    int32_t m_node;
    kxVector3 m_worldPosition;
    kxQuaternion m_worldOrientation;
    kxVector3 m_velocity;
    kxMatrix4 m_baseRotation;
    kxVector3 m_hingeAxis;
    float m_hingeAngle = 0.0f;
    float m_hingeSpeed = 0.0f;
    float m_minimumAngle = 0.0f;
    float m_maximumAngle = 0.0f;
    float m_restAngle = 0.0f;
    bool m_door;
    float m_strength;
    // The part's box centre from the hinge, in the part's own frame.
    kxVector3 m_boxCentre;
    std::unique_ptr<kxPhysicsBox> m_doorBox;
    // The node's placement as the model had it.
    kxVector3 m_originalPosition;
    kxQuaternion m_originalRotation;
    bool m_originalFollow = true;
};
