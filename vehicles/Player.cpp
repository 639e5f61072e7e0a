/*
 * Stands in for one participant by relaying messages to the car or character in use and passing on
 * its death. FillMessageMap routes pose, target, geometry and camera requests to Forward, which
 * looks the body up afresh each time. SetCar and SetCharacter register the record as a listener
 * with the body, and this is what later brings OnEntityKilled its reports. The in-car flag decides
 * both where requests go and whose death counts.
 */
#include "vehicles/Player.h"

#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <algorithm>

kxPlayer::kxPlayer() = default;

void kxPlayer::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On<&EmptyHandler>(kxSceneAdd_Type());
    map.On(kxSceneDel_Type(), [](ThisClass& self) { self.OnSceneDel(); });
    map.On(kxOrientation_Type(), [](ThisClass& self, void* payload) {
        // The sender's own payload is handed on, so the body's answer lands directly in the
        // sender's record.
        self.Forward(kxOrientation_TypeId, payload, int32_t(sizeof(kxOrientation)));
    });
    map.On(kxTargetMessage_Type(), [](ThisClass& self, void* payload) {
        self.Forward(kxTargetMessage_TypeId, payload, int32_t(sizeof(kxTargetMessage)));
    });
    map.On(kxGetGeometry_Type(), [](ThisClass& self, void* payload) {
        self.Forward(kxGetGeometry_TypeId, payload, int32_t(sizeof(kxGetGeometry)));
    });
    map.On(kxCamOrientation_Type(), [](ThisClass& self, void* payload) {
        self.Forward(kxCamOrientation_TypeId, payload, int32_t(sizeof(kxCamOrientation)));
    });
    map.On(kxCamModeOverride_Type(), [](ThisClass& self, void* payload) {
        self.Forward(kxCamModeOverride_TypeId, payload, int32_t(sizeof(kxCamModeOverride)));
    });
    map.On(kxCamMode_Type(),
           [](ThisClass& self, void* payload) { self.Forward(kxCamMode_TypeId, payload, int32_t(sizeof(kxCamMode))); });
    map.On<&ThisClass::OnAddListener>(kxAddEntityListener_Type());
    map.On<&ThisClass::OnDelListener>(kxDelEntityListener_Type());
    map.On<&ThisClass::OnEntityKilled>(kxEntityKilled_Type());
}

int32_t kxPlayer::Forward(int32_t typeId, void* payload, int32_t size) const
{
    kxEntity* body = FindEntityInScene(GetScene(), BodyInUse());
    return body ? body->HandleMessage(typeId, payload, size, 0) : 0;
}

kxCar* kxPlayer::FindCar() const
{
    kxEntity* entity = FindEntityInScene(GetScene(), m_carId);
    // The type test must come before the static_cast: an id held by another kind of entity gives
    // null here.
    return entity && entity->GetTypeId() == kxCar::TypeId ? static_cast<kxCar*>(entity) : nullptr;
}

kxEntity* kxPlayer::FindCharacter() const
{
    return FindEntityInScene(GetScene(), m_characterId);
}

kxGameCar* kxPlayer::GetCar()
{
    return FindCar();
}

kxGameCharacter* kxPlayer::GetCharacter()
{
    return dynamic_cast<kxGameCharacter*>(FindCharacter());
}

void kxPlayer::SetCar(int32_t carId)
{
    // The removal needs the old id, so it must come before the assignment. With an unchanged id
    // the pair still leaves the record listed as often as before, provided it was listed.
    SendDelEntityListener(GetScene(), m_carId, GetId());
    m_carId = carId;
    SendAddEntityListener(GetScene(), m_carId, GetId());
}

void kxPlayer::SetCharacter(int32_t characterId)
{
    SendDelEntityListener(GetScene(), m_characterId, GetId());
    m_characterId = characterId;
    SendAddEntityListener(GetScene(), m_characterId, GetId());
}

bool kxPlayer::IsDead() const
{
    kxTargetMessage query;
    // An answer of 0 means no body or no reply, and query then holds nothing worth reading.
    if (!Forward(kxTargetMessage_TypeId, &query, int32_t(sizeof query)))
        return true;
    return query.health == 0.0f;
}

void kxPlayer::OnSceneDel()
{
    if (kxScene* scene = GetScene())
    {
        scene->DeleteEntityById(m_carId);
        scene->DeleteEntityById(m_characterId);
    }
}

void kxPlayer::OnAddListener(const kxEntityListener& request)
{
    m_listeners.push_back(request.listenerId);
}

void kxPlayer::OnDelListener(const kxEntityListener& request)
{
    // Removes one entry only, so a listener added twice needs two removals.
    auto found = std::find(m_listeners.begin(), m_listeners.end(), request.listenerId);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

void kxPlayer::OnEntityKilled(const kxEntityKilled& report)
{
    // Only the body in use counts: while driving car 12 with character 7, a report for victim 7 is
    // dropped and one for 12 goes out.
    const bool carInUse = m_inCar && report.victimId == m_carId;
    const bool characterInUse = !m_inCar && report.victimId == m_characterId;
    if (!carInUse && !characterInUse)
        return;
    // A listener may change the list while it hears the report.
    const std::vector<int32_t> listeners = m_listeners;
    for (int32_t listener : listeners)
    {
        // Each listener gets its own copy, so one that alters the report cannot change what the
        // next one hears.
        kxEntityKilled copy = report;
        SendEntityKilled(GetScene(), listener, copy);
    }
}
