// kxLoadSky: the mission node that changes the game's sky, lights and fog to an area.
//
// Triggered while enabled, it replicates its triggering, replaces the game screen's environment
// with the one of the folder "Skies\<sky name>", asks for a new environment cube map (so the
// reflections show the new sky) and fires its links. Missions link one from their start node to
// set the time of day they are played at.
//
// The one thing to know: the sky name comes from mission data; the environment refuses a name
// that is not one plain folder name (kxEnvironment::LoadArea) and the game then keeps the
// default environment. Main thread only.
#pragma once

#include "script/Trigger.h"

class kxLoadSky : public kxTrigger
{
    KX_ENTITY_CLASS(kxLoadSky, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // A folder under "Skies"; empty in a new node.
    kxString skyName;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
