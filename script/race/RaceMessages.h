// What the race nodes share: the fade of their centre messages, the race-time text, and the
// race records that travel between peers.
//
// The checkpoint and the race finish show a message for 3 seconds with one fade curve; the
// race finish writes times with FormatRaceTime. kxTriggerFinish {racer, sender} counts a lap
// on every machine; kxEnterHighScores (1 byte) opens the high-score panel on the peers. Both
// go from the host to its clients only.
//
// The one thing to know: a message timer runs from 1.0 down to 0 over the 3 seconds.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"

#include <cstdint>

KX_TYPE_RECORD(kxTriggerFinish)
KX_TYPE_RECORD(kxEnterHighScores)

struct kxTriggerFinishRecord
{
    int32_t racerId = 0;
    int32_t senderId = 0;
};
static_assert(sizeof(kxTriggerFinishRecord) == 8, "kxTriggerFinish is 8 bytes on the wire");

// Rising from 0 to 1 while the timer falls from 1.0 to 0.9, 1 down to 0.75, then timer / 0.75.
float RaceMessageAlpha(float timer);

// "m:ss.hh" (negative times count as 0): 75.5 gives "1:15.50", 62.25 gives "1:02.25".
kxString FormatRaceTime(float seconds);
// "m:ss" in whole seconds (negative times count as 0): 125.5 gives "2:05"; the checkpoint time
// and the high-score tables use it.
kxString FormatMinutesSeconds(float seconds);
// A language text used as a format with one value: its first conversion ("%d", "%.1f", "%s",
// ...) is replaced by the value's text and "%%" becomes "%". The texts are data, so nothing
// else in them is read as a conversion and no argument is taken from anywhere.
kxString FillLanguageFormat(const kxString& pattern, const kxString& value);
