/*
 * Checks printf-style formatting into UTF-16 against fixed texts and, for floating point, against
 * the C library's own snprintf. Tables of labelled rows go through ExpectAll, which compares them
 * as UTF-8. The float comparison runs twice, under the locale already in effect and under one with
 * a decimal comma, and must agree both times.
 */
#include "engine/core/Format.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <locale.h>
#include <string>

namespace
{
// A row calls FormatWide in its initializer, so actual holds the finished text before the
// comparing loop starts.
struct Case
{
    const char* what;
    kxString actual;
    const char16_t* expected;
};

void ExpectAll(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(c.actual.ToUtf8(), kxString(c.expected).ToUtf8()) << c.what;
}

// What the C library prints for one double, in the "C" locale.
std::u16string CPrintf(const char* format, double value)
{
    // uselocale affects the calling thread only, so the reference text has a decimal point even
    // while the process locale uses a comma. The previous locale must be back in place before this
    // one is freed.
    const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(classic);
    // The longest text is 1e300 under %+f: a sign, 301 digits, a point and 6 decimals, 309
    // characters.
    char text[512];
    std::snprintf(text, sizeof(text), format, value);
    uselocale(previous);
    freelocale(classic);
    std::u16string wide;
    for (const char* c = text; *c; ++c)
        wide += static_cast<char16_t>(*c);
    return wide;
}

void ExpectFloatsMatchTheCLibrary()
{
    // The bar after %-10.1f makes the padding on the right part of a longer text, so its width is
    // checked too.
    const char* formats[] = {"%f", "%.2f", "%10.3f", "%-10.1f|", "%+f", "% f",  "%010.2f", "%.0f", "%#.0f",
                             "%e", "%E",   "%.3e",   "%g",       "%G",  "%.3g", "%#g",     "%g",   "%a"};
    // The values reach the turning points of the formats: 0.5 is a tie under %.0f, and both 1e-5
    // and 123456789 make %g change to exponent form.
    const double values[] = {0.5, -0.5, 0.0, 1234.5678, 1e-5, 123456789.0, 1e300, -2.5e-300, 1.0 / 3.0};
    for (const char* format : formats)
    {
        for (double value : values)
            EXPECT_EQ(FormatWide(format, value).Std(), CPrintf(format, value)) << format << " of " << value;
    }
}
} // namespace

TEST(FormatTest, IntegerConversions)
{
    // A length modifier cuts the value to its size: 65537 under %hu keeps the low 16 bits and
    // gives 1. Without one, the argument's own size counts, so -1 under %u prints as 32 bits. A
    // precision switches zero padding off: 7 under %06.3d becomes 007, then three blanks fill the
    // width.
    ExpectAll({
        {"plain %d", FormatWide("%d", 42), u"42"},
        {"negative %i", FormatWide("%i", -7), u"-7"},
        {"%d of INT_MIN", FormatWide("%d", INT32_MIN), u"-2147483648"},
        {"%u of -1 prints at the int's size", FormatWide("%u", -1), u"4294967295"},
        {"%x of -1", FormatWide("%x", -1), u"ffffffff"},
        {"%X", FormatWide("%X", 0xBEEFu), u"BEEF"},
        {"%o", FormatWide("%o", 8), u"10"},
        {"%#o", FormatWide("%#o", 8), u"010"},
        {"%#x", FormatWide("%#x", 255), u"0xff"},
        {"%#X of 0 has no prefix", FormatWide("%#X", 0), u"0"},
        {"width", FormatWide("[%5d]", 42), u"[   42]"},
        {"left", FormatWide("[%-5d]", 42), u"[42   ]"},
        {"zero pad after the sign", FormatWide("[%05d]", -42), u"[-0042]"},
        {"plus", FormatWide("%+d", 5), u"+5"},
        {"space", FormatWide("% d", 5), u" 5"},
        {"precision", FormatWide("%.4d", 7), u"0007"},
        {"precision wins over 0", FormatWide("[%06.3d]", 7), u"[   007]"},
        {"precision 0 of 0", FormatWide("[%.0d]", 0), u"[]"},
        {"* width and precision", FormatWide("[%*.*d]", 6, 3, 5), u"[   005]"},
        {"negative * width is left", FormatWide("[%*d]", -4, 1), u"[1   ]"},
        {"%ld of a 64-bit value", FormatWide("%ld", int64_t{-5000000000}), u"-5000000000"},
        {"%lld", FormatWide("%lld", 1234567890123LL), u"1234567890123"},
        {"%llx of uint64", FormatWide("%llx", UINT64_MAX), u"ffffffffffffffff"},
        {"%zu of size_t", FormatWide("%zu", size_t{12}), u"12"},
        {"%I64d", FormatWide("%I64d", int64_t{-3}), u"-3"},
        {"%hd narrows", FormatWide("%hd", 65535), u"-1"},
        {"%hu narrows", FormatWide("%hu", 65537), u"1"},
        {"%hhx narrows", FormatWide("%hhx", 0x1234), u"34"},
        {"%d of unsigned 0xFFFFFFFF", FormatWide("%d", 0xFFFFFFFFu), u"-1"},
        {"%d of bool", FormatWide("%d", true), u"1"},
        {"%d of a float truncates", FormatWide("%d", 2.9), u"2"},
        {"%u of a char16_t", FormatWide("%u", u'A'), u"65"},
        {"%d of a char", FormatWide("%d", 'A'), u"65"},
    });
}

TEST(FormatTest, CharactersPercentAndPointers)
{
    // Its address is also given to %n below, so a value other than 0 at the end would mean that %n
    // had written through the pointer.
    int object = 0;
    const std::u16string pointer = FormatWide("%p", &object).Std();
    // 8-bit characters are read as Windows-1252, where 0x80 is the euro sign, U+20AC. An unknown
    // conversion is copied and uses up no argument, which is why the 3 after %y still reaches %d.
    ExpectAll({
        {"%c of char16_t", FormatWide("%c", u'\x20AC'), u"\x20AC"},
        {"%c of int", FormatWide("%c", 65), u"A"},
        {"%c of an 8-bit char", FormatWide("%c", '\x80'), u"\x20AC"},
        {"%hc is 8-bit", FormatWide("%hc", 0x80), u"\x20AC"},
        {"%C is 8-bit", FormatWide("%C", 0x80), u"\x20AC"},
        {"%3c", FormatWide("[%3c]", u'x'), u"[  x]"},
        {"%%", FormatWide("100%%"), u"100%"},
        {"%p of null", FormatWide("%p", nullptr), u"0000000000000000"},
        {"%p width", FormatWide("[%18p]", nullptr), u"[  0000000000000000]"},
        {"unknown conversion copied", FormatWide("%y %d", 3), u"%y 3"},
        {"format ends in a conversion", FormatWide("abc %5"), u"abc %5"},
        {"missing argument prints nothing", FormatWide("[%d][%s]"), u"[][]"},
        {"%n writes nothing", FormatWide("a%nb", &object), u"ab"},
    });
    // The address differs from run to run, so just its length is checked: 16 hex digits, zeros in
    // front included.
    EXPECT_EQ(pointer.size(), 16u);
    EXPECT_EQ(object, 0);
}

TEST(FormatTest, WideAndNarrowStrings)
{
    // The literal is split because a hex escape swallows every hex digit after it, and the next
    // letter, e, is one.
    const kxString wide(u"Stra\x00DF"
                        u"e \x20AC");
    const char16_t* widePointer = u"wide";
    const char* narrow = "caf\xE9 \x80";
    const std::string narrowString = "std";
    // The argument's type decides how its text is read, so 8-bit text comes out right even under
    // %s. The null row needs its cast to be taken as a string pointer. A zero character put in by
    // %c ends the text, which drops the b after it.
    ExpectAll({
        {"%s of kxString", FormatWide("<%s>", wide),
         u"<Stra\x00DF"
         u"e \x20AC>"},
        {"%s of const char16_t*", FormatWide("%s", widePointer), u"wide"},
        {"%s of a literal", FormatWide("%s", u"lit"), u"lit"},
        {"%hs of Windows-1252 text", FormatWide("%hs", narrow), u"caf\x00E9 \x20AC"},
        {"%S of 8-bit text", FormatWide("%S", narrow), u"caf\x00E9 \x20AC"},
        {"%hs of std::string", FormatWide("%hs", narrowString), u"std"},
        {"%s of 8-bit text is converted, not misread", FormatWide("%s", narrow), u"caf\x00E9 \x20AC"},
        {"%ls is wide", FormatWide("%ls", wide),
         u"Stra\x00DF"
         u"e \x20AC"},
        {"%s of null", FormatWide("%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {"precision cuts", FormatWide("%.3s", wide), u"Str"},
        {"width pads", FormatWide("[%6s]", u"ab"), u"[    ab]"},
        {"left width", FormatWide("[%-6s]", u"ab"), u"[ab    ]"},
        {"8-bit format widened first", FormatWide("\x80 %d", 1), u"\x20AC 1"},
        {"wide format", FormatWideW(u"\x4E2D%s", u"\x6587"), u"\x4E2D\x6587"},
        {"wide format from kxString", FormatWideW(kxString(u"%d-%d"), 1, 2), u"1-2"},
        {"inner 0 ends the result", FormatWide("a%cb", u'\0'), u"a"},
    });
}

TEST(FormatTest, ResultLimitIs1023Units)
{
    // A result of 1023 units is returned whole; one unit more gives an empty string, not a
    // shortened one.
    const kxString units1023(std::u16string(1023, u'x'));
    const kxString units1024(std::u16string(1024, u'x'));
    EXPECT_EQ(FormatWide("%s", units1023).Length(), 1023);
    EXPECT_TRUE(FormatWide("%s", units1024).IsEmpty());
    // Literal text counts as well: 1022 units and the exclamation mark fit, 1023 and the mark do
    // not.
    EXPECT_EQ(FormatWide("%s!", units1023.Mid(0, 1022)).Length(), 1023);
    EXPECT_TRUE(FormatWide("%s!", units1023).IsEmpty());
    EXPECT_EQ(FormatWide("%1023d", 1).Length(), 1023);
    EXPECT_TRUE(FormatWide("%1024d", 1).IsEmpty());
    // A huge width taken from an argument must fail the same way as one written in the format.
    EXPECT_TRUE(FormatWide("%*d", 2000000000, 1).IsEmpty());
    EXPECT_TRUE(FormatWide("%2000f", 0.5).IsEmpty());
    EXPECT_TRUE(FormatWide("%.1100f", 0.5).IsEmpty());
    // The limit applies to the text produced, not to the precision: %g drops trailing zeros and
    // leaves three characters, while %.1100f above needs 1102.
    EXPECT_EQ(FormatWide("%.1100g", 0.5), kxString(u"0.5"));
    // A format of 1024 plain characters is over the limit by itself; substr(1) brings it down to
    // 1023.
    const std::string format1024(1024, 'y');
    EXPECT_TRUE(FormatWide(format1024.c_str()).IsEmpty());
    EXPECT_EQ(FormatWide(format1024.substr(1).c_str()).Length(), 1023);
}

TEST(FormatTest, FloatsMatchTheCLibrary)
{
    // 2.125 and 1.25 are exact in binary, so they are true ties at the last digit shown and go to
    // the even one: 2.12 and 1.2.
    ExpectAll({
        {"%f of one half", FormatWide("%f", 0.5), u"0.500000"},
        {"%g of one half", FormatWide("%g", 0.5), u"0.5"},
        {"%.2f of a float", FormatWide("%.2f", 2.125f), u"2.12"},
        {"%f of an int", FormatWide("%.1f", 3), u"3.0"},
        {"%5.1f", FormatWide("[%5.1f]", 1.25), u"[  1.2]"},
        {"%e", FormatWide("%e", 1234.5), u"1.234500e+03"},
    });
    ExpectFloatsMatchTheCLibrary();
}

TEST(FormatTest, FloatsIgnoreTheProcessLocale)
{
    kxCommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma could be set";
    // snprintf follows the process locale here. Without this check the test could pass under a
    // locale with a decimal point and prove nothing.
    char check[16];
    std::snprintf(check, sizeof(check), "%.1f", 0.5);
    ASSERT_STREQ(check, "0,5") << "the comma locale is not in effect";

    EXPECT_EQ(FormatWide("%f", 0.5), kxString(u"0.500000"));
    EXPECT_EQ(FormatWide("%g|%e", 0.5, 0.5), kxString(u"0.5|5.000000e-01"));
    EXPECT_EQ(FormatWide("%'d", 1234567), kxString(u"%'d")); // no grouping flag, no grouping
    ExpectFloatsMatchTheCLibrary();
}
