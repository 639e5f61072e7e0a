/*
 * Checks kxString, a UTF-16 string that carries its own length and so can hold zeros inside:
 * searching, cutting, trimming, number parsing, and conversion to and from Windows-1252 and UTF-8.
 * Tests with many inputs keep them in tables, and a failing row is named by its label, its
 * arguments or its text, which Show turns into UTF-8. No test needs the result of another.
 */
#include "engine/core/String.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace
{
std::string Show(const kxString& s)
{
    return s.ToUtf8();
}
} // namespace

TEST(StringTest, ConstructionKeepsUnitsAndTerminator)
{
    const kxString empty;
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.CStr()[0], 0);

    const kxString wide(u"abc");
    EXPECT_EQ(wide.Length(), 3);
    // The index equal to the length may be read and gives the terminator.
    EXPECT_EQ(wide[3], 0);
    EXPECT_EQ(kxString("abc"), wide);
    // A null pointer of either character type makes an empty string.
    EXPECT_EQ(kxString(static_cast<const char*>(nullptr)), empty);
    EXPECT_EQ(kxString(static_cast<const char16_t*>(nullptr)), empty);

    kxString joined = kxString("ab") + u"cd" + "ef";
    joined += u'g';
    joined += "h";
    EXPECT_EQ(joined, kxString(u"abcdefgh"));
    EXPECT_EQ("x" + kxString(u"y"), kxString(u"xy"));
}

TEST(StringTest, SearchTable)
{
    struct Case
    {
        const char* what;
        int actual;
        int expected;
    };
    const kxString aBlankB(u"A B");
    const kxString ab(u"AB");
    // Here b is at 1, 4 and 7, bc at 1 and 4, and ab at 0, 3 and 6.
    const kxString text(u"abcabcab");
    const kxString empty;
    // The last argument says which occurrence is wanted, counted from 1. If there are fewer, the
    // forward searches return the length and the reverse ones -1, so callers must test for
    // different values. Occurrences may overlap: the second aa in aaa is at 1. An empty search
    // text is found at 0 going forward and at the last index going back, which is -1 for an empty
    // string.
    const Case cases[] = {
        {"FindChar blank in 'A B'", aBlankB.FindChar(u' ', 1), 1},
        {"FindChar blank in 'AB' gives the length", ab.FindChar(u' ', 1), 2},
        {"FindChar second b", text.FindChar(u'b', 2), 4},
        {"FindChar fourth b (fewer)", text.FindChar(u'b', 4), 8},
        {"FindChar in empty", empty.FindChar(u'a', 1), 0},
        {"ReverseFindChar missing", text.ReverseFindChar(u'z', 1), -1},
        {"ReverseFindChar first from end", text.ReverseFindChar(u'a', 1), 6},
        {"ReverseFindChar third from end", text.ReverseFindChar(u'a', 3), 0},
        {"ReverseFindChar fourth from end (fewer)", text.ReverseFindChar(u'a', 4), -1},
        {"Find first", text.Find(kxString(u"bc"), 1), 1},
        {"Find second", text.Find(kxString(u"bc"), 2), 4},
        {"Find third (fewer) gives the length", text.Find(kxString(u"bc"), 3), 8},
        {"Find at the very end", text.Find(kxString(u"cab"), 2), 5},
        {"Find longer than the text", ab.Find(kxString(u"ABC"), 1), 2},
        {"Find in an empty string", empty.Find(kxString(u"a"), 1), 0},
        {"Find empty other", text.Find(empty, 1), 0},
        {"Find overlapping", kxString(u"aaa").Find(kxString(u"aa"), 2), 1},
        {"ReverseFind first from end", text.ReverseFind(kxString(u"ab"), 1), 6},
        {"ReverseFind second from end", text.ReverseFind(kxString(u"ab"), 2), 3},
        {"ReverseFind fewer", text.ReverseFind(kxString(u"ab"), 4), -1},
        {"ReverseFind missing", text.ReverseFind(kxString(u"x"), 1), -1},
        {"ReverseFind in empty", empty.ReverseFind(kxString(u"a"), 1), -1},
        {"ReverseFind empty other in empty", empty.ReverseFind(empty, 1), -1},
        {"ReverseFind empty other gives the last index", text.ReverseFind(empty, 1), 7},
        {"ReverseFind whole string", ab.ReverseFind(ab, 1), 0},
        {"CLength stops at an inner 0", kxString(u"ab\0cd", 5).CLength(), 2},
        {"Length counts the inner 0", kxString(u"ab\0cd", 5).Length(), 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(StringTest, StartsEndsAndOrder)
{
    const kxString name(u"Models\\Car.KXM");
    EXPECT_TRUE(name.StartsWith(kxString(u"Models")));
    EXPECT_TRUE(name.StartsWith(kxString()));
    EXPECT_FALSE(name.StartsWith(kxString(u"models")));
    EXPECT_TRUE(name.EndsWith(kxString(u".KXM")));
    // A suffix longer than the string itself is no match.
    EXPECT_FALSE(kxString(u"KXM").EndsWith(kxString(u".KXM")));

    EXPECT_TRUE(kxString(u"ab") < kxString(u"abc")); // a proper prefix sorts first
    EXPECT_FALSE(kxString(u"abc") < kxString(u"ab"));
    EXPECT_TRUE(kxString(u"B") < kxString(u"a")); // by code unit
    // Comparison covers the full length, so a zero at the end makes two strings differ.
    EXPECT_TRUE(kxString(u"a") != kxString(u"a\0", 2));
    EXPECT_TRUE(kxString(u"\xE9") < kxString(u"\x20AC"));
}

TEST(StringTest, MidTable)
{
    const kxString five(u"abcde");
    struct Case
    {
        int start;
        int count;
        const char16_t* expected;
    };
    // A count running past the end is cut, so {3, 10} gives de. A negative start becomes 0 with
    // the count unchanged: {-2, 2} gives ab. A negative count gives an empty string.
    const Case mids[] = {
        {0, 5, u"abcde"}, {1, 2, u"bc"}, {3, 10, u"de"}, {7, 1, u""},
        {5, 1, u""},      {4, 0, u""},   {-2, 2, u"ab"}, {2, -1, u""},
    };
    for (const Case& c : mids)
        EXPECT_EQ(five.Mid(c.start, c.count), kxString(c.expected)) << "Mid(" << c.start << ", " << c.count << ")";

    EXPECT_EQ(five.MidToEnd(2), kxString(u"cde"));
    EXPECT_EQ(five.MidToEnd(5), kxString());
    EXPECT_EQ(five.MidToEnd(9), kxString());
}

TEST(StringTest, TrimRemovesBlanksAndZerosOnly)
{
    // The length has to be passed because the text begins with a zero. Three of the nine units go
    // on each side, and the blank between a and b stays.
    const kxString padded(u"\0  a b \0 ", 9);
    EXPECT_EQ(padded.TrimLeft(), kxString(u"a b \0 ", 6));
    EXPECT_EQ(padded.TrimRight(), kxString(u"\0  a b", 6));
    EXPECT_EQ(padded.Trim(), kxString(u"a b"));
    EXPECT_EQ(kxString(u"\tx\t").Trim(), kxString(u"\tx\t")); // tabs stay
    EXPECT_EQ(kxString(u"   ").Trim(), kxString());
    EXPECT_EQ(kxString().Trim(), kxString());
}

TEST(StringTest, MakeUpperChangesAsciiLettersOnly)
{
    // The brace directly follows z in ASCII, so it would change if the letter range were one too
    // long. U+00E9, U+00FF and U+0101 do have capitals, but must stay as they are.
    kxString text(u"abc xyz AZ 09 \x00E9\x00FF\x0101 {}");
    text.MakeUpper();
    EXPECT_EQ(text, kxString(u"ABC XYZ AZ 09 \x00E9\x00FF\x0101 {}"));
}

TEST(StringTest, ParseHexTable)
{
    struct Case
    {
        const char16_t* text;
        uint32_t expected;
    };
    // Reading stops at the first character that is not a hex digit and returns the value so far.
    // The 0x prefix counts only at the very start, so 00x1 stops at the x with 0. Beyond eight
    // digits the low 32 bits remain: 123456789 gives 0x23456789. Unlike in ToInt, a leading blank
    // is not skipped.
    const Case cases[] = {
        {u"0x1f", 31},
        {u"0X1F", 31},
        {u"1G", 1},
        {u"G1", 0},
        {u"", 0},
        {u"ff", 255},
        {u"0x", 0},
        {u"x1", 0},
        {u"FFFFFFFF", 0xFFFFFFFFu},
        {u"123456789", 0x23456789u},
        {u"0", 0},
        {u" 1", 0},
        {u"00x1", 0},
        {u"aBcD", 0xABCD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kxString(c.text).ParseHex(), c.expected) << Show(kxString(c.text));
}

TEST(StringTest, ToIntTable)
{
    struct Case
    {
        const char16_t* text;
        int start;
        int32_t expected;
    };
    // Blanks and tabs before the number are skipped, but the sign must touch the digits. Values
    // out of range stop at INT32_MAX or INT32_MIN instead of wrapping, and a start beyond the end
    // gives 0.
    const Case cases[] = {
        {u"42", 0, 42},
        {u"  \t-17x", 0, -17},
        {u"+5", 0, 5},
        {u"abc", 0, 0},
        {u"", 0, 0},
        {u"- 5", 0, 0},
        {u"12.9", 0, 12},
        {u"x=301", 2, 301},
        {u"7", 3, 0},
        {u"99999999999", 0, INT32_MAX},
        {u"-99999999999", 0, INT32_MIN},
        {u"-2147483648", 0, INT32_MIN},
        {u"2147483647", 0, INT32_MAX},
        {u"\xFF11", 0, 0}, // a full-width digit is not a digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(kxString(c.text).ToInt(c.start), c.expected) << Show(kxString(c.text)) << " from " << c.start;
}

TEST(StringTest, ToFloatTable)
{
    struct Case
    {
        const char16_t* text;
        int start;
        double expected;
    };
    // An exponent without digits is ignored, so 1e is 1, and a 0x prefix makes the number
    // hexadecimal. A start past the end gives 0, as it does for ToInt.
    const Case cases[] = {
        {u"0.5", 0, 0.5},   {u"  -2.5e2xyz", 0, -250.0}, {u"abc", 0, 0.0}, {u"", 0, 0.0},
        {u"1,5", 0, 1.0},   {u"v=.25", 2, 0.25},         {u"3", 9, 0.0},   {u"1e", 0, 1.0},
        {u"0x10", 0, 16.0}, {u"7\x00E9", 0, 7.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(kxString(c.text).ToDouble(c.start), c.expected) << Show(kxString(c.text));
    EXPECT_FLOAT_EQ(kxString(u"0.1").ToFloat(), 0.1f);
}

TEST(StringTest, NumberParsingIgnoresTheProcessLocale)
{
    kxCommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma could be set";
    EXPECT_DOUBLE_EQ(kxString(u"0.5").ToDouble(), 0.5);
    // The comma ends the number even where the locale has it as the decimal sign, leaving just the
    // 0.
    EXPECT_DOUBLE_EQ(kxString(u"0,5").ToDouble(), 0.0);
    EXPECT_FLOAT_EQ(kxString("-1.25").ToFloat(), -1.25f);
    EXPECT_EQ(kxString(u"1.000").ToInt(), 1); // no digit grouping either
}

TEST(StringTest, Windows1252RoundTripsEveryByte)
{
    char bytes[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<char>(i);
    // The count is needed because the first byte is 0.
    const kxString wide = WideFromNarrow(bytes, 256);
    ASSERT_EQ(wide.Length(), 256);
    EXPECT_EQ(wide.ToNarrow(), std::string(bytes, 256));

    // The printable characters of 0x80-0x9F, and the five undefined bytes as C1 controls.
    EXPECT_EQ(wide[0x80], u'\x20AC');
    EXPECT_EQ(wide[0x8A], u'\x0160');
    EXPECT_EQ(wide[0x93], u'\x201C');
    EXPECT_EQ(wide[0x99], u'\x2122');
    EXPECT_EQ(wide[0x9F], u'\x0178');
    for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(wide[undefined], static_cast<char16_t>(undefined));
    // From 0xA0 upwards the byte and the code unit have the same value.
    EXPECT_EQ(wide[0xE9], u'\x00E9');
}

TEST(StringTest, NarrowingMarksWhatTheCodePageCannotHold)
{
    // Seven units become six bytes: the euro sign has a place in the code page at 0x80, the next
    // two characters have none.
    const kxString text(u"A\x20AC\x0101\x4E2D\xD83D\xDE00Z");
    EXPECT_EQ(text.ToNarrow(), std::string("A\x80??"
                                           "?Z")); // the surrogate pair is one '?'

    // The copy comes from new[] and belongs to the caller, so the holder must be the array form of
    // unique_ptr.
    const std::unique_ptr<char[]> copy(kxString(u"caf\x00E9").NewNarrowCopy());
    EXPECT_STREQ(copy.get(), "caf\xE9");

    // The count decides how much is read: it can end before the terminator and go past a zero.
    EXPECT_EQ(WideFromNarrow("abcdef", 3), kxString(u"abc"));
    EXPECT_EQ(WideFromNarrow("a\0b", 3), kxString(u"a\0b", 3));
}

TEST(StringTest, Utf8ForPlatformCalls)
{
    const kxString text(u"Gr\x00FC\x00DF"
                        u"e \x20AC \xD83D\xDE00");
    const std::string utf8 = text.ToUtf8();
    // The surrogate pair must become one sequence of four bytes, not two of three bytes each.
    EXPECT_EQ(utf8, "Gr\xC3\xBC\xC3\x9F"
                    "e \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(kxString::FromUtf8(utf8), text);

    // EF BF BD is U+FFFD, the replacement character, which also stands for undecodable bytes in
    // the other direction.
    EXPECT_EQ(kxString(u"\xD800x").ToUtf8(), "\xEF\xBF\xBDx"); // lone surrogate
    EXPECT_EQ(kxString::FromUtf8("a\xFF"
                                 "b"),
              kxString(u"a\xFFFD"
                       u"b"));                                      // invalid byte
    // C0 AF would decode to a slash if overlong forms were accepted. Both bytes together give a
    // single replacement character, and so does the cut sequence below.
    EXPECT_EQ(kxString::FromUtf8("\xC0\xAF"), kxString(u"\xFFFD")); // overlong form
    EXPECT_EQ(kxString::FromUtf8("\xE2\x82"), kxString(u"\xFFFD")); // cut short
}

TEST(StringTest, UsableAsHashKey)
{
    // Equal strings must hash alike however they were built, so the wide and the narrow a share
    // one entry.
    std::unordered_set<kxString> names{kxString(u"a"), kxString("a"), kxString(u"b")};
    EXPECT_EQ(names.size(), 2u);
}
