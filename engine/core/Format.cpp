/*
 * Expands a printf-style format into wide text from arguments that were captured together with
 * their types. VFormatWide walks the format, copies plain text into a fixed Output buffer and lets
 * ParseDirective read the flags, width, precision and length after each percent sign. The Format
 * functions then turn the next captured argument into text, and the ones for integers, pointers,
 * characters and strings share PutPadded for the padding. Arguments are taken strictly in order by
 * one ArgReader, so a '*' uses up an argument before the value it applies to. Overflow is
 * remembered in Output, which stops the walk and makes the result empty.
 */
#include "engine/core/Format.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

// The value arrives widened to 64 bits, so size is the record of how wide it was. IntegerBits
// masks with it later: an int of -1 under "%x" prints ffffffff, eight digits rather than sixteen.
kxFormatArg kxFormatArg::Signed(int64_t v, int size)
{
    kxFormatArg arg;
    arg.kind = Kind::Signed;
    arg.size = static_cast<uint8_t>(size);
    arg.value.i = v;
    return arg;
}

kxFormatArg kxFormatArg::Unsigned(uint64_t v, int size)
{
    kxFormatArg arg;
    arg.kind = Kind::Unsigned;
    arg.size = static_cast<uint8_t>(size);
    arg.value.u = v;
    return arg;
}

kxFormatArg kxFormatArg::Float(double v)
{
    kxFormatArg arg;
    arg.kind = Kind::Float;
    arg.size = 8;
    arg.value.f = v;
    return arg;
}

kxFormatArg kxFormatArg::Wide(const char16_t* text, int length)
{
    kxFormatArg arg;
    arg.kind = Kind::Wide;
    arg.size = sizeof(void*);
    arg.value.p = text;
    arg.length = length;
    return arg;
}

kxFormatArg kxFormatArg::Narrow(const char* text, int length)
{
    kxFormatArg arg;
    arg.kind = Kind::Narrow;
    arg.size = sizeof(void*);
    arg.value.p = text;
    arg.length = length;
    return arg;
}

kxFormatArg kxFormatArg::Pointer(const void* p)
{
    kxFormatArg arg;
    arg.kind = Kind::Pointer;
    arg.size = sizeof(void*);
    arg.value.p = p;
    return arg;
}

// With a size of 2 the code unit acts as a 16-bit integer under the integer conversions: 0x41
// under "%d" prints 65, while 0xFFFF is sign-extended and prints -1.
kxFormatArg kxFormatArg::Char(char16_t c)
{
    kxFormatArg arg;
    arg.kind = Kind::Char;
    arg.size = 2;
    arg.value.u = c;
    return arg;
}

namespace
{
constexpr int kBufferUnits = KX_FORMAT_MAX_UNITS + 1;
// Widths and precisions beyond this cannot fit the result anyway; clamping keeps the
// arithmetic far from overflow.
constexpr int kFieldLimit = 100000;

// The result buffer: 1023 units and the terminator. Once something does not fit, the whole
// result is empty.
class Output
{
public:
    void Put(char16_t c)
    {
        // The 1023rd unit still fits; the next one sets the flag, which nothing clears again.
        if (m_length >= KX_FORMAT_MAX_UNITS)
        {
            m_overflow = true;
            return;
        }
        m_units[m_length++] = c;
    }
    void Repeat(char16_t c, int count)
    {
        // Stopping at overflow bounds the work: a width of 100000 ends once the buffer is full. A
        // count of zero or less puts nothing.
        for (int i = 0; i < count && !m_overflow; ++i)
            Put(c);
    }
    void PutAscii(const char* text, size_t count)
    {
        for (size_t i = 0; i < count && !m_overflow; ++i)
            Put(static_cast<unsigned char>(text[i]));
    }
    bool Overflowed() const { return m_overflow; }

    kxString Result() const
    {
        if (m_overflow)
            return kxString();
        // A zero unit inside the text, such as "%c" given 0, ends the result there. The units
        // after it still counted towards the limit.
        int length = 0;
        while (length < m_length && m_units[length] != 0)
            ++length;
        return kxString(m_units, length);
    }

private:
    char16_t m_units[kBufferUnits];
    int m_length = 0;
    bool m_overflow = false;
};

// Only Short and Char change what is printed. The other values record that a modifier was read,
// since the captured argument already knows its own size.
enum class Length
{
    None,
    Char,
    Short,
    Long,
    LongLong,
    Size,
    LongDouble,
    Wide
};

struct Directive
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1; // -1: none given
    Length length = Length::None;
};

class ArgReader
{
public:
    explicit ArgReader(kxFormatArgList list) : m_list(list) {}
    // Answers null once the arguments run out. Callers treat that as 0 for a '*' and as nothing to
    // print for a conversion.
    const kxFormatArg* Next() { return m_next < m_list.count ? &m_list.args[m_next++] : nullptr; }

private:
    kxFormatArgList m_list;
    int m_next = 0;
};

// Applied after every digit as well as to '*' arguments, so the running value stays at or below
// 100000 and the next step reaches at most 1000009. The lower bound keeps the later negation of a
// width in range.
int ClampField(int64_t value)
{
    if (value > kFieldLimit)
        return kFieldLimit;
    if (value < -kFieldLimit)
        return -kFieldLimit;
    return static_cast<int>(value);
}

// An integer argument for '*'; anything else counts as 0.
int64_t IntegerOf(const kxFormatArg& arg)
{
    switch (arg.kind)
    {
    case kxFormatArg::Kind::Signed:
        return arg.value.i;
    case kxFormatArg::Kind::Unsigned:
    case kxFormatArg::Kind::Char:
        return static_cast<int64_t>(arg.value.u);
    default:
        return 0;
    }
}

uint64_t MaskToBytes(uint64_t value, int bytes)
{
    // Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined. For 2
    // bytes the mask is 0xFFFF.
    return bytes >= 8 ? value : value & ((uint64_t{1} << (bytes * 8)) - 1);
}

int64_t SignExtend(uint64_t value, int bytes)
{
    if (bytes >= 8)
        return static_cast<int64_t>(value);
    // Moves the value's top bit up to bit 63, then shifts back arithmetically to copy it down.
    // With 2 bytes, 0xFFFE is shifted by 48 each way and becomes -2.
    const int shift = 64 - bytes * 8;
    return static_cast<int64_t>(value << shift) >> shift;
}

// The bits of an argument as an integer of its own size, then narrowed by h / hh.
void IntegerBits(const kxFormatArg& arg, const Directive& directive, uint64_t& bits, int& bytes)
{
    switch (arg.kind)
    {
    case kxFormatArg::Kind::Signed:
    case kxFormatArg::Kind::Unsigned:
    case kxFormatArg::Kind::Char:
        bits = arg.value.u;
        bytes = arg.size;
        break;
    case kxFormatArg::Kind::Float: {
        // A float given to an integer conversion: its value, saturated.
        const double f = arg.value.f;
        // NaN is the one value unequal to itself. The range tests come before the cast because
        // converting a double outside the int64_t range is undefined; inside it the fraction is
        // dropped, so -2.7 gives -2.
        if (!(f == f))
            bits = 0;
        else if (f >= 9.2233720368547758e18)
            bits = static_cast<uint64_t>(INT64_MAX);
        else if (f <= -9.2233720368547758e18)
            bits = static_cast<uint64_t>(INT64_MIN);
        else
            bits = static_cast<uint64_t>(static_cast<int64_t>(f));
        bytes = 8;
        break;
    }
    default:
        // Strings and pointers give their address, not their content.
        bits = reinterpret_cast<uintptr_t>(arg.value.p);
        bytes = sizeof(void*);
        break;
    }
    // Modifiers can only narrow. 70000 is 0x11170, so "%hd" keeps 0x1170 and prints 4464; a
    // one-byte argument under "%h" stays one byte.
    if (directive.length == Length::Short && bytes > 2)
        bytes = 2;
    else if (directive.length == Length::Char && bytes > 1)
        bytes = 1;
    bits = MaskToBytes(bits, bytes);
}

void PutPadded(Output& out, const Directive& directive, const char16_t* prefix, int prefixLength, const char16_t* body,
               int bodyLength, int zeros)
{
    // Order of output: blanks, prefix, zeros, body, with the blanks moved to the end when
    // left-aligned. "%6.3d" of -42 has prefix 1, zeros 1 and body 2, so two blanks come first: "
    // -042".
    const int total = prefixLength + zeros + bodyLength;
    const int padding = directive.width > total ? directive.width - total : 0;
    if (!directive.left)
        out.Repeat(u' ', padding);
    for (int i = 0; i < prefixLength; ++i)
        out.Put(prefix[i]);
    out.Repeat(u'0', zeros);
    for (int i = 0; i < bodyLength && !out.Overflowed(); ++i)
        out.Put(body[i]);
    if (directive.left)
        out.Repeat(u' ', padding);
}

void FormatInteger(Output& out, const Directive& directive, char16_t conversion, const kxFormatArg& arg)
{
    uint64_t bits;
    int bytes;
    IntegerBits(arg, directive, bits, bytes);

    const bool isSigned = conversion == u'd' || conversion == u'i';
    bool negative = false;
    uint64_t magnitude = bits;
    if (isSigned)
    {
        // IntegerBits cleared everything above the argument's size, so the sign has to be rebuilt
        // before the test for negative.
        const int64_t value = SignExtend(bits, bytes);
        negative = value < 0;
        // Negated as unsigned, because the lowest int64_t has no positive counterpart; this yields
        // its magnitude, 2 to the power 63.
        magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    }

    const unsigned base = conversion == u'o' ? 8 : (conversion == u'x' || conversion == u'X') ? 16 : 10;
    const char* digitSet = conversion == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case is a 64-bit value in octal, 22 digits. A value of 0 produces no digits here
    // and leaves count at 0.
    char16_t digits[24];
    int count = 0;
    for (uint64_t rest = magnitude; rest != 0; rest /= base)
        digits[count++] = static_cast<char16_t>(digitSet[rest % base]);
    // Digits came out least significant first.
    for (int i = 0; i < count / 2; ++i)
    {
        const char16_t swap = digits[i];
        digits[i] = digits[count - 1 - i];
        digits[count - 1 - i] = swap;
    }

    // Precision is the minimum number of digits. The default of 1 is what prints "0" for zero; an
    // explicit precision of 0 prints no digit for it.
    const int precision = directive.precision < 0 ? 1 : directive.precision;
    int zeros = precision > count ? precision - count : 0;
    // The alternate form of octal needs a leading 0, added only when the precision has not already
    // supplied one: "%#o" of 8 gives 010.
    if (base == 8 && directive.alternate && zeros == 0 && (count == 0 || digits[0] != u'0'))
        zeros = 1;

    char16_t prefix[2];
    int prefixLength = 0;
    if (isSigned)
    {
        if (negative)
            prefix[prefixLength++] = u'-';
        else if (directive.plus)
            prefix[prefixLength++] = u'+';
        else if (directive.space)
            prefix[prefixLength++] = u' ';
    }
    else if (base == 16 && directive.alternate && magnitude != 0)
    {
        // The conversion letter itself supplies the x or X, so "%#X" of 255 gives 0XFF. Zero gets
        // no prefix.
        prefix[prefixLength++] = u'0';
        prefix[prefixLength++] = conversion;
    }

    // The '0' flag pads with zeros after the sign, unless a precision was given.
    if (directive.zero && !directive.left && directive.precision < 0)
    {
        // Turns the missing width into zeros, which leaves PutPadded no blanks to add. "%05d" of
        // -42 has a total of 3, so two zeros follow the sign: -0042.
        const int total = prefixLength + zeros + count;
        if (directive.width > total)
            zeros += directive.width - total;
    }
    PutPadded(out, directive, prefix, prefixLength, digits, count, zeros);
}

void FormatPointer(Output& out, const Directive& directive, const kxFormatArg& arg)
{
    // Works on a copy without the length modifier, so h or hh cannot cut the address short. The
    // caller's directive still supplies width and alignment.
    Directive plain = directive;
    plain.length = Length::None;
    uint64_t bits;
    int bytes;
    IntegerBits(arg, plain, bits, bytes);
    char16_t digits[2 * sizeof(void*)];
    const int count = static_cast<int>(2 * sizeof(void*));
    // Fills the array from the right, one hex digit per four bits, so high zero digits are kept
    // and a null pointer prints as all zeros.
    for (int i = count - 1; i >= 0; --i, bits >>= 4)
        digits[i] = static_cast<char16_t>("0123456789ABCDEF"[bits & 15]);
    PutPadded(out, directive, nullptr, 0, digits, count, 0);
}

void FormatCharacter(Output& out, const Directive& directive, const kxFormatArg& arg)
{
    char16_t unit = 0;
    if (arg.kind == kxFormatArg::Kind::Char)
    {
        unit = static_cast<char16_t>(arg.value.u);
    }
    else if (arg.kind == kxFormatArg::Kind::Signed || arg.kind == kxFormatArg::Kind::Unsigned)
    {
        // "%hc" takes an 8-bit character; otherwise the integer is a UTF-16 code unit.
        unit = directive.length == Length::Short || directive.length == Length::Char
                   ? kxWideFromNarrowChar(static_cast<unsigned char>(arg.value.u & 0xFF))
                   : static_cast<char16_t>(arg.value.u & 0xFFFF);
    }
    else
    {
        // Text, floats and pointers print nothing here, not even the padding of the width.
        return;
    }
    PutPadded(out, directive, nullptr, 0, &unit, 1, 0);
}

void FormatString(Output& out, const Directive& directive, const kxFormatArg& arg)
{
    static const char16_t kNull[] = u"(null)";
    if (arg.kind == kxFormatArg::Kind::Char)
    {
        FormatCharacter(out, directive, arg);
        return;
    }
    // A literal nullptr is captured as a Pointer and still prints as "(null)". Numbers and other
    // pointers print nothing, since their bits must not be read as text.
    if (arg.kind != kxFormatArg::Kind::Wide && arg.kind != kxFormatArg::Kind::Narrow &&
        !(arg.kind == kxFormatArg::Kind::Pointer && arg.value.p == nullptr))
        return;

    // Declared out here because text may point into it until PutPadded has run.
    kxString converted;
    const char16_t* text;
    int length;
    if (arg.value.p == nullptr)
    {
        text = kNull;
        length = 6;
    }
    else if (arg.kind == kxFormatArg::Kind::Wide)
    {
        text = static_cast<const char16_t*>(arg.value.p);
        // Without a stored length the text must be 0-terminated, even under a precision, because
        // it is measured before it is cut.
        length = arg.length >= 0 ? arg.length : kxStrLen(text);
    }
    else
    {
        // An 8-bit string under "%hs", or one given to "%s": Windows-1252 to wide.
        converted = WideFromNarrow(static_cast<const char*>(arg.value.p), arg.length);
        text = converted.CStr();
        length = converted.Length();
    }
    // Also cuts the null text: "%.3s" of a null string prints "(nu".
    if (directive.precision >= 0 && directive.precision < length)
        length = directive.precision;
    PutPadded(out, directive, nullptr, 0, text, length, 0);
}

// The C library's conversion in the "C" locale, so the decimal point is always a dot.
void FormatFloat(Output& out, const Directive& directive, char16_t conversion, const kxFormatArg& arg)
{
    double value;
    if (arg.kind == kxFormatArg::Kind::Float)
        value = arg.value.f;
    else if (arg.kind == kxFormatArg::Kind::Signed)
        value = static_cast<double>(arg.value.i);
    else if (arg.kind == kxFormatArg::Kind::Unsigned || arg.kind == kxFormatArg::Kind::Char)
        value = static_cast<double>(arg.value.u);
    else
        return;

    if (directive.width > KX_FORMAT_MAX_UNITS)
    {
        out.Repeat(u' ', directive.width); // cannot fit: overflows
        return;
    }

    // The longest format is 19 characters with its terminator: percent sign, five flags, a width
    // of four digits, a dot with six digits, and the conversion. No length modifier is needed
    // since value is a double.
    char format[32];
    int used = 0;
    format[used++] = '%';
    if (directive.left)
        format[used++] = '-';
    if (directive.plus)
        format[used++] = '+';
    if (directive.space)
        format[used++] = ' ';
    if (directive.alternate)
        format[used++] = '#';
    if (directive.zero)
        format[used++] = '0';
    // A width of 0 is written as "0", which the C library reads as the zero flag without a width,
    // so it changes nothing.
    used += std::snprintf(format + used, sizeof(format) - static_cast<size_t>(used), "%d", directive.width);
    if (directive.precision >= 0)
        used += std::snprintf(format + used, sizeof(format) - static_cast<size_t>(used), ".%d", directive.precision);
    format[used++] = static_cast<char>(conversion);
    format[used] = 0;

    // Created once and kept for the life of the process. uselocale switches only the calling
    // thread, and the previous locale must be put back on every path below.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(classic);
    char small[128];
    int written = std::snprintf(small, sizeof(small), format, value);
    // Short results fit the local array. Otherwise snprintf has reported the full length, as for
    // 1e200 under "%f", and the text is made again at that size.
    if (written >= 0 && static_cast<size_t>(written) < sizeof(small))
    {
        out.PutAscii(small, static_cast<size_t>(written));
    }
    else if (written > 0 && written <= kFieldLimit + 400)
    {
        std::string large(static_cast<size_t>(written) + 1, '\0');
        written = std::snprintf(large.data(), large.size(), format, value);
        out.PutAscii(large.data(), static_cast<size_t>(written > 0 ? written : 0));
    }
    uselocale(previous);
}

// Reads flags, width, precision and length at *cursor; returns false when the format ends.
bool ParseDirective(const char16_t*& cursor, Directive& directive, ArgReader& args)
{
    for (;; ++cursor)
    {
        // Flags come in any order and may repeat. A leading 0 is taken here, so "%010d" means zero
        // flag and width 10.
        const char16_t c = *cursor;
        if (c == u'-')
            directive.left = true;
        else if (c == u'+')
            directive.plus = true;
        else if (c == u' ')
            directive.space = true;
        else if (c == u'#')
            directive.alternate = true;
        else if (c == u'0')
            directive.zero = true;
        else
            break;
    }

    if (*cursor == u'*')
    {
        ++cursor;
        const kxFormatArg* arg = args.Next();
        const int width = arg ? ClampField(IntegerOf(*arg)) : 0;
        if (width < 0)
        {
            // A negative width from '*' means left-aligned: -8 acts like "%-8".
            directive.left = true;
            directive.width = -width;
        }
        else
        {
            directive.width = width;
        }
    }
    else
    {
        int64_t width = 0;
        for (; *cursor >= u'0' && *cursor <= u'9'; ++cursor)
            width = ClampField(width * 10 + (*cursor - u'0'));
        directive.width = static_cast<int>(width);
    }

    if (*cursor == u'.')
    {
        ++cursor;
        if (*cursor == u'*')
        {
            ++cursor;
            const kxFormatArg* arg = args.Next();
            const int precision = arg ? ClampField(IntegerOf(*arg)) : 0;
            // A negative precision from '*' counts as none given, whereas a dot without digits
            // below means 0.
            directive.precision = precision < 0 ? -1 : precision;
        }
        else
        {
            int64_t precision = 0;
            for (; *cursor >= u'0' && *cursor <= u'9'; ++cursor)
                precision = ClampField(precision * 10 + (*cursor - u'0'));
            directive.precision = static_cast<int>(precision);
        }
    }

    switch (*cursor)
    {
    case u'h':
        ++cursor;
        directive.length = Length::Short;
        if (*cursor == u'h')
        {
            ++cursor;
            directive.length = Length::Char;
        }
        break;
    case u'l':
        ++cursor;
        directive.length = Length::Long;
        if (*cursor == u'l')
        {
            ++cursor;
            directive.length = Length::LongLong;
        }
        break;
    case u'w':
        ++cursor;
        directive.length = Length::Wide;
        break;
    case u'L':
    case u'q':
        ++cursor;
        directive.length = Length::LongDouble;
        break;
    case u'z':
    case u'j':
    case u't':
        ++cursor;
        directive.length = Length::Size;
        break;
    case u'I':
        ++cursor;
        directive.length = Length::Size;
        if (cursor[0] == u'6' && cursor[1] == u'4')
            cursor += 2;
        else if (cursor[0] == u'3' && cursor[1] == u'2')
            cursor += 2;
        break;
    default:
        break;
    }
    return *cursor != 0;
}
} // namespace

kxString VFormatWide(const char16_t* format, kxFormatArgList list)
{
    if (!format)
        return kxString();
    Output out;
    ArgReader args(list);
    const char16_t* cursor = format;
    while (*cursor && !out.Overflowed())
    {
        if (*cursor != u'%')
        {
            out.Put(*cursor++);
            continue;
        }
        // Kept so that an unfinished or unknown conversion can be copied exactly as it was
        // written.
        const char16_t* specStart = cursor;
        ++cursor;
        Directive directive;
        if (!ParseDirective(cursor, directive, args))
        {
            // The format ends inside a conversion: copied as written.
            for (const char16_t* c = specStart; c < cursor; ++c)
                out.Put(*c);
            break;
        }
        const char16_t conversion = *cursor++;
        if (conversion == u'%')
        {
            out.Put(u'%');
            continue;
        }
        // Checked before an argument is taken, so an unknown conversion leaves the value for the
        // next one. Arguments already used by its '*' stay used.
        const bool known = std::char_traits<char16_t>::find(u"diuxXocCsSfFeEgGaApn", 20, conversion) != nullptr;
        if (!known)
        {
            for (const char16_t* c = specStart; c < cursor; ++c)
                out.Put(*c);
            continue;
        }
        // Every known conversion takes its argument here, "%n" included, which keeps the later
        // ones in step. When none is left, the conversion prints nothing and the text after it
        // still follows.
        const kxFormatArg* arg = args.Next();
        if (!arg)
            continue;
        switch (conversion)
        {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            FormatInteger(out, directive, conversion, *arg);
            break;
        case u'c':
            FormatCharacter(out, directive, *arg);
            break;
        case u'C': {
            // The wide printf's other-width character: 8-bit.
            Directive narrow = directive;
            // Makes an integer argument go through the 8-bit conversion. An argument captured as a
            // Char is already wide and is printed unchanged.
            narrow.length = Length::Short;
            FormatCharacter(out, narrow, *arg);
            break;
        }
        case u's':
        case u'S':
            FormatString(out, directive, *arg);
            break;
        case u'p':
            FormatPointer(out, directive, *arg);
            break;
        case u'n':
            break; // never writes through an argument
        default:
            FormatFloat(out, directive, conversion, *arg);
            break;
        }
    }
    return out.Result();
}

kxString FormatWideV(const char* format, kxFormatArgList args)
{
    if (!format)
        return kxString();
    // Held in a local so that the pointer from CStr stays valid while VFormatWide reads the
    // format.
    const kxString wide(format);
    return VFormatWide(wide.CStr(), args);
}
