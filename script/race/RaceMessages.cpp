#include "script/race/RaceMessages.h"

#include "engine/core/Format.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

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
    // Rounded to hundredths first, so that 59.996 s reads 1:00.00 and not 0:60.00 (nor 9.996 s
    // 0:010.00). Beyond a hundred thousand minutes no race lasts.
    constexpr float kLongest = 6000000.0f;
    const float t = seconds > 0.0f ? std::min(seconds, kLongest) : 0.0f;
    const auto hundredths = static_cast<int32_t>(std::lround(static_cast<double>(t) * 100.0));
    return FormatWide("%d:%02d.%02d", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

kxString FormatMinutesSeconds(float seconds)
{
    // Not a number reads as 0; beyond a hundred thousand minutes no race lasts, and the casts
    // below stay in range.
    constexpr float kLongest = 6000000.0f;
    const float t = seconds > 0.0f ? std::min(seconds, kLongest) : 0.0f;
    const int32_t minutes = static_cast<int32_t>(t * 0.016666668f);
    const int32_t rest = static_cast<int32_t>(t - static_cast<float>(minutes) * 60.0f);
    return FormatWide(rest < 10 ? "%d:0%d" : "%d:%d", minutes, rest);
}

kxString FillLanguageFormat(const kxString& pattern, const kxString& value)
{
    std::u16string out;
    bool filled = false;
    const int32_t length = pattern.Length();
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = pattern[i];
        if (c != u'%' || i + 1 >= length)
        {
            out.push_back(c);
            continue;
        }
        if (pattern[i + 1] == u'%')
        {
            out.push_back(u'%');
            ++i;
            continue;
        }
        // Flags, width, precision and length letters, up to the conversion letter.
        int32_t end = i + 1;
        while (end < length &&
               std::u16string_view(u"-+ #0123456789.hlLwI").find(pattern[end]) != std::u16string_view::npos)
            ++end;
        if (end >= length || filled)
        {
            // A second conversion (or a cut-off one) is kept as text.
            out.append(pattern.CStr() + i, pattern.CStr() + std::min(end + 1, length));
            i = end;
            continue;
        }
        out.append(value.CStr(), value.CStr() + value.Length());
        filled = true;
        i = end;
    }
    return kxString(out.c_str(), static_cast<int>(out.size()));
}
