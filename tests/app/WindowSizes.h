// The window sizes the Video page offers, for the program tests that play in one: a size's mode
// text and pixels, printed as "640 x 480" and named "640x480" in a parameterised test's name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

struct WindowSize
{
    const char16_t* mode;
    int32_t width, height;
};

inline void PrintTo(const WindowSize& window, std::ostream* out)
{
    *out << window.width << " x " << window.height;
}

inline std::string WindowSizeName(const testing::TestParamInfo<WindowSize>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}
