// Scroll windows and panels: scrolling by wheel, buttons and thumb; clip rectangles nested in
// their containers; focus moving on clicks; panels passing the calls to their children.
#include "frontend/gui/GuiWindow.h"
#include "frontend/gui/NewPanel.h"
#include "tests/frontend/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A 200-high window at (100, 100) over 1000 pixels of content, a child of the root.
class ScrollTest : public GuiTest
{
protected:
    ScrollTest()
    {
        window.SetPosition(100, 100);
        window.SetSize(200, 200);
        window.SetContentSize(200, 1000);
        root.AddChild(&window);
    }
    kxNewPanel window;
};

TEST_F(ScrollTest, WheelStepsFiftyPixelsWithinTheContentForTheFocusTopOnly)
{
    input.MoveCursor(150, 150);
    input.TurnWheel(-1); // towards the user: down
    Frame();
    EXPECT_EQ(window.GetScrollOffset().y, 0.0f) << "the wheel belongs to the top of the focus stack";

    stack.push_back(&window);
    for (int i = 0; i < 20; ++i)
    {
        input.TurnWheel(-1);
        Frame();
    }
    EXPECT_EQ(window.GetScrollOffset().y, -800.0f);
    EXPECT_EQ(window.GetScrollFraction(), 1.0f);
    input.TurnWheel(1);
    Frame();
    EXPECT_EQ(window.GetScrollOffset().y, -750.0f);
    EXPECT_FLOAT_EQ(window.GetScrollFraction(), 750.0f / 800.0f);
    for (int i = 0; i < 20; ++i)
    {
        input.TurnWheel(1);
        Frame();
    }
    EXPECT_EQ(window.GetScrollOffset().y, 0.0f);
}

TEST_F(ScrollTest, HoldingTheDownButtonScrollsOnceThenAfterADelayThenSteadily)
{
    // The down button: 20 x 20 at the window's bottom right.
    frameTime = 0.04f;
    input.MoveCursor(290, 290);
    input.Press(guitest::kMouseLeft);
    std::vector<int> stepFrames;
    float last = 0.0f;
    for (int frame = 0; frame < 50; ++frame)
    {
        Frame();
        if (window.GetScrollOffset().y != last)
            stepFrames.push_back(frame);
        last = window.GetScrollOffset().y;
    }
    // The press; past 1.5 s of holding (1.52 s after frame 37); then each time 0.15 s have passed.
    EXPECT_EQ(stepFrames, (std::vector<int>{0, 37, 41, 45, 49}));
}

TEST_F(ScrollTest, ThumbFollowsTheDragAndTheDragEndsOutsideTheClip)
{
    // The thumb is 40 high and travels over the track between the two buttons.
    EXPECT_EQ(window.ThumbRect().y0, 120.0f);
    EXPECT_EQ(window.ThumbRect().y1 - window.ThumbRect().y0, 40.0f);

    input.MoveCursor(290, 140);
    input.Press(guitest::kMouseLeft);
    Frame();
    EXPECT_TRUE(window.IsDragging());
    EXPECT_EQ(window.GetScrollFraction(), 0.0f);
    input.MoveCursor(290, 200); // the thumb's middle at 200: its top 180 is half way down
    Frame();
    EXPECT_FLOAT_EQ(window.GetScrollFraction(), 0.5f);
    EXPECT_FLOAT_EQ(window.GetScrollOffset().y, -400.0f);
    EXPECT_FLOAT_EQ(window.ThumbRect().y0, 180.0f);
    input.MoveCursor(290, 500); // below the window's clip
    Frame();
    EXPECT_FALSE(window.IsDragging());
    EXPECT_FLOAT_EQ(window.GetScrollFraction(), 0.5f);

    input.MoveCursor(290, 200);
    Frame();
    EXPECT_FALSE(window.IsDragging()) << "the button is still down, but the track was not clicked again";
    input.Release(guitest::kMouseLeft);
    Frame();
}

TEST_F(ScrollTest, ContentNoTallerThanTheWindowDrawsNoBarAndDoesNotScroll)
{
    window.SetContentSize(200, 200);
    stack.push_back(&window);
    input.TurnWheel(-1);
    Frame();
    EXPECT_FALSE(window.IsScrolling());
    EXPECT_EQ(window.GetScrollOffset().y, 0.0f);
    window.ScrollDown();
    EXPECT_EQ(window.GetScrollOffset().y, 0.0f);
    EXPECT_EQ(window.GetScrollFraction(), 0.0f);
    // Root and window each draw their background and their frame: no bar pieces.
    EXPECT_EQ(overlay.fills.size(), 4u);
}

TEST_F(ScrollTest, ClipRectanglesNestAndAWindowOutsideItsContainerDrawsNothing)
{
    kxNewPanel inner;
    inner.SetPosition(150, 50); // 100 wide from x 250: cut at the outer window's right edge, 300
    inner.SetSize(100, 100);
    window.AddChild(&inner);
    kxGuiButton child;
    inner.AddChild(&child);
    child.SetSize(20, 20);
    Frame();
    const kxFloatRect clip = inner.GetClipRect();
    EXPECT_EQ(clip.x0, 250.0f);
    EXPECT_EQ(clip.x1, 300.0f);
    EXPECT_EQ(clip.y0, 150.0f);
    EXPECT_EQ(clip.y1, 250.0f);
    // Each window's viewport, then back to its container's.
    ASSERT_EQ(viewports.size(), 6u);
    EXPECT_EQ(viewports[2].x0, 250.0f);
    EXPECT_EQ(viewports[3].x1, 300.0f) << "the inner window gives back the outer one's viewport";
    EXPECT_EQ(viewports[5].x1, 800.0f);

    inner.SetPosition(300, 0); // wholly right of the outer window
    viewports.clear();
    overlay.fills.clear();
    Frame();
    EXPECT_EQ(viewports.size(), 4u) << "no viewport for the inner window";
    const size_t fillsWithout = overlay.fills.size();
    inner.SetPosition(0, 0);
    overlay.fills.clear();
    Frame();
    EXPECT_GT(overlay.fills.size(), fillsWithout) << "the inner window and its child draw once inside";
}

TEST_F(GuiTest, FocusOnClickPopsTheHoveredItemAndItsPanelAndPushesTheDeepestPanel)
{
    kxNewPanel side, deep, notEntered, underIt;
    root.focusOnClick = true;
    root.AddChild(&side);
    side.AddChild(&deep);
    root.AddChild(&notEntered);
    notEntered.AddChild(&underIt);
    side.SetSize(400, 400);
    deep.SetPosition(50, 50);
    deep.SetSize(100, 100);
    notEntered.SetPosition(500, 0);
    notEntered.SetSize(100, 100);
    underIt.SetPosition(-450, 50); // on the screen from (50, 50), left of its parent
    underIt.SetSize(400, 400);
    // Before any drawing each clip rectangle is its window's own rectangle: the grandchild holds
    // the point, its parent does not.
    ASSERT_TRUE(RectContainsPoint(underIt.GetClipRect(), {420, 420}));
    EXPECT_EQ(root.FindFocusPanel({420, 420}), &root);
    EXPECT_EQ(root.FindFocusPanel({560, 60}), &notEntered);
    EXPECT_EQ(root.FindFocusPanel({100, 300}), &side);
    Frame();

    kxGuiItem hovered;
    stack.push_back(&hovered);
    input.MoveCursor(60, 60);
    input.Press(guitest::kMouseLeft);
    Frame();
    EXPECT_EQ(stack, (kxGuiFocusStack{&deep}));
}

TEST_F(GuiTest, PanelPassesCallsOnlyWithAFocusStackAndGivesBackFocusOnAPressOutside)
{
    kxNewPanel panel;
    panel.SetPosition(100, 100);
    panel.SetSize(100, 100);
    root.AddChild(&panel);
    kxGuiButton button;
    panel.AddChild(&button);
    button.SetParentPanel(&root);
    button.SetSize(50, 50);

    stack.clear();
    input.MoveCursor(110, 110);
    input.Press(guitest::kMouseLeft);
    Frame();
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(overlay.fills.empty());
    input.Release(guitest::kMouseLeft);
    Frame();

    stack = {&root, &panel};
    input.MoveCursor(500, 500);
    input.Press(guitest::kMouseLeft);
    Frame();
    EXPECT_EQ(stack, (kxGuiFocusStack{&root}));
    input.Release(guitest::kMouseLeft);
    Frame();
    stack = {&panel};
    input.Press(guitest::kMouseLeft);
    Frame();
    EXPECT_EQ(stack, (kxGuiFocusStack{&panel})) << "the last entry stays";
}
} // namespace
