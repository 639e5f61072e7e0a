// kxControlItem: the mission node that works a control of the subject cars: switches their
// boost, presses their weapon's fire button or switches their horn or siren, and can give their
// drivers a target.
//
// Triggered while enabled, it asks each of its target nodes (or, with none, the node that
// triggered it) for subjects and works every subject, or only each source's last one. A car
// with a driver first gets the aim node's last subject as the driver's target, when the aim
// node has one. Then it passes the trigger on with the sender it was given.
//
// The one thing to know: only cars are worked; a subject of any other kind is passed over.
// The node does not replicate: the cars report what it changed. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxCar;

class kxControlItem : public kxTrigger
{
    KX_ENTITY_CLASS(kxControlItem, kxTrigger)
public:
    enum Control : int32_t
    {
        Boost = 0,
        Fire = 2,
        HornOrSiren = 3,
    };

    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // The aim, then the control, on one car.
    void ApplyToCar(kxCar& car);

    std::vector<int32_t> targets;
    int32_t control = Fire;
    int32_t value = 1;
    int32_t aimNode = 0;
    uint8_t lastSubjectOnly = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
