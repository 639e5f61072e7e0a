/*
 * Each update runs one chain: choose a target, steer towards its position, set pedals and gear
 * through DriveAtSpeed, then aim and fire. Only the target's id passes between the steps, and each
 * step asks the entity again by message for what it needs. DriveAtSpeed keeps no state of its own;
 * the stuck and reverse timers are passed in by reference, so other drivers can share its rules.
 */
#include "vehicles/drivers/AIDriver.h"

#include "effects/ViewRay.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "vehicles/Player.h"
#include "vehicles/TargetSources.h"
#include "vehicles/drivers/DriverWeapons.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <algorithm>

namespace
{
// The third row of the rotation points to the car's rear, hence the minus sign.
kxVector3 ForwardAxis(const kxCar& car)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    return -rotation.Row(2);
}

// The brake into a bend: 6e - 1, at most 1, none when negative.
float BendBrake(float excess)
{
    // An excess up to 1/6 gives no brake, 0.25 gives 6 * 0.25 - 1 = 0.5, and 1/3 or more gives
    // full brake.
    return std::clamp(kxComputerSpeedRules::kExcessPedalFactor * excess - 1.0f, 0.0f, 1.0f);
}

// Asks the entity for its target worth; false when it has no answer.
bool AskDriverTarget(kxScene* scene, int32_t id, kxTargetMessage& answer)
{
    return SendTargetMessage(scene, id, answer) != 0;
}
} // namespace

void DriveAtSpeed(kxCar& car, float excess, float maxSpeed, float throttleLevel, float& stuckTimer, float& reverseTimer,
                  float dt)
{
    using Rules = kxComputerSpeedRules;
    const float speed = VectorLength(car.GetVelocity());
    const float steering = car.GetSteering();
    // Reversing overrides everything else: speed limit, bends and stuck timer are ignored until
    // the time has run out.
    if (reverseTimer > 0.0f)
    {
        car.SetControls(throttleLevel, 0.0f, steering, 0.0f);
        car.SetGear(-1);
        reverseTimer -= dt;
        return;
    }
    if (speed < maxSpeed)
    {
        // Throttle and brake do not overlap: an excess of 0.1 leaves 0.4 of the throttle and no
        // brake, and at 1/6 the throttle reaches 0 just where the brake begins. At crawling speed
        // the bend is ignored, or a sharp one could hold the car at a standstill.
        if (speed > Rules::kCrawlSpeed)
            car.SetControls(std::clamp(1.0f - Rules::kExcessPedalFactor * excess, 0.0f, 1.0f) * throttleLevel,
                            BendBrake(excess), steering, 0.0f);
        else
            car.SetControls(throttleLevel, 0.0f, steering, 0.0f);
        if (speed < Rules::kStuckSpeed)
        {
            // Only driving faster clears this timer, not reversing. A car still below the stuck
            // speed after backing out therefore reverses again at once.
            stuckTimer += dt;
            if (stuckTimer > Rules::kStuckSeconds)
                reverseTimer = Rules::kReverseSeconds;
        }
        else
            stuckTimer = 0.0f;
    }
    else
        car.SetControls(0.0f, BendBrake(excess), steering, 0.0f);
    car.SetGear(car.SelectAutoGear(0.0f));
}

kxAIDriver::kxAIDriver(kxScene& scene)
{
    MakeOwnPlayer(scene);
}

void kxAIDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On<&EmptyHandler>(kxSceneAdd_Type());
    map.On(kxSceneDel_Type(), [](ThisClass& self) { self.OnSceneDel(); });
    map.On(kxUpdate_Type(), [](ThisClass& self, float dt) { self.OnUpdate(dt); });
    map.On<&EmptyHandler>(kxRender_Type());
}

bool kxAIDriver::Spawn(int32_t id)
{
    if (!SpawnWithOwnPlayer(id))
        return false;
    m_stuckTimer = m_reverseTimer = m_retargetTimer = m_fireCooldown = 0.0f;
    return true;
}

void kxAIDriver::OnSceneDel()
{
    if (kxPlayer* player = GetPlayer())
        player->Destroy();
}

void kxAIDriver::OnUpdate(float dt)
{
    // A disabled driver writes nothing, so the car's controls stay as they were last set.
    kxCar* car = IsEnabled() ? GetCar() : nullptr;
    if (!car)
        return;

    // The target is chosen again on every update: the retarget timer only ever runs down.
    m_retargetTimer -= dt;
    m_currentTarget = ChooseTarget(*car);

    if (m_currentTarget)
    {
        kxTargetMessage target;
        AskDriverTarget(GetScene(), m_currentTarget, target);
        m_targetPosition = target.position;
        // A target without maximum health is a place to reach: the car brakes fully within 250
        // units of it. The return also skips AimAndFire, so the aim keeps its last values.
        if (target.maxHealth == 0.0f && VectorLength(car->GetPosition() - m_targetPosition) < kStopDistance)
        {
            car->SetControls(0.0f, 1.0f, 0.0f, 0.0f);
            return;
        }
    }

    // The vector runs from the target back to the car, the same sense as the rear-pointing axis in
    // ForwardAxis. Without a target m_targetPosition keeps its last value, and the car drives on
    // to that point.
    const float excess = car->SteerTowards((car->GetPosition() - m_targetPosition).Normalized());
    DriveAtSpeed(*car, excess, maxSpeed, throttleLevel, m_stuckTimer, m_reverseTimer, dt);
    AimAndFire(*car, dt);
}

int32_t kxAIDriver::ChooseTarget(const kxCar& car) const
{
    kxScene* scene = GetScene();
    int32_t chosen = 0;
    float bestPriority = 0.0f;
    float bestSquaredDistance = 1e18f;
    for (int32_t source : targetSources)
    {
        for (int32_t candidate : GetTargetCandidates(scene, source))
        {
            kxTargetMessage answer;
            // Priority 0 means "not a target"; a negative one cannot win either, as the best
            // starts at 0.
            if (!AskDriverTarget(scene, candidate, answer) || answer.priority == 0.0f)
                continue;
            const kxVector3 offset = answer.position - car.GetPosition();
            const float squaredDistance = offset.Dot(offset);
            // Priority 2 at 900 units beats priority 1 at 200. Between equals the nearer wins, and
            // at the same distance the one found first.
            const bool wins = answer.priority > bestPriority ||
                              (answer.priority == bestPriority && squaredDistance < bestSquaredDistance);
            // The view ray is tried last, only for a candidate that would win. An unseen one
            // leaves the best values alone, so a lesser target in view can still be chosen.
            if (!wins || !CanSee(car, answer.position, answer.object))
                continue;
            chosen = candidate;
            bestPriority = answer.priority;
            bestSquaredDistance = squaredDistance;
        }
    }
    return chosen;
}

bool kxAIDriver::CanSee(const kxCar& car, const kxVector3& position, kxPhysicsObject* body) const
{
    kxViewRay* ray = kxViewRay::Get();
    if (!body || !ray)
        return true;
    // Eye to eye, both at the same height above the cars' reference points: a ray aimed down at
    // the target's point meets the street just before a car whose body sits low.
    const kxVector3 eyeHeight(0.0f, kEyeHeight, 0.0f);
    const kxVector3 eye = car.GetPosition() + eyeHeight;
    const kxVector3 toTarget = position + eyeHeight - eye;
    const float distance = VectorLength(toTarget);
    ray->Point(eye, toTarget.Normalized());
    // The ray reaches a tenth beyond the target's point, 110 units for a distance of 100, so that
    // it can still meet a body lying slightly behind that point.
    if (ray->TestLineOfSight(false, distance * kSightReach, body))
        return true;
    // Passing over the body still sees it when nothing of the world lies before it.
    return !(ray->GetBestDistance() < distance);
}

void kxAIDriver::AimAndFire(kxCar& car, float dt)
{
    kxCarWeapon* weapon = car.GetWeapon();
    kxTargetMessage target;
    aimOrigin = car.GetPosition();
    // A wrecked car takes the path without a target, which stops its weapon.
    if (m_currentTarget && AskDriverTarget(GetScene(), m_currentTarget, target) && car.GetHealth() != 0.0f)
    {
        targetId = secondTargetId = m_currentTarget;
        aimDirection = (target.position - aimOrigin).Normalized();
        // The ids and the aim are set even without a weapon or with weapons disabled.
        if (weaponsEnabled && weapon)
            UseWeaponOn(car, *weapon, target, m_fireCooldown, dt);
        return;
    }
    targetId = 0;
    // With nothing to aim at, the aim points straight ahead of the car.
    aimDirection = ForwardAxis(car);
    if (weaponsEnabled && weapon)
        StopWeapon(*weapon);
}
