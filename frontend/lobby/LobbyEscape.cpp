/*
 * Turns byte blocks into the "$"-escaped text of the lobby web service and back. The two functions
 * are independent and keep no state; each reports trouble through flags in its result, so a caller
 * checks those before using the text or bytes.
 */
#include "frontend/lobby/LobbyEscape.h"

namespace
{
// Gives -1 for a character that is no hexadecimal digit, so LobbyUnescape can tell a bad pair from
// the digit 0.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

kxLobbyEscaped LobbyEscape(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    kxLobbyEscaped result;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t byte = bytes[i];
        const bool plain = byte >= 32 && byte <= 126 && byte != '$';
        // The size is tested before anything is appended, so the text may be exactly 1024
        // characters long; at 1022, a byte needing three is refused and the text is emptied.
        if (result.text.size() + (plain ? 1 : 3) > kxLobbyBlockLimit)
        {
            result.text.clear();
            result.overLimit = true;
            return result;
        }
        if (plain)
        {
            result.text += static_cast<char>(byte);
            continue;
        }
        result.text += '$';
        result.text += kDigits[byte >> 4];
        result.text += kDigits[byte & 0x0F];
    }
    return result;
}

kxLobbyUnescaped LobbyUnescape(std::string_view text)
{
    kxLobbyUnescaped result;
    size_t i = 0;
    while (i < text.size())
    {
        uint8_t byte = static_cast<uint8_t>(text[i]);
        // "$41" gives 4 * 16 + 1 = 65, the letter "A".
        if (byte == '$')
        {
            if (i + 1 < text.size() && text[i + 1] == 'Z')
            {
                result.ended = true;
                break;
            }
            if (i + 2 >= text.size())
            {
                result.cutShort = true;
                break;
            }
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0)
                byte = static_cast<uint8_t>(high * 16 + low);
            i += 3; // a pair that is not hexadecimal is taken too; it stands for the "$"
        }
        else
        {
            ++i;
        }
        if (result.bytes.size() == kxLobbyBlockLimit)
        {
            result.overLimit = true;
            break;
        }
        result.bytes.push_back(byte);
    }
    return result;
}
