// kxHUDLink: the mission node that puts other nodes on the HUD: their texts at the top right
// (style 0, or lower, style 1), or their subjects as markers on the minimap (style 2).
//
// Triggered while enabled it replicates its triggering, shows itself, loads its marker texture
// and fires its links; a reset hides it. The nodes shown are those chosen in the editor (the
// node list, copied into the linked nodes on load); with none chosen, every trigger adds its
// sender. Texts come from kxTriggerText in the node's text mode (a counter's count, a timer's
// time); markers go to the subjects that still live (health other than 0).
//
// The one thing to know: style and text mode are brought into range as the file is read
// (remainders of 5 and 3, signs kept): a negative style draws nothing. Main thread only.
#pragma once

#include "script/Trigger.h"
#include "world/WorldMessages.h"

#include <memory>
#include <vector>

class kxTexture;

class kxHUDLink : public kxTrigger
{
    KX_ENTITY_CLASS(kxHUDLink, kxTrigger)
public:
    static constexpr int32_t kPass = 30;
    enum Style : int32_t
    {
        TextTopRight = 0,
        TextRight = 1,
        MinimapMarkers = 2,
    };

    kxHUDLink();
    ~kxHUDLink() override;

    virtual void OnTriggerReset();
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnRender(const kxRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    kxTexture* GetTexture() const { return m_texture.get(); }

    uint8_t shown = 0;
    std::vector<int32_t> linkedNodes; // the nodes shown
    kxString imageName;
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<int32_t> nodeList; // the nodes chosen in the editor
    int32_t style = MinimapMarkers;
    int32_t textMode = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void DrawTexts(float y);
    void DrawMarkers();

    std::unique_ptr<kxTexture> m_texture;
};
