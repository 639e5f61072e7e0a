// kxShaderInstance: a shader instance over a shared ".KXS" description.
//
// The video device's LoadShader makes one per request; renderables own it, parent it to their
// own parameter block and select styles. Per style it keeps the chosen technique, and per
// technique, pass and fragment the binding slots of the two programs, so each constant is
// looked up once through the parent chain. Descriptions are shared by resolved path across
// instances and unloaded with their last instance.
//
// The one thing to know: a style whose techniques all failed validation stays off (chosen
// technique -1) for this instance until it is recreated; setting a different parent empties
// every slot. Main thread only.
#pragma once

#include "render/Shader.h"
#include "render/ShaderDescription.h"

#include <functional>
#include <vector>

class kxShaderDevice;

class kxShaderInstance : public kxShader
{
public:
    // Resolves the name through the "ShaderFactory" and shares or loads the description.
    kxShaderInstance(kxShaderDevice* device, const kxString& name);
    ~kxShaderInstance() override;

    void SetParent(kxShaderParams* parent) override;

    int32_t StyleIndexForId(int32_t styleId) override;
    bool Begin(int32_t key, int32_t style) override;
    int32_t PassCount(int32_t key, int32_t style) override;
    void BeginPass(int32_t key, int32_t pass, int32_t style) override;

    kxShader* Clone() override;
    kxString GetName() override;
    bool SelectStyle(const kxString& name) override;
    bool SelectStyleIndex(int32_t index) override;
    bool SelectStyleId(int32_t id) override;
    void SetDetailLevel(int32_t level) override;
    int32_t IsValidated(int32_t key, int32_t styleId) override;
    void BindConstants() override;
    int32_t GetPassMask(int32_t styleId) override;
    bool DrawsOpaque(int32_t key, int32_t styleId) override;
    bool StaysBehind(int32_t key, int32_t styleId) override;
    int32_t Validate() override;

    bool HasDescription() const { return m_description != nullptr; }
    ShaderDescription* GetDescription() const { return m_description; }
    int32_t GetCurrentStyle() const { return m_currentStyle; }
    int32_t GetChosenTechnique(int32_t styleIndex) const;

    // Called from the destructor (the device drops the instance from its list).
    std::function<void(kxShaderInstance*)> onDestroy;

private:
    struct StyleState
    {
        int32_t chosen = 0;
        // [technique][pass][fragment]
        std::vector<std::vector<std::vector<ShaderBindingCache>>> caches;
    };

    // The style index a draw asks for (-2 = current), or -1 when it names no style.
    int32_t ResolveStyle(int32_t style) const;
    int32_t StyleIndexOrCurrent(int32_t styleId) const;
    // The pass with exactly this key in the chosen technique of the style, when it has fragments;
    // null otherwise.
    const ShaderPass* ChosenPass(int32_t key, int32_t styleId) const;
    void ClearCaches();

    kxShaderDevice* m_device;
    ShaderDescription* m_description = nullptr;
    kxString m_requestedName;
    int32_t m_currentStyle = -1;
    std::vector<StyleState> m_styles;
};

// The number of loaded descriptions that name the path (tests).
int32_t CountLoadedDescriptions(const kxString& path);
