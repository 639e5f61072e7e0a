// kxOptions, kxSoundGroups and kxFrontEndDevices: the option objects, the front end's sound
// groups, and the devices the settings are applied to.
//
// GetOptions() holds every option object the option pages show and the settings file stores
// (built on first use, never freed): the video choices, the two volumes, the three pages' back
// options, the control device, invert and sensitivity of the current binding set, and the twelve
// binding slots. The video and audio options come with their change reactions installed; the
// device choice and the binding slots get theirs from the input actions (PrepareBindingSets,
// frontend/InputActions.h), and the option pages may extend a reaction by wrapping `reaction`.
//
// The one thing to know: this is the bottom of the front end's settings. It knows neither the
// settings store nor the input actions; a reaction that must have the settings saved calls
// `armSave`, which the store installs (frontend/Config.h).
//
// GetSoundGroups() holds the music, game-sound and GUI sound groups (volume 1 at start).
//
// GetFrontEndDevices() is the one seam to the engine: start-up points it at the engine's input,
// video, window, timer, language and sound groups (UseEngineDevices); tests point it at fakes.
// Every member may be null; whatever is null is simply not applied.
#pragma once

#include "engine/core/String.h"
#include "engine/sound/VolumeGroup.h"
#include "frontend/BindingSet.h"
#include "frontend/OptionValue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class kxAudio;
class kxEngine;
class kxFont;
class kxInput;
class kxOverlay;
class kxLanguage;
class kxTimer;
class kxVideo;
class kxWindow;

struct kxOptions
{
    kxOptions();
    // The reactions refer to this object: never copied.
    kxOptions(const kxOptions&) = delete;
    kxOptions& operator=(const kxOptions&) = delete;

    // Video page.
    kxIntOption displayMode;   // index into displayModeTexts
    kxIntOption textureDetail; // 0..2
    kxIntOption shaderDetail;  // 0..2
    kxIntOption motionBlur;    // 0 off, 1 on
    kxIntOption reflections;   // 1: the environment cube map is redrawn every frame
    kxIntOption carLights;     // 0 off, 1 own car, 2 own car with shadow map, 3 all cars
    kxIntOption gammaBlack;    // percentage 0..100
    kxIntOption gammaClip;     // percentage 0..100
    kxByteOption videoBack;
    // Audio page.
    kxFloatOption effectsVolume; // 0..1
    kxFloatOption musicVolume;   // 0..1
    kxByteOption audioBack;
    // Controls page.
    kxIntOption controlDevice; // position in the device list
    kxIntOption invert;        // of the current binding set
    kxFloatOption sensitivity; // of the current binding set
    std::array<kxInputBinding, kxBindingPairCount> bindings;
    kxByteOption controlsBack;

    // The Video page's display-mode texts ("%d*%d@%d"), filled at start-up from the device.
    std::vector<kxString> displayModeTexts;
    // The display mode the player chose (or the settings file held), saved as it is: on a
    // display that lacks it the first mode stands in, but the choice stays until the player
    // makes another on the Video page.
    kxString chosenDisplayMode;
    // The Controls page's device list: language text 170, then each controller's name.
    std::vector<kxString> deviceNames;
    // Which column of a binding a capture writes: 0 primary, 1 secondary (shared by all
    // key-binding items).
    int32_t chosenColumn = 0;

    // Arms the settings save; installed by the settings store. Every reaction that changes a
    // stored value calls it.
    std::function<void()> armSave;
    void ArmSave() const
    {
        if (armSave)
            armSave();
    }

    static constexpr float kDefaultVolume = 0.6f;
};

kxOptions& GetOptions();

// The seven video choices the settings file stores, in file order, with the number of entries
// of each (values read from files are kept inside it) and the default.
struct kxStoredChoice
{
    kxIntOption kxOptions::*option;
    int32_t count;
    int32_t defaultValue;
};
inline constexpr std::array<kxStoredChoice, 7> kxStoredChoices = {{
    {&kxOptions::textureDetail, 3, 2},
    {&kxOptions::shaderDetail, 3, 2},
    {&kxOptions::motionBlur, 2, 1},
    {&kxOptions::reflections, 2, 0},
    {&kxOptions::carLights, 4, 2},
    {&kxOptions::gammaBlack, 101, 10}, // percentages
    {&kxOptions::gammaClip, 101, 25},
}};

struct kxSoundGroups
{
    kxVolumeGroup music;      // front-end and loading-screen music
    kxVolumeGroup gameSounds; // every sound of the game world; 0 while the menus show
    kxVolumeGroup gui;        // GUI toolkit sounds; a child of the engine's front-end group
};

kxSoundGroups& GetSoundGroups();

struct kxFrontEndDevices
{
    kxInput* input = nullptr;
    kxVideo* video = nullptr;
    kxWindow* window = nullptr;
    kxTimer* timer = nullptr;
    kxLanguage* language = nullptr;
    // The engine's front-end (menu) sound group and its own sound group; the effects volume
    // sets both.
    kxVolumeGroup* frontEndSounds = nullptr;
    kxVolumeGroup* engineSounds = nullptr;
    // What the menus draw and play with: the 2-D overlay, its default font, the sound device.
    kxOverlay* overlay = nullptr;
    kxFont* font = nullptr;
    kxAudio* audio = nullptr;
    // The engine's smoothed frame time; 0 without one.
    std::function<float()> frameTime;
};

kxFrontEndDevices& GetFrontEndDevices();

// The engine's smoothed frame time, or 0 when no source is set.
float FrontEndFrameTime();

// Points the devices at the engine's and makes the GUI sound group a child of the engine's
// front-end sound group.
void UseEngineDevices(kxEngine& engine);

// The language text for a key, or an empty text when no language is set.
kxString FrontEndText(int32_t key);
