/*
 * Writes log lines as paragraphs of an RTF document that is closed again after each write. Both
 * constructors settle whether the stream is usable and then write the header, whose last three
 * bytes close the document. Each printed line backs over those bytes, adds its paragraph and puts
 * them back. The \cf numbers in the paragraphs count on the order of the colour table in the
 * header.
 */
#include "engine/RTFConsole.h"

#include "engine/files/Stream.h"
#include "engine/math/Math.h"

namespace
{
// The table's entries 1 to 7; entry 0 is the reader's default colour.
const kxColour kTableColours[7] = {kxColour::Red,  kxColour::Green,   kxColour::Yellow, kxColour::Blue,
                                   kxColour::Cyan, kxColour::Magenta, kxColour::Black};

std::string Number(int value)
{
    return std::to_string(value);
}

void Write(kxWriteStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}
}

std::string kxRTFConsole::Header()
{
    std::string header = "{\\rtf1\r\n{\\colortbl;";
    for (const kxColour& colour : kTableColours)
    {
        // Scales 0..1 to 0..255 and drops the fraction, so 0.5 gives 127.
        header += "\\red" + Number(static_cast<int>(colour.r * 255.0f));
        header += "\\green" + Number(static_cast<int>(colour.g * 255.0f));
        header += "\\blue" + Number(static_cast<int>(colour.b * 255.0f)) + ";";
    }
    header += "}\r\n}\r\n";
    return header;
}

// For example, ^1Hi{ becomes \cf0 \cf1 Hi\{\par and a line end. An embedded zero character ends
// the text early.
std::string kxRTFConsole::Paragraph(const kxString& text)
{
    kxString out = u"\\cf0 ";
    const int length = text.Length();
    for (int i = 0; i < length && text[i] != 0; ++i)
    {
        const char16_t c = text[i];
        // A caret that ends the text has no partner, so it falls through and is written as itself.
        if (c == u'^' && i + 1 < length && text[i + 1] != 0)
        {
            const char16_t code = text[++i];
            if (code == u'^')
                out += u'^';
            else if (code >= u'0' && code <= u'7')
                out += kxString(FormatWide("\\cf%d ", static_cast<int>(code - u'0')));
            // Any other pair is dropped, as the screen drops it.
            continue;
        }
        if (c == u'\\' || c == u'{' || c == u'}')
            out += u'\\';
        out += c;
    }
    out += u"\\par\r\n";
    return out.ToNarrow();
}

kxRTFConsole::kxRTFConsole(const kxString& path)
{
    m_name = u"kxEngine RTF console";
    auto file = std::make_unique<kxFileWriteStream>(path);
    // Asked before the move below, which leaves the local pointer null.
    m_usable = file->IsOpen();
    m_stream = std::move(file);
    WriteHeader();
}

kxRTFConsole::kxRTFConsole(std::unique_ptr<kxWriteStream> stream) : m_stream(std::move(stream))
{
    m_name = u"kxEngine RTF console";
    m_usable = m_stream != nullptr;
    WriteHeader();
}

kxRTFConsole::~kxRTFConsole()
{
    // Runs before the stream member is destroyed, so the log lets go of the target while it can
    // still print.
    if (m_log != nullptr)
        m_log->RemoveTarget(this);
}

void kxRTFConsole::WriteHeader()
{
    if (!m_usable)
        return;
    Write(*m_stream, Header());
    m_stream->Flush();
}

void kxRTFConsole::Print(const kxString& text)
{
    if (!m_usable)
        return;
    // Back over the final "}\r\n", so the document is closed again after the new paragraph.
    m_stream->Skip(-3);
    Write(*m_stream, Paragraph(text) + "}\r\n");
    m_stream->Flush();
}
