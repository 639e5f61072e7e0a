// kxCar's collisions and damage: how it answers the physics contacts of its wheels and chassis,
// how hits hurt it, what it does at zero health, how hard knocks take its control away, how it
// is put back on the road, its crash sounds, its hinged doors and panels and the debris it
// throws.
#include "vehicles/Car.h"

#include "effects/SharedEffects.h"
#include "effects/ViewRay.h"
#include "effects/particles/ParticleMaker.h"
#include "effects/projectiles/Explosion.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/SoundChannel.h"
#include "render/MeshInstance.h"
#include "vehicles/CarDamageObject.h"
#include "vehicles/DamageSpark.h"
#include "vehicles/EntityKilled.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"
#include "world/EntityQueries.h"
#include "world/NodeGraphs.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <cmath>

namespace
{
// Damage classes of the world's damage table.
constexpr int32_t kCarDamageClass = 2;
// Category bits of what a car meets: other cars' chassis boxes, and the world's surfaces
// (bits 0 to 3), on which the chassis scrapes debris off.
constexpr uint32_t kCarCategory = 0x200;
constexpr uint32_t kSurfaceCategories = 0xF;
constexpr uint32_t kSoftSurfaceCategory = 8;
// The city's static geometry (the world's triangle mesh).
constexpr uint32_t kStaticWorldCategory = 1;
// How deep the chassis may sink into the city before it is put back out, and how fast it may move
// along a contact's push before that contact counts as the far side of what it passed into.
constexpr float kWallAllowance = 1.0f;
constexpr float kBackFaceSpeed = 50.0f;
// A face of the city whose push rises less steeply than this is a wall, not ground.
constexpr float kWallNormalHeight = 0.7f;
// The deepest a blast sphere counts as reaching into a car. The sphere pushes through soft
// contacts, which close their depth within a few ticks whatever the mass; a blast that clings
// to its target (a rocket's) keeps the car deep inside it while it grows, and at the full depth
// the push would fling the car, wreck or not, at hundreds of km/h. At this depth it shoves the
// car away at about 180 units per second.
constexpr float kMaxBlastDepth = 4.0f;

kxScriptGame* CurrentGame()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? screen->GetCurrentGame() : nullptr;
}
} // namespace

// --- The network role and the viewpoints ---

bool kxCar::IsHostOrOffline() const
{
    if (m_services.networkServer)
        return true;
    const kxGameScreen* screen = kxGameScreen::Get();
    if (!screen || screen->GetNetworkServer() || screen->GetHostScene())
        return true;
    return !screen->GetNetworkClient() && !screen->GetClientScene();
}

bool kxCar::IsNearViewpoint(const kxVector3& point) const
{
    const kxScriptGame* game = CurrentGame();
    return !game || game->IsNearViewpoint(point);
}

// The game rules' viewpoint of this car follows it.
void kxCar::UpdateViewpoint()
{
    kxScriptGame* game = CurrentGame();
    if (!game)
        return;
    for (PlayerStartRecord& viewpoint : game->playerStarts)
    {
        if (viewpoint.entityId != GetId())
            continue;
        viewpoint.position = GetPosition();
        viewpoint.orientation = GetOrientation();
    }
}

// --- Contacts ---

void kxCar::OnContact(kxContact& contact)
{
    if (contact.thisObject == &m_box && contact.otherObject &&
        (contact.otherObject->GetCategoryBits() & kStaticWorldCategory) && !HoldWall(contact))
        return;
    // 1. The car's body takes part; grip comes from the rules below.
    contact.thisBody = &m_body;
    contact.friction = 0.0f;
    contact.secondFriction = 0.0f;
    const uint32_t category = contact.otherObject ? contact.otherObject->GetCategoryBits() : 0;
    if (category & kxExplosion::kCategory)
        contact.depth = std::min(contact.depth, kMaxBlastDepth);
    // 2. A wreck just grinds.
    if (m_health == 0.0f)
    {
        contact.friction = 5000.0f;
        return;
    }
    // 3. The hit mesh pushes without being pushed; soft surfaces give.
    if (contact.thisObject == &m_hitMesh)
    {
        contact.thisBody = nullptr;
        contact.softCfm = 0.00001f;
    }
    else if (category & kSoftSurfaceCategory)
    {
        contact.softCfm = 0.01f;
    }
    // 4. Cars nobody watches pass through each other, which keeps far traffic cheap.
    const bool againstCar = (category & kCarCategory) != 0;
    if (againstCar)
    {
        if (!IsNearViewpoint(contact.position))
        {
            contact.keep = 0;
            contact.goOn = 0;
            return;
        }
        TouchCar(contact);
    }

    // 5.-11. A wheel: suspension, ground contact and skid marks.
    for (size_t i = 0; i < m_wheels.size(); ++i)
    {
        Wheel& wheel = m_wheels[i];
        if (contact.thisObject != &wheel.probe)
            continue;
        contact.softErp = m_desc->numbers.suspensionErp;
        contact.softCfm = m_desc->numbers.suspensionCfm * 0.10101011f;
        wheel.timeSinceContact = 0.0f;
        wheel.suspensionOffset = std::min(wheel.suspensionOffset + contact.depth * 5.0f, wheel.suspensionLimit);
        // Out of control the wheels push off beside their point, which sets the car tumbling.
        if (!m_uprightControl)
            contact.position += kxVector3(-10.0f, 0.0f, -10.0f);
        MarkSkid(wheel, i, contact);
        return;
    }

    // 12.-15. The chassis. Off its wheels it grinds on what it lies on; but a wall does not hold
    // up a car that backs off it: one whose nose rode up a wall slides down it onto its wheels
    // once it is put in reverse, instead of hanging there with its wheels in the air, where it
    // could not back off. (A two-wheeler, whose front wheel rides up the wall, keeps the grip
    // that holds it upright there.)
    const bool wall = (category & kStaticWorldCategory) && std::abs(contact.normal.y) < kWallNormalHeight;
    if (!IsOnGround() && !(wall && m_gear < 0 && !IsTwoWheeler()))
        contact.friction = 5000.0f;
    if (againstCar)
    {
        if (auto* driver = dynamic_cast<kxDriver*>(GetDriver()))
            driver->OnCarContact();
    }
    ThrowDebris(contact);
    m_timeSinceChassisContact = 0.0f;
}

bool kxCar::HoldWall(kxContact& contact)
{
    // The city's faces push out one way only: a point whose push goes the way the car already
    // moves fast is the back of a face the car reached through a thin part; it would pull the
    // car on through.
    if (contact.normal.Dot(GetVelocity()) > kBackFaceSpeed)
    {
        contact.keep = 0;
        contact.goOn = 1;
        return false;
    }
    // The contact joint takes out a tenth of the depth per step while the driving update carries
    // the body on; a chassis deeper in than the allowance is put back out by the next update.
    const float need = contact.depth - kWallAllowance - m_wallPush.Dot(contact.normal);
    if (need > 0.0f)
        m_wallPush += contact.normal * need;
    return true;
}

void kxCar::PushOutOfWalls()
{
    if (m_wallPush.LengthSquared() == 0.0f)
        return;
    m_body.SetPosition(m_body.GetPosition() + m_wallPush);
    const kxVector3 out = m_wallPush.Normalized();
    const kxVector3 velocity = m_body.GetLinearVelocity();
    const float into = velocity.Dot(out);
    if (into < 0.0f)
        m_body.SetLinearVelocity(velocity - out * into);
    m_wallPush = kxVector3::Zero;
}

void kxCar::KeepCentreOutOfWalls()
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, m_body.GetOrientation());
    const kxVector3 centre = m_body.GetPosition() + m_desc->boxCentre.Rotated(rotation);
    const kxVector3 move = centre - m_lastCentre;
    const float length = VectorLength(move);
    kxViewRay* ray = kxViewRay::Get();
    if (m_lastCentreValid && ray && length > 0.01f && length < kTeleportDistance && IsHostOrOffline())
    {
        // The middle of the chassis never crosses a face of the city: a body that got that far
        // (a fast one through a thin part, or one carried on by its driving update) goes back.
        const kxVector3 direction = move * (1.0f / length);
        ray->Point(m_lastCentre, direction);
        kxVector3 hit;
        if (ray->Cast(length, hit))
        {
            m_body.SetPosition(m_body.GetPosition() - move);
            const kxVector3 velocity = m_body.GetLinearVelocity();
            const float along = velocity.Dot(direction);
            if (along > 0.0f)
                m_body.SetLinearVelocity(velocity - direction * along);
            m_lastCentreValid = true;
            return;
        }
    }
    m_lastCentre = centre;
    m_lastCentreValid = true;
}

void kxCar::TouchCar(kxContact& contact)
{
    const kxCar* other = contact.otherOwner && contact.otherOwner->GetTypeId() == kxCar::TypeId
                             ? static_cast<const kxCar*>(contact.otherOwner)
                             : nullptr;
    // Cars in front of the player grip each other hard, so that rams push instead of sliding.
    if (!m_backgroundCar && other &&
        (VectorLength(GetVelocity()) > 125.0f || VectorLength(other->GetVelocity()) > 125.0f))
        contact.friction = 10000.0f;
    m_bumpTimer = 0.5f;
    m_bumpSteeringLock = other && !other->m_gentleContact;
}

void kxCar::ThrowDebris(const kxContact& contact)
{
    const uint32_t category = contact.otherObject ? contact.otherObject->GetCategoryBits() : 0;
    if (!m_visible || (category & kSurfaceCategories) == 0 || m_sparkPause >= 0.0f ||
        VectorLength(GetVelocity()) <= 10.0f)
        return;
    if ((kxRand() & 7) == 0)
    {
        kxVector3 scatter{RandomRange(-1.0f, 1.0f), RandomRange(-1.0f, 1.0f), RandomRange(-1.0f, 1.0f)};
        scatter.Normalize();
        const kxVector3 velocity = contact.normal * 10.0f + scatter * 30.0f + kxVector3(0.0f, 25.0f, 0.0f);
        kxDamageSpark::Create(GetScene(), GetId(), m_debris.get(), contact.position, velocity);
    }
    m_sparkPause = 0.01f;
}

// --- Damage and death ---

void kxCar::OnDamageMessage(const kxDamageMessage& damage)
{
    // 1. Only hits on the chassis (or on nothing named) count, and not on a wreck.
    if (damage.hitObject == kxHitObject_OtherPart || m_health == 0.0f || (m_invulnerable && !damage.flag))
        return;
    // 2.
    if (damage.kind == kxDamage_InstantKill)
        m_wreckedByWorldObject = true;
    // 3. Nobody sees it, nobody is hurt.
    if (!damage.flag && !IsNearViewpoint(GetPosition()))
        return;
    // 4. Melee blows count by the car's weight; one hit takes at most a fifth; airborne a third.
    float amount = ScaleDamage(damage.amount, damage.kind, kCarDamageClass);
    if (damage.kind == kxDamage_Melee)
    {
        const float mass = m_desc->numbers.mass;
        amount = mass > 0.0f ? 1000.0f / mass * amount * 8.0f : 0.0f;
    }
    if (!damage.flag)
        amount = std::min(amount, 0.2f * m_maxHealth);
    if (!IsOnGround())
        amount *= 0.33333334f;
    // 5. Kicking a slow car does not hurt it.
    if (damage.kind != kxDamage_Melee || VectorLength(GetVelocity()) > 100.0f)
        m_health -= amount;
    // 6. Hits within 0.05 s add up to one crash.
    if (m_crashSoundPause <= 0.0f)
    {
        m_crashSoundPause = 0.05f;
        m_crashImpactSum = 0.0f;
    }
    m_crashImpactSum += amount;
    // 7.
    EmitDamageSparks(damage.amount, damage.kind);
    // 8. Clients learn of deaths from the host's snapshots.
    if (m_health <= 0.0f && IsHostOrOffline())
        Explode(damage.attackerId);
}

void kxCar::EmitDamageSparks(float amount, int32_t kind)
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    if (!effects || !m_visible || kind == kxDamage_Fire || kind == kxDamage_Blast || amount <= 0.001f * m_maxHealth)
        return;
    const float share = m_maxHealth > 0.0f ? amount / m_maxHealth : 0.0f;
    const int32_t count = int32_t(std::lround(Clamp(share * 50.0f, 0.25f, 10.0f) * 4.0f));
    const kxVector3 centre = m_body.GetPosition();
    for (int32_t i = 0; i < count; ++i)
    {
        kxParticle* spark = effects->GetSmokeMaker().AddParticle(kxAdd_Grow);
        spark->shaderIndex = kxParticleShader_Additive;
        spark->position =
            centre + kxVector3{RandomRange(-12.5f, 12.5f), RandomRange(0.0f, 1.0f) * 25.0f, RandomRange(-12.5f, 12.5f)};
        spark->velocity = {RandomRange(-12.5f, 12.5f), RandomRange(0.0f, 1.0f) * 25.0f, RandomRange(-12.5f, 12.5f)};
        spark->colour.a = 0.25f;
    }
}

void kxCar::Explode(int32_t killerId)
{
    m_health = 0.0f;
    if (m_services.explosions)
        m_services.explosions->Create(GetId(), GetPosition(), kxVector3::AxisY, 0, 0, 0);
    // A listener may stop listening (or go) when it hears of the death: walk a copy.
    const std::vector<int32_t> listeners = m_listeners;
    for (int32_t listener : listeners)
    {
        kxEntityKilled report;
        report.killerId = killerId != 0 ? killerId : GetId();
        report.victimId = GetId();
        SendEntityKilled(GetScene(), listener, report);
    }
}

// --- Crash sounds and hard hits (from the update) ---

void kxCar::PlayCrashSound()
{
    if (m_crashSoundPause > 0.0f || m_crashImpactSum == 0.0f)
        return;
    if (m_crashImpactSum > 0.02f * m_maxHealth)
    {
        const float sum = m_crashImpactSum;
        const size_t level = sum > 250.0f   ? 5
                             : sum > 100.0f ? 4
                             : sum > 60.0f  ? 3
                             : sum > 25.0f  ? 2
                             : sum > 10.0f  ? 1
                                            : 0;
        auto& list = m_crashSounds[level];
        if (!list.empty())
        {
            kxSoundChannel* sound = list[size_t(kxRand()) % list.size()].get();
            if (sound)
            {
                sound->SetPosition(GetPosition());
                sound->Play(false);
            }
        }
    }
    m_crashImpactSum = 0.0f;
}

void kxCar::CheckHardHits(float dt)
{
    const kxVector3 velocity = GetVelocity();
    if (m_twoWheelerEffects)
    {
        m_contactGraceTime -= dt;
        if (m_contactGraceTime <= 0.0f && IsNearViewpoint(GetPosition()))
        {
            const kxVector3 change = m_previousHitVelocity - velocity;
            const float jump = VectorLength(change);
            if (jump > 30.0f)
            {
                kxDamageMessage hit = MakeDamageMessage();
                hit.attackerId = GetId();
                hit.direction = change.Normalized();
                hit.amount = Clamp((jump - 30.0f) * 0.005f, 0.0f, 1.0f) * 25.0f;
                hit.kind = kxDamage_Blast;
                HandleMessage(kxDamageMessage_TypeId, &hit, int32_t(sizeof hit), 0);
            }
            // Control is the host's to take; clients get it from the snapshots.
            if (IsHostOrOffline())
            {
                if (jump > 100.0f)
                    m_uprightControl = false;
                if (GetSeatTransform(true, true, false).Row(1).y < 0.5f)
                    m_uprightControl = false;
            }
        }
    }
    m_previousHitVelocity = velocity;
}

// --- Respawn ---

void kxCar::SetRespawnReference(const kxVector3& position, const kxVector3& heading)
{
    m_respawnPosition = position;
    m_respawnHeading = heading;
}

namespace
{
// How far along a race's route past the put-back place the car looks for the way to go: past
// the junction it may stand on, so that the route's turn there does not decide the way.
constexpr float kRouteLookAhead = 100.0f;

kxVector3 Horizontal(const kxVector3& v)
{
    const kxVector3 flat(v.x, 0.0f, v.z);
    const float length = std::sqrt(flat.LengthSquared());
    return length > 0.0f ? flat * (1.0f / length) : kxVector3::Zero;
}

// How a car put back on a node faces: down the street, the way nearest the one it wants. The
// ways are those of the node's lanes; with both ways, a lane may be faced against its traffic
// as well. Zero when the node has no lane to go by.
kxVector3 WayAlongStreet(const std::vector<RoadNode>& graph, int32_t node, const kxVector3& wanted, bool bothWays)
{
    const kxVector3 from = graph[size_t(node)].position;
    const kxVector3 facing = Horizontal(wanted);
    float best = -2.0f;
    kxVector3 chosen = kxVector3::Zero;
    for (int32_t link : graph[size_t(node)].links)
    {
        if (link < 0 || size_t(link) >= graph.size())
            continue;
        const kxVector3 d = graph[size_t(link)].position - from;
        if (d.x * d.x + d.z * d.z < 1.0f)
            continue;
        const kxVector3 lane = Horizontal(d);
        for (const kxVector3& way : {lane, lane * -1.0f})
        {
            const float score = way.Dot(facing);
            if (score > best)
            {
                best = score;
                chosen = way;
            }
            if (!bothWays)
                break;
        }
    }
    return chosen;
}

// A point on the way from the put-back place to the nearest of the car's next checkpoints, by
// the road graph's route that a race driver plans there: the route's point nearest the place,
// then kRouteLookAhead further along it (the checkpoint itself at most). False without a
// checkpoint that answers or a route to it.
bool RaceRouteAhead(kxScene* scene, const std::vector<int32_t>& checkpoints, const std::vector<RoadNode>& road,
                    const kxVector3& place, kxVector3& ahead)
{
    bool found = false;
    kxVector3 goal;
    float nearest = 0.0f;
    for (int32_t checkpoint : checkpoints)
    {
        kxOrientation pose;
        if (!SendOrientation(scene, checkpoint, pose))
            continue;
        const float d = VectorLengthSquared(pose.position - place);
        if (!found || d < nearest)
        {
            found = true;
            nearest = d;
            goal = pose.position;
        }
    }
    if (!found)
        return false;
    const std::vector<int32_t> route = NodeGraph::FindPath(road, NodeGraph::FindNearest(road, place, false),
                                                           NodeGraph::FindNearest(road, goal, false));
    if (route.empty())
        return false;
    std::vector<kxVector3> points;
    for (int32_t node : route)
        points.push_back(road[size_t(node)].position);
    points.push_back(goal);
    // The nearest point of the route, on the flat: segment and distance along it.
    size_t segment = 0;
    float along = 0.0f;
    float best = -1.0f;
    for (size_t s = 0; s + 1 < points.size(); ++s)
    {
        const kxVector3 d(points[s + 1].x - points[s].x, 0.0f, points[s + 1].z - points[s].z);
        const float length = std::sqrt(d.LengthSquared());
        const kxVector3 toPlace(place.x - points[s].x, 0.0f, place.z - points[s].z);
        const float t = length > 0.0f ? Clamp(toPlace.Dot(d) / length, 0.0f, length) : 0.0f;
        const kxVector3 off = toPlace - (length > 0.0f ? d * (t / length) : kxVector3::Zero);
        const float distance = off.LengthSquared();
        if (best < 0.0f || distance < best)
        {
            best = distance;
            segment = s;
            along = t;
        }
    }
    // Then on along the route.
    float left = kRouteLookAhead;
    for (size_t s = segment; s + 1 < points.size(); ++s)
    {
        const kxVector3 d = points[s + 1] - points[s];
        const float length = std::sqrt(d.x * d.x + d.z * d.z);
        if (length - along >= left)
        {
            ahead = points[s] + d * ((along + left) / length);
            return true;
        }
        left -= length - along;
        along = 0.0f;
    }
    ahead = points.back();
    return true;
}

// A car put back in a race keeps this far from the gates it has still to pass, so that it is not
// set down inside one (the sample races' line reaches 122 units from its middle): it drives
// through the gate itself.
constexpr float kPutBackGateClearance = 150.0f;
// What a lane next to traffic (a lane it links to holds a traffic car) adds to a racer's
// put-back, in units of the way: it is taken only when no clear lane lies near the race.
constexpr float kBusyLaneCost = 600.0f;

// The positions of the checkpoints that answer.
std::vector<kxVector3> CheckpointPositions(kxScene* scene, const std::vector<int32_t>& checkpoints)
{
    std::vector<kxVector3> positions;
    for (int32_t checkpoint : checkpoints)
    {
        kxOrientation pose;
        if (SendOrientation(scene, checkpoint, pose))
            positions.push_back(pose.position);
    }
    return positions;
}

// The way by the roads from every road node to the goal node; -1 where there is none.
std::vector<float> RoadWayTo(const std::vector<RoadNode>& road, int32_t goal)
{
    std::vector<float> way(road.size(), -1.0f);
    std::vector<bool> done(road.size(), false);
    way[size_t(goal)] = 0.0f;
    for (;;)
    {
        int32_t next = -1;
        for (size_t i = 0; i < road.size(); ++i)
            if (!done[i] && way[i] >= 0.0f && (next < 0 || way[i] < way[size_t(next)]))
                next = int32_t(i);
        if (next < 0)
            return way;
        done[size_t(next)] = true;
        for (int32_t link : road[size_t(next)].links)
        {
            if (link < 0 || size_t(link) >= road.size() || done[size_t(link)])
                continue;
            const float length =
                way[size_t(next)] + VectorLength(road[size_t(link)].position - road[size_t(next)].position);
            if (way[size_t(link)] < 0.0f || length < way[size_t(link)])
                way[size_t(link)] = length;
        }
    }
}

float FlatDistance(const kxVector3& a, const kxVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The traffic node a car in a race is put back on: near the place where it came to grief and on
// its way to the nearest of its next checkpoints, clear of every checkpoint it has still to pass.
// Each node costs twice its distance from the place plus its way by the roads to the checkpoint:
// a node further along the way saves as much way as it costs, so the nearest node on the way
// wins, and one behind the place or off the race (a block away) costs more. Traffic lights do not
// matter (the car is not traffic); a lane next to traffic costs kBusyLaneCost. -1 when no node
// qualifies.
int32_t RacePutBackNode(const std::vector<RoadNode>& traffic, const std::vector<RoadNode>& road, const kxVector3& place,
                        const std::vector<kxVector3>& gates)
{
    kxVector3 goal = gates.front();
    for (const kxVector3& gate : gates)
        if (FlatDistance(gate, place) < FlatDistance(goal, place))
            goal = gate;
    const int32_t goalNode = NodeGraph::FindNearest(road, goal, false);
    if (goalNode < 0)
        return -1;
    const std::vector<float> way = RoadWayTo(road, goalNode);
    int32_t best = -1;
    float bestCost = 0.0f;
    for (size_t i = 0; i < traffic.size(); ++i)
    {
        const RoadNode& node = traffic[i];
        if (node.links.empty())
            continue;
        const bool clearOfGates = std::all_of(gates.begin(), gates.end(), [&](const kxVector3& gate) {
            return FlatDistance(gate, node.position) >= kPutBackGateClearance;
        });
        if (!clearOfGates)
            continue;
        int32_t related = node.related;
        if (related < 0 || size_t(related) >= road.size())
            related = NodeGraph::FindNearest(road, node.position, false);
        if (related < 0 || way[size_t(related)] < 0.0f)
            continue;
        const bool busy = std::any_of(node.links.begin(), node.links.end(), [&](int32_t link) {
            return link >= 0 && size_t(link) < traffic.size() && traffic[size_t(link)].useCount != 0;
        });
        const float cost = 2.0f * FlatDistance(node.position, place) + way[size_t(related)] +
                           FlatDistance(node.position, road[size_t(related)].position) + (busy ? kBusyLaneCost : 0.0f);
        if (best < 0 || cost < bestCost)
        {
            best = int32_t(i);
            bestCost = cost;
        }
    }
    return best;
}
} // namespace

void kxCar::OnRespawnMessage()
{
    if (!IsHostOrOffline())
        return;
    kxGameScreen* screen = kxGameScreen::Get();
    const std::vector<RoadNode>* graph = screen ? &screen->GetWorld().GetGraphs().traffic : nullptr;
    // In a race, on the race's way to the next checkpoint and clear of it: the free node nearest
    // the place could lie a block off the race (the lanes at hand held by a red light or next to
    // traffic), or inside the checkpoint beside which the car came to grief, which it then passed
    // without driving through it.
    const std::vector<kxVector3> gates = CheckpointPositions(GetScene(), m_checkpoints);
    int32_t node = graph && !gates.empty()
                       ? RacePutBackNode(*graph, screen->GetWorld().GetGraphs().road, m_respawnPosition, gates)
                       : -1;
    if (graph && node < 0)
        node = NodeGraph::FindRespawnNode(*graph, m_respawnPosition);
    // Without a free node the car is put right where it is.
    if (node >= 0)
    {
        // A car that never had a rider has no heading to go by: it keeps its own.
        kxVector3 heading = m_respawnHeading;
        if (heading.LengthSquared() == 0.0f)
            heading = BodyTransform().Row(2);
        // Along its street: in a race the way its route to its next checkpoint goes, else the
        // lane nearest the way it faced (its -Z). Its heading before may point anywhere, at the
        // wall it ran into as well.
        const kxVector3 at = (*graph)[size_t(node)].position;
        kxVector3 ahead;
        const bool racing = RaceRouteAhead(GetScene(), m_checkpoints, screen->GetWorld().GetGraphs().road, at, ahead);
        const kxVector3 way = WayAlongStreet(*graph, node, racing ? ahead - at : heading * -1.0f, racing);
        if (way.LengthSquared() > 0.0f)
            heading = way * -1.0f;
        kxMatrix4 basis;
        BasisFromDirection(heading, kxVector3::AxisY, basis);
        kxQuaternion orientation;
        orientation.FromMatrix(basis);
        PlaceAt(at, orientation, kxVector3::Zero);
    }
    StandUpright();
    m_uprightControl = true;
    m_contactGraceTime = 3.0f;
    m_previousHitVelocity = GetVelocity();
    m_snapshotPending = true;
}

// --- Doors and panels ---

void kxCar::RebuildDamageParts(kxStaticMeshInstance* model, const std::vector<int32_t>* tags)
{
    for (const std::unique_ptr<DamageObject>& part : m_damageParts)
        part->Restore();
    m_damageParts.clear();
    if (!model || !tags)
        return;
    const size_t count = std::min(model->GetNodes().size(), tags->size());
    for (size_t node = 0; node < count; ++node)
    {
        const int32_t tag = (*tags)[node];
        if (tag == 5 || tag == 6)
            m_damageParts.push_back(
                std::make_unique<DamageObject>(*this, *model, int32_t(node), tag == 5, m_services.physics));
    }
}

void kxCar::MoveDamageParts(float dt)
{
    for (const std::unique_ptr<DamageObject>& part : m_damageParts)
        part->Move(m_localAcceleration, dt);
}

void kxCar::PlaceDamageParts()
{
    if (m_damageParts.empty())
        return;
    const kxMatrix4 seat = GetSeatTransform(true, true, false);
    const kxVector3 velocity = GetVelocity();
    for (const std::unique_ptr<DamageObject>& part : m_damageParts)
        part->Place(seat, velocity);
}
