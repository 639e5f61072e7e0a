// kxCreateTextMessage: the mission node that shows a language text as an on-screen game
// message, spoken by its voice file when there is one.
//
// Triggered while enabled, it replicates its triggering (every peer shows the message), has the
// current game show the text of its message key with its voice (kxGame::PlayMessageVoice) and
// passes the trigger on with the sender it was given.
//
// The one thing to know: the text field and the flag are kept in the file for the editor; the
// game shows the language text of the key. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>

class kxCreateTextMessage : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreateTextMessage, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    kxString text;
    int32_t messageKey = 0;
    uint8_t flag = 1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
