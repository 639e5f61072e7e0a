// The GUI toolkit's text entry: kxGuiEditField (a caption edited with a cursor, character
// filters, a length and a width limit; it reports the end of editing with kxItemStateChanged,
// confirmed 1 after Enter) and kxGuiTextField (a simpler field that appends typed characters at
// the end, with a caption in front and an optional box image; the lobby's chat entry).
//
// Both take the typed characters from the input device's typed-character queue: while a field
// edits, it registers a text of its own as the device's text target (the newest target gets the
// characters; a typed backspace takes the target's last character).
//
// The one thing to know: a field that is destroyed while editing takes its text target back
// from the device, but the focus stack entry is the screen's to drop. Main thread only.
#pragma once

#include "engine/input/Input.h"
#include "frontend/gui/GuiItem.h"
#include "frontend/gui/GuiRegion.h"
#include "frontend/gui/GuiText.h"

#include <cstdint>
#include <memory>

class kxFont;
class kxTexture;

// Which typed characters a field keeps.
enum kxGuiTextFilter : int32_t
{
    kxGuiFilter_Any = 0,
    kxGuiFilter_Digits = 1,
    kxGuiFilter_Letters = 2,
    kxGuiFilter_LettersOrDigits = 3,
};

// Removes the character at the index, the rest moving up; nothing for an index off the text.
void EraseCharAt(kxString& text, int32_t index);
// Erases every character the filter rejects.
void ApplyTextFilter(kxString& text, int32_t filter);

class kxGuiEditField : public kxGuiItem
{
public:
    kxGuiEditField();
    kxGuiEditField(const kxGuiEditField& other);
    kxGuiEditField& operator=(const kxGuiEditField& other);
    ~kxGuiEditField() override;

    void Update(const kxGuiContext& context) override;
    void Animate(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;

    // The label's text; the input buffer is emptied.
    void SetText(const kxString& text);
    const kxString& GetText() const { return label.GetText(); }
    bool IsEditing() const { return m_editing; }
    int32_t GetCursor() const { return m_cursor; }

    kxGuiText label; // its offset x is where the text starts inside the field
    kxGuiRegion region;
    bool readOnly = false;
    int32_t maxLength = 256;
    kxColour cursorColour{1.0f, 1.0f, 1.0f, 1.0f};
    float maxWidth = 1024.0f;
    int32_t filter = kxGuiFilter_Any;

private:
    void StartEditing(const kxGuiContext& context);
    void StopEditing();
    void PlaceCursor(float pointerX);
    // Drops the last character until the text meets the width and length limits.
    void ApplyLimits();

    bool m_editing = false;
    kxTextTarget m_buffer;
    int32_t m_cursor = 0;
    float m_blinkTime = 0.0f;
    float m_blinkValue = 0.0f;
};

class kxGuiTextField : public kxGuiItem
{
public:
    kxGuiTextField();
    kxGuiTextField(const kxGuiTextField& other);
    kxGuiTextField& operator=(const kxGuiTextField& other);
    ~kxGuiTextField() override;

    void Update(const kxGuiContext& context) override;
    void Animate(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;

    // Registers the text as the device's text target, or takes it back.
    void SetEditing(bool on);
    bool IsEditing() const { return m_editing; }
    const kxString& GetText() const { return m_text.text; }
    void SetText(const kxString& text);
    // When locked, the current text is remembered and put back every frame.
    void SetLocked(bool on);
    // The box image, owned by the field (shared with its copies).
    void SetBoxImage(kxTexture* texture);
    kxTexture* GetBoxImage() const { return m_boxImage.get(); }

    kxString caption;
    kxVector2 textOffset;
    kxFont* font;
    bool readOnly = false;
    int32_t filter = kxGuiFilter_Any;
    int32_t maxLength = 256;
    float maxWidth = 1024.0f;
    bool confirmed = false; // set when Enter ends or confirms the editing; never cleared here

private:
    // Where the field was drawn last, on the screen.
    kxVector2 ScreenPosition() const;
    void ApplyLimits();

    bool m_editing = false;
    std::shared_ptr<kxTexture> m_boxImage;
    kxVector2 m_lastDrawPosition;
    kxTextTarget m_text;
    bool m_locked = false;
    float m_blinkTime = 0.0f;
    float m_blinkValue = 0.0f;
    kxString m_remembered;
};

// Whether a text is being typed: a field on the focus stack edits (a hovered button may lie
// above it). The keys of typing (arrows, Enter) then belong to the field, not to the screen.
bool IsTypingText(const kxGuiContext& context);
