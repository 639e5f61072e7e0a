// The racing side of kxCar: its checkpoints, what the race finish reads and sets, and the aim of
// its driver.
#include "vehicles/Car.h"

#include "engine/scene/Scene.h"
#include "vehicles/CarCheckpoints.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/HumanDriver.h"
#include "vehicles/drivers/RaceDriver.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarWeapon.h"

#include <algorithm>

namespace
{
kxRaceDriver* RaceDriverOf(const kxCar& car)
{
    // Null when the car has no driver or one of another kind; the callers below then do nothing,
    // or report place -1.
    return dynamic_cast<kxRaceDriver*>(const_cast<kxCar&>(car).GetDriver());
}

void TellDriver(kxCar& car, int32_t typeId, int32_t checkpointId)
{
    // Hands the driver a pointer to this function's own parameter, so the id is valid only during
    // the call.
    if (auto* driver = dynamic_cast<kxDriver*>(car.GetDriver()))
        driver->HandleMessage(typeId, &checkpointId, sizeof(checkpointId), 0);
}
} // namespace

void kxCar::OnAddCheckpoint(const kxAddCheckpoint& checkpoint)
{
    // Time adds to what is left: 12 remaining plus 20 gives 32.
    m_checkpointTime += checkpoint.time;
    m_checkpoints.push_back(checkpoint.checkpointId);
    TellDriver(*this, kxAddTarget_Type().id, checkpoint.checkpointId);
}

void kxCar::OnDelCheckpoint(const kxDelCheckpoint& checkpoint)
{
    // The count rises even if the id was not listed, while erase removes every entry equal to it.
    ++m_checkpointCount;
    std::erase(m_checkpoints, checkpoint.checkpointId);
    TellDriver(*this, kxDelTarget_Type().id, checkpoint.checkpointId);
}

void kxCar::OnGetCheckpoint(kxGetCheckpoint& answer)
{
    answer.count = m_checkpointCount;
    answer.timeLeft = m_checkpointTime;
}

void kxCar::CountCheckpointTime(float dt)
{
    // The clock stands still while no checkpoint is outstanding or the driver is missing or
    // disabled. Nothing here stops it at zero, so it can go negative.
    if (m_checkpoints.empty())
        return;
    const auto* driver = dynamic_cast<kxDriver*>(GetDriver());
    if (driver && driver->IsEnabled())
        m_checkpointTime -= dt;
}

bool kxCar::IsComputerDriven() const
{
    const auto* driver = dynamic_cast<kxDriver*>(const_cast<kxCar*>(this)->GetDriver());
    // A car without a driver counts as not computer driven.
    return driver != nullptr && dynamic_cast<const kxHumanDriver*>(driver) == nullptr;
}

void kxCar::StopRacing()
{
    // The brake is set after the reset so that full braking is what remains. With input refused,
    // OnCarInput returns at once and cannot release it.
    ResetControls();
    m_brake = 1.0f;
    m_acceptsInput = false;
}

void kxCar::DestroyDriver(bool unassignFirst)
{
    auto* driver = dynamic_cast<kxDriver*>(GetDriver());
    if (!driver)
        return;
    // Destroy uses the pointer fetched above, so it does not depend on what GetDriver returns once
    // the car is unassigned.
    if (unassignFirst)
        driver->AssignCar(nullptr);
    driver->Destroy();
}

int32_t kxCar::GetRaceDriverPlace() const
{
    const kxRaceDriver* driver = RaceDriverOf(*this);
    return driver ? driver->GetRacePlace() : -1;
}

void kxCar::SetRaceDriverPlace(int32_t place)
{
    if (kxRaceDriver* driver = RaceDriverOf(*this))
        driver->SetRacePlace(place);
}

void kxCar::EndRaceDriverCountdown()
{
    if (kxRaceDriver* driver = RaceDriverOf(*this))
        driver->EndStartDelay();
}

void kxCar::SignalOvertaken()
{
    if (kxRaceDriver* driver = RaceDriverOf(*this))
        driver->SignalOvertaken();
}

kxString kxCar::GetRacerName() const
{
    // The car's own label wins over the owning player's name; with neither, the result is empty.
    // The exact type id match is what makes the static_cast valid.
    if (!m_nameLabel.IsEmpty())
        return m_nameLabel;
    kxEntity* owner = FindEntityInScene(GetScene(), m_ownerPlayerId);
    if (owner && owner->GetTypeId() == kxPlayer::TypeId)
        return static_cast<kxPlayer*>(owner)->name;
    return kxString();
}

int32_t kxCar::GetDisplayNameKey() const
{
    return m_desc->numbers.textKey;
}

void kxCar::NudgeSteering(float amount)
{
    // Adds without clamping, and turns the wheels by the same share: 0.1 at a steeringAngle of 0.6
    // adds 0.06.
    m_steering += amount;
    m_wheelSteerAngle += amount * m_desc->numbers.steeringAngle;
}

