/*
 * Builds the shared option objects, sound groups and device table on first use, and turns option
 * changes into engine calls. A Set on an option runs its reaction on the proposed value; the
 * reaction looks the device up at that moment, applies the value if the device is there, and arms
 * the settings save. UseEngineDevices must therefore run before changes can reach the engine;
 * until then they are just kept and saved.
 */
#include "frontend/Options.h"

#include "engine/Engine.h"
#include "engine/files/Language.h"
#include "render/Video.h"

namespace
{
kxVideo* Video()
{
    return GetFrontEndDevices().video;
}

// The device's shader level for the shader-detail choice (low, medium, high).
int32_t ShaderLevel(int32_t choice)
{
    // The scale runs backwards: choice 0 gives level 4, 1 gives 3, and anything else gives 2.
    return choice == 0 ? 4 : choice == 1 ? 3 : 2;
}

// The gamma percentages become fractions: the default black of 10 gives 0.05, the default clip of
// 25 about 0.083.
constexpr float kGammaBlackScale = 0.005f;
constexpr float kGammaClipScale = 0.0033333334f;
}

kxOptions::kxOptions()
{
    // The defaults' values, without their reactions, for whatever reads an option before the
    // settings are loaded.
    displayMode.value = 0;
    for (const kxStoredChoice& choice : kxStoredChoices)
        (this->*choice.option).value = choice.defaultValue;
    effectsVolume.value = kDefaultVolume;
    musicVolume.value = kDefaultVolume;

    auto saveOnly = [this](int32_t&) { ArmSave(); };
    displayMode.reaction = [this](int32_t& value) {
        // An index outside the list, such as 0 while the list is still empty, leaves the chosen
        // mode's text as it was.
        if (value >= 0 && value < static_cast<int32_t>(displayModeTexts.size()))
            chosenDisplayMode = displayModeTexts[static_cast<size_t>(value)];
        ArmSave();
    };
    motionBlur.reaction = saveOnly;
    reflections.reaction = saveOnly;
    carLights.reaction = saveOnly;
    videoBack.reaction = [this](uint8_t&) { ArmSave(); };

    textureDetail.reaction = [this](int32_t& value) {
        // Detail 2 asks for mip level 0 and detail 0 for level 2.
        if (kxVideo* video = Video())
            video->SetMaxMipLevel(2 - value);
        ArmSave();
    };
    shaderDetail.reaction = [this](int32_t& value) {
        if (kxVideo* video = Video())
            video->SetShaderDetail(ShaderLevel(value));
        ArmSave();
        // Stored at once, so that whatever the option pages add after this sees the new value.
        shaderDetail.value = value;
    };
    gammaBlack.reaction = [this](int32_t& value) {
        // SetGamma takes both numbers at once. This option's own number must come from the
        // proposal, as its stored value is still the old one while the reaction runs.
        if (kxVideo* video = Video())
            video->SetGamma(static_cast<float>(value) * kGammaBlackScale,
                            static_cast<float>(gammaClip.value) * kGammaClipScale);
        ArmSave();
    };
    gammaClip.reaction = [this](int32_t& value) {
        if (kxVideo* video = Video())
            video->SetGamma(static_cast<float>(gammaBlack.value) * kGammaBlackScale,
                            static_cast<float>(value) * kGammaClipScale);
        ArmSave();
    };

    effectsVolume.reaction = [this](float& volume) {
        kxFrontEndDevices& devices = GetFrontEndDevices();
        if (devices.frontEndSounds != nullptr)
            devices.frontEndSounds->SetVolume(volume);
        if (devices.engineSounds != nullptr)
            devices.engineSounds->SetVolume(volume);
        ArmSave();
    };
    musicVolume.reaction = [this](float& volume) {
        ArmSave();
        GetSoundGroups().music.SetVolume(volume);
    };
}

kxOptions& GetOptions()
{
    static kxOptions* options = new kxOptions(); // lives until the program ends
    return *options;
}

kxSoundGroups& GetSoundGroups()
{
    static kxSoundGroups* groups = new kxSoundGroups();
    return *groups;
}

kxFrontEndDevices& GetFrontEndDevices()
{
    static kxFrontEndDevices devices;
    return devices;
}

void UseEngineDevices(kxEngine& engine)
{
    kxFrontEndDevices& devices = GetFrontEndDevices();
    devices.input = engine.GetInput();
    devices.video = engine.GetVideo();
    devices.window = engine.GetWindow();
    devices.timer = &engine.GetTimer();
    devices.language = &engine.GetLanguage();
    devices.frontEndSounds = &engine.GetInterfaceVolume();
    devices.overlay = engine.GetOverlay();
    devices.font = engine.GetFont();
    devices.audio = engine.GetAudio();
    // Holds a reference to the engine, so the engine must outlive every later call of frameTime.
    devices.frameTime = [&engine] { return engine.GetFrameTime(); };
    kxVolumeGroup& gui = GetSoundGroups().gui;
    // A repeated call with the same engine changes nothing; with another engine the group leaves
    // its old parent before it joins the new one.
    if (gui.GetParent() != devices.frontEndSounds)
    {
        if (gui.GetParent() != nullptr)
            gui.GetParent()->RemoveChild(&gui);
        devices.frontEndSounds->AddChild(&gui);
    }
}

float FrontEndFrameTime()
{
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    // Calling an empty std::function would throw, hence the test.
    return devices.frameTime ? devices.frameTime() : 0.0f;
}

kxString FrontEndText(int32_t key)
{
    kxLanguage* language = GetFrontEndDevices().language;
    return language != nullptr ? language->GetString(key) : kxString();
}
