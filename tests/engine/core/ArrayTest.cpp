/*
 * Checks that kxArray keeps the right values and manages the lifetime of its elements through
 * assigning, resizing, copying, moving, appending and removing. Most tests fill it with Tracked,
 * whose shared live count goes up in each constructor and down in the destructor. Values turns an
 * array into plain numbers for comparison, and the fixture checks after each test that the count
 * is back at zero. An empty array is expected to have a null Data pointer.
 */
#include "engine/core/Array.h"

#include "engine/core/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// An element that owns heap memory and counts its live instances, so that a missed
// destruction, a double one or a bitwise copy shows up (the last also under ASan).
struct Tracked
{
    static int live;
    std::unique_ptr<int> value;

    explicit Tracked(int v = 0) : value(std::make_unique<int>(v)) { ++live; }
    // Makes its own heap value. Declaring the copy operations means there is no implicit move, so
    // moving a Tracked copies it too and the source stays usable.
    Tracked(const Tracked& other) : value(std::make_unique<int>(*other.value)) { ++live; }
    // Both objects already exist, so the live count stays as it is.
    Tracked& operator=(const Tracked& other)
    {
        *value = *other.value;
        return *this;
    }
    ~Tracked() { --live; }
};
int Tracked::live = 0;

std::vector<int> Values(const kxArray<Tracked>& array)
{
    std::vector<int> out;
    for (const Tracked& t : array)
        out.push_back(*t.value);
    return out;
}

// Long enough to live on the heap rather than inside the string object.
const kxString LongText(u"a string long enough to need its own heap block");

class ArrayTest : public testing::Test
{
protected:
    // Runs after the test body has returned, when its local arrays are already destroyed. A count
    // above zero means a missed destruction, one below zero a double one.
    void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "every element is destroyed exactly once"; }
};

} // namespace

TEST_F(ArrayTest, AssignAndResizeKeepExactCounts)
{
    struct Step
    {
        const char* name;
        bool assign;
        int32_t n;
        int fill;
        std::vector<int> expected;
    } steps[] = {
        {"assign 3", true, 3, 7, {7, 7, 7}},
        {"grow keeps the front", false, 5, 1, {7, 7, 7, 1, 1}},
        {"shrink keeps the first n", false, 2, 9, {7, 7}},
        {"same size changes nothing", false, 2, 4, {7, 7}},
        {"assign replaces", true, 4, 2, {2, 2, 2, 2}},
        {"resize to 0 frees", false, 0, 5, {}},
        {"grow from empty", false, 2, 6, {6, 6}},
        {"assign 0 frees", true, 0, 3, {}},
        {"negative counts as 0", true, -4, 3, {}},
    };
    // One array goes through all the steps, so each expected result builds on the step before and
    // their order matters.
    kxArray<Tracked> array;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const Tracked fill(step.fill);
        if (step.assign)
            array.Assign(step.n, fill);
        else
            array.Resize(step.n, fill);
        EXPECT_EQ(Values(array), step.expected);
        EXPECT_EQ(array.Count(), static_cast<int32_t>(step.expected.size()));
        EXPECT_EQ(array.Data() == nullptr, step.expected.empty());
        // The extra one is the local fill value: after growing from empty to 2, three instances
        // are alive.
        EXPECT_EQ(Tracked::live, array.Count() + 1);
    }
}

TEST_F(ArrayTest, CopiesAreDeepAndIndependent)
{
    kxArray<Tracked> original;
    original.Assign(3, Tracked(4));
    original[1] = Tracked(5);

    kxArray<Tracked> copy(original);
    *copy[0].value = 99;
    EXPECT_EQ(Values(original), (std::vector<int>{4, 5, 4}));
    EXPECT_EQ(Values(copy), (std::vector<int>{99, 5, 4}));

    kxArray<Tracked> assigned;
    assigned.Assign(1, Tracked(1));
    assigned = original;
    assigned = assigned; // self-assignment keeps the contents
    EXPECT_EQ(Values(assigned), (std::vector<int>{4, 5, 4}));

    kxArray<Tracked> moved(std::move(copy));
    // A moved-from array must be empty with no storage, or both arrays would free the same block.
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.Data(), nullptr);
    EXPECT_EQ(Values(moved), (std::vector<int>{99, 5, 4}));

    const kxArray<Tracked> empty;
    kxArray<Tracked> fromEmpty(empty);
    EXPECT_EQ(fromEmpty.Data(), nullptr);
    // Three elements each in original, assigned and moved; copy, empty and fromEmpty hold none.
    EXPECT_EQ(Tracked::live, 9);
}

TEST_F(ArrayTest, ValueMayBeAnElementOfTheSameArray)
{
    kxArray<Tracked> array;
    array.Assign(2, Tracked(3));
    array[1] = Tracked(8);
    // The argument refers into the storage being replaced, so its value must be secured before the
    // old elements are destroyed. The same holds for Resize and Append below when they need new
    // storage.
    array.Assign(3, array[1]);
    EXPECT_EQ(Values(array), (std::vector<int>{8, 8, 8}));
    array[0] = Tracked(1);
    array.Resize(5, array[0]);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 8, 8, 1, 1}));
    array.Append(array[2]);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 8, 8, 1, 1, 8}));
}

TEST_F(ArrayTest, AppendAndRemoveAt)
{
    kxArray<Tracked> array;
    for (int i = 0; i < 4; ++i)
        array.Append(Tracked(i));
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 2, 3}));

    // The removals run in sequence on one array. Indexes -1 and 3 are out of range for the three
    // elements left and change nothing, as does the last removal, from an empty array.
    struct Case
    {
        int32_t index;
        std::vector<int> expected;
    } cases[] = {
        {1, {0, 2, 3}}, {-1, {0, 2, 3}}, {3, {0, 2, 3}}, {2, {0, 2}}, {0, {2}}, {0, {}}, {0, {}},
    };
    for (const Case& c : cases)
    {
        array.RemoveAt(c.index);
        EXPECT_EQ(Values(array), c.expected) << "after removing " << c.index;
    }
    EXPECT_EQ(array.Data(), nullptr);
}

TEST_F(ArrayTest, HoldsStringsAndPlainValues)
{
    kxArray<kxString> strings;
    strings.Assign(3, LongText);
    strings.Resize(5, kxString(u"tail text that is also long enough for the heap"));
    strings.Resize(4, LongText);
    kxArray<kxString> copy = strings;
    // Index 3 holds the tail text, the one such element left after shrinking from 5 to 4. The
    // array is refilled from its own element, while the copy made before keeps its four strings.
    strings.Assign(1, strings[3]);
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy[0], LongText);
    EXPECT_EQ(copy[3], kxString(u"tail text that is also long enough for the heap"));
    EXPECT_EQ(strings[0], copy[3]);

    kxArray<uint8_t> bytes;
    bytes.Assign(3, 0xAB);
    // Only the added fourth byte takes the new value.
    bytes.Resize(4, 0x01);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[3], 0x01);

    kxArray<char16_t> text;
    text.Resize(2, u'x');
    EXPECT_EQ(text[1], u'x');
}
