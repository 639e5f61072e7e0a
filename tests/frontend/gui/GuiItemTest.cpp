// The toolkit's common ground: key bindings and the focus stack they need, item ids, the message
// records, the visible rectangle under a container's clip, and how a look draws.
#include "frontend/gui/GuiItem.h"
#include "frontend/gui/GuiMessages.h"
#include "render/Texture.h"
#include "tests/frontend/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t kF1 = 59;

TEST_F(GuiTest, KeyBindingsFireByModeOnlyWhileTheStackHoldsOneEntry)
{
    kxGuiItem item;
    Add(item);
    item.AddKeyBinding(kxGuiKeyBinding::OnRelease, kF1, u"up.wav");
    item.AddKeyBinding(kxGuiKeyBinding::OnPress, kF1, u"down.wav");
    item.AddKeyBinding(kxGuiKeyBinding::WhileHeld, kF1, u"held.wav");
    const std::string id = std::to_string(item.GetId());

    // The first frame fires the press and held bindings, the second only held, the third only
    // release. The release binding was added first, yet comes last: the key's state decides when a
    // binding fires.
    input.Press(kF1);
    Frame();
    Frame();
    input.Release(kF1);
    Frame();
    // Press and release play their sound before the message; held sends first.
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound down.wav", "down " + id + " 59", "held " + id + " 59",
                                                "sound held.wav", "held " + id + " 59", "sound held.wav",
                                                "sound up.wav", "up " + id + " 59"}));

    // A hovered item on the stack silences the shortcuts.
    kxGuiItem hovered;
    // The stack now holds the root and this item. The item is no child of the root, so its
    // presence on the stack alone is enough to stop the binding.
    stack.push_back(&hovered);
    Tap(kF1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiTest, AnItemWithoutParentPanelSendsNothingAndPlaysNoBindingSound)
{
    kxGuiItem item;
    // The item becomes a child of the root but is given no parent panel. A press binding plays its
    // sound before its message, so the empty record shows that the sound depends on the panel too.
    root.AddChild(&item);
    item.AddKeyBinding(kxGuiKeyBinding::OnPress, kF1, u"down.wav");
    Tap(kF1);
    EXPECT_TRUE(Take().empty());
}

// A copy takes over the id, by construction and by assignment alike, so an id in a message cannot
// tell a copy from its source. The check for consecutive ids needs both items created back to
// back.
TEST(GuiItemIds, ConsecutiveForNewItemsAndKeptByCopies)
{
    kxGuiItem first;
    kxGuiItem second;
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    kxGuiItem copy = first;
    EXPECT_EQ(copy.GetId(), first.GetId());
    copy = second;
    EXPECT_EQ(copy.GetId(), second.GetId());
}

TEST_F(GuiTest, StateChangedTravelsAsTwelveBytesWithZeroPadding)
{
    struct Probe : kxGuiItem
    {
        using kxGuiItem::SendStateChanged;
    } probe;
    probe.SetParentPanel(&root);
    probe.SendStateChanged(7, true);
    probe.SendClicked();
    probe.SendDoubleClicked();
    EXPECT_EQ(root.sizes, (std::vector<int32_t>{12, 4, 4}));

    kxItemStateChangedData record;
    record.id = 0x01020304;
    record.index = -2;
    record.confirmed = 1;
    uint8_t bytes[12];
    std::memcpy(bytes, &record, sizeof(bytes));
    // Low byte first: 0x01020304 becomes 4, 3, 2, 1, and -2 becomes FE FF FF FF. The three zeros
    // after the confirmed byte count as well, since memcmp compares all 12 bytes.
    const uint8_t expected[12] = {4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof(bytes)));
    EXPECT_EQ(RegisteredTypeName(kxItemStateChanged_TypeId), kxString("kxItemStateChanged"));
}

TEST_F(GuiTest, VisibleRectangleIsCutToTheContainersClipAndEmptyWithoutContainer)
{
    kxGuiItem loose;
    loose.SetSize(50, 50);
    const kxFloatRect none = loose.GetVisibleRect();
    EXPECT_EQ(none.x1 - none.x0, 0.0f);

    kxNewPanel window;
    window.SetPosition(100, 100);
    window.SetSize(200, 100);
    window.SetContentSize(200, 400);
    root.AddChild(&window);
    kxGuiItem item;
    window.AddChild(&item);
    item.SetPosition(10, 80);
    item.SetSize(40, 60);
    ASSERT_TRUE(window.BeginClip());
    // The item starts at 100 + 80 = 180 and would end at 240, but the window ends at 100 + 100 =
    // 200, so 20 of its 60 pixels remain.
    const kxFloatRect cut = item.GetVisibleRect();
    EXPECT_EQ(cut.x0, 110.0f);
    EXPECT_EQ(cut.y0, 180.0f);
    EXPECT_EQ(cut.y1, 200.0f) << "the bottom stops at the window's";

    for (int i = 0; i < 3; ++i)
        window.ScrollDown(); // offset -150: the item spans 30 .. 90 on the screen, above the window
    const kxFloatRect gone = item.GetVisibleRect();
    EXPECT_EQ(gone.y1 - gone.y0, 0.0f);
    // The draw position is relative to the window, hence -70 here while the item's top is at 30 on
    // the screen. It is not clipped, unlike the visible rectangle.
    EXPECT_EQ(item.GetDrawPosition().y, 80.0f - 150.0f);
}

TEST_F(GuiTest, LooksFillInTheirColourWithAClampedPulseAndTexturesIgnoreBoth)
{
    kxGuiVisual look(kxColour(0.2f, 0.4f, 0.6f, 0.8f));
    look.SetPulsing(true);
    // The alphas fit the sine of four times the clock, held at 0.3 or more: 0 is raised to 0.3, a
    // quarter turn gives 1, and a twelfth of a turn 0.5. The pulse replaces the colour's own alpha
    // of 0.8 and leaves red alone.
    const struct
    {
        float clock, alpha;
    } cases[] = {{0.0f, 0.3f}, {kxPi / 8.0f, 1.0f}, {kxPi / 24.0f, 0.5f}};
    for (const auto& c : cases)
    {
        clock = c.clock;
        EXPECT_NEAR(look.DrawnColour().a, c.alpha, 1e-4f) << "clock " << c.clock;
        EXPECT_EQ(look.DrawnColour().r, 0.2f);
    }
    // The second argument is a size, not a corner, so the right edge is 1 + 3 = 4.
    look.Render({1, 2}, {3, 4});
    ASSERT_EQ(overlay.fills.size(), 1u);
    EXPECT_EQ(overlay.fills[0].rect.x1, 4.0f);

    struct CountedTexture : kxTexture
    {
        explicit CountedTexture(int* deletions) : deletions(deletions) {}
        ~CountedTexture() override { ++*deletions; }
        int32_t GetFormat() override { return 0; }
        int* deletions;
    };
    int deletions = 0;
    {
        look.SetTexture(new CountedTexture(&deletions), true);
        kxGuiVisual copy = look; // shares the texture, which goes with the last holder
        // Drops one of the two holders, so the count must still be 0. The copy goes at the end of
        // the block, and a final count of exactly 1 rules out both a leak and a double deletion.
        look = kxGuiVisual();
        EXPECT_EQ(deletions, 0);
        copy.Render({0, 0}, {8, 8});
        ASSERT_EQ(overlay.images.size(), 1u);
        // The single fill is the one drawn before the texture was set.
        EXPECT_EQ(overlay.fills.size(), 1u) << "a textured look ignores its colour";
    }
    EXPECT_EQ(deletions, 1);
}
} // namespace
