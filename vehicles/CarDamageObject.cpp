/*
 * Swings a hinged car part by the car's acceleration, wears down its strength at the stops and
 * lets it fall once the strength is gone. The constructor takes the hinge, swing range and box
 * from the mesh node; Move then changes angle, speed and strength, and Place turns them into the
 * node's transform. Place also stores the world position, orientation and velocity from which Move
 * continues a fallen part, so it has to run while the part is still attached. Push changes only
 * the hinge speed, which the next Move uses.
 */
#include "vehicles/CarDamageObject.h"

#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsShapes.h"
#include "render/MeshInstance.h"

#include <cmath>

namespace
{
constexpr float kHalfPi = 1.57079633f;
constexpr float kGravity = 98.1f;

kxMatrix4 RotationOf(const kxQuaternion& q)
{
    kxMatrix4 m;
    MatrixFromQuaternion(m, q);
    return m;
}
} // namespace

kxCar::DamageObject::DamageObject(kxCar& car, kxStaticMeshInstance& model, int32_t node, bool door,
                                  kxPhysicsWorld* physics)
    : m_car(car), m_model(model), m_node(node), m_door(door), m_strength(door ? kDoorStrength : kPanelStrength)
{
    const MeshNode& part = model.GetNodes()[size_t(node)];
    m_originalPosition = part.position;
    m_originalRotation = part.rotation;
    m_originalFollow = part.follow;
    m_baseRotation = RotationOf(part.rotation);

    kxBox box;
    const kxMesh* mesh = model.GetMesh();
    if (mesh && part.part >= 0 && size_t(part.part) < mesh->parts.size())
        box = mesh->parts[size_t(part.part)].box;
    m_boxCentre = box.centre;

    float limit;
    if (door)
    {
        m_hingeAxis = kxVector3::AxisY;
        // Each door opens outwards, away from the car's centre line.
        limit = kHalfPi * float(Sign(part.position.x));
        m_doorBox = std::make_unique<kxPhysicsBox>(box.halfExtents);
        m_doorBox->AddFlags(kxPhysicsObject::FlagNonSolid | kxPhysicsObject::FlagTestsNonSolid);
        m_doorBox->SetCategoryBits(kDoorBoxCategory);
        m_doorBox->SetCollideBits(kDoorBoxCollide);
        m_doorBox->SetOwner(this);
        if (physics)
            m_doorBox->AddToWorld(physics);
    }
    else
    {
        m_hingeAxis = kxVector3::AxisX;
        // A bonnet lifts its front edge, a boot lid its rear edge.
        limit = kHalfPi * float(Sign(-part.position.z));
    }
    // The starting angle, 0, is one end of the range: a door at x = 70 swings from 0 to about
    // 1.57, one at x = -70 from about -1.57 to 0.
    if (limit > 0.0f)
        m_maximumAngle = limit;
    else
        m_minimumAngle = limit;
}

kxCar::DamageObject::~DamageObject()
{
    // The box is a member and is destroyed after this body, so it must first let go of the record
    // it points to.
    if (m_doorBox)
        m_doorBox->SetOwner(nullptr);
}

void kxCar::DamageObject::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::Push>(kxContact_Type());
}

void kxCar::DamageObject::Move(const kxVector3& acceleration, float dt)
{
    if (!IsAttached())
    {
        m_velocity.y -= kGravity * dt;
        m_worldPosition += m_velocity * dt;
        return;
    }
    // Doors swing against the sideways pull; panels against the lengthways one and fall shut.
    const float target =
        m_door ? -0.2f * acceleration.x : 0.05f * acceleration.z - 2.0f * float(Sign(m_hingeAngle - m_restAngle));
    m_hingeSpeed = Lerp(m_hingeSpeed, target, 0.5f * dt);
    m_hingeAngle += m_hingeSpeed * dt;

    // A door's speed is zeroed at its stop, so the impact speed is kept for the damage: 10 radians
    // per second costs 1.0 of a door's 2.0.
    const float before = m_hingeSpeed;
    if (m_hingeAngle < m_minimumAngle)
    {
        m_hingeAngle = m_minimumAngle;
        if (m_door)
        {
            m_hingeSpeed = 0.0f;
            m_strength -= 0.01f * before * before;
        }
        else if (m_hingeSpeed < 0.0f)
        {
            // A panel falling shut bounces off the body without harm.
            m_hingeSpeed *= -0.6f;
        }
    }
    else if (m_hingeAngle > m_maximumAngle)
    {
        m_hingeAngle = m_maximumAngle;
        if (m_door)
        {
            m_hingeSpeed = 0.0f;
            m_strength -= 0.01f * before * before;
        }
        else if (m_hingeSpeed > 0.0f)
        {
            m_hingeSpeed *= -0.6f;
            // The loss counts the speed after the bounce: arriving at 10 leaves -6, which costs
            // 0.36 of a panel's 0.5.
            m_strength -= 0.01f * m_hingeSpeed * m_hingeSpeed;
        }
    }
}

kxMatrix4 kxCar::DamageObject::HingedRotation() const
{
    kxMatrix4 hinge;
    MatrixFromAxisAngleTranslation(hinge, m_hingeAxis, m_hingeAngle, kxVector3::Zero);
    // The node's own rotation comes first and the hinge turn second, so the hinge axis is an axis
    // of the model, not of the part.
    return m_baseRotation.Multiplied(hinge);
}

void kxCar::DamageObject::Place(const kxMatrix4& seat, const kxVector3& bodyVelocity)
{
    MeshNode& part = m_model.GetNodes()[size_t(m_node)];
    if (!IsAttached())
    {
        // The stored place is in world space, so the node must stop following the car, or the
        // car's movement would be added to it.
        part.follow = false;
        part.position = m_worldPosition;
        part.rotation = m_worldOrientation;
        return;
    }
    const kxMatrix4 rotation = HingedRotation();
    part.follow = true;
    part.position = m_originalPosition;
    part.rotation.FromMatrix(rotation);

    m_worldPosition = m_originalPosition.Transform(seat);
    kxMatrix4 world = rotation.Multiplied(seat);
    world.SetRow(3, kxVector3::Zero);
    m_worldOrientation.FromMatrix(world);
    m_velocity = bodyVelocity;
    if (m_doorBox)
    {
        m_doorBox->SetPosition(m_boxCentre.Rotated(world) + m_worldPosition);
        m_doorBox->SetOrientation(m_worldOrientation);
    }
}

void kxCar::DamageObject::Push(const kxContact& contact)
{
    const kxMatrix4 chassis = RotationOf(m_car.GetOrientation());
    const float z = contact.normal.Dot(chassis.Row(2));
    // Only the side of the contact counts, not its slant: a depth of 0.5 changes the hinge speed
    // by 0.5. A door whose rest angle is its maximum opens towards negative angles and takes the
    // push with the opposite sign.
    const float push = float(Sign(z)) * contact.depth;
    if (m_restAngle != m_maximumAngle)
        m_hingeSpeed -= push;
    else
        m_hingeSpeed += push;
}

void kxCar::DamageObject::Restore()
{
    MeshNode& part = m_model.GetNodes()[size_t(m_node)];
    part.position = m_originalPosition;
    part.rotation = m_originalRotation;
    part.follow = m_originalFollow;
}
