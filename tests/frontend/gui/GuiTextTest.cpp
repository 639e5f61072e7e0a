// Text labels and word wrap: lines cut at blanks by the font's advances, words wider than the
// width cut into pieces, the centred offset, and the fade back in after pulsing.
#include "frontend/gui/GuiText.h"
#include "tests/frontend/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Proportional advances: "i" 3, "W" 14, a blank 4, everything else 8.
class ProportionalFont : public kxNullFont
{
public:
    ProportionalFont() : kxNullFont(8.0f, 14) {}
    float TextWidth(const kxString& text, int32_t start, int32_t count) override
    {
        float width = 0.0f;
        for (int32_t i = start; i < start + count && i < text.Length(); ++i)
            width += text[i] == u'i' ? 3.0f : text[i] == u'W' ? 14.0f : text[i] == u' ' ? 4.0f : 8.0f;
        return width;
    }
};

std::vector<std::string> Narrow(const std::vector<kxString>& lines)
{
    std::vector<std::string> narrow;
    for (const kxString& line : lines)
        narrow.push_back(line.ToUtf8());
    return narrow;
}

TEST(GuiWordWrap, LinesFitTheWidthByTheFontsAdvances)
{
    ProportionalFont font;
    const struct
    {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 100.0f, {}},
        {"one two", 100.0f, {"one two"}},
        // "one two" is 52 wide, "one two six" 88: the third word goes on.
        {"one two six", 60.0f, {"one two", "six"}},
        // Narrow letters fit more: "iiii iiii" is 28 wide.
        {"iiii iiii WW", 30.0f, {"iiii iiii", "WW"}},
        // A word wider than the width comes in pieces narrower than it, none lost.
        {"abcdefghkm", 30.0f, {"abc", "def", "ghk", "m"}},
        {"ab abcdefghkm", 30.0f, {"ab", "abc", "def", "ghk", "m"}},
        // The blank at a cut goes; of a run of blanks, those before it start the next line.
        {"ab   cd", 20.0f, {"ab", " ", "cd"}},
        // A character wider than the width still makes a line of its own.
        {"WW", 10.0f, {"W", "W"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(kxGuiWordWrap(kxString(c.text), c.width, &font)), c.lines) << c.text;
}

TEST(GuiWordWrap, KeepsSurrogatePairsTogether)
{
    kxNullFont font(8.0f, 12);
    const kxString text(u"a\U0001F600b");
    const std::vector<kxString> lines = kxGuiWordWrap(text, 20.0f, &font);
    // Two units fit the width, but the second is the first half of a pair.
    EXPECT_EQ(lines, (std::vector<kxString>{kxString(u"a"), kxString(u"\U0001F600"), kxString(u"b")}));
}

TEST_F(GuiTest, OffsetCentredMovesDownAQuarterOfTheSlack)
{
    kxNullFont fourteen(8.0f, 14);
    kxGuiText label(u"x", &fourteen);
    label.SetOffsetCentred(20, 0, 30);
    EXPECT_EQ(label.GetOffset().x, 20.0f);
    EXPECT_EQ(label.GetOffset().y, 4.0f);
    label.SetOffsetCentred(0, 1, 10); // -1 truncates towards zero
    EXPECT_EQ(label.GetOffset().y, 0.0f);
}

TEST_F(GuiTest, LabelFadesBackInAfterPulsingAndUpdatesItsColourWithoutAFont)
{
    kxGuiText label(u"Ready", nullptr);
    label.SetFont(nullptr);
    label.SetPulsing(true);
    clock = 0.0f; // the pulse at its minimum, 0.3
    label.Render({0, 0});
    EXPECT_FLOAT_EQ(label.GetCurrentColour().a, 0.3f);
    label.SetPulsing(false);
    frameTime = 0.1f;
    for (int i = 0; i < 13; ++i)
        label.Render({0, 0});
    EXPECT_NEAR(label.GetCurrentColour().a, 0.95f, 1e-4f);
    label.Render({0, 0});
    EXPECT_EQ(label.GetCurrentColour().a, 1.0f) << "full after 1.4 s";
    EXPECT_TRUE(overlay.texts.empty());

    label.SetFont(&font);
    label.SetShadow(true);
    label.SetOffset(3, 4);
    label.Render({10, 20});
    ASSERT_EQ(overlay.texts.size(), 1u);
    EXPECT_EQ(overlay.texts[0].x, 13.0f);
    EXPECT_EQ(overlay.texts[0].y, 24.0f);
    EXPECT_EQ(overlay.texts[0].anchor, 9);
    EXPECT_TRUE(overlay.texts[0].shadow);
}
} // namespace
