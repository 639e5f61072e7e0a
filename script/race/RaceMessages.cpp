#include "script/race/RaceMessages.h"

#include "engine/core/Format.h"

float RaceMessageAlpha(float timer)
{
    if (timer > 0.9f)
        return (1.0f - timer) * 10.0f;
    if (timer > 0.75f)
        return 1.0f;
    return timer / 0.75f;
}

kxString FormatRaceTime(float seconds)
{
    const float t = seconds < 0.0f ? 0.0f : seconds;
    const int32_t minutes = static_cast<int32_t>(t * 0.016666668f);
    const float rest = t - 60.0f * static_cast<float>(minutes);
    return FormatWide(rest >= 10.0f ? "%d:%.2f" : "%d:0%.2f", minutes, rest);
}
