// kxTank: the entity a mission's boss spawner makes for the boss kind "Tank".
//
// It takes part in the scene like any game object (scene add and delete, update, visibility
// test, render) but does nothing with any of it: it never moves and is never drawn. The spawner
// passes the catalogue's "T32" description, which the tank ignores, and adds it to the game
// scene under the id it remembers as the spawned boss.
//
// The one thing to know: it does not answer kxGameReset or kxTriggerDestroy, so neither the end
// of a game nor a new mission removes it; the game screen deletes those left when it goes.
#pragma once

#include "engine/scene/Entity.h"

class kxVehicleDesc;

class kxTank : public kxEntity
{
    KX_ENTITY_CLASS(kxTank, kxEntity)
public:
    explicit kxTank(const kxVehicleDesc* description);

    virtual void OnSceneAdd() {}
    virtual void OnSceneDel() {}
    virtual void OnUpdate() {}
    virtual void OnVisTest() {}
    virtual void OnRender() {}

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
