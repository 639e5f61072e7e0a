// kxCreateAIDriver: the mission node that gives a computer driver to the last car each of its
// source nodes made.
//
// Its fields are read and written in the mission file's order, the ones the game never uses
// included, so that files load and save unchanged. Triggered, it takes the last subject of each
// source node, replaces a driver that car had with a new computer driver (vehicles/drivers/
// AIDriver.h) given the node's targets, speed limit, throttle and weapon flag, and fires its
// links.
//
// The one thing to know: the file order of the fields differs from their order here, and each
// field is read only from the data version that has it. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxCreateAIDriver : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreateAIDriver, kxTrigger)
public:
    kxCreateAIDriver() = default;

    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    const std::vector<int32_t>& GetDrivenCars() const { return m_drivenCars; }

    std::vector<int32_t> sources;
    std::vector<int32_t> targets;
    uint8_t optionA = 0;
    kxString name;
    int32_t number = 0;
    uint8_t optionB = 0;
    uint8_t optionC = 0;
    uint8_t optionD = 0;
    uint8_t specialOn = 0;
    uint8_t headlightsOn = 0;
    uint8_t optionE = 0;
    uint8_t usesWeapons = 1;
    uint8_t optionF = 1;
    uint8_t optionG = 0;
    float topSpeed = 1000000.0f;
    float throttle = 1.0f;
    kxString bodyModel;
    float targetPriority = 0.5f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    std::vector<int32_t> m_drivenCars;
};
