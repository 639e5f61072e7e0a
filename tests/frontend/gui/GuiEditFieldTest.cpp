// Text entry: typing at the cursor, the cursor keys, filters and limits of the edit field, the
// messages that end editing, and the chat field's locking and confirming.
#include "frontend/gui/GuiEditField.h"
#include "tests/frontend/TestKeys.h"
#include "tests/frontend/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t kBackspace = 14;
constexpr int32_t kHome = 199;
constexpr int32_t kEnd = 207;
constexpr int32_t kDelete = 211;

// A 200 x 30 edit field at (100, 100) on the root panel.
class EditFieldTest : public GuiTest
{
protected:
    EditFieldTest()
    {
        Add(field);
        field.SetPosition(100, 100);
        field.SetSize(200, 30);
    }
    // Typed characters arrive between frames, as the window's character hook delivers them.
    void Type(const char16_t* text)
    {
        for (const char16_t* c = text; *c != 0; ++c)
            input.TypeChar(*c);
        Frame();
    }
    std::string Text() const { return field.GetText().ToUtf8(); }
    std::string Id() const { return std::to_string(field.GetId()); }

    kxGuiEditField field;
};

TEST_F(EditFieldTest, TypingInsertsAtTheCursorAndTheKeysMoveAndErase)
{
    field.SetText(u"hello");
    ClickAt(119, 110); // between "hel" (ends at 124) and "lo"
    ASSERT_TRUE(field.IsEditing());
    EXPECT_EQ(field.GetCursor(), 3);
    Type(u"XY");
    EXPECT_EQ(Text(), "helXYlo");
    EXPECT_EQ(field.GetCursor(), 5);

    const struct
    {
        int32_t key;
        const char* text;
        int32_t cursor;
    } steps[] = {
        {kLeft, "helXYlo", 4},     {kBackspace, "helYlo", 3}, {kHome, "helYlo", 0}, {kBackspace, "helYlo", 0},
        {kDelete, "elYlo", 0},     {kEnd, "elYlo", 5},        {kDelete, "elYlo", 5}, {kBackspace, "elYl", 4},
    };
    for (const auto& step : steps)
    {
        Tap(step.key);
        EXPECT_EQ(Text(), step.text) << "key " << step.key;
        EXPECT_EQ(field.GetCursor(), step.cursor) << "key " << step.key;
    }
}

TEST_F(EditFieldTest, FiltersKeepOnlyTheirCharacters)
{
    const struct
    {
        int32_t filter;
        const char16_t* typed;
        const char* kept;
    } cases[] = {
        {kxGuiFilter_Any, u"a1-", "a1-"},
        {kxGuiFilter_Digits, u"a1b2", "12"},
        {kxGuiFilter_Letters, u"a1-b\u00e9", "ab\u00e9"},
        {kxGuiFilter_LettersOrDigits, u"a1-", "a1"},
    };
    ClickAt(110, 110);
    for (const auto& c : cases)
    {
        field.filter = c.filter;
        field.SetText(u"");
        Type(c.typed);
        EXPECT_EQ(Text(), c.kept) << "filter " << c.filter;
    }
}

TEST_F(EditFieldTest, LimitsDropTheLastCharactersAndTheCursorStaysOnTheText)
{
    const struct
    {
        float advance;
        float width;
        int32_t length;
    } cases[] = {
        {2.0f, 800.0f, 256}, // the length limit
        {8.0f, 2000.0f, 128}, // the maximum width, 1024
        {8.0f, 200.0f, 23},  // the field's width less the 14-pixel margin
        {8.0f, 10.0f, 0},    // narrower than the margin: nothing fits, and the loop ends
    };
    ClickAt(110, 110);
    for (const auto& c : cases)
    {
        kxNullFont narrow(c.advance, 12);
        field.label.SetFont(&narrow);
        field.SetSize(c.width, 30);
        field.SetText(u"");
        Type(std::u16string(300, u'x').c_str());
        EXPECT_EQ(field.GetText().Length(), c.length) << c.width;
        EXPECT_EQ(field.GetCursor(), c.length) << c.width;
        Frame(); // draws the cursor after the text
        field.label.SetFont(&font);
    }
}

TEST_F(EditFieldTest, EditingEndsOnceWithConfirmedOnlyAfterEnter)
{
    ClickAt(110, 110);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root, &field}));
    ClickAt(500, 500);
    EXPECT_FALSE(field.IsEditing());
    EXPECT_EQ(stack, (kxGuiFocusStack{&root}));
    ClickAt(110, 110);
    Tap(kEnter);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"state " + Id() + " 0 0", "state " + Id() + " 0 1"}));

    // A hovered button takes the focus: editing ends, and the field's entry goes with it.
    kxGuiButton button;
    Add(button);
    button.SetPosition(400, 100);
    button.SetSize(50, 30);
    button.hoverSound = u"";
    ClickAt(110, 110);
    MoveTo(410, 110);
    Frame(); // the field hears of it in the next frame, as it updates before the button
    EXPECT_FALSE(field.IsEditing());
    EXPECT_EQ(stack, (kxGuiFocusStack{&root, &button}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"state " + Id() + " 0 0"}));

    field.readOnly = true;
    ClickAt(110, 110);
    EXPECT_FALSE(field.IsEditing());
    EXPECT_EQ(stack, (kxGuiFocusStack{&root}));
}

TEST_F(EditFieldTest, AFieldDestroyedWhileEditingTakesItsTextTargetBack)
{
    {
        kxGuiFocusStack own{&root};
        kxGuiEditField doomed;
        root.AddChild(&doomed);
        doomed.SetPosition(0, 0);
        doomed.SetSize(50, 30);
        input.MoveCursor(10, 10);
        input.Press(guitest::kMouseLeft);
        input.Update(frameTime);
        doomed.Update({&own, frameTime});
        ASSERT_TRUE(doomed.IsEditing());
        kxGuiEditField copy = doomed;
        EXPECT_FALSE(copy.IsEditing()) << "a copy is not registered with the device";
    }
    input.TypeChar(u'a'); // would write into the gone field's buffer
    input.Release(guitest::kMouseLeft);
}

class TextFieldTest : public GuiTest
{
protected:
    TextFieldTest()
    {
        Add(field);
        field.SetPosition(100, 100);
        field.SetSize(300, 20);
        field.caption = u"Say:";
        field.textOffset = {40, 0};
        Frame(); // the clicks test against where the field was drawn
    }
    kxGuiTextField field;
};

TEST_F(TextFieldTest, ClickStartsEditingAndEnterConfirmsAndGivesUpTheFieldsOwnEntry)
{
    ClickAt(150, 105); // on the text box
    ASSERT_TRUE(field.IsEditing());
    input.TypeChar(u'h');
    input.TypeChar(u'i');
    Frame();
    EXPECT_EQ(field.GetText(), kxString("hi"));

    kxGuiButton button; // hovered over the field: above it on the stack
    stack.push_back(&button);
    Tap(kEnter);
    EXPECT_FALSE(field.IsEditing());
    EXPECT_TRUE(field.confirmed);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root, &button}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"state " + std::to_string(field.GetId()) + " 0 1"}));
}

TEST_F(TextFieldTest, AClickAnywhereOnTheFieldStartsEditingAndOneBesideItDoesNot)
{
    const struct
    {
        const char* where;
        int32_t x, y;
        bool edits;
    } clicks[] = {
        {"below the line of text", 150, 117, true},
        {"below the caption", 105, 118, true},
        {"below the field", 150, 121, false},
        {"left of the field", 95, 105, false},
    };
    for (const auto& c : clicks)
    {
        field.SetEditing(false);
        stack = {&root};
        ClickAt(c.x, c.y);
        EXPECT_EQ(field.IsEditing(), c.edits) << c.where;
    }
    field.SetEditing(false);
}

TEST_F(TextFieldTest, ALockedFieldKeepsTheRememberedText)
{
    field.SetText(u"fixed");
    field.SetLocked(true);
    ClickAt(105, 105); // on the caption
    ASSERT_TRUE(field.IsEditing());
    input.TypeChar(u'!');
    input.TypeChar(8);
    input.TypeChar(8);
    Frame();
    EXPECT_EQ(field.GetText(), kxString("fixed"));
}
} // namespace
