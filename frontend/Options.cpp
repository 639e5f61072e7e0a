#include "frontend/Options.h"

#include "engine/Engine.h"
#include "engine/files/Language.h"
#include "frontend/Config.h"
#include "frontend/InputActions.h"
#include "render/Video.h"

namespace
{
void ArmSave()
{
    GetConfig().ArmSaveDelay();
}

kxVideo* Video()
{
    return GetFrontEndDevices().video;
}

// The device's shader level for the shader-detail choice (low, medium, high).
int32_t ShaderLevel(int32_t choice)
{
    return choice == 0 ? 4 : choice == 1 ? 3 : 2;
}

constexpr float kGammaBlackScale = 0.005f;
constexpr float kGammaClipScale = 0.0033333334f;
}

kxOptions::kxOptions()
{
    // The defaults' values, without their reactions, for whatever reads an option before the
    // settings are loaded.
    displayMode.value = 0;
    textureDetail.value = 2;
    shaderDetail.value = 2;
    motionBlur.value = 1;
    videoChoice66413.value = 2;
    gammaBlack.value = 10;
    gammaClip.value = 25;
    effectsVolume.value = 0.6f;
    musicVolume.value = 0.6f;

    auto saveOnly = [](int32_t&) { ArmSave(); };
    displayMode.reaction = saveOnly;
    motionBlur.reaction = saveOnly;
    videoChoice66409.reaction = saveOnly;
    videoChoice66413.reaction = saveOnly;
    videoBack.reaction = [](uint8_t&) { ArmSave(); };

    textureDetail.reaction = [](int32_t& value) {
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

    effectsVolume.reaction = [](float& volume) {
        kxFrontEndDevices& devices = GetFrontEndDevices();
        if (devices.frontEndSounds != nullptr)
            devices.frontEndSounds->SetVolume(volume);
        if (devices.engineSounds != nullptr)
            devices.engineSounds->SetVolume(volume);
        ArmSave();
    };
    musicVolume.reaction = [](float& volume) {
        ArmSave();
        GetSoundGroups().music.SetVolume(volume);
    };

    controlDevice.reaction = [](int32_t& position) { SelectControlDevice(position); };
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
    kxVolumeGroup& gui = GetSoundGroups().gui;
    if (gui.GetParent() != devices.frontEndSounds)
    {
        if (gui.GetParent() != nullptr)
            gui.GetParent()->RemoveChild(&gui);
        devices.frontEndSounds->AddChild(&gui);
    }
}

kxString FrontEndText(int32_t key)
{
    kxLanguage* language = GetFrontEndDevices().language;
    return language != nullptr ? language->GetString(key) : kxString();
}
