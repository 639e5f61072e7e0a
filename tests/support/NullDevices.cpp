#include "tests/support/NullDevices.h"

#include <algorithm>

namespace
{
// A stand-in texture pointer for the console background: never dereferenced.
kxTexture* FakeTexture()
{
    static int marker = 0;
    return reinterpret_cast<kxTexture*>(&marker);
}

class kxNullForceEffect : public kxForceEffect
{
public:
    void Start() override {}
    void Stop() override {}
    void SetMagnitude(float, bool) override {}
    void SetGain(float, bool) override {}
};
}

// --- Overlay ---

void kxNullOverlay::DrawStringAligned(const kxString& text, kxFont*, const kxVector2& position, int32_t anchor,
                                      const kxColour& colour, kxShader*, bool shadow)
{
    texts.push_back({text.Std(), position.x, position.y, anchor, colour, shadow});
}

void kxNullOverlay::DrawText(const kxString& text, int32_t start, int32_t count, kxFont*, const kxVector2& position,
                             const kxColour& colour, kxShader*, bool shadow)
{
    texts.push_back({std::u16string(text.Mid(start, count).Std()), position.x, position.y, 9, colour, shadow});
}

void kxNullOverlay::DrawImageScaled(kxTexture*, const kxFloatRect&, const kxFloatRect& destination, const kxColour&,
                                    kxShader*)
{
    images.push_back(destination);
}

void kxNullOverlay::DrawImageAligned(kxTexture*, const kxFloatRect& source, int32_t alignment,
                                     const kxVector2& position, int32_t anchor, const kxColour&, kxShader*)
{
    alignedImages.push_back({source, alignment, position, anchor});
}

void kxNullOverlay::FillRect(const kxFloatRect& rect, const kxColour& colour, kxShader*)
{
    fills.push_back({rect, colour});
}

// --- Video ---

kxNullEngineVideo::~kxNullEngineVideo()
{
    delete overlay;
    Note("Deleted");
}

void kxNullEngineVideo::Note(const std::string& line)
{
    if (m_journal != nullptr)
        m_journal->push_back(line);
}

kxOverlay* kxNullEngineVideo::CreateOverlay()
{
    if (overlay == nullptr)
        overlay = new kxNullOverlay;
    return overlay;
}

void kxNullEngineVideo::ResizeBackBuffer(int32_t width, int32_t height)
{
    Note("Resize " + std::to_string(width) + " " + std::to_string(height));
}

void kxNullEngineVideo::Clear(int32_t flags, const kxColour& colour, float, int32_t)
{
    Note("Clear " + std::to_string(flags) + (colour == kxColour::White ? " white" : " colour"));
}

bool kxNullEngineVideo::GrabFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    Note("GrabFrontBuffer");
    if (grabFails)
        return false;
    pixels = frontBuffer;
    width = frontWidth;
    height = frontHeight;
    return true;
}

kxTexture* kxNullEngineVideo::LoadTexture(const kxString& name)
{
    loadedTextures.push_back(name);
    return FakeTexture();
}

// --- Font ---

int32_t kxNullFont::IndexAtWidth(const kxString&, float offset, int32_t start, int32_t count)
{
    float rest = offset;
    for (int32_t i = start; i < start + count; ++i)
    {
        rest -= advance;
        if (rest <= 0.0f)
            return i;
    }
    return start + count;
}

// --- Input ---

void kxNullInput::Update(float frameTime)
{
    ++updates;
    lastFrameTime = frameTime;
    m_pressed = m_nextPressed;
    m_released = m_nextReleased;
    m_nextPressed.clear();
    m_nextReleased.clear();
    for (int32_t code : m_pressed)
        m_down.insert(code);
    for (int32_t code : m_released)
        m_down.erase(code);
}

void kxNullInput::RemoveTextTarget(kxTextTarget* target)
{
    auto found = std::find(targets.begin(), targets.end(), target);
    if (found != targets.end())
        targets.erase(found);
}

kxForceEffect* kxNullInput::CreateForceEffect(int32_t, const kxString&)
{
    return new kxNullForceEffect;
}

void kxNullInput::TypeChar(char16_t character)
{
    if (targets.empty())
        return;
    kxTextTarget& target = *targets.front();
    if (character == 8)
    {
        if (target.text.Length() > 0)
            target.text = target.text.Mid(0, target.text.Length() - 1);
        if (target.cursor > 0)
            --target.cursor;
        return;
    }
    target.text += character;
    ++target.cursor;
}

void kxNullInput::Type(const kxString& text)
{
    for (int i = 0; i < text.Length(); ++i)
        TypeChar(text[i]);
}
