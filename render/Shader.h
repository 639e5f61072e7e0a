// kxShader: a shader instance, as renderables and the video device's draw loop see it.
//
// A shader instance is a parameter block (kxShaderParams) with a current style over a shared
// ".KXS" description. Every draw of the device runs the current shader (set with
// kxVideo::SetShader) pass by pass: Begin with the render-pass key and style, PassCount, then
// BeginPass for each pass followed by one device draw. A shader that cannot begin draws
// nothing. Renderables choose styles, ask for the pass mask of the techniques chosen, and
// validate; the description-backed implementation is kxShaderInstance (render/ShaderInstance.h).
//
// The one thing to know: the first four operations are all the device itself calls; the rest
// have answers for a shader without a description (the device's built-in shaders), so an
// implementation overrides what it supports.
#pragma once

#include "engine/core/String.h"
#include "render/ShaderParams.h"

#include <cstdint>

class kxShader : public kxShaderParams
{
public:
    ~kxShader() override = default;

    // Style index for a style id: 0 asks for the current style (answered -2), an id no
    // style has gives -1.
    virtual int32_t StyleIndexForId(int32_t styleId) = 0;
    // Chooses the technique; false when nothing can be drawn with this key and style
    // (style -2 = the current style).
    virtual bool Begin(int32_t key, int32_t style) = 0;
    virtual int32_t PassCount(int32_t key, int32_t style) = 0;
    // Applies the programs and states of pass n; the device draws right after it.
    virtual void BeginPass(int32_t key, int32_t pass, int32_t style) = 0;

    // A new instance of the same description (no bindings, no parent, style 0).
    virtual kxShader* Clone() { return nullptr; }
    virtual bool IsValid() { return true; }
    // The description's path, or empty.
    virtual kxString GetName() { return kxString(); }
    virtual bool SelectStyle(const kxString&) { return false; }
    virtual bool SelectStyleIndex(int32_t) { return false; }
    virtual bool SelectStyleId(int32_t) { return false; }
    virtual void SetDetailLevel(int32_t) {}
    // -1 unusable, 0 not validated yet, 1 validated (style id 0 = the current style).
    virtual int32_t IsValidated(int32_t, int32_t) { return -1; }
    // Applies every pass of the current style's technique in key order.
    virtual void BindConstants() {}
    // OR of 1 << (key & 31) over the passes of the style's technique (style id 0 = current).
    virtual int32_t GetPassMask(int32_t) { return 0; }
    // True when every device pass of the pass key (style id 0 = current) writes its colour
    // unblended and writes depth, so that nothing drawn behind it later can show through.
    virtual bool DrawsOpaque(int32_t, int32_t) { return false; }
    // True when every device pass of the pass key (style id 0 = current) writes neither depth nor
    // stencil and passes the depth test where it is at or in front of what is there (less or
    // equal): pushed to the far plane and drawn after everything else, it covers exactly the
    // pixels nothing was drawn in, as it would have drawn first and been covered.
    virtual bool StaysBehind(int32_t, int32_t) { return false; }
    // The chosen technique index after validation, -1 when none.
    virtual int32_t Validate() { return -1; }
};
