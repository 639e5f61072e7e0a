// kxGiveItem: the mission node that hands the vehicles its sources report (kxGetTriggerTarget) a
// weapon or the rock special from the per-kind pools, takes them away, or fills the boost meter.
//
// Its sources are the nodes of its target list, or, with an empty list, the node that triggered
// it. With "last subject only" each source gives its last subject alone. It then passes the
// trigger on: with the node's own id when it had a target list (downstream nodes that ask it for
// subjects get its targets' subjects), else with the sender it received.
//
// The one thing to know: it runs only where the mission graph runs (offline or on the host) and
// sends nothing to the network itself; the cars replicate what they mount. Subjects that are not
// cars are skipped.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxCar;

class kxGiveItem : public kxTrigger
{
    KX_ENTITY_CLASS(kxGiveItem, kxTrigger)
public:
    enum Item : int32_t
    {
        TakeAll = 0,
        TakeSpecial = 1,
        TakeWeapon = 2,
        FillBoost = 3,
        Rock = 4,
        AirStrike = 5,
        Flamer = 6,
        Mine = 7,
        MiniGun = 8,
        Missile = 9,
        Rocket = 10,
    };

    virtual void OnTrigger(const int32_t& senderId);
    // Forwards the query to every node of the target list, in order.
    virtual void OnGetTriggerTarget(std::vector<int32_t>& subjects);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Applies the item kind to one car; a kind outside 0..10 gives nothing.
    void GiveToCar(kxCar& car);

    std::vector<int32_t> targets;
    int32_t itemKind = TakeAll;
    uint8_t lastSubjectOnly = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void GiveToSubject(int32_t id);
};
