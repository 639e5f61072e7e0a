// Boxes: link bindings, dragging by the handles, the link line geometry and band tests.
#include "editor/nodes/logic/EditTimeTrigger.h"
#include "engine/net/ServerScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace
{

// A box over a time trigger with two lists bound to Target and a field bound to Subject.
struct BoundBox
{
    BoundBox()
    {
        scene.AddEntity(&source);
        for (auto& target : targets)
            scene.AddEntity(&target);
        source.BindLinkList(first, Target);
        source.BindLinkList(second, Target);
        source.BindLinkId(field, Subject);
    }
    kxServerScene scene;
    kxEditTimeTrigger source;
    kxEditTimeTrigger targets[3];
    std::vector<int32_t> first, second;
    int32_t field = 0;
};

TEST(GraphItemTest, LinksGoToTheFirstBoundListAndEveryListCountsForDuplicates)
{
    BoundBox box;
    EXPECT_FALSE(box.source.HasLinkKind(Alternate));
    box.source.AddLink(&box.targets[0], Alternate);
    EXPECT_TRUE(box.source.GatherLinkIds(Alternate).empty());

    box.source.AddLink(&box.targets[0], Target);
    EXPECT_EQ(box.first, std::vector<int32_t>{box.targets[0].GetId()});
    box.second.push_back(box.targets[1].GetId());
    EXPECT_FALSE(box.source.IsNewLink(&box.targets[1], Target));
    EXPECT_TRUE(box.source.IsNewLink(&box.targets[2], Target));

    // A field-bound kind: set, replaced, and cleared whatever it held.
    box.source.AddLink(&box.targets[0], Subject);
    box.source.AddLink(&box.targets[1], Subject);
    EXPECT_EQ(box.field, box.targets[1].GetId());
    box.source.RemoveLink(&box.targets[2], Subject);
    EXPECT_EQ(box.field, 0);

    // A doubled id loses only its first occurrence.
    box.first = {box.targets[2].GetId(), box.targets[0].GetId(), box.targets[2].GetId()};
    box.source.RemoveLink(&box.targets[2], Target);
    EXPECT_EQ(box.first, (std::vector<int32_t>{box.targets[0].GetId(), box.targets[2].GetId()}));
}

TEST(GraphItemTest, DragMovesTheCornerWhoseHandleHoldsTheStartElseTheBox)
{
    struct Case
    {
        const char* what;
        int32_t x0, y0, x1, y1;
        GraphRect expected;
    };
    const Case cases[] = {
        {"top-left handle", 97, 97, 87, 92, {90, 95, 200, 150}},
        {"top-right handle", 202, 97, 212, 97, {100, 100, 210, 150}},
        {"bottom-left handle", 97, 152, 107, 162, {110, 100, 200, 160}},
        {"bottom-right handle", 202, 152, 192, 142, {100, 100, 190, 140}},
        {"the body", 150, 120, 160, 130, {110, 110, 210, 160}},
        {"top-left past the opposite corner", 97, 97, 257, 197, {200, 150, 260, 200}},
    };
    for (const Case& c : cases)
    {
        kxEditTimeTrigger box;
        box.SetRect(100, 100, 200, 150);
        box.Drag(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(box.GetRect(), c.expected) << c.what;
    }

    // Handles are hit only while selected.
    kxEditTimeTrigger box;
    box.SetRect(100, 100, 200, 150);
    EXPECT_FALSE(box.HitTest(97, 97));
    box.SetSelected(true);
    EXPECT_TRUE(box.HitTest(97, 97));
    EXPECT_FALSE(box.HitTest(200, 120)); // right edge is outside
}

TEST(GraphItemTest, LinkLinesAndBorderPoints)
{
    const GraphRect rect{0, 0, 100, 50};
    struct BorderCase
    {
        GraphPoint towards, expected;
    };
    const BorderCase borders[] = {
        {{50, -100}, {50, 0}}, {{50, 200}, {50, 50}}, {{300, 25}, {100, 25}},
        {{-300, 25}, {0, 25}}, {{150, 125}, {75, 50}}, {{50, 25}, {50, 25}},
    };
    for (const BorderCase& b : borders)
        EXPECT_EQ(GetBorderPoint(rect, b.towards), b.expected) << b.towards.x << "," << b.towards.y;

    kxEditTimeTrigger a, b;
    a.SetRect(0, 0, 20, 20);  // centre (10, 10)
    b.SetRect(90, 0, 110, 20); // centre (100, 10): a horizontal line
    EXPECT_TRUE(IsOnLinkLine(a, b, 50, 10));
    EXPECT_FALSE(IsOnLinkLine(a, b, 50, 11)) << "a horizontal line is hit on its own row only";
    b.SetRect(0, 90, 20, 110); // centre (10, 100): a vertical line
    EXPECT_TRUE(IsOnLinkLine(a, b, 10, 50));
    EXPECT_FALSE(IsOnLinkLine(a, b, 11, 50));
    b.SetRect(100, 100, 120, 120); // centre (110, 110): the diagonal
    EXPECT_TRUE(IsOnLinkLine(a, b, 60, 62));
    EXPECT_FALSE(IsOnLinkLine(a, b, 60, 66));
    b.SetRect(0, 0, 20, 20); // the same centre: no line at all
    EXPECT_FALSE(IsOnLinkLine(a, b, 10, 10));
}

// Any four int32 values a file may hold, and any point: the border point is computed without
// overflow and lies in the box put right side round, whichever way round the box came.
TEST(GraphItemTest, BorderPointsOfAnyFourIntsLieInTheBox)
{
    const int32_t values[] = {INT_MIN, INT_MIN + 1, -(1 << 20) - 1, -7, 0, 1, 1 << 20, INT_MAX - 1, INT_MAX};
    const GraphPoint points[] = {
        {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN + 1}, {INT_MAX, 1}, {1, INT_MIN}, {0, 0}, {-5, 3},
        {1 << 20, -1},      {INT_MIN, INT_MAX}};
    for (int32_t left : values)
        for (int32_t top : values)
            for (int32_t right : values)
                for (int32_t bottom : values)
                {
                    const GraphRect rect{left, top, right, bottom};
                    const GraphRect round{std::min(left, right), std::min(top, bottom), std::max(left, right),
                                          std::max(top, bottom)};
                    for (const GraphPoint& p : points)
                    {
                        const GraphPoint border = GetBorderPoint(rect, p);
                        ASSERT_EQ(border, GetBorderPoint(round, p));
                        ASSERT_TRUE(border.x >= round.left && border.x <= round.right && border.y >= round.top &&
                                    border.y <= round.bottom)
                            << left << " " << top << " " << right << " " << bottom << " towards " << p.x << " " << p.y;
                    }
                }
    // Right side round, a box's border points are those of the box drawn the right way.
    EXPECT_EQ(GetBorderPoint({100, 50, 0, 0}, {150, 125}), (GraphPoint{75, 50}));
    EXPECT_EQ(GetBorderPoint({0, 50, 100, 0}, {-300, 25}), (GraphPoint{0, 25}));
}

TEST(GraphItemTest, BandsTakeWholeBoxesOrAnyCorner)
{
    kxEditTimeTrigger box;
    box.SetRect(10, 10, 50, 30);
    EXPECT_TRUE(box.LiesInRect({60, 40, 0, 0}, true)) << "the band is normalised";
    EXPECT_FALSE(box.LiesInRect({0, 0, 40, 40}, true));
    EXPECT_TRUE(box.LiesInRect({0, 0, 40, 40}, false));
    EXPECT_FALSE(box.LiesInRect({20, 15, 30, 25}, false)) << "a band inside the box touches no corner";
}

} // namespace
