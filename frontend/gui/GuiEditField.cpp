/*
 * Implements two text inputs that differ in where typed characters land. kxGuiEditField collects
 * them in a side buffer and merges them at its own cursor during Update, while kxGuiTextField lets
 * the input device write straight into its text and then corrects the result. Both register the
 * address of that text with the input device while editing, so each start needs a matching stop
 * before the field is overwritten or destroyed. Editing also puts the field on the focus stack,
 * and that entry is removed separately from the registration. Both cut the text to their width and
 * length limits at the end of Update.
 */
#include "frontend/gui/GuiEditField.h"

#include "engine/Font.h"
#include "engine/Overlay.h"
#include "frontend/gui/GuiKeys.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/gui/GuiWindow.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kBackspace = 14;
constexpr int32_t kEnter = 28;
constexpr int32_t kKeypadEnter = 156;
constexpr int32_t kHome = 199;
constexpr int32_t kLeft = 203;
constexpr int32_t kRight = 205;
constexpr int32_t kEnd = 207;
constexpr int32_t kDelete = 211;
constexpr float kWidthMargin = 14.0f;
constexpr int32_t kTopLeft = 9;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// ASCII letters, and every character from the Latin-1 letters on but the two signs among them.
bool IsLetter(char16_t c)
{
    // Works on single 16-bit units: 0xE9 passes, while 0x80 to 0xBF and the signs 0xD7 and 0xF7 do
    // not.
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

bool Keeps(int32_t filter, char16_t c)
{
    switch (filter)
    {
    case kxGuiFilter_Digits: return IsDigit(c);
    case kxGuiFilter_Letters: return IsLetter(c);
    case kxGuiFilter_LettersOrDigits: return IsLetter(c) || IsDigit(c);
    // An unknown filter number keeps everything.
    default: return true;
    }
}

bool EnterPressed()
{
    return GuiWasPressed(kEnter) || GuiWasPressed(kKeypadEnter);
}

// Drops the last character until the text is at most the width (for each width) and the
// length; an empty text always holds, so a field too narrow for any text ends up empty.
void Limit(kxString& text, kxFont* font, std::initializer_list<float> widths, int32_t maxLength)
{
    auto fits = [&] {
        // A negative maximum counts as 0 and so empties the text. The length is tested before the
        // width, and without a font it is the only limit.
        if (text.Length() > std::max(maxLength, 0))
            return false;
        if (font == nullptr)
            return true;
        const float width = font->StringWidth(text);
        for (float limit : widths)
            if (width > limit)
                return false;
        return true;
    };
    // The width is measured again after each dropped character, since characters differ in width.
    while (!text.IsEmpty() && !fits())
        text = text.Mid(0, text.Length() - 1);
}

void DrawCursor(kxFont* font, const kxVector2& position, const kxColour& colour)
{
    kxOverlay* overlay = GuiOverlay();
    if (overlay != nullptr && font != nullptr)
        overlay->DrawStringAligned(kxString(u"_"), font, position, kTopLeft, colour, overlay->GetAlphaShader(), true);
}
} // namespace

void EraseCharAt(kxString& text, int32_t index)
{
    // An index outside the text is ignored; in "abcd" index 1 leaves "acd".
    if (index < 0 || index >= text.Length())
        return;
    text = text.Mid(0, index) + text.MidToEnd(index + 1);
}

void ApplyTextFilter(kxString& text, int32_t filter)
{
    // Runs from the end, so an erase shifts only characters already checked. With the digits
    // filter "a1b2" loses the b at index 2, then the a at index 0, and "12" remains.
    for (int32_t i = text.Length() - 1; i >= 0; --i)
        if (!Keeps(filter, text[i]))
            EraseCharAt(text, i);
}

// --- kxGuiEditField ---

kxGuiEditField::kxGuiEditField()
{
    look.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    label.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
}

// A copy is not registered with the input device, so it starts out of editing.
kxGuiEditField::kxGuiEditField(const kxGuiEditField& other) : kxGuiItem(other)
{
    *this = other;
}

kxGuiEditField& kxGuiEditField::operator=(const kxGuiEditField& other)
{
    if (this == &other)
        return *this;
    // Must come first: the input device holds the address of m_buffer, which is about to be
    // overwritten. The editing state is not taken from the other field, so the target ends up out
    // of editing whatever the source was doing.
    StopEditing();
    kxGuiItem::operator=(other);
    label = other.label;
    region = other.region;
    readOnly = other.readOnly;
    maxLength = other.maxLength;
    cursorColour = other.cursorColour;
    maxWidth = other.maxWidth;
    filter = other.filter;
    m_buffer = other.m_buffer;
    m_cursor = other.m_cursor;
    m_blinkTime = other.m_blinkTime;
    m_blinkValue = other.m_blinkValue;
    return *this;
}

kxGuiEditField::~kxGuiEditField()
{
    // Takes m_buffer's address back from the input device before the buffer goes away.
    StopEditing();
}

void kxGuiEditField::SetText(const kxString& text)
{
    label.SetText(text);
    // Typed characters not yet merged belong to the old text and are dropped. The cursor moves
    // only if it would lie past the new end.
    m_buffer = kxTextTarget();
    m_cursor = std::min(m_cursor, text.Length());
}

void kxGuiEditField::StartEditing(const kxGuiContext& context)
{
    m_editing = true;
    // Starts with an empty buffer, so leftovers from an earlier edit are not inserted.
    m_buffer = kxTextTarget();
    if (kxInput* input = GuiInput())
        input->PushTextTarget(&m_buffer);
    context.Push(this);
}

void kxGuiEditField::StopEditing()
{
    // Makes a second call harmless, which the destructor and the assignment rely on. The focus
    // entry is left alone: callers that have a context remove it themselves.
    if (!m_editing)
        return;
    m_editing = false;
    if (kxInput* input = GuiInput())
        input->RemoveTextTarget(&m_buffer);
}

void kxGuiEditField::PlaceCursor(float pointerX)
{
    const kxString& text = label.GetText();
    kxFont* font = label.GetFont();
    const float start = GetAbsolutePosition().x + label.GetOffset().x;
    const float width = font != nullptr ? font->StringWidth(text) : 0.0f;
    // The end of the text is the answer for a click beside the text or a label without a font.
    m_cursor = text.Length();
    if (font == nullptr || pointerX < start || pointerX >= start + width)
        return;
    // Takes the first prefix that reaches past the pointer, so the cursor lands behind the clicked
    // character. With characters 10 wide from x = 100, a click at 114 passes over 100 and 110,
    // stops at 120 and gives cursor 2.
    for (int32_t n = 0; n <= text.Length(); ++n)
        if (start + font->TextWidth(text, 0, n) > pointerX)
        {
            m_cursor = n;
            return;
        }
}

void kxGuiEditField::ApplyLimits()
{
    kxString text = label.GetText();
    // A field 200 wide with a label offset of 6 leaves 180 for the text; maxWidth applies as well,
    // so the smaller of the two decides.
    Limit(text, label.GetFont(), {GetWidth() - label.GetOffset().x - kWidthMargin, maxWidth}, maxLength);
    label.SetText(text);
}

// The order matters: a click places the cursor, the editing keys work at it, loss of focus may end
// the edit, and only then are typed characters merged, the limits applied and Enter tested. Enter
// thus reports a text that already holds what was typed in the same frame.
void kxGuiEditField::Update(const kxGuiContext& context)
{
    if (!m_active || IsContainerDragging())
        return;
    ProcessKeyBindings(context);
    region.Refresh(GetVisibleRect());

    if (region.clicked)
    {
        region.clicked = false;
        if (!readOnly && !m_editing)
            StartEditing(context);
        // Also runs when the field is already being edited, so a second click just moves the
        // cursor.
        PlaceCursor(GuiPointer().x);
    }

    kxString text = label.GetText();
    // Set when an erasing key acts: typed characters then stay in m_buffer for a later Update
    // instead of being merged in this one.
    bool holdBack = false;
    if (context.IsTop(this))
    {
        if (GuiIsPressedRepeat(kLeft, kRepeatDelay, kRepeatInterval))
            --m_cursor;
        if (GuiIsPressedRepeat(kRight, kRepeatDelay, kRepeatInterval))
            ++m_cursor;
        if (GuiWasPressed(kHome))
            m_cursor = 0;
        if (GuiWasPressed(kEnd))
            m_cursor = text.Length();
        // The arrow keys may have stepped one past either end, for instance to -1 at the start;
        // the erasing below needs a valid position.
        m_cursor = std::clamp(m_cursor, 0, text.Length());
        if (GuiIsPressedRepeat(kDelete, kRepeatDelay, kRepeatInterval) && m_cursor < text.Length())
        {
            EraseCharAt(text, m_cursor);
            holdBack = true;
        }
        if (GuiIsPressedRepeat(kBackspace, kRepeatDelay, kRepeatInterval))
        {
            // Backspace holds typed characters back even at the start of a text, where it erases
            // nothing; only an empty text lets them through.
            holdBack = holdBack || !text.IsEmpty();
            if (m_cursor > 0)
            {
                // Backspace takes the character before the cursor: "abc" with cursor 2 becomes
                // "ac" with cursor 1.
                EraseCharAt(text, m_cursor - 1);
                --m_cursor;
            }
        }
        m_cursor = std::clamp(m_cursor, 0, text.Length());
    }
    label.SetText(text);

    if (m_editing && !context.IsTop(this))
    {
        // Another item took the focus: the field's own entry goes too, or it would stay below
        // that item and keep the key bindings dead.
        StopEditing();
        context.Remove(this);
        // The second argument tells the parent how the edit ended: false here and for a press
        // outside, true for Enter.
        SendStateChanged(0, false);
    }
    if (region.pressedOutside && context.IsTop(this))
    {
        // The field is known to be on top here, so Pop removes its own entry.
        context.Pop();
        region.pressedOutside = false;
        if (m_editing)
        {
            StopEditing();
            SendStateChanged(0, false);
        }
    }

    // Only typed characters are filtered; a text given through SetText is not.
    ApplyTextFilter(m_buffer.text, filter);
    if (!holdBack && !m_buffer.text.IsEmpty())
    {
        const kxString& current = label.GetText();
        // Typing X into "abcd" at cursor 2 gives "abXcd" and moves the cursor to 3.
        label.SetText(current.Mid(0, m_cursor) + m_buffer.text + current.MidToEnd(m_cursor));
        m_cursor += m_buffer.text.Length();
        // Emptied after the merge, or the same characters would be inserted again on the next
        // Update.
        m_buffer = kxTextTarget();
    }

    // The limits cut from the end, so typing into the middle of a full field pushes its last
    // characters out: with a maximum of 4, "abXcd" becomes "abXc".
    ApplyLimits();
    // What the limits took may lie before the cursor.
    m_cursor = std::clamp(m_cursor, 0, label.GetText().Length());

    if (m_editing && !readOnly && EnterPressed())
    {
        StopEditing();
        context.Remove(this);
        SendStateChanged(0, true);
    }
}

void kxGuiEditField::Animate(const kxGuiContext& context)
{
    if (!m_active || !m_editing)
        return;
    m_blinkTime += context.frameTime;
    // The sine is above zero for half of each cycle of about 0.63 seconds; Render shows the cursor
    // in that half and uses the value as its alpha, so it fades in and out.
    m_blinkValue = std::sin(m_blinkTime * 10.0f);
}

void kxGuiEditField::Render(const kxGuiContext&)
{
    if (!m_visible)
        return;
    const kxVector2 draw = GetDrawPosition();
    look.Render(draw, m_placement.size);
    label.Render(draw);
    kxFont* font = label.GetFont();
    if (!m_editing || m_blinkValue <= 0.0f || font == nullptr)
        return;
    // The width of the text before the cursor gives the cursor's place, so it follows edits in the
    // middle of the text.
    const float before = font->TextWidth(label.GetText(), 0, m_cursor);
    const float y = draw.y + static_cast<float>(font->GetPointSize() / 4);
    kxColour colour = cursorColour;
    colour.a = m_blinkValue;
    DrawCursor(font, {draw.x + label.GetOffset().x + 2.0f + before, y}, colour);
}

// --- kxGuiTextField ---

kxGuiTextField::kxGuiTextField() : font(GuiDefaultFont()) {}

kxGuiTextField::kxGuiTextField(const kxGuiTextField& other) : kxGuiItem(other), font(other.font)
{
    *this = other;
}

kxGuiTextField& kxGuiTextField::operator=(const kxGuiTextField& other)
{
    if (this == &other)
        return *this;
    // Takes m_text back from the input device before it is overwritten; the copy does not inherit
    // the editing state.
    SetEditing(false);
    kxGuiItem::operator=(other);
    caption = other.caption;
    textOffset = other.textOffset;
    font = other.font;
    readOnly = other.readOnly;
    filter = other.filter;
    maxLength = other.maxLength;
    maxWidth = other.maxWidth;
    confirmed = other.confirmed;
    m_boxImage = other.m_boxImage;
    m_lastDrawPosition = other.m_lastDrawPosition;
    m_text = other.m_text;
    m_locked = other.m_locked;
    m_blinkTime = other.m_blinkTime;
    m_blinkValue = other.m_blinkValue;
    m_remembered = other.m_remembered;
    return *this;
}

kxGuiTextField::~kxGuiTextField()
{
    SetEditing(false);
}

void kxGuiTextField::SetEditing(bool on)
{
    // Ignoring an unchanged state keeps the registration to one push and one removal per edit.
    if (on == m_editing)
        return;
    m_editing = on;
    kxInput* input = GuiInput();
    if (input == nullptr)
        return;
    if (on)
        input->PushTextTarget(&m_text);
    else
        input->RemoveTextTarget(&m_text);
}

void kxGuiTextField::SetText(const kxString& text)
{
    m_text.text = text;
    // The cursor goes to the end, so typing continues after the given text.
    m_text.cursor = text.Length();
}

void kxGuiTextField::SetBoxImage(kxTexture* texture)
{
    m_boxImage.reset(texture);
}

void kxGuiTextField::SetLocked(bool on)
{
    m_locked = on;
    // Update puts this copy back each time, which undoes typing and also a later SetText. To
    // change a locked text, set it and then call SetLocked(true) again.
    if (on)
        m_remembered = m_text.text;
}

kxVector2 kxGuiTextField::ScreenPosition() const
{
    // The draw position counts from the container's clip viewport.
    const kxGuiWindow* container = GetContainer();
    if (container == nullptr)
        return m_lastDrawPosition;
    const kxFloatRect& clip = container->GetClipRect();
    // Uses the position of the last Render: drawn at x = 20 in a viewport that starts at 100, the
    // field is at 120 on the screen.
    return {m_lastDrawPosition.x + clip.x0, m_lastDrawPosition.y + clip.y0};
}

void kxGuiTextField::ApplyLimits()
{
    // Without a box image this just repeats maxWidth. With an image 150 wide the limit is 136,
    // which beats the 186 left by a field 200 wide.
    const float imageLimit = m_boxImage ? m_boxImage->GetImageSize().width - kWidthMargin : maxWidth;
    Limit(m_text.text, font, {GetWidth() - kWidthMargin, imageLimit, maxWidth}, maxLength);
    // The cut may have shortened the text below the device's cursor.
    m_text.cursor = std::min(m_text.cursor, m_text.text.Length());
}

void kxGuiTextField::Update(const kxGuiContext& context)
{
    if (!readOnly && !m_editing)
    {
        const kxVector2 at = ScreenPosition();
        const float height = GuiFontHeight(font);
        const float captionWidth = font != nullptr ? font->StringWidth(caption) : 0.0f;
        auto whole = [](float v) { return static_cast<float>(static_cast<int32_t>(v)); };
        const kxFloatRect captionRect{whole(at.x), whole(at.y), whole(at.x + captionWidth), whole(at.y + height)};
        // Without an image the text area is one line high and as wide as the text may grow.
        kxVector2 boxSize{maxWidth, height};
        if (m_boxImage)
        {
            const TextureSize image = m_boxImage->GetImageSize();
            boxSize = {image.width, image.height};
        }
        const kxFloatRect textRect = RectFromPositionSize({at.x + textOffset.x, at.y + textOffset.y}, boxSize);
        // The whole field takes a click, not only its caption and its first line of text.
        const kxFloatRect fieldRect = RectFromPositionSize(at, GetSize());
        const kxVector2 pointer = GuiPointer();
        if ((RectContainsPoint(captionRect, pointer) || RectContainsPoint(textRect, pointer) ||
             RectContainsPoint(fieldRect, pointer)) &&
            GuiWasPressed(kMouseLeft))
        {
            SetEditing(true);
            context.Push(this);
        }
    }
    // A read-only field that is being edited reports Enter too, but stays in editing.
    if (m_editing && EnterPressed())
    {
        if (!readOnly)
        {
            SetEditing(false);
            // The field's own entry: a hovered button may lie above it.
            context.Remove(this);
        }
        confirmed = true;
        SendStateChanged(0, true);
    }
    // The remembered text replaces whatever was typed since; the filter and the limits then run on
    // the whole text, so they also apply to a text given through SetText.
    if (m_locked)
        m_text.text = m_remembered;
    ApplyTextFilter(m_text.text, filter);
    ApplyLimits();
}

void kxGuiTextField::Animate(const kxGuiContext& context)
{
    if (!m_editing)
        return;
    m_blinkTime += context.frameTime;
    m_blinkValue = std::sin(m_blinkTime * 10.0f);
}

void kxGuiTextField::Render(const kxGuiContext&)
{
    // Stored before the visibility test, so ScreenPosition is kept up to date for a hidden field
    // as well.
    m_lastDrawPosition = GetDrawPosition();
    kxOverlay* overlay = GuiOverlay();
    if (!m_visible || overlay == nullptr)
        return;
    const kxVector2 draw = m_lastDrawPosition;
    const kxColour white{1.0f, 1.0f, 1.0f, 1.0f};
    if (font != nullptr)
        overlay->DrawStringAligned(caption, font, draw, kTopLeft, white, overlay->GetAlphaShader(), true);
    const kxVector2 box{draw.x + textOffset.x, draw.y + textOffset.y};
    if (m_boxImage)
    {
        const TextureSize image = m_boxImage->GetImageSize();
        overlay->DrawImageScaled(m_boxImage.get(), {0.0f, 0.0f, image.width, image.height},
                                 RectFromPositionSize(box, {image.width, image.height}), white,
                                 overlay->GetAlphaShader());
    }
    if (font == nullptr)
        return;
    // The 7 pixels on the left are half of the 14-pixel margin the limits keep free, which leaves
    // as much on the right.
    overlay->DrawStringAligned(m_text.text, font, {box.x + 7.0f, box.y}, kTopLeft, white, overlay->GetAlphaShader(),
                               true);
    // The cursor is drawn behind the whole text, not at m_text.cursor.
    if (m_editing && m_blinkValue > 0.0f)
        DrawCursor(font, {box.x + 7.0f + font->StringWidth(m_text.text), box.y}, white);
}

bool IsTypingText(const kxGuiContext& context)
{
    if (context.focusStack == nullptr)
        return false;
    // The whole stack is searched, not just its top, because a hovered button can lie above a
    // kxGuiTextField that is still being edited. Items of other types fail both casts and are
    // passed over.
    for (const kxGuiItem* item : *context.focusStack)
    {
        const auto* edit = dynamic_cast<const kxGuiEditField*>(item);
        const auto* text = dynamic_cast<const kxGuiTextField*>(item);
        if ((edit != nullptr && edit->IsEditing()) || (text != nullptr && text->IsEditing()))
            return true;
    }
    return false;
}
