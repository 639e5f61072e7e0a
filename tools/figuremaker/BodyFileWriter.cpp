/*
 * Serialises a body description to binary and melee moves to XML text, both in memory.
 * MakeBodyFile writes a header with the version and the joint count, then the joint records, then
 * the move file list; the version decides which fields are present. MakeMoveFile turns each
 * attribute group into one element and passes the values through Escaped.
 */
#include "tools/figuremaker/BodyFileWriter.h"

#include "engine/files/Stream.h"
#include "tools/meshmaker/MeshWriter.h"

namespace figuremaker
{
namespace
{

void WriteLimits(kxMemoryWriteStream& stream, const BodyJointLimits& limits, int32_t version)
{
    // The flag makes a limit block 20 bytes instead of the 16 of version 0. Nothing in the block
    // tells which it is, so a reader has to go by the version in the header.
    if (version > 0)
        stream.WriteInt32(limits.enabled);
    for (float value : {limits.low, limits.high, limits.further1, limits.further2})
        stream.WriteFloat(value);
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        // Each input character is looked at once, so the ampersand of an escape just added is not
        // escaped again. Apostrophes can stay as they are because the values stand in double
        // quotes.
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> MakeBodyFile(const BodyFile& file)
{
    kxMemoryWriteStream stream;
    WriteKX2Magic(stream);
    stream.WriteInt32(0);
    stream.WriteInt32(0);
    stream.WriteInt32(file.version);
    stream.WriteInt32(static_cast<int32_t>(file.joints.size()));
    for (const BodyJointEntry& joint : file.joints)
    {
        meshmaker::WriteText(stream, joint.parent);
        meshmaker::WriteText(stream, joint.child);
        stream.WriteFloat(joint.mass);
        stream.WriteInt32(joint.second);
        WriteLimits(stream, joint.limits1, file.version);
        WriteLimits(stream, joint.limits2, file.version);
    }
    if (file.version > 1)
    {
        // From version 2 the count is written even when it is zero, so an empty list still takes
        // four bytes.
        stream.WriteInt32(static_cast<int32_t>(file.moveFiles.size()));
        for (const std::string& name : file.moveFiles)
            meshmaker::WriteText(stream, name);
    }
    return stream.Bytes();
}

std::string MakeMoveFile(const std::vector<MoveAttributes>& elements)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Moves>\n";
    for (const MoveAttributes& attributes : elements)
    {
        xml += "  <Move";
        for (const auto& [name, value] : attributes)
            xml += " " + name + "=\"" + Escaped(value) + "\"";
        xml += "/>\n";
    }
    return xml + "</Moves>\n";
}

} // namespace figuremaker
