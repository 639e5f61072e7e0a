// kxOptions, kxSoundGroups and kxFrontEndDevices: the option objects, the front end's sound
// groups, and the devices the settings are applied to.
//
// GetOptions() holds every option object the option pages show and the settings file stores
// (built on first use, never freed): the video choices, the two volumes, the three pages' back
// options, the control device, invert and sensitivity of the current binding set, and the twelve
// binding slots. Each option comes with its change reaction installed; the option pages may
// extend a reaction (e.g. to grey out widgets) by wrapping `reaction`.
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
#include <vector>

class kxEngine;
class kxInput;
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
    kxIntOption displayMode;      // index into displayModeTexts
    kxIntOption textureDetail;    // 0..2
    kxIntOption shaderDetail;     // 0..2
    kxIntOption motionBlur;       // 0 off, 1 on
    kxIntOption videoChoice66409; // 0..1, read by the world renderer
    kxIntOption videoChoice66413; // 0..3, read by the vehicles
    kxIntOption gammaBlack;       // percentage 0..100
    kxIntOption gammaClip;        // percentage 0..100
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
    // The Controls page's device list: language text 170, then each controller's name.
    std::vector<kxString> deviceNames;
    // Which column of a binding a capture writes: 0 primary, 1 secondary (shared by all
    // key-binding items).
    int32_t chosenColumn = 0;
};

kxOptions& GetOptions();

// The number of entries of each choice; values read from files are kept inside these.
namespace kxOptionRange
{
constexpr int32_t TextureDetail = 3;
constexpr int32_t ShaderDetail = 3;
constexpr int32_t MotionBlur = 2;
constexpr int32_t Choice66409 = 2;
constexpr int32_t Choice66413 = 4;
constexpr int32_t GammaPercent = 101;
}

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
};

kxFrontEndDevices& GetFrontEndDevices();

// Points the devices at the engine's and makes the GUI sound group a child of the engine's
// front-end sound group.
void UseEngineDevices(kxEngine& engine);

// The language text for a key, or an empty text when no language is set.
kxString FrontEndText(int32_t key);
