/*
 * Maps vertex semantics and element types to fixed numbers, and shares vertex declarations between
 * handles. Acquire looks for an equal declaration or has one created, and each handle holds one
 * count on it. When the last handle goes, the declaration leaves its list and is deleted.
 */
#include "render/VertexFormat.h"

#include <algorithm>

int32_t VertexAttributeLocation(int32_t usage, int32_t usageIndex)
{
    switch (usage)
    {
    case kxUsage_Position:
    // Both kinds of position share one location, so a declaration should use only one of them.
    case kxUsage_PositionT:
        return usageIndex == 0 ? kxAttrib_Position : -1;
    case kxUsage_BlendWeight:
        return usageIndex == 0 ? kxAttrib_BlendWeight : -1;
    case kxUsage_BlendIndices:
        return usageIndex == 0 ? kxAttrib_BlendIndices : -1;
    case kxUsage_Normal:
        return usageIndex == 0 ? kxAttrib_Normal : (usageIndex == 1 ? kxAttrib_Normal1 : -1);
    case kxUsage_Color:
        return usageIndex == 0 ? kxAttrib_Color0 : (usageIndex == 1 ? kxAttrib_Color1 : -1);
    case kxUsage_TexCoord:
        // Texture coordinate 3 lands at 6 + 3 = 9. The limit of 8 matters because index 8 would
        // reach 14, the tangent's location.
        return usageIndex >= 0 && usageIndex < 8 ? kxAttrib_TexCoord0 + usageIndex : -1;
    case kxUsage_Tangent:
        return usageIndex == 0 ? kxAttrib_Tangent : -1;
    case kxUsage_Binormal:
        return usageIndex == 0 ? kxAttrib_Binormal : -1;
    default:
        return -1;
    }
}

int32_t VertexElementComponents(int32_t type)
{
    switch (type)
    {
    case kxDecl_Float1:
        return 1;
    case kxDecl_Float2:
    case kxDecl_Short2:
    case kxDecl_Short2N:
    case kxDecl_UShort2N:
    case kxDecl_Float16_2:
        return 2;
    case kxDecl_Float3:
    // The packed types hold three components in 4 bytes, so the byte size cannot be worked out
    // from the component count.
    case kxDecl_UDec3:
    case kxDecl_Dec3N:
        return 3;
    case kxDecl_Float4:
    case kxDecl_Color:
    case kxDecl_UByte4:
    case kxDecl_Short4:
    case kxDecl_UByte4N:
    case kxDecl_Short4N:
    case kxDecl_UShort4N:
    case kxDecl_Float16_4:
        return 4;
    default:
        return 0;
    }
}

int32_t VertexElementBytes(int32_t type)
{
    switch (type)
    {
    case kxDecl_Float1:
        return 4;
    case kxDecl_Float2:
        return 8;
    case kxDecl_Float3:
        return 12;
    case kxDecl_Float4:
        return 16;
    case kxDecl_Color:
    case kxDecl_UByte4:
    case kxDecl_UByte4N:
    case kxDecl_Short2:
    case kxDecl_Short2N:
    case kxDecl_UShort2N:
    case kxDecl_UDec3:
    case kxDecl_Dec3N:
    case kxDecl_Float16_2:
        return 4;
    case kxDecl_Short4:
    case kxDecl_Short4N:
    case kxDecl_UShort4N:
    case kxDecl_Float16_4:
        return 8;
    default:
        return 0;
    }
}

// The declaration must not be null, and its count starts at 0, so the first handle brings it to 1.
kxVertexFormatHandle::kxVertexFormatHandle(kxVertexDeclaration* declaration) : m_declaration(declaration)
{
    ++m_declaration->refCount;
}

kxVertexFormatHandle::~kxVertexFormatHandle()
{
    if (--m_declaration->refCount > 0)
        return;
    // Removal comes before the delete because onRemove still receives the live object. A
    // declaration that was never listed has no list to leave.
    if (m_declaration->m_list)
        m_declaration->m_list->Remove(m_declaration);
    delete m_declaration;
}

// Deletes whatever the reference counts say, and without calling onRemove.
kxVertexDeclarationList::~kxVertexDeclarationList()
{
    for (kxVertexDeclaration* declaration : m_declarations)
    {
        declaration->m_list = nullptr;
        delete declaration;
    }
}

kxVertexFormatHandle* kxVertexDeclarationList::Acquire(
    const std::vector<VertexElement>& elements,
    const std::function<kxVertexDeclaration*(const std::vector<VertexElement>&)>& create)
{
    for (kxVertexDeclaration* declaration : m_declarations)
    {
        // The comparison includes the order of the elements, so the same entries listed
        // differently get separate declarations.
        if (declaration->GetElements() == elements)
            return new kxVertexFormatHandle(declaration);
    }
    // The result of create is used without a test, so it must be a new, non-null object; the list
    // and its handles then manage its lifetime.
    kxVertexDeclaration* declaration = create(elements);
    declaration->m_list = this;
    m_declarations.push_back(declaration);
    return new kxVertexFormatHandle(declaration);
}

void kxVertexDeclarationList::Remove(kxVertexDeclaration* declaration)
{
    auto found = std::find(m_declarations.begin(), m_declarations.end(), declaration);
    if (found != m_declarations.end())
        m_declarations.erase(found);
    // The link is cleared before the callback, so the declaration no longer points at the list
    // when onRemove sees it.
    declaration->m_list = nullptr;
    if (onRemove)
        onRemove(declaration);
}
