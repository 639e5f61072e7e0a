// kxKeyTrigger: a node that, once triggered, waits for one of its keys and then fires its links.
//
// Triggering (while enabled) arms it; every fixed tick (kxUserInput) an armed node asks the
// input device about its key codes in order by its mode (0 pressed this step, 1 released this
// step, 2 held; other modes never fire), and at the first hit it disarms and fires its own
// links. kxTriggerReset disarms it. Key codes are keyboard scan codes in the engine's input
// codes; the defaults are Space, keypad Enter and Enter.
//
// The one thing to know: an armed node fires even after it was disabled; only arming looks at
// the enabled flag. Without an input device (headless) it never fires. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxKeyTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxKeyTrigger, kxTrigger)
public:
    enum Mode : int32_t
    {
        Pressed = 0,
        Released = 1,
        Held = 2,
    };

    virtual void OnUserInput();
    virtual void OnTriggerReset();
    virtual void OnTrigger();
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    uint8_t armed = 0;
    std::vector<int32_t> keyCodes{57, 156, 28};
    int32_t mode = Pressed;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
