// kxPlayer: the game-scene entity that stands for one participant (the human at this machine,
// a remote human or a computer driver), with its current car and on-foot character.
//
// Cameras, targeting, orientation queries and death listeners address the player record, which
// forwards each request to the body in use: the car while the in-car flag is set, the character
// otherwise. Drivers bind themselves to a record (vehicles/Driver.h) and control its car or
// character through it; the game screen and the game rules see it as a kxPlayerRecord.
//
// The one thing to know: the record keeps its bodies by id and finds them in its scene on every
// call, so a body that is gone is "none". Leaving the scene takes both bodies with it.
// Main thread only.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "world/game/GameServices.h"

#include <cstdint>
#include <vector>

class kxCar;
struct kxEntityKilled;
struct kxEntityListener;

class kxPlayer : public kxEntity, public kxPlayerRecord
{
    KX_ENTITY_CLASS(kxPlayer, kxEntity)
public:
    kxPlayer();
    ~kxPlayer() override = default;

    // The car or character entity by id in the record's scene; none for id 0, no scene or a
    // missing entity (or one of another class).
    kxCar* FindCar() const;
    kxEntity* FindCharacter() const;

    // The listener swap: the old body forgets the record, the new one learns it (also when the
    // id stays the same).
    void SetCar(int32_t carId);
    void SetCharacter(int32_t characterId);

    // The body in use is dead (health 0). A body in use that does not exist counts as dead: there
    // is nothing left for the participant to drive or walk with.
    bool IsDead() const;

    // --- kxPlayerRecord ---
    kxGameCar* GetCar() override;
    kxGameCharacter* GetCharacter() override;

    int32_t GetCarId() const { return m_carId; }
    int32_t GetCharacterId() const { return m_characterId; }
    int32_t GetDriverId() const { return m_driverId; }
    void SetDriverId(int32_t id) { m_driverId = id; }
    bool IsInCar() const { return m_inCar != 0; }
    void SetInCar(bool inCar) { m_inCar = inCar ? 1 : 0; }
    const std::vector<int32_t>& GetListeners() const { return m_listeners; }

    kxString name;
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};

    // Message handlers.
    virtual void OnSceneDel();
    virtual void OnAddListener(const kxEntityListener& request);
    virtual void OnDelListener(const kxEntityListener& request);
    virtual void OnEntityKilled(const kxEntityKilled& report);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // Sends the payload on to the body in use; its answer (0 when there is none).
    int32_t Forward(int32_t typeId, void* payload, int32_t size) const;
    int32_t BodyInUse() const { return m_inCar ? m_carId : m_characterId; }

    std::vector<int32_t> m_listeners;
    int32_t m_characterId = 0;
    int32_t m_carId = 0;
    int32_t m_driverId = 0;
    uint8_t m_inCar = 1;
};
