/*
 * Fades a picture or a plain colour in, holds it and fades it out, and can quieten the game's
 * sound effects meanwhile. The whole run is described by elapsed: OnTrigger sets it to 0, OnUpdate
 * advances it, and GetFactor turns it into a strength between 0 and 1. OnRender uses that strength
 * for the opacity and OnUpdate uses its complement for the effects volume. The links fire from
 * OnUpdate at the start of the fade-out, not from OnTrigger. The texture and shader are held for
 * the run and dropped by the first update after it.
 */
#include "script/presentation/ScreenImage.h"

#include "engine/Engine.h"
#include "engine/files/Stream.h"
#include "engine/scene/FrameMessages.h"
#include "engine/sound/VolumeGroup.h"
#include "render/Overlay2D.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/presentation/VirtualScreen.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

kxScreenImage::kxScreenImage() : shaderName(u"kxSprite_Alpha.KXS") {}

kxScreenImage::~kxScreenImage() = default;

void kxScreenImage::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

// With times of 1, 2 and 2 seconds, elapsed 0.5 gives 0.5, elapsed 2 gives 1, and elapsed 4 gives
// 0.5. At 5 the run is over and the result is false, with factor left as the caller set it. A fade
// time of 0 fails its comparison, so there is no division by it.
bool kxScreenImage::GetFactor(float& factor) const
{
    if (elapsed < fadeIn)
    {
        factor = elapsed / fadeIn;
        return true;
    }
    if (elapsed - fadeIn < hold)
    {
        factor = 1.0f;
        return true;
    }
    const float out = elapsed - fadeIn - hold;
    if (out < fadeOut)
    {
        factor = 1.0f - out / fadeOut;
        return true;
    }
    return false;
}

void kxScreenImage::ReleaseAssets()
{
    m_shader.reset();
    m_texture.reset();
}

void kxScreenImage::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    // A trigger during a run replaces what the run held.
    ReleaseAssets();
    kxGameScreen* screen = kxGameScreen::Get();
    if (kxVideo* video = screen ? screen->GetVideo() : nullptr)
    {
        // Without an image name m_texture stays empty, and OnRender fills the screen with the
        // colour instead.
        if (!imageName.IsEmpty())
            m_texture.reset(video->LoadTexture(imageName));
        m_shader.reset(video->LoadShader(shaderName));
        // The overlay becomes the parent of the shader's parameters; the cast gives null when the
        // overlay is not of that type.
        if (m_shader)
            m_shader->SetParent(dynamic_cast<kxShaderParams*>(screen->GetEngine().GetOverlay()));
    }
    elapsed = 0.0f;
}

void kxScreenImage::OnTriggerReset()
{
    // Jumps to just before the fade-out instead of ending the run, so that OnUpdate still sees the
    // turn crossed and fires the links. With 1 s fade-in and 2 s hold, elapsed becomes 2.999, and
    // a tick of 0.02 passes 3.
    if (IsRunning())
        elapsed = fadeIn + hold - 0.001f;
}

void kxScreenImage::OnUpdate(const float& tick)
{
    // 1.
    if (!IsRunning())
    {
        ReleaseAssets();
        return;
    }
    // 2. The links fire once, as the fade-out begins.
    const float turn = fadeIn + hold;
    // Taken before the tick is added, so that the crossing shows in one update. With the turn at
    // 3, going from 2.99 to 3.01 fires the links, and the next update finds beforeTurn false.
    const bool beforeTurn = elapsed < turn;
    elapsed += tick;
    if (beforeTurn && elapsed >= turn && !FireOwnLinks(0))
        return; // a linked node took this one away
    // 3. The effects make way for the picture; the update that ends the run gives them back
    // the whole setting (the curve's end), not the last step's share of it.
    if (!linkEffectsVolume)
        return;
    // The starting 0 matters: in the update that ends the run GetFactor leaves it alone, and the
    // effects get a share of 1.
    float factor = 0.0f;
    GetFactor(factor);
    SetEffectsVolume(1.0f - factor);
    // Records whether the effects are still held down, so that OnTriggerDestroy knows if it has to
    // bring them back.
    m_ducking = IsRunning();
}

void kxScreenImage::SetEffectsVolume(float share)
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen)
        return;
    kxGameServices& services = screen->GetServices();
    // The share applies to the player's sound setting, not to the group's current volume. Half of
    // a setting of 0.8 is 0.4, and repeated calls do not add up.
    if (kxVolumeGroup* effects = services.GetGameSoundGroup())
        effects->SetVolume(share * services.GetSoundVolume());
}

void kxScreenImage::OnTriggerDestroy()
{
    // A picture taken away while it held the effects down (a script clean, a new script) would
    // leave the game silent: they come back, unless the game is not on screen (the menus keep
    // the game's sounds quiet themselves).
    kxGameScreen* screen = kxGameScreen::Get();
    if (m_ducking && screen && screen->GetEngine().GetCurrentMLP() == screen)
        SetEffectsVolume(1.0f);
    m_ducking = false;
    kxTrigger::OnTriggerDestroy();
}

void kxScreenImage::OnRender(const kxRenderPass& pass)
{
    float factor = 0.0f;
    if (pass.pass != kPass || !GetFactor(factor))
        return;
    const kxVirtualScreen screen(true);
    kxOverlay2D* overlay = screen.GetOverlay();
    kxVideo* video = screen.GetScreen() ? screen.GetScreen()->GetVideo() : nullptr;
    if (!overlay || !video)
        return;
    kxColour tint = colour;
    // The fade works on a copy, so the stored colour keeps its own alpha: 0.8 at factor 0.5 is
    // drawn at 0.4.
    tint.a *= factor;
    const float width = static_cast<float>(video->GetViewportWidth());
    const float height = static_cast<float>(video->GetViewportHeight());
    kxShader* shader = m_shader ? m_shader.get() : kxOverlay2D::AlphaShader;
    if (m_texture)
    {
        const float imageWidth = m_texture->GetImageWidth(), imageHeight = m_texture->GetImageHeight();
        const kxFloatRect source{0.0f, 0.0f, imageWidth, imageHeight};
        // Image sizes are meant for an 800 x 600 screen and stretched to the viewport. At 1600 x
        // 1200 a 400 x 300 image covers 800 x 600, starting at the top left corner.
        const kxFloatRect destination{0.0f, 0.0f, imageWidth * width / 800.0f, imageHeight * height / 600.0f};
        overlay->DrawImageScaled(m_texture.get(), source, destination, tint, shader);
        return;
    }
    overlay->FillRectAligned({0.0f, 0.0f, width, height}, kxPlace_TopLeft, tint, shader);
}

void kxScreenImage::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteFloat(fadeIn);
    stream.WriteFloat(hold);
    stream.WriteFloat(fadeOut);
    writer.WriteColour(colour);
    writer.WriteString(imageName);
    writer.WriteString(shaderName);
    // Version 1 data has no reserved values, and the volume flag exists from kLinkVolumeVersion
    // on. Load makes the same two tests; if they differed, everything read afterwards would be
    // shifted.
    if (writer.GetDataVersion() != 1)
    {
        for (int32_t value : reserved)
            stream.WriteInt32(value);
    }
    if (writer.GetDataVersion() >= kLinkVolumeVersion)
        stream.WriteByte(linkEffectsVolume);
    kxTrigger::Save(writer);
}

void kxScreenImage::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    fadeIn = stream.ReadFloat();
    hold = stream.ReadFloat();
    fadeOut = stream.ReadFloat();
    reader.ReadColour(colour);
    reader.ReadString(imageName);
    reader.ReadString(shaderName);
    if (reader.GetDataVersion() != 1)
    {
        // The reserved values are kept rather than skipped, so that saving writes them back
        // unchanged.
        for (int32_t& value : reserved)
            value = stream.ReadInt32();
    }
    // Data from before the flag existed gets 1, so those pictures do quieten the effects.
    linkEffectsVolume = reader.GetDataVersion() >= kLinkVolumeVersion ? stream.ReadByte() : 1;
    // Puts the time at the end of the run, so that a loaded picture waits for a trigger instead of
    // starting by itself.
    elapsed = Total();
    kxTrigger::Load(reader);
}
