// kxRushCreatePlayer: the racing mode's node for one racer slot.
//
// Before a racing-mode script runs, the code that starts it registers one racer description
// (kxRushCreatePlayerParameter, script/ScriptParameter.h) per racer in the global player list.
// Triggered, the node finds the descriptions of its name and applies each to the create-car
// nodes it links to: they take the racer's gearbox, contact and lights (and its car and skin
// when "use racer's car" is set) and are fired, building the car. A second pass then labels the
// car that was made with the racer (description id, name label, owner client key), makes it a
// viewpoint of the game when a human drives it, and the node draws it on the minimap in the
// colour of its slot. On a network game the host sends both passes to the peers in order
// around the create-car records, so a peer's create-car nodes carry the racer's settings
// before the cars arrive and its cars are labelled after they exist.
//
// The one thing to know: the node keeps the labelled car by id and answers subject queries with
// it, so a create-player node can stand for its racer wherever a node asks for subjects. Every
// live node is in List() in the order of making; it leaves the list when it goes. Main thread
// only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxTexture;
struct kxRenderPass;

class kxRushCreatePlayer : public kxTrigger
{
    KX_ENTITY_CLASS(kxRushCreatePlayer, kxTrigger)
public:
    // The data versions from which the optional fields are in the file.
    static constexpr int32_t kUseCarGate = 23; // above
    static constexpr int32_t kTextKeyGate = 32; // from
    // The sender of a triggering from outside the script: neither a node id nor a peer pass.
    static constexpr int32_t kOutsideSender = -1;

    // The nodes alive, in the order of making.
    static std::vector<kxRushCreatePlayer*>& List();

    kxRushCreatePlayer();
    ~kxRushCreatePlayer() override;

    // Triggers the node from outside the script (PCPATH and the racing modes' starts).
    void Trigger();

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnRender(const kxRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // The car labelled last; 0 for none.
    int32_t GetCarId() const { return m_carId; }

    int32_t createdId = 0; // the subject the node answers: the car labelled last
    kxString markerName{u"Map_Car.KXT"};
    kxString name{u"Player 1"};
    uint8_t allowComputerRacers = 1;
    uint8_t useRacersCar = 1;
    int32_t nameTextKey = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // The racer descriptions of the player list that this node takes, in list order.
    std::vector<int32_t> MatchingRacers() const;
    void LabelCar(int32_t racerId);

    std::unique_ptr<kxTexture> m_marker;
    int32_t m_carId = 0;
};
