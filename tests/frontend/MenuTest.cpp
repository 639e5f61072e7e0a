// The menu screen: selection with keys, hot keys and clicks, the highlight pulse, and the shared
// render-target pool.
#include "frontend/Menu.h"
#include "tests/frontend/FrontEndTestSupport.h"
#include "tests/frontend/TestKeys.h"
#include "tests/support/NullDevices.h"

#include <gtest/gtest.h>

namespace
{
// The input device reports the left button as a code like a key's, so Press() scripts a click the
// same way as a key press.
constexpr int32_t kMouseLeft = 255;

// Activate() is replaced without calling the base, so an activation has no effect beyond its entry
// in the list. Tests read from it how often the item fired and from which source.
class CountingItem : public kxMenuItem
{
public:
    using kxMenuItem::kxMenuItem;
    void Activate(kxMenuActivation source) override { activations.push_back(source); }
    std::vector<kxMenuActivation> activations;
};

class MenuTest : public FrontEndTest
{
protected:
    MenuTest()
    {
        // The devices point at members of the fixture, and the lambda reads frameTime at the
        // moment of the call, so a test that changes the member changes the next frame.
        kxFrontEndDevices& devices = GetFrontEndDevices();
        devices.input = &input;
        devices.overlay = &overlay;
        devices.font = &font;
        devices.frameTime = [this] { return frameTime; };
    }

    // Four items stacked 30 pixels apart from (100, 100): "Zero", "One", "Two", "Three".
    void AddItems(kxMenu& menu)
    {
        const char16_t* captions[] = {u"Zero", u"One", u"Two", u"Three"};
        for (int32_t i = 0; i < 4; ++i)
        {
            // The raw pointer is stored before the move hands ownership to the menu. The entries
            // in items are therefore usable just as long as that menu lives.
            auto item = std::make_unique<CountingItem>(captions[i], &font);
            // Tops lie at 100, 130, 160 and 190. With a 12 pixel font "One" covers y 130 to 141
            // and "Two" 160 to 171, which is what the click test relies on.
            item->SetPosition({100, 100 + 30 * i}, false);
            items.push_back(item.get());
            menu.AddItem(std::move(item));
        }
    }

    // One frame: the input device reads the scripted presses, then the menu takes its input and
    // updates.
    void Frame(kxMenu& menu)
    {
        input.Update(frameTime);
        menu.Input();
        menu.Update();
    }

    // A press takes two frames, one with the code down and one with it up, so the same key can be
    // pressed again by the next call.
    void Press(kxMenu& menu, int32_t code)
    {
        input.Press(code);
        Frame(menu);
        input.Release(code);
        Frame(menu);
    }

    kxNullInput input;
    kxNullOverlay overlay;
    kxNullFont font{8.0f, 12};
    float frameTime = 0.02f;
    std::vector<CountingItem*> items;
};

TEST_F(MenuTest, UpAndDownSkipRefusedItemsAndWrap)
{
    kxMenu menu(u"Test", u"Back.KXT");
    AddItems(menu);
    items[2]->SetEnabled(false);
    // An item can be refused in two ways, by being disabled or by lacking the selectable bit; the
    // walk has to pass over both.
    items[3]->state &= ~kxControl_Selectable;
    menu.Open();
    ASSERT_EQ(menu.GetSelected(), 0);

    struct Step
    {
        int32_t key;
        int32_t selected;
    };
    // From 0 down goes to 1; down again passes 2 and 3 and wraps to 0; up wraps backwards past 3
    // and 2 to 1; up again returns to 0.
    const Step steps[] = {{kDown, 1}, {kDown, 0}, {kUp, 1}, {kUp, 0}};
    for (const Step& step : steps)
    {
        Press(menu, step.key);
        EXPECT_EQ(menu.GetSelected(), step.selected) << "after key " << step.key;
    }
    EXPECT_TRUE(items[0]->IsSelected());
    EXPECT_FALSE(items[1]->IsSelected());
}

TEST_F(MenuTest, HotKeySelectsAndActivatesAnItemNavigationSkips)
{
    kxMenu menu(u"Test", u"Back.KXT");
    AddItems(menu);
    items[3]->state &= ~kxControl_Selectable; // the "back" entry of an option page
    menu.AddHotKey(kEscape, 3);
    menu.Open();

    Press(menu, kEscape);
    EXPECT_EQ(menu.GetSelected(), 3);
    // One activation over both frames of the press: the frame with the key up adds none.
    ASSERT_EQ(items[3]->activations.size(), 1u);
    EXPECT_EQ(items[3]->activations[0], kxActivate_Enter);
    // The forced flag must not stay set on the item once the hot key has been handled.
    EXPECT_EQ(items[3]->elementFlags & kxElement_Forced, 0u);
    EXPECT_FALSE(items[0]->IsSelected());
}

TEST_F(MenuTest, ClicksSelectAndActivateEnabledItemsOnly)
{
    kxMenu menu(u"Test", u"Back.KXT");
    AddItems(menu);
    items[2]->SetEnabled(false);
    menu.Open();
    Frame(menu); // sizes the captions

    input.SetMousePosition(110, 135); // inside "One"
    Press(menu, kMouseLeft);
    EXPECT_EQ(menu.GetSelected(), 1);
    ASSERT_EQ(items[1]->activations.size(), 1u);
    EXPECT_EQ(items[1]->activations[0], kxActivate_LeftButton);

    input.SetMousePosition(110, 165); // inside the disabled "Two"
    Press(menu, kMouseLeft);
    EXPECT_EQ(menu.GetSelected(), 1);
    EXPECT_TRUE(items[2]->activations.empty());
    EXPECT_EQ(items[1]->activations.size(), 1u); // the click missed "One" too
}

TEST_F(MenuTest, CaptionRectangleIsHalfOpen)
{
    CountingItem item(u"Abc", &font);
    item.SetPosition({10, 20}, false);
    item.Update(0.0f); // 3 characters of 8 pixels, 12 high
    struct Case
    {
        kxPoint point;
        bool hit;
    };
    // The box starts at (10, 20) and is 24 by 12, so it ends at x 34 and y 32. (33, 31) is the
    // last pixel inside; 34 and 32 are already outside.
    const Case cases[] = {{{10, 20}, true}, {{33, 31}, true}, {{34, 20}, false}, {{10, 32}, false}, {{9, 25}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(item.HitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
}

TEST_F(MenuTest, SelectedItemBlinksBetweenAQuarterAndOne)
{
    CountingItem item(u"Blink", &font);
    ASSERT_TRUE(item.SetSelected(true));
    float lowest = 1.0f;
    kxColour atLowest;
    for (int32_t frame = 0; frame < 50; ++frame) // 1 s at 0.02 s
    {
        item.Update(0.02f);
        // This test must come before lowest is updated, or the comparison would fail at a new low
        // and the colour would not be taken.
        if (item.pulse < lowest)
            atLowest = item.CaptionColour();
        lowest = std::min(lowest, item.pulse);
        EXPECT_GE(item.pulse, 0.25f);
        EXPECT_LE(item.pulse, 1.0f);
    }
    EXPECT_FLOAT_EQ(lowest, 0.25f);
    // At the blink's low point the line is gold at full strength, not faded towards the grey of
    // a disabled line.
    EXPECT_FLOAT_EQ(atLowest.a, 1.0f);
    EXPECT_NEAR(atLowest.r, 242.0f / 255.0f, 0.01f);
    EXPECT_NEAR(atLowest.b, 48.0f / 255.0f, 0.01f);

    item.SetSelected(false);
    // Ten frames of 0.02 s give the pulse 0.2 s to climb back to full strength after the selection
    // is lost.
    for (int32_t frame = 0; frame < 10; ++frame)
        item.Update(0.02f);
    EXPECT_FLOAT_EQ(item.pulse, 1.0f);

    item.SetEnabled(false);
    kxColour dimmed = item.CaptionColour();
    EXPECT_FLOAT_EQ(dimmed.r, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(dimmed.b, 152.0f / 255.0f);
}

TEST_F(MenuTest, MenuOpenedTwiceHoldsOneRenderTargetUntilTheSecondRemoved)
{
    kxMenu first(u"First", u"Back.KXT");
    kxMenu second(u"Second", u"Back.KXT");
    // The pool is shared by the menus of the whole process, so the test compares with the size
    // found here instead of a fixed number.
    int32_t pooled = MenuRenderTargetPoolSize();

    first.Open();
    kxTexture* target = first.GetRenderTarget();
    ASSERT_NE(target, nullptr);
    first.Close();
    first.Open();
    EXPECT_EQ(first.GetRenderTarget(), target);

    // Close() keeps the target. The menu was opened twice, so the first Removed() balances one
    // opening and the second one hands the target to the pool.
    first.Removed();
    EXPECT_EQ(first.GetRenderTarget(), target);
    EXPECT_EQ(MenuRenderTargetPoolSize(), pooled);
    first.Removed();
    EXPECT_EQ(first.GetRenderTarget(), nullptr);
    EXPECT_EQ(MenuRenderTargetPoolSize(), pooled + 1);

    second.Open();
    EXPECT_EQ(second.GetRenderTarget(), target); // reused, not made again
    second.Update();
    EXPECT_EQ(video.CountCalls("SetRenderTarget texture"), 1);
    second.Render();
    EXPECT_FALSE(overlay.images.empty());
    second.Close();
    second.Removed();
}
} // namespace
