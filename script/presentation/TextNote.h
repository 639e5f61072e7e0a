// kxTextNote: a comment box of the mission editor. In the game it passes a trigger on to its
// links with the sender it came with (replicated, as every node the peers must follow).
#pragma once

#include "script/Trigger.h"

class kxTextNote : public kxTrigger
{
    KX_ENTITY_CLASS(kxTextNote, kxTrigger)
public:
    kxTextNote();

    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    kxString text;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
