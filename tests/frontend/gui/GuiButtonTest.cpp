// Buttons and images: the focus taken and given back on hover, the shared hover-sound timer,
// click and refused sounds with the one kxItemClicked, clicks on the visible part only, caption
// lines, and an image pulsing with its linked buttons.
#include "frontend/gui/GuiButton.h"
#include "tests/frontend/gui/GuiTestSupport.h"
#include "tests/support/NullVideo.h"

#include <gtest/gtest.h>

namespace
{
// Two buttons of 100 x 30 share one column with a 10-pixel gap: the first covers y 100 to 130, the
// second 140 to 170. So (110, 110) hits the first, (110, 150) the second, and (500, 500) neither.
class ButtonTest : public GuiTest
{
protected:
    ButtonTest()
    {
        for (kxGuiButton* button : {&first, &second})
        {
            Add(*button);
            button->SetSize(100, 30);
        }
        first.SetPosition(100, 100);
        second.SetPosition(100, 140);
    }
    std::string Id(const kxGuiButton& button) const { return std::to_string(button.GetId()); }

    kxGuiButton first, second;
};

TEST_F(ButtonTest, HoverTakesTheFocusAndPlaysOneSoundPerTimerGap)
{
    MoveTo(110, 110);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root, &first}));
    Frame();
    EXPECT_TRUE(first.caption.IsPulsing());
    MoveTo(110, 150); // within 0.1 s of the first sound, and the screen never advances the timer
    EXPECT_EQ(stack, (kxGuiFocusStack{&root, &second}));
    MoveTo(500, 500);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root}));
    // The timer belongs to the class, not to one button, which is why the hover over the second
    // button stayed silent. Advancing it by 0.2 s passes the 0.1 s gap, so the next hover gives
    // the second of the two expected sounds.
    kxGuiButton::AdvanceHoverTimer(0.2f);
    MoveTo(110, 110);
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound MouseOver.wav", "sound MouseOver.wav"}));
}

TEST_F(ButtonTest, AClickSendsOneMessageAfterItsSound)
{
    struct Case
    {
        const char* name;
        bool refused;
        const char16_t* clickSound;
        std::vector<std::string> expected;
    };
    const std::string id = Id(first);
    // A refused button swaps the sound but still sends its message, and an empty sound name leaves
    // the message alone.
    const Case cases[] = {
        {"plain", false, u"click.wav", {"sound click.wav", "clicked " + id}},
        {"refused", true, u"click.wav", {"sound false.wav", "clicked " + id}},
        {"silent", false, u"", {"clicked " + id}},
    };
    for (const Case& c : cases)
    {
        first.SetRefused(c.refused);
        first.clickSound = c.clickSound;
        MoveTo(110, 110);
        // Throws away what the hover recorded. Whether its sound plays depends on the shared
        // timer, so leaving it in would make the comparison below unreliable.
        Take();
        ClickAt(110, 110);
        EXPECT_EQ(Take(), c.expected) << c.name;
        MoveTo(500, 500);
    }
}

TEST_F(ButtonTest, InvisibleOrInactiveButtonsNeitherTakeTheFocusNorReportClicks)
{
    first.SetVisible(false);
    second.SetActive(false);
    ClickAt(110, 110);
    ClickAt(110, 150);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root}));
    EXPECT_TRUE(Take().empty());
}

TEST_F(ButtonTest, AButtonScrolledPartlyOutOfItsWindowIsClickableOnlyOnItsVisiblePart)
{
    kxNewPanel window;
    root.AddChild(&window);
    window.SetPosition(0, 200);
    window.SetSize(300, 100);
    window.SetContentSize(300, 400);
    kxGuiButton inside;
    window.AddChild(&inside);
    // The window gives the button its place and clip, but messages go to the parent panel; without
    // one the click would not be recorded.
    inside.SetParentPanel(&root);
    inside.SetPosition(10, 60);
    inside.SetSize(100, 80); // 260 .. 340 on the screen; the window ends at 300
    ClickAt(20, 320);
    EXPECT_TRUE(Take().empty());
    ClickAt(20, 290);
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound MouseOver.wav", "sound click.wav",
                                                "clicked " + std::to_string(inside.GetId())}));
}

TEST_F(ButtonTest, ThePointerIsScaledFromTheWindowToTheFrontEndScreen)
{
    kxNullVideo video; // a game screen in 1600 x 1200
    video.CreateOrReset(nullptr, {1600, 1200}, nullptr);
    GetFrontEndDevices().video = &video;
    // At half scale this point becomes (110, 110), on the first button. Taken unscaled, it would
    // lie to the right of both buttons and below them.
    MoveTo(220, 220);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root, &first}));
    // The video is local to this test, so the shared devices must let go of it before it is
    // destroyed.
    GetFrontEndDevices().video = nullptr;
}

TEST_F(ButtonTest, CaptionLinesAreReplacedOrAppendedAndDrawnCentredOneAfterAnother)
{
    first.SetLine(0, u"Go");
    // An index past the end appends instead of leaving a gap, and so does -1. The list goes from
    // Go to Go, Race, then Now, Race, and finally Now, Race, Home.
    first.SetLine(5, u"Race");
    first.SetLine(0, u"Now");
    first.SetLine(-1, u"Home");
    ASSERT_EQ(first.lines.size(), 3u);
    EXPECT_EQ(first.lines[0].GetText(), kxString("Now"));
    EXPECT_EQ(first.lines[2].GetText(), kxString("Home"));
    // Set after the lines, so the colour checks below show that it is applied when drawing and not
    // fixed by SetLine.
    first.lineColour = {1, 0, 0, 1};
    second.SetVisible(false);
    overlay.texts.clear();
    Frame();
    ASSERT_EQ(overlay.texts.size(), 3u);
    // 100 wide: "Now" (24 px) from 138, "Race" (32 px) from 134, one 12 x 1.3 line further down.
    EXPECT_EQ(overlay.texts[0].x, 138.0f);
    EXPECT_EQ(overlay.texts[1].x, 134.0f);
    EXPECT_EQ(overlay.texts[1].y, 115.0f);
    // The lines are 15 apart, not 15.6: the fraction of 12 x 1.3 does not add up from line to
    // line.
    EXPECT_EQ(overlay.texts[2].y, 130.0f);
    EXPECT_EQ(overlay.texts[0].colour.r, 1.0f);
    EXPECT_EQ(overlay.texts[0].colour.g, 0.0f);
}

TEST_F(ButtonTest, ImageCaptionPulsesWhileALinkedItemHasTheFocus)
{
    kxGuiImage image;
    Add(image);
    // Only the second button is linked, so hovering the first one shows that focus on an unrelated
    // item leaves the image still.
    image.AddLinkedItem(&second);
    MoveTo(110, 110);
    Frame();
    EXPECT_FALSE(image.caption.IsPulsing());
    MoveTo(110, 150);
    Frame();
    EXPECT_TRUE(image.caption.IsPulsing());
    MoveTo(500, 500);
    EXPECT_FALSE(image.caption.IsPulsing());
}
} // namespace
