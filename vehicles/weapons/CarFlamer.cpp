/*
 * Turns the driver's trigger into a flame at each nozzle that damages what it touches and is drawn
 * as a row of fading blades. Buttons and mission fire messages both end in SendFlame, whose
 * message sets m_on and the loop sound in OnFlamerFire. OnUpdate turns m_on into a level, spends
 * fuel and places the sensors, and OnRender takes the blades' alpha from the same level. Burns run
 * the other way, queued by OnContact and handed out at the start of OnUpdate.
 */
#include "vehicles/weapons/CarFlamer.h"

#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "world/EntityQueries.h"

#include <algorithm>
#include <cmath>

kxCarFlamer::kxCarFlamer(const kxCarWeaponServices& services) : kxCarWeapon(services)
{
    SetHudIcon(kxString("Hud_Flamer.KXT"));
    m_loop = CreateOwnedSound(services.audio, kxString("FlamerFire.WAV"), 500.0f, 2000.0f, services.effectsGroup);
}

kxCarFlamer::~kxCarFlamer()
{
    // Takes the sensors out of the physics world and clears their owner before they are destroyed.
    DropSensors();
}

void kxCarFlamer::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnCarWeaponFire>(kxCarWeaponFire_Type());
    // The payload is read in place as a whole kxFlamerFire, so a shorter one has to be turned away
    // first.
    map.On(kxFlamerFire_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        if (size >= int32_t(sizeof(kxFlamerFire)))
            self.OnFlamerFire(*static_cast<const kxFlamerFire*>(payload), flag);
    });
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

void kxCarFlamer::Attach(kxCar* car, bool sameType)
{
    // Losing the car silences the flame and drops the sensors but leaves the fuel as it was; only
    // attaching to a car refills it.
    if (!car)
    {
        if (m_loop)
            m_loop->Stop();
        m_level = 0.0f;
        m_on = false;
        DropSensors();
        kxCarWeapon::Attach(nullptr, sameType);
        return;
    }
    // The base goes first, because MakeSensors asks GetCar for the nozzles.
    kxCarWeapon::Attach(car, sameType);
    m_fuel = kFuel;
    m_level = 0.0f;
    m_on = false;
    m_burns.clear();
    // One random phase per nozzle, in nozzle order. OnRender counts its nozzles by this list.
    m_phases.clear();
    for (size_t i = 0; i < car->GetDesc()->flamerNozzles.size(); ++i)
        m_phases.push_back(RandomRange(0.0f, 1.0f));
    // The sensors follow the car's nozzles; the weapon is in the car's scene by now.
    DropSensors();
    MakeSensors();
    PlayAtCar("Flamer_Active.WAV", 100.0f, 250.0f);
}

void kxCarFlamer::MakeSensors()
{
    kxCar* car = GetCar();
    if (!car || !m_services.physics)
        return;
    // Sensors are made in nozzle order, because PlaceSensors pairs sensor i with nozzle i. They
    // start disabled, and outside a scene they wait for OnSceneAdd to join the physics world.
    for (size_t i = 0; i < car->GetDesc()->flamerNozzles.size(); ++i)
    {
        auto sensor = std::make_unique<kxPhysicsBox>(kSensorHalfExtents);
        sensor->SetOwner(this);
        sensor->AddFlags(kxPhysicsObject::FlagNonSolid | kxPhysicsObject::FlagTestsNonSolid);
        sensor->SetCategoryBits(kSensorCategory);
        sensor->SetCollideBits(kSensorCollide);
        sensor->Disable();
        if (GetScene())
            sensor->AddToWorld(m_services.physics);
        m_sensors.push_back(std::move(sensor));
    }
}

void kxCarFlamer::DropSensors()
{
    for (const std::unique_ptr<kxPhysicsBox>& sensor : m_sensors)
    {
        if (sensor->HasFlags(kxPhysicsObject::FlagInWorld))
            sensor->RemoveFromWorld(sensor->GetWorld());
        sensor->SetOwner(nullptr);
    }
    m_sensors.clear();
}

void kxCarFlamer::OnSceneAdd()
{
    if (!m_services.physics)
        return;
    // MakeSensors may have added a sensor already, so the flag keeps it from being added twice.
    for (const std::unique_ptr<kxPhysicsBox>& sensor : m_sensors)
        if (!sensor->HasFlags(kxPhysicsObject::FlagInWorld))
            sensor->AddToWorld(m_services.physics);
}

void kxCarFlamer::OnSceneDel()
{
    // The boxes only leave the world here and stay in m_sensors, so OnSceneAdd can put the same
    // ones back.
    for (const std::unique_ptr<kxPhysicsBox>& sensor : m_sensors)
        if (sensor->HasFlags(kxPhysicsObject::FlagInWorld))
            sensor->RemoveFromWorld(sensor->GetWorld());
}

void kxCarFlamer::OnFireButtons(bool held, bool pressed, bool released, int32_t unused)
{
    (void)held;
    (void)unused;
    // The exact compare works because OnUpdate clamps spent fuel to 0.0.
    if (m_fuel == 0.0f)
        return;
    if (pressed)
        FlameOn();
    if (released)
        FlameOff();
}

// Only sends; m_on changes when the message reaches OnFlamerFire.
void kxCarFlamer::SendFlame(bool on)
{
    if (m_fuel == 0.0f)
        return;
    kxFlamerFire fire;
    fire.on = on ? 1 : 0;
    SendFire(kxFlamerFire_TypeId, &fire, int32_t(sizeof fire));
}

void kxCarFlamer::FlameOn()
{
    SendFlame(true);
}

void kxCarFlamer::FlameOff()
{
    SendFlame(false);
}

void kxCarFlamer::OnCarWeaponFire(const kxCarWeaponFire& fire)
{
    if (fire.value == 1)
        FlameOn();
    else
        FlameOff();
}

void kxCarFlamer::OnFlamerFire(const kxFlamerFire& fire, int32_t flag)
{
    // A client may not light the host's flamers.
    if (flag != 0)
        return;
    // Set before the sound check, so the flame also burns without audio.
    m_on = fire.on != 0;
    if (!m_loop)
        return;
    if (m_on)
        m_loop->Play(true);
    else
        m_loop->Stop();
}

void kxCarFlamer::OnUpdate(const float& dt)
{
    // Comes before the car check, so burns noted earlier still go out when the flamer has since
    // lost its car.
    HandOutDamage();
    kxCar* car = GetCar();
    if (!car)
        return;
    // The flame grows while it is on and fuelled, and burns the fuel; otherwise it dies down.
    if (m_on && m_fuel > 0.0f)
    {
        // Updates of 0.05 s add 0.2 each: 0.2, 0.4, 0.6, 0.8, 1.0, so the sensors come on at the
        // fifth. Fuel is counted in seconds and drains at the same rate at any level.
        m_level = std::min(m_level + kLevelRate * dt, 1.0f);
        m_fuel = std::max(m_fuel - dt, 0.0f);
    }
    else
        m_level = std::max(m_level - kLevelRate * dt, 0.0f);
    if (m_loop)
        m_loop->SetPosition(car->GetPosition());
    PlaceSensors(m_level > kBurningLevel);
}

kxMatrix4 kxCarFlamer::NozzleFrame(size_t nozzle, float along) const
{
    const kxLaunchPoint& point = GetCar()->GetDesc()->flamerNozzles[nozzle];
    kxMatrix4 frame;
    BasisFromDirectionWorldUp(point.direction.Normalized(), frame);
    // Left-hand nozzles get the flame's mirror image.
    if (point.position.x < 0.0f)
    {
        // The mirror stands in front of the turn, so it flips the model along its own X axis
        // before the model is aimed. A nozzle at x = 0 is not mirrored.
        kxMatrix4 mirror;
        mirror.m[0][0] = -1.0f;
        frame = mirror.Multiplied(frame);
    }
    const kxVector3 at = point.position + point.direction.Normalized() * along;
    frame.m[3][0] = at.x;
    frame.m[3][1] = at.y;
    frame.m[3][2] = at.z;
    frame.m[3][3] = 1.0f;
    return frame;
}

void kxCarFlamer::PlaceSensors(bool burning)
{
    kxCar* car = GetCar();
    kxMatrix4 carPlacement;
    MatrixFromQuaternionAndPosition(carPlacement, car->GetOrientation(), car->GetPosition());
    for (size_t i = 0; i < m_sensors.size(); ++i)
    {
        kxPhysicsBox& sensor = *m_sensors[i];
        if (!burning)
        {
            sensor.Disable();
            continue;
        }
        const kxLaunchPoint& point = car->GetDesc()->flamerNozzles[i];
        kxMatrix4 frame;
        BasisFromDirectionWorldUp(point.direction.Normalized(), frame);
        // Pushed out by the half length of 20, so the box begins at the nozzle and ends 40 units
        // away.
        const kxVector3 centre = point.position + point.direction.Normalized() * kSensorHalfExtents.z;
        frame.m[3][0] = centre.x;
        frame.m[3][1] = centre.y;
        frame.m[3][2] = centre.z;
        frame.m[3][3] = 1.0f;
        // Moved before it is enabled, so a sensor never comes on at the place where it last burnt.
        sensor.SetTransform(frame.Multiplied(carPlacement));
        sensor.Enable();
    }
}

void kxCarFlamer::OnCollisionCull(kxCollisionCull& cull)
{
    // The flames never burn their own car.
    kxCar* car = GetCar();
    // OnContact has no test for the flamer's own car, so the pair has to be dropped here.
    if (car && cull.otherObject && cull.otherObject->GetOwner() == car)
        cull.keep = 0;
}

void kxCarFlamer::OnContact(kxContact& contact)
{
    // A flame is never a contact joint; one burn per touched object and tick.
    contact.keep = 0;
    contact.goOn = 0;
    kxCar* car = GetCar();
    if (!contact.otherOwner || !car)
        return;
    kxExtDamageMessage damage = MakeExtDamageMessage();
    damage.damage.attackerId = car->GetId();
    damage.damage.amount = kDamage;
    damage.damage.kind = kxDamage_Fire;
    damage.point = contact.position;
    damage.normal = contact.normal;
    m_burns.push_back({contact.otherOwner->GetId(), damage});
}

void kxCarFlamer::HandOutDamage()
{
    std::vector<Burn> burns;
    // The queue is emptied into a local list first, so a burn noted while damage goes out cannot
    // disturb the loop. Without a scene the burns are dropped.
    burns.swap(m_burns);
    kxScene* scene = GetScene();
    if (!scene)
        return;
    for (Burn& burn : burns)
        if (kxEntity* victim = scene->Find(burn.victimId))
            SendExtDamageMessage(victim, burn.damage);
}

void kxCarFlamer::OnRender(const kxRenderPass& pass)
{
    kxCar* car = GetCar();
    kxStaticMeshInstance* flame = m_services.flameModel;
    if (!car || !flame || m_level == 0.0f)
        return;
    if (!m_variablesFound)
    {
        m_variablesFound = true;
        m_alphaVariable = flame->GetShaderVariable(kxString("AlphaFader"), 0, false);
        m_timerVariable = flame->GetShaderVariable(kxString("FlameTimer"), 0, false);
    }
    // From the nozzles where the car's model shows them.
    const kxMatrix4 carPlacement = car->GetSeatTransform(true, true, false);
    for (size_t nozzle = 0; nozzle < m_phases.size(); ++nozzle)
    {
        // Each blade has 0.55 of the alpha before it, and the shader gets the square root. At full
        // level blade 0 has 0.055 and is sent about 0.235; blade 1 has 0.03025 and is sent about
        // 0.174.
        float alpha = m_level * 0.1f;
        for (int32_t blade = 0; blade < kBlades; ++blade)
        {
            alpha *= 0.55f;
            flame->SetFloat(m_alphaVariable, std::sqrt(alpha));
            // Blade 0 stays at timer 0; the others add the nozzle's phase, so blade 3 with phase
            // 0.4 gets 3.4.
            flame->SetFloat(m_timerVariable, blade == 0 ? 0.0f : static_cast<float>(blade) + m_phases[nozzle]);
            const kxMatrix4 frame = NozzleFrame(nozzle, kBladeStep * static_cast<float>(blade));
            flame->DrawAt(frame.Multiplied(carPlacement), pass.pass, pass.style);
        }
    }
}
