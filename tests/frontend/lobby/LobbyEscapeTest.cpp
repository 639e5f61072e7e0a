// LobbyEscape and LobbyUnescape: the escaped form of the lobby web service's byte blocks.
#include "frontend/lobby/LobbyEscape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drops the overLimit flag, so a block that is too long comes back as an empty string, just like
// empty input.
std::string Escape(const std::string& bytes)
{
    return LobbyEscape(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).text;
}

std::string Bytes(const kxLobbyUnescaped& result)
{
    return std::string(result.bytes.begin(), result.bytes.end());
}
} // namespace

TEST(LobbyEscapeTest, EscapesEveryByteOutsidePrintableTextAndTheDollar)
{
    // The edges of the printable range are here: space and "~" stay as they are, 0x1F and 0x7F
    // become "$" and two upper-case digits. The input with a zero byte gives its length, as a
    // plain literal would end at that byte.
    const struct
    {
        std::string bytes;
        std::string escaped;
    } cases[] = {
        {"A$B", "A$24B"},
        {"\n", "$0A"},
        {"~", "~"},
        {"\x7F", "$7F"},
        {" ", " "},
        {std::string("\0\x1F\xFF", 3), "$00$1F$FF"},
        {"Data=", "Data="},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Escape(c.bytes), c.escaped) << c.escaped;
}

TEST(LobbyEscapeTest, UnescapesToTheEndMarkAndTakesNonHexPairsAsTheDollar)
{
    // In the first case "$41" becomes "A", "$Z" ends the text and "cd" is ignored. A pair that is
    // not hexadecimal is used up whole: "$G1y" gives "$y", not "$G1y". Digits may be of either
    // case.
    const struct
    {
        std::string text;
        std::string bytes;
        bool ended;
        bool cutShort;
    } cases[] = {
        {"ab$41$Zcd", "abA", true, false},
        {"$4a$4A", "JJ", false, false},
        {"$Z", "", true, false},
        {"x$Z$41", "x", true, false},
        {"$G1y", "$y", false, false},   // not hexadecimal: the pair stands for "$"
        {"$4gy", "$y", false, false},   // half a pair is not a pair
        {"a$4", "a", false, true},      // cut short: nothing is read past the text
        {"a$", "a", false, true},
        {"plain text", "plain text", false, false},
    };
    for (const auto& c : cases)
    {
        const kxLobbyUnescaped result = LobbyUnescape(c.text);
        EXPECT_EQ(Bytes(result), c.bytes) << c.text;
        EXPECT_EQ(result.ended, c.ended) << c.text;
        EXPECT_EQ(result.cutShort, c.cutShort) << c.text;
        EXPECT_FALSE(result.overLimit) << c.text;
    }
}

TEST(LobbyEscapeTest, EveryByteValueSurvivesTheRoundTrip)
{
    std::string all;
    for (int value = 0; value < 256; ++value)
        all += static_cast<char>(value);
    const std::string escaped = Escape(all);
    // 94 values stay single characters and 162 take three each, 580 in all. An empty result would
    // mean the limit was hit, and the comparison below would then mislead.
    ASSERT_FALSE(escaped.empty());
    EXPECT_EQ(Bytes(LobbyUnescape(escaped)), all);
}

TEST(LobbyEscapeTest, BothDirectionsStopAtTheBlockLimit)
{
    // With a limit of 1024 this is 342 zeros, or 1026 characters. One zero fewer makes 1023 and
    // fits, so the limit applies to the escaped length, not to the input.
    const std::string zeros(kxLobbyBlockLimit / 3 + 1, '\0'); // 3 characters each: one over
    const kxLobbyEscaped escaped = LobbyEscape(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size());
    EXPECT_TRUE(escaped.overLimit);
    EXPECT_TRUE(escaped.text.empty());
    const std::string fits(kxLobbyBlockLimit / 3, '\0');
    EXPECT_FALSE(LobbyEscape(reinterpret_cast<const uint8_t*>(fits.data()), fits.size()).overLimit);

    const kxLobbyUnescaped long_ = LobbyUnescape(std::string(kxLobbyBlockLimit + 1, 'a'));
    EXPECT_TRUE(long_.overLimit);
    // The two directions differ when over the limit: escaping gives no text at all, while
    // unescaping keeps the first bytes up to the limit and sets the flag. Callers have to look at
    // the flag.
    EXPECT_EQ(long_.bytes.size(), kxLobbyBlockLimit);
    EXPECT_FALSE(LobbyUnescape(std::string(kxLobbyBlockLimit, 'a')).overLimit);
}
