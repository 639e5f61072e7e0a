/*
 * Turns a style and a pass key into fragments applied on the device, using a description that
 * several instances may share. The description holds the styles, techniques, passes and fragments;
 * the instance adds its own choices and a table of binding slots of the same shape. Begin settles
 * the technique, PassCount tells how many fragments answer the key, and BeginPass applies one of
 * them. Without a description, or with a style index outside the table, these drawing calls do
 * nothing or return false or 0.
 */
#include "render/ShaderInstance.h"

#include "engine/files/ResourceFactory.h"

#include <algorithm>

// A name that resolves to no file leaves the description null, the style table empty and the
// current style at -1; HasDescription is how a caller can tell.
kxShaderInstance::kxShaderInstance(kxShaderDevice* device, const kxString& name)
    : m_device(device), m_requestedName(name)
{
    const kxString path = GetShaderFactory().FindFile(name, true);
    if (path.IsEmpty())
        return;
    std::vector<ShaderDescription*>& loaded = LoadedShaderDescriptions();
    for (ShaderDescription* description : loaded)
    {
        // Paths are compared after resolution, so two names that lead to one file share one
        // description.
        if (description->GetPath() == path)
        {
            m_description = description;
            break;
        }
    }
    if (!m_description)
    {
        m_description = new ShaderDescription(device, path);
        // Only a freshly loaded description takes the current detail level; one found in the list
        // is left with the level it has.
        m_description->detailLevel = GetShaderDetailLevel();
        loaded.push_back(m_description);
    }
    ++m_description->refCount;

    // The slot table copies the description's shape, so technique, pass and fragment indices that
    // were tested against the description also fit here. A style with two techniques of one pass
    // and three fragments each gets 2 x 1 x 3 caches.
    m_styles.resize(m_description->GetStyles().size());
    for (size_t s = 0; s < m_styles.size(); ++s)
    {
        const ShaderStyle& style = m_description->GetStyles()[s];
        auto& techniques = m_styles[s].caches;
        techniques.resize(style.techniques.size());
        for (size_t t = 0; t < techniques.size(); ++t)
        {
            const ShaderTechnique& technique = style.techniques[t];
            techniques[t].resize(technique.passes.size());
            for (size_t p = 0; p < technique.passes.size(); ++p)
                techniques[t][p].resize(technique.passes[p].fragments.size());
        }
    }
    m_currentStyle = 0;
}

kxShaderInstance::~kxShaderInstance()
{
    // The callback runs first, while the instance is still whole and its description still loaded.
    if (onDestroy)
        onDestroy(this);
    if (m_description && --m_description->refCount <= 0)
    {
        std::vector<ShaderDescription*>& loaded = LoadedShaderDescriptions();
        // The entry leaves the list before the delete; otherwise the next constructor would call
        // GetPath through a dangling pointer.
        loaded.erase(std::remove(loaded.begin(), loaded.end(), m_description), loaded.end());
        delete m_description;
    }
}

int32_t CountLoadedDescriptions(const kxString& path)
{
    int32_t count = 0;
    for (ShaderDescription* description : LoadedShaderDescriptions())
        count += description->GetPath() == path ? 1 : 0;
    return count;
}

void kxShaderInstance::SetParent(kxShaderParams* parent)
{
    // Slots remember bindings found through the old chain, so a real change of parent must empty
    // them. Setting the same parent again keeps them.
    if (parent != GetParent())
        ClearCaches();
    kxShaderParams::SetParent(parent);
}

// Resets the contents of the slots but not the sizes of the vectors, so the table still fits the
// description afterwards.
void kxShaderInstance::ClearCaches()
{
    for (StyleState& style : m_styles)
    {
        for (auto& technique : style.caches)
        {
            for (auto& pass : technique)
            {
                for (ShaderBindingCache& cache : pass)
                {
                    std::fill(cache.vertex.begin(), cache.vertex.end(), ShaderSlot{});
                    std::fill(cache.pixel.begin(), cache.pixel.end(), ShaderSlot{});
                }
            }
        }
    }
}

int32_t kxShaderInstance::GetChosenTechnique(int32_t styleIndex) const
{
    if (styleIndex < 0 || styleIndex >= static_cast<int32_t>(m_styles.size()))
        return -1;
    return m_styles[static_cast<size_t>(styleIndex)].chosen;
}

// Id 0 gives -2, which Begin, PassCount and BeginPass accept as the current style; an unknown id
// gives -1. If ids repeat, the first style wins.
int32_t kxShaderInstance::StyleIndexForId(int32_t styleId)
{
    if (styleId == 0)
        return -2;
    if (!m_description)
        return -1;
    const auto& styles = m_description->GetStyles();
    for (size_t i = 0; i < styles.size(); ++i)
    {
        if (styles[i].id == styleId)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// With three styles and current style 1, -2 gives 1, 2 gives 2, and 3 or -1 gives -1.
int32_t kxShaderInstance::ResolveStyle(int32_t style) const
{
    const int32_t index = style == -2 ? m_currentStyle : style;
    // The current style may have been set without a range test; an index outside the styles
    // draws nothing.
    if (index < 0 || index >= static_cast<int32_t>(m_styles.size()))
        return -1;
    return index;
}

// Id 0 is settled first, so the -2 of StyleIndexForId does not get out of here. The const_cast is
// needed because that override is not const, though its body changes nothing.
int32_t kxShaderInstance::StyleIndexOrCurrent(int32_t styleId) const
{
    if (styleId == 0)
        return ResolveStyle(-2);
    const int32_t index = const_cast<kxShaderInstance*>(this)->StyleIndexForId(styleId);
    return index < 0 ? -1 : index;
}

bool kxShaderInstance::Begin(int32_t key, int32_t style)
{
    if (!m_description)
        return false;
    const int32_t index = ResolveStyle(style);
    if (index < 0)
        return false;
    // This is a reference, so the stored choice itself goes to ChooseTechnique. A style already at
    // -1 is refused before that call and not tried again.
    int32_t& chosen = m_styles[static_cast<size_t>(index)].chosen;
    if (chosen < 0)
        return false;
    return m_description->ChooseTechnique(index, chosen, key, this);
}

// Counts the fragments of the one pass that answers the key, not the passes of the technique.
// BeginPass takes 0 to count - 1 as its pass argument.
int32_t kxShaderInstance::PassCount(int32_t key, int32_t style)
{
    const int32_t index = m_description ? ResolveStyle(style) : -1;
    if (index < 0)
        return 0;
    const int32_t chosen = m_styles[static_cast<size_t>(index)].chosen;
    const ShaderStyle& described = m_description->GetStyles()[static_cast<size_t>(index)];
    if (chosen < 0 || chosen >= static_cast<int32_t>(described.techniques.size()))
        return 0;
    const ShaderPass* pass = described.techniques[static_cast<size_t>(chosen)].PassForKey(key);
    return pass ? static_cast<int32_t>(pass->fragments.size()) : 0;
}

// Uses the technique as it stands and chooses none itself, so Begin has to run first for its
// choice to count. An index out of range ends the call before anything is applied.
void kxShaderInstance::BeginPass(int32_t key, int32_t pass, int32_t style)
{
    const int32_t index = m_description ? ResolveStyle(style) : -1;
    if (index < 0)
        return;
    StyleState& state = m_styles[static_cast<size_t>(index)];
    const ShaderStyle& described = m_description->GetStyles()[static_cast<size_t>(index)];
    if (state.chosen < 0 || state.chosen >= static_cast<int32_t>(described.techniques.size()))
        return;
    const ShaderTechnique& technique = described.techniques[static_cast<size_t>(state.chosen)];
    // The index is needed rather than the pass alone, because it also selects the slots.
    const int32_t passIndex = technique.PassIndexForKey(key);
    if (passIndex < 0)
        return;
    const ShaderPass& found = technique.passes[static_cast<size_t>(passIndex)];
    if (pass < 0 || pass >= static_cast<int32_t>(found.fragments.size()))
        return;
    ShaderBindingCache& cache =
        state.caches[static_cast<size_t>(state.chosen)][static_cast<size_t>(passIndex)][static_cast<size_t>(pass)];
    m_description->ApplyFragment(found.fragments[static_cast<size_t>(pass)], this, cache);
}

// The caller owns the clone, which has no parent, empty slots and the default style and
// techniques; the source's selections are not carried over. Without a description the requested
// name is resolved again. The copied onDestroy will receive the clone's pointer, not the source's.
kxShader* kxShaderInstance::Clone()
{
    auto* clone = new kxShaderInstance(m_device, m_description ? m_description->GetPath() : m_requestedName);
    clone->onDestroy = onDestroy;
    return clone;
}

kxString kxShaderInstance::GetName()
{
    return m_description ? m_description->GetPath() : kxString();
}

// The first style with the name wins; a miss returns false and keeps the current style.
bool kxShaderInstance::SelectStyle(const kxString& name)
{
    if (!m_description)
        return false;
    const auto& styles = m_description->GetStyles();
    for (size_t i = 0; i < styles.size(); ++i)
    {
        if (styles[i].name == name)
        {
            m_currentStyle = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

// Returns true whenever there is a description, even for an index past the last style, and
// GetCurrentStyle then reports that index.
bool kxShaderInstance::SelectStyleIndex(int32_t index)
{
    if (!m_description)
        return false;
    m_currentStyle = index;
    return true;
}

// Unlike in StyleIndexForId, id 0 has no special meaning here and is compared like any other.
bool kxShaderInstance::SelectStyleId(int32_t id)
{
    if (!m_description)
        return false;
    const auto& styles = m_description->GetStyles();
    for (size_t i = 0; i < styles.size(); ++i)
    {
        if (styles[i].id == id)
        {
            m_currentStyle = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

// Takes the first technique whose detailId reaches the level, or the last one if none does. With
// detailIds 0, 1 and 2, level 1 chooses index 1 and level 5 chooses index 2. Only the current
// style is affected.
void kxShaderInstance::SetDetailLevel(int32_t level)
{
    const int32_t index = m_description ? ResolveStyle(-2) : -1;
    if (index < 0)
        return;
    const auto& techniques = m_description->GetStyles()[static_cast<size_t>(index)].techniques;
    // A style without techniques starts at -1 here and so ends up switched off.
    int32_t chosen = static_cast<int32_t>(techniques.size()) - 1;
    for (size_t i = 0; i < techniques.size(); ++i)
    {
        if (techniques[i].detailId >= level)
        {
            chosen = static_cast<int32_t>(i);
            break;
        }
    }
    m_styles[static_cast<size_t>(index)].chosen = chosen;
}

// Answers -1 for a missing or switched-off style, 1 if some technique of it is validated, and 0
// otherwise. The flag sits in the shared description, so it need not come from this instance or
// belong to the chosen technique. The key is ignored.
int32_t kxShaderInstance::IsValidated(int32_t, int32_t styleId)
{
    const int32_t index = m_description ? StyleIndexOrCurrent(styleId) : -1;
    if (index < 0 || m_styles[static_cast<size_t>(index)].chosen < 0)
        return -1;
    for (const ShaderTechnique& technique : m_description->GetStyles()[static_cast<size_t>(index)].techniques)
    {
        if (technique.validated)
            return 1;
    }
    return 0;
}

// Applies fragments of the current style's chosen technique with the same slots that BeginPass
// uses, so constants found here need no second lookup there.
void kxShaderInstance::BindConstants()
{
    const int32_t index = m_description ? ResolveStyle(-2) : -1;
    if (index < 0)
        return;
    StyleState& state = m_styles[static_cast<size_t>(index)];
    const ShaderStyle& described = m_description->GetStyles()[static_cast<size_t>(index)];
    if (state.chosen < 0 || state.chosen >= static_cast<int32_t>(described.techniques.size()))
        return;
    const ShaderTechnique& technique = described.techniques[static_cast<size_t>(state.chosen)];
    for (int32_t key = 0; key < static_cast<int32_t>(technique.passes.size()); ++key)
    {
        const int32_t passIndex = technique.PassIndexForKey(key);
        const ShaderPass& pass = technique.passes[static_cast<size_t>(passIndex)];
        for (size_t f = 0; f < pass.fragments.size(); ++f)
            m_description->ApplyFragment(
                pass.fragments[f], this,
                state.caches[static_cast<size_t>(state.chosen)][static_cast<size_t>(passIndex)][f]);
    }
}

int32_t kxShaderInstance::GetPassMask(int32_t styleId)
{
    const int32_t index = m_description ? StyleIndexOrCurrent(styleId) : -1;
    if (index < 0)
        return 0;
    const int32_t chosen = m_styles[static_cast<size_t>(index)].chosen;
    const auto& techniques = m_description->GetStyles()[static_cast<size_t>(index)].techniques;
    if (chosen < 0 || chosen >= static_cast<int32_t>(techniques.size()))
        return 0;
    uint32_t mask = 0;
    // Keys 0 and 3 give 1 | 8 = 9. The mask with 31 keeps the shift defined, so key 33 shares bit
    // 1 with key 1.
    for (const ShaderPass& pass : techniques[static_cast<size_t>(chosen)].passes)
        mask |= 1u << (static_cast<uint32_t>(pass.key) & 31u);
    return static_cast<int32_t>(mask);
}

const ShaderPass* kxShaderInstance::ChosenPass(int32_t key, int32_t styleId) const
{
    const int32_t index = m_description ? StyleIndexOrCurrent(styleId) : -1;
    if (index < 0)
        return nullptr;
    const int32_t chosen = m_styles[static_cast<size_t>(index)].chosen;
    const auto& techniques = m_description->GetStyles()[static_cast<size_t>(index)].techniques;
    if (chosen < 0 || chosen >= static_cast<int32_t>(techniques.size()))
        return nullptr;
    const ShaderPass* pass = techniques[static_cast<size_t>(chosen)].PassForKey(key);
    // The key is compared again so that a pass returned for a different key is refused. Empty
    // passes are refused because all_of is true for an empty range, which would make DrawsOpaque
    // and StaysBehind answer true.
    if (!pass || pass->key != key || pass->fragments.empty())
        return nullptr;
    return pass;
}

// One fragment that blends or leaves depth unwritten makes the whole pass not opaque, and so does
// a missing pass.
bool kxShaderInstance::DrawsOpaque(int32_t key, int32_t styleId)
{
    const ShaderPass* pass = ChosenPass(key, styleId);
    return pass != nullptr &&
           std::all_of(pass->fragments.begin(), pass->fragments.end(), [](const ShaderFragment& fragment) {
               return fragment.alphaBlend == 0 && fragment.depthWrite != 0;
           });
}

bool kxShaderInstance::StaysBehind(int32_t key, int32_t styleId)
{
    // The Direct3D 9 value of the less-or-equal comparison, matching the numbering the
    // descriptions use.
    constexpr uint32_t kLessEqual = 4;
    const ShaderPass* pass = ChosenPass(key, styleId);
    return pass != nullptr &&
           std::all_of(pass->fragments.begin(), pass->fragments.end(), [](const ShaderFragment& fragment) {
               return fragment.depthWrite == 0 && fragment.depthCompare == kLessEqual && fragment.stencilEnable == 0;
           });
}

// Runs the same choice as Begin for key 0 of the current style, but returns the technique index
// read back after the call instead of its result.
int32_t kxShaderInstance::Validate()
{
    const int32_t index = m_description ? ResolveStyle(-2) : -1;
    if (index < 0)
        return -1;
    int32_t& chosen = m_styles[static_cast<size_t>(index)].chosen;
    if (chosen < 0)
        return -1;
    m_description->ChooseTechnique(index, chosen, 0, this);
    return chosen;
}
