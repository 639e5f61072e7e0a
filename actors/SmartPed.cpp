/*
 * Gives a pedestrian its body, movement, drawing and damage. SetUp must run before the rest, since
 * it builds the skeleton, the mounts and the limb spheres from the kind. On update it falls first
 * and walks second; collision results do not come back as return values but through OnContact,
 * which sorts them by the object they belong to. The box is the one store of the position, and
 * m_state picks animation, speed and goal. Visibility tests advance the skeleton, while far
 * pedestrians are drawn inside an occlusion query whose answer later tests use.
 */
#include "actors/SmartPed.h"

#include "effects/Detector.h"
#include "effects/DecalRenderer.h"
#include "effects/Fire.h"
#include "effects/particles/ParticleMaker.h"
#include "engine/core/Random.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "engine/Engine.h"
#include "render/MeshInstance.h"
#include "render/Shader.h"
#include "render/Skeleton.h"
#include "render/Texture.h"
#include "world/EntityQueries.h"
#include "world/WorldGeometry.h"
#include "world/WorldScene.h"
#include "world/game/Game.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

#include <cmath>

// Shared by the whole crowd, so that voices do not pile up. A voice may sound only once this has
// dropped below zero.
float PedScreamCooldown = 0.0f;

namespace
{

// The frame in which the cooldown last fell.
int32_t s_cooldownFrame = -1;

constexpr uint32_t kLimbCategory = 0x10;
constexpr uint32_t kLimbCollide = 0x1604;
// Used for the box during a fall's own query only; FallStep puts the usual bits back straight
// after.
constexpr uint32_t kFallCollide = 0x1203;
// The blood ray is a probe that meets the city and the vehicles: it has to ask the static city
// itself (no body of either side is enabled there), and it must not meet the kill floor below the
// city, which takes every pedestrian it touches.
constexpr uint32_t kBloodRayCategory = 0x10;
constexpr uint32_t kBloodRayCollide = 0x201;
constexpr float kFallAcceleration = 275.0f;
constexpr float kTurnRate = 5.0f;
constexpr float kWalkTurnRate = 3.0f;
constexpr float kPedVisibleMargin = 2000.0f;
constexpr float kMeleeAmount = 100.0f;

// The marker bone's word, the kind and where the carrying bone's name begins.
struct MountMarker
{
    const char* word;
    int32_t kind;
    int nameStart;
};
// nameStart is the word's length plus one separating character: GUNPOS has 6 letters, so the
// carrying bone's name begins at index 7.
constexpr MountMarker kMountMarkers[] = {
    {"GUNPOS", kxSmartPed::Gun, 7}, {"PISTOLPOS", kxSmartPed::Pistol, 10}, {"BAZOOKAPOS", kxSmartPed::Bazooka, 11}};

// Collects a bone before its children. The pointers lead into the skeleton and are good only while
// its bones stay in place.
void CollectBones(const SkeletonBone& bone, std::vector<const SkeletonBone*>& out)
{
    out.push_back(&bone);
    for (const SkeletonBone& child : bone.children)
        CollectBones(child, out);
}

} // namespace

kxDecalMaterial* PedShadowMaterial(kxDecalRenderer* decals)
{
    return decals ? decals->SharedMaterial("PedShadow", kxString("kxDecal_Mod.KXS"), kxString("PedShadow.KXT"))
                  : nullptr;
}

void kxSmartPed::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
    map.On<&ThisClass::OnDamageMessage>(kxDamageMessage_Type());
    map.On<&ThisClass::OnExtDamageMessage>(kxExtDamageMessage_Type());
}

// The unit box is only a start; SetUp gives it the size of the kind.
kxSmartPed::kxSmartPed(const kxPedServices& services) : m_services(services), m_box(kxVector3(1.0f, 1.0f, 1.0f))
{
}

// The video device holds a pointer to this object for its occlusion queries, and it has to be
// withdrawn before the object goes.
kxSmartPed::~kxSmartPed()
{
    if (video)
        video->RemoveOcclusionQuery(this);
    m_limbs.clear();
}

// Receives the answer of a finished query. OnVisTest and OnRender go by it until the next one, so
// it can be some frames old.
void kxSmartPed::OnResult(bool occluded)
{
    m_occluded = occluded;
}

// --- Set-up ---

void kxSmartPed::SetUp(const kxPedestrianKindPtr& kind)
{
    // 1.
    m_kind = kind;
    m_box.SetOwner(this);
    m_maxHealth = 25.0f;
    m_lateralOffset = 0.0f;
    m_arrivalScale = 1.0f;
    m_falling = false;
    m_meleeActive = false;
    m_meleeTime = 0.0f;
    // Registers once even if SetUp runs again.
    if (m_services.video && !video)
        m_services.video->AddOcclusionQuery(this);

    // 2.
    m_skeleton = std::make_unique<kxSkeleton>(kind->skeletonPath, kind->body.get());
    // Both bodies are bound to the one skeleton, so OnRender can change the mesh without touching
    // the animation.
    if (kind->body2)
        m_skeleton->BindBoneVariables(kind->body2.get());
    m_drawnMesh = kind->body.get();
    // Movement comes from Walk and FallStep; root motion from the animation would be added on top
    // of it.
    m_skeleton->rootMotion = false;

    // 3.
    for (kxAnimation* animation : {kind->walk.get(), kind->jump.get(), kind->run.get(), kind->idle.get(),
                                   kind->hit.get(), kind->dieFront.get(), kind->dieBack.get()})
        m_skeleton->AttachAnimation(animation);
    for (kxAnimation* attack : kind->attacks)
        m_skeleton->AttachAnimation(attack);

    // 4. and 5.
    FindWeaponMounts();
    MakeLimbSpheres();

    // 6.
    m_box.SetBoxSize(kind->size * (0.5f * PedModelScale));
    m_box.AddFlags(kxPhysicsObject::FlagTestsNonSolid);
    m_box.SetCategoryBits(kBoxCategory);
    m_box.SetCollideBits(kBoxCollide);
    m_bloodRay.AddFlags(kxPhysicsObject::FlagTestsNonSolid);
    m_bloodRay.SetCategoryBits(kBloodRayCategory);
    m_bloodRay.SetCollideBits(kBloodRayCollide);

    // 7.
    m_state = PedState_None;
    // Without a decal renderer this is null and no shadow is queued.
    m_shadow.material = PedShadowMaterial(m_services.decals);
    m_shadow.colour = kxColour(1.0f, 1.0f, 1.0f, 1.0f);
    m_previous = {};
    m_next = {};
    // Zero is not yet below zero, so each set-up silences the voices of the whole crowd until the
    // cooldown next falls.
    PedScreamCooldown = 0.0f;
    m_bleed = 0.0f;
    m_fireId = 0;
    m_moveAlways = false;
}

// Finds the weapons by marker bones in the model. The test ignores case, the first matching word
// decides, and each marker gives one mount. A marker's head is the muzzle and the line from head
// to tail is the direction of fire; both are later moved by the bone named after the word.
void kxSmartPed::FindWeaponMounts()
{
    m_mounts.clear();
    std::vector<const SkeletonBone*> bones;
    for (const SkeletonBone& top : m_skeleton->GetTopLevelBones())
        CollectBones(top, bones);
    // Sorted by index, so the order of the mounts does not depend on the shape of the bone tree.
    std::sort(bones.begin(), bones.end(),
              [](const SkeletonBone* a, const SkeletonBone* b) { return a->index < b->index; });
    for (const SkeletonBone* marker : bones)
    {
        const kxString upper = marker->name.Upper();
        for (const MountMarker& rule : kMountMarkers)
        {
            if (!upper.StartsWith(kxString(rule.word)))
                continue;
            WeaponMount mount;
            mount.kind = rule.kind;
            // A marker without a bone name after it carries nothing.
            if (marker->name.Length() > rule.nameStart)
                mount.bone = m_skeleton->FindBone(marker->name.MidToEnd(rule.nameStart));
            mount.position = marker->head;
            mount.direction = (marker->tail - marker->head).Normalized();
            m_mounts.push_back(mount);
            break;
        }
    }
}

// Builds one sphere for a leg and one for an arm, used only by melee blows. A model without such a
// bone just gets fewer spheres.
void kxSmartPed::MakeLimbSpheres()
{
    m_limbs.clear();
    for (const char* name : {"Leg2_Down", "Arm2_Hand"})
    {
        const SkeletonBone* bone = m_skeleton->FindBone(kxString(name));
        if (!bone)
            continue;
        // The bone's two stored vectors: its head and its tail.
        const kxVector3 span = bone->head + bone->tail;
        LimbSphere limb;
        limb.bone = bone;
        // Half the sum of head and tail is the middle of the bone.
        limb.centreOffset = span * 0.5f;
        limb.sphere = std::make_unique<kxPhysicsSphere>(VectorLength(span) * 0.55f);
        limb.sphere->AddFlags(0x22);
        limb.sphere->SetCategoryBits(kLimbCategory);
        limb.sphere->SetCollideBits(kLimbCollide);
        // The owner is what leads a sphere's contacts back to this pedestrian's OnContact.
        limb.sphere->SetOwner(this);
        if (m_services.physics)
            limb.sphere->AddToWorld(m_services.physics);
        // Off from the start; a blow switches it on for the length of a query.
        limb.sphere->Disable();
        m_limbs.push_back(std::move(limb));
    }
}

// --- Pose ---

void kxSmartPed::SetPosition(const kxVector3& feet)
{
    // The box is placed by its centre but callers speak of the feet. The same lift is taken off in
    // GetPosition, and the two must stay equal. It depends on the kind, so a position set before
    // the kind is known would read back differently afterwards.
    const float lift = (m_kind ? m_kind->boundsCentre.y + 10.0f : 10.0f) * PedModelScale;
    m_box.SetPosition(feet + kxVector3(0.0f, lift, 0.0f));
}

kxVector3 kxSmartPed::GetPosition() const
{
    const float lift = (m_kind ? m_kind->boundsCentre.y + 10.0f : 10.0f) * PedModelScale;
    return m_box.GetPosition() - kxVector3(0.0f, lift, 0.0f);
}

void kxSmartPed::SetRotation(const kxQuaternion& rotation)
{
    // Kept twice: the quaternion serves drawing and the axes, the box serves collisions. Changing
    // one alone would part them.
    m_rotation = rotation;
    m_box.SetOrientation(rotation);
}

// Row 0 points to the side and row 2 ahead, as the walking and aiming code uses them.
kxVector3 kxSmartPed::GetAxis(int row) const
{
    kxMatrix3 matrix;
    MatrixFromQuaternion(matrix, m_rotation);
    return matrix.Row(row);
}

kxVector3 kxSmartPed::GetModelOrigin() const
{
    return GetPosition() + kxVector3(0.0f, 10.0f * PedModelScale, 0.0f);
}

// Scale first, pose second: the other way round, the position would be scaled as well.
kxMatrix4 kxSmartPed::GetWorldTransform() const
{
    kxMatrix4 world;
    world.Scale(PedModelScale, PedModelScale, PedModelScale);
    kxMatrix4 pose;
    MatrixFromQuaternionAndPosition(pose, m_rotation, GetModelOrigin());
    world.Multiply(pose);
    return world;
}

// Needs a direction with some length; TurnTowards and Walk test for that before they call.
kxQuaternion kxSmartPed::FacingRotation(const kxVector3& direction)
{
    kxMatrix3 basis;
    BasisFromDirectionWorldUp(direction.Normalized(), basis);
    kxQuaternion rotation;
    rotation.FromMatrix(basis);
    return rotation;
}

void kxSmartPed::QueueGroundQuad(kxDecal& quad, float half)
{
    if (!quad.material || !m_services.decals)
        return;
    // The model origin is 10 scaled units above the feet, so taking off 9 leaves the quad one
    // scaled unit above the ground, clear of the surface it lies on.
    const kxVector3 centre = GetModelOrigin() - kxVector3(0.0f, 9.0f * PedModelScale, 0.0f);
    const kxVector3 corners[4] = {{-half, 0, -half}, {-half, 0, half}, {half, 0, -half}, {half, 0, half}};
    const kxVector2 uvs[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        quad.corners[i] = centre + corners[i];
        quad.uvs[i] = uvs[i];
    }
    quad.Queue(*m_services.decals);
}

// t is the share of the remaining turn made now: with a rate of 5 and a tick of 0.02 it is a
// tenth. Height is ignored, and a point directly above or below leaves the heading alone.
void kxSmartPed::TurnTowards(const kxVector3& point, float t)
{
    kxVector3 direction = point - GetPosition();
    direction.y = 0.0f;
    if (direction.LengthSquared() == 0.0f)
        return;
    SetRotation(InterpolateQuaternion(m_rotation, FacingRotation(direction), t));
}

// --- Game state ---

const kxCamera* kxSmartPed::MainCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* camera = screen ? screen->GetGameCamera() : nullptr;
    // Null without a screen or a game camera, for example when the pedestrian runs outside the
    // game; callers treat that as having no main camera.
    return camera ? &camera->GetCamera() : nullptr;
}

bool kxSmartPed::GamePaused()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen && screen->paused;
}

// Zero without a screen, so animations then stand still.
float kxSmartPed::EngineFrameTime()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? screen->GetEngine().GetFrameTime() : 0.0f;
}

// The supplied counter goes first. Without it and without a screen the number is a constant 0.
int32_t kxSmartPed::FrameNumber() const
{
    if (m_services.frameNumber)
        return m_services.frameNumber();
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? screen->GetFrameCounter() : 0;
}

// The fire is looked up by its id each time, since it may have ended on its own. Checking the type
// and the entity it burns on guards against an id that now leads to something else.
kxFire* kxSmartPed::GetFire() const
{
    kxScene* scene = m_services.fires ? m_services.fires->GetScene() : nullptr;
    kxEntity* entity = scene && m_fireId ? scene->Find(m_fireId) : nullptr;
    auto* fire = entity && entity->GetTypeId() == kxFire::TypeId ? static_cast<kxFire*>(entity) : nullptr;
    return fire && fire->entityId == GetId() ? fire : nullptr;
}

bool kxSmartPed::IsLimbSphere(const kxPhysicsObject* object) const
{
    for (const LimbSphere& limb : m_limbs)
        if (limb.sphere.get() == object)
            return true;
    return false;
}

// --- Sound ---

void kxSmartPed::PlaySound(const kxString& sound, float nearRange, float farRange)
{
    if (!m_services.audio || sound.IsEmpty())
        return;
    const float volume = m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f;
    m_services.audio->PlaySound3D(sound, GetPosition(), nearRange, farRange, volume, nullptr);
}

// Stays silent while the cooldown is zero or above. Otherwise it restarts the cooldown with a
// random value from the given range, so one cry holds back the next from any pedestrian.
void kxSmartPed::PlayVoice(const std::vector<kxString>& sounds, float low, float high)
{
    if (PedScreamCooldown >= 0.0f || sounds.empty())
        return;
    PedScreamCooldown = RandomRange(low, high);
    PlaySound(sounds[size_t(kxRand()) % sounds.size()]);
}

// Asks for a node between 100 and 1000 units away; the limits are squares, 1e4 and 1e6. The node
// it has just come from is refused. found is written even when the answer is false, so callers
// must look at the result first.
bool kxSmartPed::PickFleeNode(kxPedNode& found) const
{
    if (!m_services.path)
        return false;
    SpawnPointQuery query;
    query.centre = GetPosition();
    query.farLimit = 1e6f;  // squared: 1000 units
    query.nearLimit = 1e4f; // squared: 100 units
    found = {m_services.path, NodeGraph::PickSpawnNode(*m_services.path, query, false)};
    return found && !(found == m_previous);
}

// Safe to repeat: an already praying pedestrian neither cries again nor starts its animation over.
void kxSmartPed::StartPraying()
{
    if (m_state == PedState_Pray)
        return;
    m_state = PedState_Pray;
    PlayVoice(m_kind->praySounds, 0.1f, 0.5f);
    m_skeleton->PlayAnimation(m_kind->pray.get(), 0.0f, -1, 0.25f, 1.0f);
}

// --- Life cycle ---

void kxSmartPed::OnGameReset()
{
    Destroy();
}

void kxSmartPed::OnSceneAdd()
{
    if (m_services.physics)
        m_box.AddToWorld(m_services.physics);
    m_box.Enable();
    const PathNode* previous = m_previous.Get();
    const PathNode* next = m_next.Get();
    if (previous && next)
    {
        // Turned before it is placed, because the sideways offset on the next line is measured
        // along the new heading.
        SetRotation(FacingRotation(next->position - previous->position));
        SetPosition(previous->position + GetAxis(0) * m_lateralOffset);
    }
    m_health = m_maxHealth;
    m_falling = false;
    // Also cancels a fall that was still running, unless the state is idle already.
    SetState(PedState_Idle);
}

void kxSmartPed::OnSceneDel()
{
    if (m_services.physics)
        m_box.RemoveFromWorld(m_services.physics);
}

// --- States ---

void kxSmartPed::SetState(int32_t state)
{
    // Callers set the state on each update, and this is what keeps the animation from starting
    // over each time.
    if (state == m_state)
        return;
    m_state = state;
    const kxPedestrianKind& kind = *m_kind;
    auto play = [&](kxAnimation* animation, float start, int32_t loops) {
        m_skeleton->PlayAnimation(animation, start, loops, 0.25f, 1.0f);
    };
    switch (state)
    {
    case PedState_Idle:
        // Idling ends gravity; a later contact with the ground or a wall starts it again.
        StopFalling();
        play(kind.idle.get(), 0.0f, -1);
        break;
    case PedState_Walk:
        play(kind.walk.get(), 0.0f, -1);
        break;
    case PedState_Run:
        play(kind.run.get(), 0.0f, -1);
        PlayVoice(kind.screamSounds, 0.1f, 0.5f);
        break;
    case PedState_StandShoot:
        play(kind.standShoot.get(), 0.0f, -1);
        break;
    case PedState_WalkShoot:
        play(kind.walkShoot.get(), 0.0f, -1);
        break;
    case PedState_RunShoot:
        // Gravity is on during the armed run, so the pedestrian follows the ground downhill
        // instead of running out over it.
        StartFalling();
        play(kind.runShoot.get(), 0.0f, -1);
        break;
    case PedState_StrafeShoot:
        // Takes over the current animation time, so the stride does not jump. Walk then picks the
        // left or right version by the direction of travel.
        play(kind.walkLeftShoot.get(), m_skeleton->GetCurrentTime(), -1);
        break;
    case PedState_Dead:
        play(kind.dieBack.get(), 0.0f, 0);
        break;
    default:
        break;
    }
}

// The firing states without a speed of their own, such as WalkShoot, move at walking speed.
float kxSmartPed::GetStateSpeed(float) const
{
    switch (m_state)
    {
    case PedState_Run:
    case PedState_RunShoot:
        return m_kind->runSpeed;
    case PedState_StrafeShoot:
        return m_kind->strafeSpeed;
    default:
        return m_kind->walkSpeed;
    }
}

// Separates where to go from where to look. A target that answers comes before the next path node,
// and with neither the goal is a point straight ahead.
void kxSmartPed::GetTargets(kxVector3& moveTo, kxVector3& lookAt, float)
{
    // 1.
    const kxVector3 position = GetPosition();
    kxVector3 target;
    kxOrientation orientation;
    if (m_targetId && GetScene() && SendOrientation(GetScene(), m_targetId, orientation))
        target = orientation.position;
    else if (const PathNode* next = m_next.Get())
        target = next->position;
    else
        target = position + GetAxis(2);
    // Brought to the pedestrian's own height, so walking and turning stay level.
    target.y = position.y;

    // 2.
    switch (m_state)
    {
    case PedState_StandShoot:
    case PedState_WalkShoot:
    case PedState_RunShoot:
        moveTo = lookAt = target;
        break;
    case PedState_StrafeShoot:
        // Only strafing splits the two: it heads for the path node while its eyes stay on the
        // target.
        moveTo = m_next ? m_next.Get()->position : target;
        lookAt = target;
        break;
    default:
        moveTo = lookAt = target + GetAxis(0) * m_lateralOffset;
        break;
    }
}

// A hook for subclasses; a plain pedestrian does not react to walls.
void kxSmartPed::OnWallContact(const kxVector3&, float)
{
}

// Has no effect during a fall, so repeated contacts cannot reset the speed already gained.
void kxSmartPed::StartFalling()
{
    if (m_falling)
        return;
    m_fallSpeed = 0.0f;
    m_groundContacts.clear();
    m_falling = true;
}

void kxSmartPed::StopFalling()
{
    if (!m_falling)
        return;
    m_groundContacts.clear();
    m_falling = false;
}

// --- Update ---

void kxSmartPed::OnUpdate(const float& tick)
{
    // 1.
    if (m_falling)
        FallStep(tick);
    // 2.
    if (m_moveAlways || m_state == PedState_Walk || m_state == PedState_Run)
        Walk(tick);
    // 3. However many pedestrians update, the cooldown falls once per engine frame.
    const int32_t frame = FrameNumber();
    // The first pedestrian to update in a frame lowers the cooldown by its tick and the rest find
    // the frame already counted. Otherwise a crowd of 50 would run it down 50 times as fast.
    if (frame != s_cooldownFrame)
    {
        PedScreamCooldown -= tick;
        s_cooldownFrame = frame;
    }
}

// Moves the body down, asks the physics world what it now overlaps, then pushes it out again. From
// rest, a tick of 0.02 adds 5.5 to the speed and lowers the body by 0.11.
void kxSmartPed::FallStep(float tick)
{
    m_fallSpeed += kFallAcceleration * tick;
    kxVector3 position = GetPosition();
    position.y -= m_fallSpeed * tick;
    SetPosition(position);
    m_box.SetCollideBits(kFallCollide);
    // Emptied before the query because OnContact fills it during the call.
    m_groundContacts.clear();
    if (m_services.physics)
        m_services.physics->CollideObject(&m_box);
    m_box.SetCollideBits(kBoxCollide);
    position = GetPosition();
    // One push per distinct normal, since OnContact has already merged contacts that share one.
    // Floor and wall thus each push once.
    for (const GroundContact& contact : m_groundContacts)
        position += contact.normal * contact.depth;
    SetPosition(position);
}

// States that stand only turn towards their target. The others need m_next even when they follow a
// target, because the arrival step below reads it.
void kxSmartPed::Walk(float tick)
{
    if (m_state == PedState_Idle || m_state == PedState_StandShoot)
    {
        kxVector3 moveTo, lookAt;
        GetTargets(moveTo, lookAt, tick);
        TurnTowards(lookAt, kTurnRate * tick);
        return;
    }
    // Depends on the order of the state values: Dead and whatever comes after it do not walk.
    if (m_state >= PedState_Dead || !m_next)
        return;
    const float speed = GetStateSpeed(tick);
    kxVector3 moveTo, lookAt;
    GetTargets(moveTo, lookAt, tick);
    const kxVector3 oldPosition = GetPosition();
    kxVector3 offset = moveTo - oldPosition;
    offset.y = 0.0f;
    // Both sides are squares, so m_arrivalScale enlarges the area of arrival, not its radius, in
    // proportion.
    if (PedArrivalRadiusSq * m_arrivalScale > offset.x * offset.x + offset.z * offset.z)
    {
        const PathNode* next = m_next.Get();
        if (!next->links.empty())
        {
            // The index of the last node means something only within the same graph; -1 stands for
            // no previous node when the graph has changed.
            const int32_t previousIndex = m_previous.graph == m_next.graph ? m_previous.index : -1;
            const int32_t following = next->PickNextLink(m_next.index, previousIndex);
            m_previous = m_next;
            m_next.index = following;
        }
        else
            SetState(PedState_Idle);
    }
    // The velocity closes a share of 2 * tick of its gap, 4 percent at a tick of 0.02, so turns
    // and stops are gradual. In the update of arrival, offset still points to the old goal, and
    // the new one counts from the next.
    m_velocity = LerpVector3(m_velocity, offset.Normalized() * speed, 2.0f * tick);
    m_velocity.y = 0.0f;
    SetPosition(GetPosition() + m_velocity * tick);
    kxVector3 facing = lookAt - oldPosition;
    facing.y = 0.0f;
    if (facing.LengthSquared() > 0.0f)
        SetRotation(InterpolateQuaternion(m_rotation, FacingRotation(facing), kWalkTurnRate * tick));
    if (m_state == PedState_StrafeShoot)
    {
        // A direction of travel against the sideways axis takes the left animation, any other the
        // right one. It is started only on a change.
        kxAnimation* strafe =
            GetAxis(0).Dot(offset.Normalized()) < 0.0f ? m_kind->walkLeftShoot.get() : m_kind->walkRightShoot.get();
        if (m_skeleton->GetCurrentAnimation() != strafe)
            m_skeleton->PlayAnimation(strafe, 0.0f, -1, 0.25f, 1.0f);
    }
}

// --- Drawing ---

void kxSmartPed::OnVisTest(kxVisTestData& test)
{
    // 1.
    if (!m_services.video || !(m_services.video->GetFlags() & kxVideo_HardwareVertexProcessing) || !test.camera ||
        (m_services.shaderDetail && *m_services.shaderDetail == 0))
    {
        // Without hardware vertex processing, with shader detail 0 or without a camera, the
        // pedestrian is not drawn at all.
        test.inView = 0;
        return;
    }
    const bool dead = m_state == PedState_Dead;
    const kxCamera* main = MainCamera();
    // With no main camera at all, any camera may advance the animation.
    const bool fromMain = !main || test.camera == main;
    // 2.
    kxBox bounds;
    if (dead)
        bounds = {GetModelOrigin(), kxVector3(50.0f, 50.0f, 50.0f)};
    else
    {
        const kxPhysicsObject::BoundingBox box = m_box.GetBoundingBox();
        bounds = {box.centre, box.halfExtents};
    }
    // 3.
    if ((m_animateAlways || dead) && fromMain)
        m_skeleton->Update(EngineFrameTime());
    // 4.
    if (VectorLength(bounds.centre - test.camera->GetPosition()) > VectorLength(bounds.halfExtents) + kPedVisibleMargin ||
        !test.camera->GetFrustum().TestBox(bounds))
    {
        test.inView = 0;
        return;
    }
    // 5.
    if (!m_occluded)
    {
        // The counterpart of the earlier update: the two conditions exclude each other, so the
        // skeleton moves at most once per test. A living pedestrian that is hidden is not
        // animated, while a dying one is, so that its fall plays to the end.
        if (!m_animateAlways && !dead && fromMain)
            m_skeleton->Update(EngineFrameTime());
        m_seen = true;
        if (!dead)
            QueueGroundQuad(m_shadow, 10.0f);
    }
    // 6.
    test.inView = 1;
}

void kxSmartPed::OnRender(const kxRenderPass& pass)
{
    if (!pass.camera || !m_skeleton)
        return;
    // 1. On foot the player sees the second body where the kind has one.
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
    kxPlayerRecord* player = game ? game->GetPlayer() : nullptr;
    const kxMeshInstance* wanted = m_drawnMesh;
    if (player && player->GetCar())
        wanted = m_kind->body.get();
    else if (m_kind->body2)
        wanted = m_kind->body2.get();
    // The mesh is exchanged only when the choice changes, as when the player gets into a car or
    // out of it.
    if (wanted != m_drawnMesh)
    {
        m_drawnMesh = wanted;
        m_skeleton->SetMesh(const_cast<kxMeshInstance*>(wanted));
    }
    // 2.
    const bool far = VectorLengthSquared(pass.camera->GetPosition() - GetPosition()) > kFarDistanceSq;
    // Read once before Begin, which can change the query's state; End below has to follow the same
    // answer, or the pair would come apart.
    const bool idle = !pending && age == 0;
    if (pass.pass == 2 && far && idle)
        Begin();
    // 3.
    const kxMatrix4 world = GetWorldTransform();
    // 4.
    if (far && m_occluded)
    {
        if (idle && m_services.unitBox)
        {
            // The box size holds half lengths, so it is doubled to span the body. The box is drawn
            // in place of a hidden body because the query still needs something to measure, or the
            // pedestrian could never be found visible again.
            const kxVector3 extent = m_box.GetBoxSize() * 2.0f;
            kxMatrix4 proxy;
            proxy.Scale(extent);
            proxy.Multiply(world);
            m_services.unitBox->DrawAt(proxy, pass.pass, pass.style);
        }
    }
    else
        m_skeleton->Draw(world, pass.pass, pass.style);
    // 5.
    if (pass.pass == 2 && far && idle)
        End();
}

// --- Contacts and damage ---

void kxSmartPed::OnContact(kxContact& contact)
{
    contact.keep = 0;
    // 1. A limb sphere of a melee blow: each entity once per attack.
    if (IsLimbSphere(contact.thisObject))
    {
        kxEntity* other = contact.otherOwner;
        if (contact.otherObject == &m_box || !other || other == this)
            return;
        // A blow tests its spheres over many updates and with two limbs; this keeps one punch from
        // doing its damage many times.
        if (std::find(m_hitList.begin(), m_hitList.end(), other->GetId()) != m_hitList.end())
            return;
        m_hitList.push_back(other->GetId());
        kxExtDamageMessage blow = MakeExtDamageMessage();
        blow.damage.attackerId = GetId();
        blow.damage.hitObject = kxHitObject_Main;
        blow.damage.amount = kMeleeAmount;
        blow.damage.kind = kxDamage_Melee;
        blow.damage.hitHeight = m_hitHeight;
        blow.point = contact.position;
        // Points from the place of the hit back to the attacker. OnExtDamageMessage uses it to lay
        // a killed victim across the blow.
        blow.damage.direction = (GetPosition() - contact.position).Normalized();
        SendExtDamageMessage(other, blow);
        return;
    }
    // 5. The blood ray's hit.
    if (contact.thisObject == &m_bloodRay)
    {
        if (BloodEnabled)
            SplatBlood(contact);
        return;
    }
    // 2.
    if (IsLimbSphere(contact.otherObject))
        return;
    const uint32_t category = contact.otherObject ? contact.otherObject->GetCategoryBits() : 0;
    // 3.
    if (category & kLimbCategory)
    {
        // A limb or a blood ray of another pedestrian must not push this one, so it leaves before
        // the ground contacts.
        contact.goOn = 0;
        return;
    }
    // 4.
    if ((category & (0x1 | 0x2 | 0x200)) && contact.depth > 0.0f)
    {
        StartFalling();
        // Contacts with the same normal are merged and keep the greater depth: two floor contacts
        // of 0.2 and 0.3 push the body up by 0.3, not by 0.5.
        for (GroundContact& known : m_groundContacts)
        {
            const kxVector3 d = known.normal - contact.normal;
            if (std::fabs(d.x) <= 0.0001f && std::fabs(d.y) <= 0.0001f && std::fabs(d.z) <= 0.0001f)
            {
                known.depth = std::max(known.depth, contact.depth);
                return;
            }
        }
        const float distance = contact.normal.Dot(contact.position);
        m_groundContacts.push_back({contact.normal, distance, contact.depth});
        if (category & 0x1)
            OnWallContact(contact.normal, distance);
        // The normal of a surface less than about 45 degrees steep counts as ground. The speed
        // becomes 10 instead of 0, so the body keeps pressing down and finds the ground again in
        // the next step.
        if (contact.normal.y > 0.707f)
            m_fallSpeed = 10.0f;
    }
}

// Scatters up to 100 splats around the hit and stops as soon as the renderer has no decal left.
void kxSmartPed::SplatBlood(const kxContact& contact)
{
    kxDecalRenderer* decals = m_services.decals;
    if (!decals || !m_services.blood)
        return;
    kxDecalMaterial* material = m_services.blood->GetSplatMaterial();
    // Two axes lying in the surface, so the splats fit floors and slopes alike.
    kxVector3 planeA, planeB;
    BuildPlaneSpace(contact.normal, planeA, planeB);
    // The city remembers the splats that lie on it, and draws them while they last.
    auto* geometry = dynamic_cast<kxWorldGeometry*>(contact.otherObject);
    for (int32_t i = 0; i < 100; ++i)
    {
        if (geometry)
            geometry->decals.push_back(decals->GetCounter());
        kxDecal* decal = decals->AddDecal(material);
        if (!decal)
            return;
        decal->colour = kxColour(0.25f + RandomRange(-0.1f, 0.1f), 0.0f, 0.0f, RandomRange(0.5f, 1.0f));
        const float s = (RandomRange(0.0f, 1.0f) + 1.0f) * 2.5f;
        // Raised by one normal length so that the splat does not sink into the surface.
        const kxVector3 centre = contact.position + contact.normal + planeA * (RandomRange(0.0f, 1.0f) * 10.0f);
        const float turn = RandomRange(0.0f, 1.0f) * 2.5f;
        const kxVector3 u = planeA * std::cos(turn) + planeB * std::sin(turn);
        const kxVector3 v = planeB * std::cos(turn) - planeA * std::sin(turn);
        const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        const kxVector2 uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int c = 0; c < 4; ++c)
        {
            // s lies between 2.5 and 5 and the shift is at most 2, so a corner stays at least 0.5
            // on its own side and the ragged quad never folds over.
            const float a = signs[c][0] * s + RandomRange(-2.0f, 2.0f);
            const float b = signs[c][1] * s + RandomRange(-2.0f, 2.0f);
            decal->corners[c] = centre + u * a + v * b;
            decal->uvs[c] = uvs[c];
        }
    }
}

// Looks for a surface to stain, straight down from a point 25 units ahead and 10 above the feet,
// over 100 units. The hit arrives in OnContact during the CollideObject call and goes on to
// SplatBlood.
void kxSmartPed::CastBloodRay()
{
    if (!m_services.physics)
        return;
    m_bloodRay.SetOwner(this);
    m_bloodRay.SetRayLength(100.0f);
    m_bloodRay.SetRayParams(0, 1);
    const kxVector3 origin = GetPosition() + kxVector3(0.0f, 10.0f, 0.0f) + kxVector3(0.0f, 0.0f, 25.0f).Rotated(m_rotation.ToMatrix4());
    m_bloodRay.SetRay(origin, kxVector3(0.0f, -1.0f, 0.0f));
    m_services.physics->CollideObject(&m_bloodRay);
}

// The hit animation starts before the health is lowered, so that on a fatal hit the death
// animation comes after it and wins. The blood ray is cast for fatal hits too.
void kxSmartPed::OnDamageMessage(const kxDamageMessage& damage)
{
    // 1.
    if (m_health == 0.0f)
        return;
    // 2.
    m_skeleton->PlayOnce(m_kind->hit.get(), 0.1f, 0.1f, 1.0f);
    // 3.
    m_health -= ScaleDamage(damage.amount, damage.kind, 1);
    // Damage may carry the health below zero, for example 25 less 40 is -15. Die sets it to
    // exactly 0, which the tests for equality elsewhere depend on.
    if (m_health <= 0.0f)
        Die(false);
    // 4.
    CastBloodRay();
}

// Adds fire, blood drops and the fall of a melee victim to the plain damage.
void kxSmartPed::OnExtDamageMessage(const kxExtDamageMessage& damage)
{
    if (m_health == 0.0f)
        return;
    if (damage.damage.kind == kxDamage_Fire && m_services.fires)
    {
        // A new fire replaces the old one, so a pedestrian carries at most one that it knows of.
        if (kxFire* burning = GetFire())
            m_services.fires->Release(burning);
        kxFire* fire = m_services.fires->Create(damage.damage.attackerId, GetId(), damage.point, 5.0f, 1.0f);
        m_fireId = fire ? fire->GetId() : 0;
    }
    m_bleed += damage.damage.amount * 2.0f;
    // Two drops for each point of damage, with the fraction carried over: 0.3 points make 0.6,
    // which gives one drop and leaves -0.4 to be made up by the next hit.
    while (m_bleed > 0.0f)
    {
        if (m_services.blood)
            if (kxParticle* drop = m_services.blood->AddParticle(1))
            {
                drop->position = damage.point;
                drop->velocity = kxVector3(RandomRange(-0.5f, 0.5f) * 30.0f, RandomRange(-0.5f, 0.75f) * 30.0f,
                                           RandomRange(-0.5f, 0.5f) * 30.0f);
            }
        m_bleed -= 1.0f;
    }
    const bool wasAlive = m_health > 0.0f;
    // A virtual call, so a subclass that reports deaths hears of these blows as well.
    OnDamageMessage(damage.damage);
    // A melee blow that killed turns the body across it, so that it falls sideways.
    if (wasAlive && m_health <= 0.0f && damage.damage.kind == kxDamage_Melee)
    {
        const kxVector3 flat(damage.damage.direction.x, 0.0f, damage.damage.direction.z);
        kxVector3 across = kxVector3::AxisY.Cross(flat).Normalized();
        if (kxRand() % 2 == 0)
            across = -across;
        // Done after the damage because only then is it known that the blow killed. The side it
        // falls to is left to chance.
        SetRotation(FacingRotation(across));
    }
}

// A silent death makes no cry and no detector, and starts the animation 0.1 before its end, so the
// body seems to have lain there already.
void kxSmartPed::Die(bool silent)
{
    m_health = 0.0f;
    if (!silent && GetScene())
        kxDetector::Create(*GetScene(), m_services.physics, GetPosition(), 50.0f, 0x2010, 0x1000, 10.0f);
    StartFalling();
    // From here on the body no longer takes part as an enabled object, so the living are not
    // stopped by it.
    m_box.Disable();
    kxAnimation* dieBack = m_kind->dieBack.get();
    const float start = silent && dieBack ? dieBack->GetLength(false) - 0.1f : 0.0f;
    m_skeleton->PlayAnimation(dieBack, start, 1, 0.25f, 1.0f);
    // Written directly: going through SetState would start the death animation from its beginning
    // and lose the start time chosen above.
    m_state = PedState_Dead;
    if (!silent)
        PlayVoice(m_kind->dieSounds, 0.1f, 0.5f);
}
