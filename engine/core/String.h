// kxString: the text type of the whole program.
//
// A growable string of UTF-16 code units (char16_t; Linux wchar_t is 32 bits and is never
// used for text) that always keeps a terminating 0 after its characters, so CStr() can be
// handed on as a C string. Lengths and indices count code units, never bytes or code points.
//
// The one thing to know: 8-bit text is Windows-1252, both ways, whatever the process locale.
// Building a kxString from a `const char*` converts byte for byte with that table; ToNarrow()
// converts back, one byte per code unit, '?' for what the code page cannot hold. Platform
// calls (file names, SDL, Qt) take UTF-8 through ToUtf8()/FromUtf8() instead.
//
// Number parsing (ToInt, ToFloat, ParseHex) never consults the process locale: "0.5" is one
// half everywhere. Formatting lives in engine/core/Format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class kxString
{
public:
    kxString() = default;
    // Windows-1252 text up to its terminating 0 (a null pointer gives the empty string).
    kxString(const char* narrow);
    // UTF-16 text up to its terminating 0, e.g. u"..." literals (a null pointer gives "").
    kxString(const char16_t* wide);
    // Exactly count code units (they may include 0s).
    kxString(const char16_t* wide, int count);
    explicit kxString(std::u16string_view wide);
    explicit kxString(std::u16string wide) : m_text(std::move(wide)) {}

    // Code units without the terminator.
    int Length() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    // The code units followed by a 0; valid until the string is next changed.
    const char16_t* CStr() const { return m_text.c_str(); }
    std::u16string_view View() const { return m_text; }
    const std::u16string& Std() const { return m_text; }

    // Index 0..Length()-1; Length() reads the terminating 0.
    char16_t operator[](int index) const { return m_text.c_str()[index]; }
    char16_t& operator[](int index) { return m_text[static_cast<size_t>(index)]; }

    kxString& operator+=(const kxString& other);
    kxString& operator+=(const char16_t* other);
    kxString& operator+=(const char* other);
    kxString& operator+=(char16_t character);
    void Append(const char16_t* units, int count);
    void Clear() { m_text.clear(); }
    void Resize(int length, char16_t fill = 0);

    // --- Searching and comparing (n counts occurrences from 1) ---

    // Index of the n-th occurrence of character from the start; Length() when there are fewer.
    int FindChar(char16_t character, int n = 1) const;
    // Index of the n-th occurrence counted from the end; -1 when there are fewer.
    int ReverseFindChar(char16_t character, int n = 1) const;
    // Start of the n-th occurrence of other (occurrences may overlap); Length() when there are
    // fewer. An empty this-string gives 0 at once; an empty other matches at every index, so
    // the first occurrence is at 0.
    int Find(const kxString& other, int n = 1) const;
    // Start of the n-th occurrence counted from the end; -1 when there are fewer or this string
    // is empty. An empty other matches at every index, so the first from the end is Length()-1.
    int ReverseFind(const kxString& other, int n = 1) const;
    bool StartsWith(const kxString& other) const;
    bool EndsWith(const kxString& other) const;
    // Code units before the first 0 (a string may hold 0s inside).
    int CLength() const;

    // --- Cutting and trimming (each returns a new string) ---

    // At most count units from start; empty when start is at or past the end. A negative start
    // counts as 0, a negative count as 0.
    kxString Mid(int start, int count) const;
    kxString MidToEnd(int start) const;
    // Without leading / trailing blanks (32) and 0 units. Tabs stay.
    kxString TrimLeft() const;
    kxString TrimRight() const;
    kxString Trim() const;

    // --- Changing and parsing ---

    // In place: a-z become A-Z; every other unit (letters beyond ASCII too) stays.
    void MakeUpper();
    kxString Upper() const;
    // Decimal integer from index start: leading white space, optional sign, digits up to the
    // first other unit; 0 when there are none. Saturates at the int32 limits.
    int32_t ToInt(int start = 0) const;
    // Decimal (or C hexadecimal, "inf", "nan") float from index start, as the C library's
    // strtod in the "C" locale; 0 when the text is not a number.
    double ToDouble(int start = 0) const;
    float ToFloat(int start = 0) const { return static_cast<float>(ToDouble(start)); }
    // Hexadecimal text, optional leading "0x"/"0X"; stops at the first other unit; extra
    // digits shift out of the top (32-bit).
    uint32_t ParseHex() const;

    // --- Conversions ---

    // Windows-1252 copy, one byte per code unit ('?' where the code page has no byte).
    std::string ToNarrow() const;
    // The same as a bare 0-terminated buffer of Length()+1 bytes; free it with delete[].
    char* NewNarrowCopy() const;
    // UTF-8 for platform calls (unpaired surrogates become U+FFFD).
    std::string ToUtf8() const;
    // From UTF-8 (malformed sequences become U+FFFD).
    static kxString FromUtf8(std::string_view utf8);

    friend bool operator==(const kxString& a, const kxString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const kxString& a, const kxString& b) { return a.m_text != b.m_text; }
    // Lexicographic by code unit; a proper prefix sorts first.
    friend bool operator<(const kxString& a, const kxString& b) { return a.m_text < b.m_text; }

private:
    std::u16string m_text;
};

kxString operator+(const kxString& a, const kxString& b);
kxString operator+(const kxString& a, const char16_t* b);
kxString operator+(const char16_t* a, const kxString& b);
kxString operator+(const kxString& a, const char* b);
kxString operator+(const char* a, const kxString& b);
kxString operator+(const kxString& a, char16_t b);

// Windows-1252 bytes to UTF-16, one code unit per byte; count -1 reads up to the
// terminating 0, otherwise exactly count bytes (0s included).
kxString WideFromNarrow(const char* narrow, int count = -1);

// The single-character conversions behind the two directions.
char16_t kxWideFromNarrowChar(unsigned char byte);
// '?' when Windows-1252 has no byte for the unit.
char kxNarrowFromWideChar(char16_t unit);

// Length of a 0-terminated UTF-16 text (lstrlenW); 0 for a null pointer.
int kxStrLen(const char16_t* text);

template <>
struct std::hash<kxString>
{
    size_t operator()(const kxString& s) const noexcept { return std::hash<std::u16string_view>()(s.View()); }
};
