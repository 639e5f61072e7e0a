// Null devices for headless tests of the engine frame, the consoles and the commands.
//
// kxNullEngineVideo stands for the video device behind the engine's seam (it records calls as
// short lines and hands out a front buffer the test sets); kxNullOverlay records what would be
// drawn; kxNullFont measures every character as a fixed advance; kxNullAudio, kxNullInput (a
// scripted keyboard: the test says which keys are pressed/down for the next update) and
// kxNullWindow (foreground flag) complete the set. kxNullInput also keeps real text targets.
//
// The one thing to know: the engine owns the video seam, the sound device and the window once
// they are handed over (and deletes them at Shutdown or with itself); the input device stays
// the test's.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineVideo.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/Window.h"
#include "engine/input/Input.h"
#include "engine/sound/Audio.h"

// Every call of every null device lands here, in order, when the test gives one.
using kxCallJournal = std::vector<std::string>;

class kxNullOverlay : public kxOverlay
{
public:
    struct Text
    {
        std::u16string text; // the drawn range only
        float x, y;
        int32_t anchor;
        kxColour colour;
        bool shadow;
    };

    kxShader* GetAlphaShader() override { return nullptr; }
    void DrawStringAligned(const kxString& text, kxFont* font, const kxVector2& position, int32_t anchor,
                           const kxColour& colour, kxShader* shader, bool shadow) override;
    void DrawText(const kxString& text, int32_t start, int32_t count, kxFont* font, const kxVector2& position,
                  const kxColour& colour, kxShader* shader, bool shadow) override;
    void DrawImageScaled(kxTexture* texture, const kxFloatRect& source, const kxFloatRect& destination,
                         const kxColour& colour, kxShader* shader) override;
    void DrawImageAligned(kxTexture* texture, const kxFloatRect& source, int32_t alignment, const kxVector2& position,
                          int32_t anchor, const kxColour& colour, kxShader* shader) override;
    void FillRect(const kxFloatRect& rect, const kxColour& colour, kxShader* shader) override;

    struct Aligned
    {
        kxFloatRect source;
        int32_t alignment;
        kxVector2 position;
        int32_t anchor;
    };
    struct Fill
    {
        kxFloatRect rect;
        kxColour colour;
    };

    std::vector<Text> texts;
    std::vector<Aligned> alignedImages;
    std::vector<Fill> fills;
    std::vector<kxFloatRect> images; // destinations
};

class kxNullEngineVideo : public kxEngineVideo
{
public:
    explicit kxNullEngineVideo(kxCallJournal* journal = nullptr) : m_journal(journal) {}
    ~kxNullEngineVideo() override;

    kxVideo* GetVideo() override { return nullptr; }
    kxOverlay* CreateOverlay() override;
    void ResizeBackBuffer(int32_t width, int32_t height) override;
    void BeginScene() override { Note("BeginScene"); }
    void Clear(int32_t flags, const kxColour& colour, float z, int32_t stencil) override;
    void EndScene() override { Note("EndScene"); }
    void Present() override { Note("Present"); }
    bool GrabFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) override;
    kxFrameStatistics GetStatistics() override { return statistics; }
    bool GetWireframe() override { return wireframe; }
    void SetWireframe(bool on) override { wireframe = on; }
    int32_t GetViewportWidth() override { return viewportWidth; }
    int32_t GetViewportHeight() override { return viewportHeight; }
    kxTexture* LoadTexture(const kxString& name) override;
    void ReleaseTexture(kxTexture*) override { Note("ReleaseTexture"); }
    kxVector2 GetImageSize(kxTexture*) override { return {256.0f, 128.0f}; }

    // The front buffer GrabFrontBuffer hands out; grabFails makes it fail.
    std::vector<uint32_t> frontBuffer;
    int32_t frontWidth = 0;
    int32_t frontHeight = 0;
    bool grabFails = false;
    kxFrameStatistics statistics;
    bool wireframe = false;
    int32_t viewportWidth = 800;
    int32_t viewportHeight = 600;
    std::vector<kxString> loadedTextures;
    kxNullOverlay* overlay = nullptr; // owned

private:
    void Note(const std::string& line);
    kxCallJournal* m_journal;
};

// Every character (colour codes included, for simplicity) is `advance` pixels wide.
class kxNullFont : public kxFont
{
public:
    explicit kxNullFont(float characterAdvance = 8.0f, int32_t size = 12) : advance(characterAdvance), pointSize(size)
    {
    }
    int32_t GetPointSize() const override { return pointSize; }
    float TextWidth(const kxString&, int32_t, int32_t count) override { return advance * static_cast<float>(count); }
    int32_t IndexAtWidth(const kxString& text, float offset, int32_t start, int32_t count) override;

    float advance;
    int32_t pointSize;
};

class kxNullAudio : public kxAudio
{
public:
    explicit kxNullAudio(kxCallJournal* journal = nullptr) : m_journal(journal) {}
    void Init(kxWindow*) override {}
    void AfterUpdate() override { Note("Sound.AfterUpdate"); }
    void Update(float) override { Note("Sound.Update"); }
    void AfterPresent() override { Note("Sound.AfterPresent"); }
    void SetMaxVoices(int32_t) override {}
    kxSoundChannel* CreateChannel(kxSoundRequest&) override { return nullptr; }
    void ReleaseChannel(kxSoundChannel*) override {}
    void PlayOneShot3D(kxSoundRequest&, const kxVector3&, float, float, float, kxOneShotHandle*) override {}
    void PlayOneShot2D(kxSoundRequest&, float, kxOneShotHandle*) override {}
    void ForgetHandle(kxOneShotHandle*) override {}
    void SetAudible(float) override {}
    void SetGlobalPitch(float) override {}

private:
    void Note(const std::string& line)
    {
        if (m_journal != nullptr)
            m_journal->push_back(line);
    }
    kxCallJournal* m_journal;
};

// A scripted keyboard: Press(code) makes the next Update report a press of the code (and hold
// it down until Release); IsPressedRepeat answers like WasPressed.
class kxNullInput : public kxInput
{
public:
    void Press(int32_t code) { m_nextPressed.insert(code); }
    void Release(int32_t code) { m_nextReleased.insert(code); }

    void Init(kxWindow*, bool) override {}
    void Update(float frameTime) override;
    bool WasReleased(int32_t code) override { return m_released.count(code) != 0; }
    bool IsDown(int32_t code) override { return m_down.count(code) != 0; }
    bool WasPressed(int32_t code) override { return m_pressed.count(code) != 0; }
    bool IsPressedRepeat(int32_t code, float, float) override { return WasPressed(code); }
    bool IsHeld(int32_t code, float) override { return WasPressed(code); }
    kxString GetKeyName(int32_t) override { return kxString(); }
    void PushTextTarget(kxTextTarget* target) override { targets.insert(targets.begin(), target); }
    void RemoveTextTarget(kxTextTarget* target) override;
    const float* GetMouseMotion() override { return m_motion; }
    const int32_t* GetMousePosition() override { return m_position; }
    void SetMousePosition(int32_t x, int32_t y) override
    {
        m_position[0] = x;
        m_position[1] = y;
    }
    int32_t GetJoystickCount() override { return 0; }
    kxForceEffect* CreateForceEffect(int32_t, const kxString&) override;
    bool GetJoystickInfo(int32_t, kxString&, int32_t&, int32_t&) override { return false; }
    const float* GetJoystickState(int32_t) override { return m_zeroAxes; }
    float GetJoystickAxis(int32_t, int32_t) override { return 0.0f; }
    void TypeChar(char16_t character) override;
    // Types each character of the text.
    void Type(const kxString& text);

    std::vector<kxTextTarget*> targets; // first receives typed characters
    int32_t updates = 0;
    float lastFrameTime = 0.0f;

private:
    std::set<int32_t> m_nextPressed, m_nextReleased, m_pressed, m_released, m_down;
    float m_motion[3] = {};
    int32_t m_position[2] = {};
    float m_zeroAxes[3] = {};
};

class kxNullWindow : public kxWindow
{
public:
    void Show() override {}
    void PumpMessages() override {}
    bool IsForeground() const override { return foreground; }

    bool foreground = true;
};
