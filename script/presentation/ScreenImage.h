// kxScreenImage: the mission node that fades a full-screen picture (or a plain colour) in,
// holds it and fades it out, firing its links as the fade-out begins.
//
// Triggered while enabled it replicates its triggering, loads its texture (none for an empty
// image name: a colour fill) and its sprite shader, and starts from 0. Each tick moves it on;
// pass 31 draws it with its alpha times the fade factor f (0 .. 1 .. 0). With "link effects
// volume" set the game's sound effects fall to (1 - f) times the stored effects volume while the
// picture shows. A reset during a run starts the fade-out at once. The mission node of a mission
// that holds the game at its start keeps its linked screen images running (kxStartTrigger).
//
// The one thing to know: the picture is laid out in the texture's own pixels read as 800 x 600
// units (an 800 x 600 image fills the screen at any resolution). It runs while elapsed is below
// the total of the three durations; a new node and a loaded one stand idle at the total. Main
// thread only.
#pragma once

#include "script/Trigger.h"
#include "world/WorldMessages.h"

#include <memory>

class kxShader;
class kxTexture;

class kxScreenImage : public kxTrigger
{
    KX_ENTITY_CLASS(kxScreenImage, kxTrigger)
public:
    static constexpr int32_t kPass = 31;
    // From this data version on the file holds the link-effects-volume byte.
    static constexpr int32_t kLinkVolumeVersion = 14;

    kxScreenImage();
    ~kxScreenImage() override;

    void OnTriggerDestroy() override;
    virtual void OnTriggerReset();
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnUpdate(const float& tick);
    virtual void OnRender(const kxRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    float Total() const { return fadeIn + hold + fadeOut; }
    bool IsRunning() const { return elapsed < Total(); }
    // The fade factor at the elapsed time; false once nothing is shown.
    bool GetFactor(float& factor) const;
    kxTexture* GetTexture() const { return m_texture.get(); }
    kxShader* GetShader() const { return m_shader.get(); }

    float elapsed = 10001.0f;
    float fadeIn = 0.5f;
    float hold = 10000.0f;
    float fadeOut = 0.5f;
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    kxString imageName;
    kxString shaderName;
    int32_t reserved[4] = {0, 0, 18, 18}; // kept for the file, not used by the game
    uint8_t linkEffectsVolume = 1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void ReleaseAssets();
    // The game's sound effects at a share of the stored effects volume.
    void SetEffectsVolume(float share);

    std::unique_ptr<kxTexture> m_texture;
    std::unique_ptr<kxShader> m_shader;
    bool m_ducking = false; // the effects are held below the setting
};
