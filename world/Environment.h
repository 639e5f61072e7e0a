// kxEnvironment: what an area of the city looks like beyond its geometry — the sky model, three
// static and three dynamic lights, the fog, the sun direction of the lens flare and whether
// vehicles drive with their lights on.
//
// An area is a folder under "Skies" (one per time of day) holding four small ".RVS" settings
// files. The game screen owns one environment and replaces it when a mission picks another
// area; the world renderer turns lights and fog into shader constants, the lens flare reads the
// flare direction and the vehicles the car-lights flag.
//
// The one thing to know: LoadArea stops at the first settings file that is missing or damaged
// (Flare, then Lighting, then DynamicLighting, then CarLights) and leaves the rest at their
// defaults; the light table always holds its six lights afterwards. Area folders come from
// mission data, so a folder that is not "Skies\<one plain name>" is refused with a log line.
// Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kxCamera;
class kxShaderParams;
class kxStaticMeshInstance;
class kxStream;
class kxVideo;
class kxWriteStream;

// A light as stored in memory and in the settings files (68 bytes).
struct kxLight
{
    kxQuaternion orientation;
    // Areas without usable lighting files keep this; 1.0 is a full-strength light.
    float intensity = 1.0f;
    kxColour ambient{1.0f, 1.0f, 1.0f, 1.0f};
    kxColour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    kxColour specular{1.0f, 1.0f, 1.0f, 1.0f};

    void Read(kxStream& stream);
    void Write(kxWriteStream& stream) const;
};
static_assert(sizeof(kxLight) == 68, "a light record is 68 bytes");

// The direction a light shines along: the light base vector (world +Z) rotated by the light's
// orientation with x, y and z negated.
kxVector3 LightDirection(const kxLight& light);

// True for "Skies\<name>" where the name is one plain folder name: no "..", no separator, no
// drive, not empty.
bool IsSafeAreaFolder(const kxString& folder);

class kxEnvironment
{
public:
    static constexpr int32_t kLightCount = 3;

    kxEnvironment();
    ~kxEnvironment();
    kxEnvironment(const kxEnvironment&) = delete;
    kxEnvironment& operator=(const kxEnvironment&) = delete;

    // Builds the environment of an area folder ("Skies\Day1"): the sky (when a video device is
    // given; its shaders are parented to worldParams) and the settings files in their chain.
    void LoadArea(kxVideo* video, const kxString& folder, kxShaderParams* worldParams);
    // Deletes the sky, frees the lights and the light table, forgets the area, clears the flare.
    void Release();
    // The sky box follows the camera: drawn at its position, scaled by 0.1, pass 0.
    void DrawSky(const kxCamera& camera);
    // Whether the sky's pass writes no depth and lets nearer pixels stand (see
    // kxShader::StaysBehind), so that it may be filled in behind the town after it; true
    // without a sky.
    bool SkyStaysBehind() const;

    // The settings files as the tester saves them: a lighting file (version 1) with three
    // lights and the fog, and the flare file with the flare direction.
    void WriteLighting(kxWriteStream& stream, const std::vector<kxLight>& lights) const;
    void WriteFlare(kxWriteStream& stream) const;
    // "<area>\Lighting.RVS" and "<area>\DynamicLighting.RVS", or "<area>\Flare.RVS"; false
    // (nothing written) without a loaded area or when a file cannot be made.
    bool SaveLighting() const;
    bool SaveFlare() const;

    kxStaticMeshInstance* GetSky() const { return m_sky.get(); }
    const kxString& GetAreaFolder() const { return m_areaFolder; }

    uint8_t flarePresent = 0;
    kxVector3 flareDirection;
    std::vector<kxLight> staticLights;
    std::vector<kxLight> dynamicLights;
    // Static lights 0..2 then dynamic lights 0..2 (the debug commands select by this index).
    std::vector<kxLight*> lightTable;
    float fogRange = 1.0f;
    kxColour fogColour{1.0f, 1.0f, 1.0f, 1.0f};
    float fogIntensity = 1.0f;
    uint8_t carLights = 0;

private:
    void ResetToDefaults();
    void LoadSky(kxVideo* video, kxShaderParams* worldParams);
    // Reads the chain of settings files; false when it stopped early.
    bool ReadSettings();
    void FillLightTable();

    std::unique_ptr<kxStaticMeshInstance> m_sky;
    kxString m_areaFolder;
};
