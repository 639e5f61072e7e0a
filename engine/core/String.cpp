/*
 * Stores text as UTF-16 units in m_text and converts it to and from Windows-1252 and UTF-8. Narrow
 * text enters through WideFromNarrow and leaves through ToNarrow, both resting on the same
 * 32-entry table, while ToUtf8 and FromUtf8 turn malformed input into U+FFFD instead of failing.
 * Null pointers act as empty text. Forward searches report a miss as the text's length and reverse
 * searches as -1, so callers must test the two differently.
 */
#include "engine/core/String.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace
{
// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows converts them, so
// every byte survives a round trip.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

bool IsCWhiteSpace(char16_t c)
{
    // The range '\t' to '\r' takes in the five control characters 9 to 13, so no locale is
    // consulted.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The "C" locale, for the one C library call that would otherwise read the process locale.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
} // namespace

char16_t kxWideFromNarrowChar(unsigned char byte)
{
    // Only 0x80 to 0x9F need the table: 0x80 becomes 0x20AC, while 0xE9 stays 0x00E9.
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return byte;
}

char kxNarrowFromWideChar(char16_t unit)
{
    // Units 0x80 to 0x9F must go through the table: 0x0081 is found there, but 0x0080 is not and
    // becomes '?'.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    for (int i = 0; i < 32; ++i)
    {
        if (kHighControls[i] == unit)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

int kxStrLen(const char16_t* text)
{
    if (!text)
        return 0;
    int length = 0;
    while (text[length])
        ++length;
    return length;
}

kxString WideFromNarrow(const char* narrow, int count)
{
    if (!narrow)
        return kxString();
    // A negative count means zero-terminated text; an explicit count also copies zero bytes and
    // must not exceed the buffer.
    const size_t length = count < 0 ? std::strlen(narrow) : static_cast<size_t>(count);
    std::u16string wide(length, u'\0');
    for (size_t i = 0; i < length; ++i)
        wide[i] = kxWideFromNarrowChar(static_cast<unsigned char>(narrow[i]));
    return kxString(std::move(wide));
}

kxString::kxString(const char* narrow) : kxString(WideFromNarrow(narrow)) {}

kxString::kxString(const char16_t* wide)
{
    if (wide)
        m_text.assign(wide, static_cast<size_t>(kxStrLen(wide)));
}

kxString::kxString(const char16_t* wide, int count)
{
    // Unlike the constructor without a count, this one keeps zero units inside the text.
    if (wide && count > 0)
        m_text.assign(wide, static_cast<size_t>(count));
}

kxString::kxString(std::u16string_view wide) : m_text(wide) {}

kxString& kxString::operator+=(const kxString& other)
{
    m_text += other.m_text;
    return *this;
}

kxString& kxString::operator+=(const char16_t* other)
{
    if (other)
        m_text += other;
    return *this;
}

kxString& kxString::operator+=(const char* other)
{
    return *this += WideFromNarrow(other);
}

kxString& kxString::operator+=(char16_t character)
{
    m_text += character;
    return *this;
}

void kxString::Append(const char16_t* units, int count)
{
    if (units && count > 0)
        m_text.append(units, static_cast<size_t>(count));
}

void kxString::Resize(int length, char16_t fill)
{
    // A negative length empties the text; fill is used only for units added past the old end.
    m_text.resize(length > 0 ? static_cast<size_t>(length) : 0, fill);
}

kxString operator+(const kxString& a, const kxString& b)
{
    kxString result(a);
    result += b;
    return result;
}

kxString operator+(const kxString& a, const char16_t* b)
{
    kxString result(a);
    result += b;
    return result;
}

kxString operator+(const char16_t* a, const kxString& b)
{
    // Converting the left operand first makes a null a behave as empty text.
    kxString result(a);
    result += b;
    return result;
}

kxString operator+(const kxString& a, const char* b)
{
    kxString result(a);
    result += b;
    return result;
}

kxString operator+(const char* a, const kxString& b)
{
    kxString result(a);
    result += b;
    return result;
}

kxString operator+(const kxString& a, char16_t b)
{
    kxString result(a);
    result += b;
    return result;
}

// --- Searching ---

int kxString::FindChar(char16_t character, int n) const
{
    // n counts from 1, and seen grows only on a match: in "a,b,c" the second ',' is at 3. With n
    // of 0 or less nothing matches and the length comes back.
    const int length = Length();
    int seen = 0;
    for (int i = 0; i < length; ++i)
    {
        if (m_text[static_cast<size_t>(i)] == character && ++seen == n)
            return i;
    }
    return length;
}

int kxString::ReverseFindChar(char16_t character, int n) const
{
    // Matches are counted from the end: in "a,b,c" n = 1 gives 3 and n = 2 gives 1.
    int seen = 0;
    for (int i = Length() - 1; i >= 0; --i)
    {
        if (m_text[static_cast<size_t>(i)] == character && ++seen == n)
            return i;
    }
    return -1;
}

int kxString::Find(const kxString& other, int n) const
{
    const int length = Length();
    if (length == 0)
        return 0;
    const int otherLength = other.Length();
    int seen = 0;
    // Matches may overlap: "aa" in "aaa" is at 0 for n = 1 and at 1 for n = 2. The second
    // condition keeps an empty pattern from matching at the end position, which would look like a
    // miss.
    for (int i = 0; i + otherLength <= length && i < length; ++i)
    {
        if (m_text.compare(static_cast<size_t>(i), static_cast<size_t>(otherLength), other.m_text) == 0 && ++seen == n)
            return i;
    }
    return length;
}

int kxString::ReverseFind(const kxString& other, int n) const
{
    const int length = Length();
    const int otherLength = other.Length();
    if (length == 0 || otherLength > length)
        return -1;
    int seen = 0;
    // Starts at the last position where the pattern fits, such as 5 - 2 = 3 for "ab" in "abcab".
    // An empty pattern counts as one unit here, so the search begins on the last unit and not past
    // it.
    for (int i = length - (otherLength > 0 ? otherLength : 1); i >= 0; --i)
    {
        if (m_text.compare(static_cast<size_t>(i), static_cast<size_t>(otherLength), other.m_text) == 0 && ++seen == n)
            return i;
    }
    return -1;
}

bool kxString::StartsWith(const kxString& other) const
{
    return m_text.size() >= other.m_text.size() && m_text.compare(0, other.m_text.size(), other.m_text) == 0;
}

bool kxString::EndsWith(const kxString& other) const
{
    // The size test must come first, because the unsigned subtraction would wrap for a longer
    // suffix.
    return m_text.size() >= other.m_text.size() &&
           m_text.compare(m_text.size() - other.m_text.size(), other.m_text.size(), other.m_text) == 0;
}

int kxString::CLength() const
{
    // Stops at the first zero unit, so the result is shorter than the stored text when that holds
    // one inside.
    return kxStrLen(m_text.c_str());
}

// --- Cutting ---

kxString kxString::Mid(int start, int count) const
{
    // A negative start moves to 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc".
    if (start < 0)
        start = 0;
    // A start beyond the end has to be caught here, since substr would throw; a count that runs
    // past the end is cut by substr itself.
    if (count <= 0 || start >= Length())
        return kxString();
    return kxString(m_text.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

kxString kxString::MidToEnd(int start) const
{
    if (start < 0)
        start = 0;
    if (start >= Length())
        return kxString();
    return kxString(m_text.substr(static_cast<size_t>(start)));
}

kxString kxString::TrimLeft() const
{
    size_t first = 0;
    // Only spaces and zero units are trimmed; tabs and line breaks stay.
    while (first < m_text.size() && (m_text[first] == u' ' || m_text[first] == 0))
        ++first;
    return kxString(m_text.substr(first));
}

kxString kxString::TrimRight() const
{
    size_t end = m_text.size();
    // Testing end first keeps end - 1 from wrapping when the whole text is trimmed away.
    while (end > 0 && (m_text[end - 1] == u' ' || m_text[end - 1] == 0))
        --end;
    return kxString(m_text.substr(0, end));
}

kxString kxString::Trim() const
{
    return TrimLeft().TrimRight();
}

// --- Changing and parsing ---

void kxString::MakeUpper()
{
    for (char16_t& c : m_text)
    {
        // Only ASCII letters change, so accented letters keep their case and the length stays the
        // same.
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
}

kxString kxString::Upper() const
{
    kxString copy(*this);
    copy.MakeUpper();
    return copy;
}

int32_t kxString::ToInt(int start) const
{
    const int length = Length();
    int i = start < 0 ? 0 : start;
    while (i < length && IsCWhiteSpace(m_text[static_cast<size_t>(i)]))
        ++i;
    bool negative = false;
    // One sign at most is taken: "--5" stops at the second '-' and gives 0.
    if (i < length && (m_text[static_cast<size_t>(i)] == u'+' || m_text[static_cast<size_t>(i)] == u'-'))
    {
        negative = m_text[static_cast<size_t>(i)] == u'-';
        ++i;
    }
    // Accumulate towards the limit of the sign's side, saturating as the C library does.
    const int64_t limit =
        negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; i < length; ++i)
    {
        const char16_t c = m_text[static_cast<size_t>(i)];
        if (c < u'0' || c > u'9')
            break;
        // Clamping after each digit keeps value at 2147483648 or less, so the next step cannot
        // overflow 64 bits. "-2147483649" is clamped to 2147483648 and returns -2147483648.
        value = value * 10 + (c - u'0');
        if (value > limit)
            value = limit;
    }
    // The negation happens in 64 bits, because 2147483648 does not fit in an int32_t before its
    // sign is applied.
    return static_cast<int32_t>(negative ? -value : value);
}

double kxString::ToDouble(int start) const
{
    const int length = Length();
    if (start < 0)
        start = 0;
    if (start >= length)
        return 0.0;
    // The C library's parser in the "C" locale; a unit beyond ASCII ends the number anyway,
    // so the text is narrowed with 0 in its place.
    std::string ascii;
    ascii.reserve(static_cast<size_t>(length - start));
    for (int i = start; i < length; ++i)
    {
        const char16_t c = m_text[static_cast<size_t>(i)];
        if (c == 0 || c >= 0x80)
            break;
        ascii += static_cast<char>(c);
    }
    char* end = nullptr;
    // strtod_l skips leading white space and also accepts exponents, hexadecimal, "inf" and "nan",
    // so the result need not be finite.
    const double value = strtod_l(ascii.c_str(), &end, ClassicLocale());
    return end == ascii.c_str() ? 0.0 : value;
}

uint32_t kxString::ParseHex() const
{
    // With an upper-case copy, one letter range and one prefix test serve both cases.
    const kxString upper = Upper();
    const int length = upper.Length();
    int i = 0;
    if (length >= 2 && upper[0] == u'0' && upper[1] == u'X')
        i = 2;
    uint32_t value = 0;
    for (; i < length; ++i)
    {
        const char16_t c = upper[i];
        uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // Overflow drops the high digits without notice: "123456789" gives 0x23456789. Parsing
        // ends at the first other character, so a leading space or sign gives 0.
        value = value * 16 + digit;
    }
    return value;
}

// --- Conversions ---

std::string kxString::ToNarrow() const
{
    std::string narrow;
    narrow.reserve(m_text.size());
    for (size_t i = 0; i < m_text.size(); ++i)
    {
        const char16_t c = m_text[i];
        // A surrogate pair is one character the code page cannot hold: one '?'.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_text.size() && m_text[i + 1] >= 0xDC00 && m_text[i + 1] <= 0xDFFF)
            ++i;
        // After a pair, c is still the high surrogate, which has no byte and so yields the single
        // '?'. A lone surrogate becomes '?' too.
        narrow += kxNarrowFromWideChar(c);
    }
    return narrow;
}

char* kxString::NewNarrowCopy() const
{
    const std::string narrow = ToNarrow();
    // One byte per unit is enough room, as ToNarrow never writes more than that; a surrogate pair
    // leaves a byte spare. The caller owns the array and must free it with delete[].
    char* copy = new char[m_text.size() + 1];
    std::memcpy(copy, narrow.data(), narrow.size());
    copy[narrow.size()] = 0;
    return copy;
}

std::string kxString::ToUtf8() const
{
    std::string utf8;
    utf8.reserve(m_text.size());
    for (size_t i = 0; i < m_text.size(); ++i)
    {
        uint32_t code = m_text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < m_text.size() && m_text[i + 1] >= 0xDC00 &&
            m_text[i + 1] <= 0xDFFF)
        {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra increment steps over the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (m_text[i + 1] - 0xDC00u);
            ++i;
        }
        else if (code >= 0xD800 && code <= 0xDFFF)
        {
            // An unpaired surrogate has no valid UTF-8 form, so U+FFFD replaces it.
            code = 0xFFFD;
        }
        // The lead byte holds the top bits and each later byte six more: 0x20AC becomes E2 82 AC.
        if (code < 0x80)
        {
            utf8 += static_cast<char>(code);
        }
        else if (code < 0x800)
        {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

kxString kxString::FromUtf8(std::string_view utf8)
{
    std::u16string wide;
    wide.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
    {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        int extra;
        uint32_t code;
        // The smallest code point that needs this sequence length, used below to reject overlong
        // forms.
        uint32_t minimum;
        if (lead < 0x80)
        {
            wide += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            extra = 1, code = lead & 0x1Fu, minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2, code = lead & 0x0Fu, minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3, code = lead & 0x07u, minimum = 0x10000;
        }
        else
        {
            // A stray continuation byte or a lead of 0xF8 and above costs one U+FFFD, and decoding
            // resumes at the next byte.
            wide += u'\xFFFD';
            ++i;
            continue;
        }
        int taken = 0;
        // Stops before a byte that is not a continuation, so that byte is decoded afresh: E2 82 41
        // gives U+FFFD and then 'A'.
        while (taken < extra && i + 1 + static_cast<size_t>(taken) < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1 + static_cast<size_t>(taken)]) & 0xC0) == 0x80)
        {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + 1 + static_cast<size_t>(taken)]) & 0x3Fu);
            ++taken;
        }
        i += 1 + static_cast<size_t>(taken);
        // C0 80 decodes to 0, below its minimum of 0x80, and is replaced as a whole.
        if (taken < extra || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            wide += u'\xFFFD';
        }
        else if (code >= 0x10000)
        {
            // Reverses the pairing in ToUtf8: 0x1F600 leaves 0xF600, which splits into D83D and
            // DE00.
            code -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (code >> 10));
            wide += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        }
        else
        {
            wide += static_cast<char16_t>(code);
        }
    }
    return kxString(std::move(wide));
}
