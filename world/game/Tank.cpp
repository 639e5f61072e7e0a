/*
 * Routes five scene messages to the tank's virtual handlers; their bodies are empty, so a message
 * has an effect only where a derived class overrides one.
 */
#include "world/game/Tank.h"

#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "world/WorldMessages.h"

kxTank::kxTank(const kxVehicleDesc*) {}

void kxTank::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}
