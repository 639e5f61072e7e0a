// kxEndGame: the mission node that ends the game.
//
// Triggered (enabled or not), it replicates its triggering, so the record leaves for every peer
// before a host's server goes; shuts a host's network server down; brings the credits screen in
// with a fade-in; stops the main menu offering to resume the game; and passes the trigger on
// with the sender it was given.
//
// The one thing to know: the success and silent flags are kept in the file for the editor; the
// game does not use them. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>

class kxEndGame : public kxTrigger
{
    KX_ENTITY_CLASS(kxEndGame, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    uint8_t success = 0;
    uint8_t silent = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
