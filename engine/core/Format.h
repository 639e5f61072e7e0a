// Wide printf-style formatting: FormatWide, FormatWideW, FormatWideV, VFormatWide.
//
// Every log line, console reply, file path and HUD text of the program is built here. The
// engine is our own and never consults the process locale ("%f" of 0.5 is "0.500000" under
// any locale), and it is type-safe: the arguments are captured with their types by variadic
// templates, so no va_list ever meets a mismatched argument.
//
// The one thing to know: every format is printed as WIDE text. An 8-bit format is widened
// (Windows-1252) first, so "%s" takes a wide string (kxString, const char16_t*) everywhere;
// "%hs" (or "%S") takes an 8-bit `const char*` / std::string, Windows-1252. A narrow string
// given to "%s" is converted rather than misread. "%c" takes a char16_t or an integer code.
// A result of 1024 code units or more comes out EMPTY (the 1023-unit limit), so build long
// texts by concatenation, not with one format.
//
// Conversions: %d %i %u %x %X %o %c %s %hs %S %f %F %e %E %g %G %a %A %p %%, flags "-+ #0",
// width and precision (digits or '*'), length modifiers h hh l ll z j t L I64 (accepted; an
// integer prints at the size of the argument given, narrowed by h / hh). %p prints the
// pointer as 16 upper-case hex digits. %n is refused (prints nothing). A conversion without
// an argument prints nothing; an unknown conversion is copied to the output as written.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <string>
#include <type_traits>

// One captured argument. Built implicitly by kxMakeFormatArg; holds pointers into the
// caller's arguments, so it lives only for the call that formats it.
struct kxFormatArg
{
    enum class Kind : uint8_t
    {
        Signed,
        Unsigned,
        Float,
        Wide,
        Narrow,
        Pointer,
        Char
    };

    Kind kind = Kind::Signed;
    uint8_t size = 4; // bytes of the original integer type
    union {
        int64_t i;
        uint64_t u;
        double f;
        const void* p;
    } value{};
    int length = -1; // Wide/Narrow: unit count, or -1 for 0-terminated text

    static kxFormatArg Signed(int64_t v, int size);
    static kxFormatArg Unsigned(uint64_t v, int size);
    static kxFormatArg Float(double v);
    static kxFormatArg Wide(const char16_t* text, int length = -1);
    static kxFormatArg Narrow(const char* text, int length = -1);
    static kxFormatArg Pointer(const void* p);
    static kxFormatArg Char(char16_t c);
};

// The stand-in for an argument list: the captured arguments of one call.
struct kxFormatArgList
{
    const kxFormatArg* args = nullptr;
    int count = 0;
};

namespace kxFormatDetail
{
template <typename>
inline constexpr bool kAlwaysFalse = false;
}

template <typename T>
kxFormatArg kxMakeFormatArg(const T& v)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, kxString>)
        return kxFormatArg::Wide(v.CStr(), v.Length());
    else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>)
        return kxFormatArg::Wide(v);
    else if constexpr (std::is_same_v<D, std::u16string>)
        return kxFormatArg::Wide(v.c_str(), static_cast<int>(v.size()));
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return kxFormatArg::Narrow(v);
    else if constexpr (std::is_same_v<D, std::string>)
        return kxFormatArg::Narrow(v.c_str(), static_cast<int>(v.size()));
    else if constexpr (std::is_same_v<D, char16_t>)
        return kxFormatArg::Char(v);
    else if constexpr (std::is_same_v<D, char>)
        return kxFormatArg::Char(kxWideFromNarrowChar(static_cast<unsigned char>(v)));
    else if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*> ||
                       std::is_same_v<D, const char8_t*> || std::is_same_v<D, char8_t*>)
        static_assert(kxFormatDetail::kAlwaysFalse<T>, "text is kxString / char16_t (wide) or char (8-bit) here");
    else if constexpr (std::is_same_v<D, bool>)
        return kxFormatArg::Signed(v ? 1 : 0, 4);
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>)
        return kxFormatArg::Signed(static_cast<int64_t>(v), static_cast<int>(sizeof(D)));
    else if constexpr (std::is_integral_v<D>)
        return kxFormatArg::Unsigned(static_cast<uint64_t>(v), static_cast<int>(sizeof(D)));
    else if constexpr (std::is_enum_v<D>)
        return kxMakeFormatArg(static_cast<std::underlying_type_t<D>>(v));
    else if constexpr (std::is_floating_point_v<D>)
        return kxFormatArg::Float(static_cast<double>(v));
    else if constexpr (std::is_same_v<D, std::nullptr_t>)
        return kxFormatArg::Pointer(nullptr);
    else if constexpr (std::is_pointer_v<D>)
        return kxFormatArg::Pointer(reinterpret_cast<const void*>(v));
    else
        static_assert(kxFormatDetail::kAlwaysFalse<T>, "this type cannot be given to a printf-style format");
}

// Wide format over captured arguments (the argument-list form).
kxString VFormatWide(const char16_t* format, kxFormatArgList args);
// 8-bit format, widened first, over captured arguments.
kxString FormatWideV(const char* format, kxFormatArgList args);

template <typename... Args>
kxString FormatWideW(const char16_t* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0)
    {
        return VFormatWide(format, {});
    }
    else
    {
        const kxFormatArg list[] = {kxMakeFormatArg(args)...};
        return VFormatWide(format, {list, static_cast<int>(sizeof...(Args))});
    }
}

template <typename... Args>
kxString FormatWideW(const kxString& format, const Args&... args)
{
    return FormatWideW(format.CStr(), args...);
}

template <typename... Args>
kxString FormatWide(const char* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0)
    {
        return FormatWideV(format, {});
    }
    else
    {
        const kxFormatArg list[] = {kxMakeFormatArg(args)...};
        return FormatWideV(format, {list, static_cast<int>(sizeof...(Args))});
    }
}

// Largest result in code units; one more comes out empty.
constexpr int KX_FORMAT_MAX_UNITS = 1023;
