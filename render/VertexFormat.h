// Vertex formats: the engine's 8-byte vertex element, the fixed attribute location of every
// vertex semantic, and the shared, reference-counted vertex declarations behind the handles
// that kxVideo::CreateVertexFormat returns.
//
// Mesh files store VertexElement records as they are here; the translated and generated
// shaders read their inputs from VertexAttributeLocation, so a declaration and a program
// agree by semantic, never by position in a list.
//
// The one thing to know: owners keep kxVertexFormat handles and delete them; the last handle
// on a declaration removes it from its device and frees it. Two element lists that are equal
// field by field share one declaration.
#pragma once

#include "engine/files/Stream.h"

#include <cstdint>
#include <functional>
#include <vector>

// Element types (the classic declaration type numbers).
enum kxDeclType : uint8_t
{
    kxDecl_Float1 = 0,
    kxDecl_Float2 = 1,
    kxDecl_Float3 = 2,
    kxDecl_Float4 = 3,
    kxDecl_Color = 4,  // packed ARGB, 4 bytes B, G, R, A, read as 0..1
    kxDecl_UByte4 = 5, // four bytes read as 0..255
    kxDecl_Short2 = 6,
    kxDecl_Short4 = 7,
    kxDecl_UByte4N = 8,
    kxDecl_Short2N = 9,
    kxDecl_Short4N = 10,
    kxDecl_UShort2N = 11,
    kxDecl_UShort4N = 12,
    kxDecl_UDec3 = 13,
    kxDecl_Dec3N = 14,
    kxDecl_Float16_2 = 15,
    kxDecl_Float16_4 = 16,
    kxDecl_Unused = 17,
};

// Element usages (semantics).
enum kxDeclUsage : uint8_t
{
    kxUsage_Position = 0,
    kxUsage_BlendWeight = 1,
    kxUsage_BlendIndices = 2,
    kxUsage_Normal = 3,
    kxUsage_PointSize = 4,
    kxUsage_TexCoord = 5,
    kxUsage_Tangent = 6,
    kxUsage_Binormal = 7,
    kxUsage_TessFactor = 8,
    kxUsage_PositionT = 9,
    kxUsage_Color = 10,
    kxUsage_Fog = 11,
    kxUsage_Depth = 12,
    kxUsage_Sample = 13,
};

// One entry of a vertex format; 8 bytes in files, little-endian.
struct VertexElement
{
    int16_t stream = 0;
    int16_t offset = 0;
    uint8_t type = kxDecl_Float3;
    uint8_t method = 0;
    uint8_t usage = kxUsage_Position;
    uint8_t usageIndex = 0;

    // The entry as files store it: int16 stream, int16 offset, then the four bytes.
    void Read(kxStream& file)
    {
        stream = file.ReadInt16();
        offset = file.ReadInt16();
        type = file.ReadByte();
        method = file.ReadByte();
        usage = file.ReadByte();
        usageIndex = file.ReadByte();
    }
    void Write(kxWriteStream& file) const
    {
        file.WriteInt16(stream);
        file.WriteInt16(offset);
        file.WriteByte(type);
        file.WriteByte(method);
        file.WriteByte(usage);
        file.WriteByte(usageIndex);
    }

    friend bool operator==(const VertexElement&, const VertexElement&) = default;
};
static_assert(sizeof(VertexElement) == 8, "VertexElement is 8 bytes in files");

// The 32-byte vertex of plain meshes and of the software-skinning output: position and normal
// (three floats each) and texture coordinate 0 (two floats), all in stream 0.
inline std::vector<VertexElement> PositionNormalTexCoordElements()
{
    return {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0},
            {0, 12, kxDecl_Float3, 0, kxUsage_Normal, 0},
            {0, 24, kxDecl_Float2, 0, kxUsage_TexCoord, 0}};
}

// Fixed attribute locations by semantic; shaders and declarations both use them.
enum kxAttributeLocation : int32_t
{
    kxAttrib_Position = 0,
    kxAttrib_BlendWeight = 1,
    kxAttrib_BlendIndices = 2,
    kxAttrib_Normal = 3,
    kxAttrib_Color0 = 4,
    kxAttrib_Color1 = 5,
    kxAttrib_TexCoord0 = 6, // TEXCOORD0..7 at 6..13
    kxAttrib_Tangent = 14,
    kxAttrib_Binormal = 15,
    kxAttrib_Count = 16,
    // A second normal (the speed trails' axis) shares the tangent's location: OpenGL offers no
    // more than 16, and no declaration of the game has both.
    kxAttrib_Normal1 = kxAttrib_Tangent,
};

// Location of a semantic, or -1 for one without a location (point size, fog, ...).
int32_t VertexAttributeLocation(int32_t usage, int32_t usageIndex);
// Components and byte size of an element type (0 for unused or unknown types).
int32_t VertexElementComponents(int32_t type);
int32_t VertexElementBytes(int32_t type);

// The format as its owners see it: they only delete it.
class kxVertexFormat
{
public:
    virtual ~kxVertexFormat() = default;
};

class kxVertexDeclarationList;

// One device declaration shared by every handle on an equal element list.
class kxVertexDeclaration
{
public:
    explicit kxVertexDeclaration(std::vector<VertexElement> elements) : m_elements(std::move(elements)) {}
    kxVertexDeclaration(const kxVertexDeclaration&) = delete;
    kxVertexDeclaration& operator=(const kxVertexDeclaration&) = delete;
    virtual ~kxVertexDeclaration() = default;

    const std::vector<VertexElement>& GetElements() const { return m_elements; }
    // Whether the device accepted the declaration; binding a failed one binds nothing.
    virtual bool IsCreated() const { return true; }

    int32_t refCount = 0;

private:
    friend class kxVertexDeclarationList;
    friend class kxVertexFormatHandle;
    std::vector<VertexElement> m_elements;
    kxVertexDeclarationList* m_list = nullptr;
};

// What kxVideo::CreateVertexFormat returns: one reference on a shared declaration.
class kxVertexFormatHandle : public kxVertexFormat
{
public:
    explicit kxVertexFormatHandle(kxVertexDeclaration* declaration);
    ~kxVertexFormatHandle() override;

    kxVertexDeclaration* GetDeclaration() const { return m_declaration; }

private:
    kxVertexDeclaration* m_declaration;
};

// A device's shared declarations.
class kxVertexDeclarationList
{
public:
    kxVertexDeclarationList() = default;
    kxVertexDeclarationList(const kxVertexDeclarationList&) = delete;
    kxVertexDeclarationList& operator=(const kxVertexDeclarationList&) = delete;
    // Frees the declarations still listed (their handles must not be used afterwards).
    ~kxVertexDeclarationList();

    // A handle on the declaration equal to elements; create makes a new one when none is.
    kxVertexFormatHandle* Acquire(const std::vector<VertexElement>& elements,
                                  const std::function<kxVertexDeclaration*(const std::vector<VertexElement>&)>& create);
    void Remove(kxVertexDeclaration* declaration);
    int32_t Count() const { return static_cast<int32_t>(m_declarations.size()); }

    // Told about every declaration that leaves the list, before it is freed (the device
    // unbinds it).
    std::function<void(kxVertexDeclaration*)> onRemove;

private:
    std::vector<kxVertexDeclaration*> m_declarations;
};
