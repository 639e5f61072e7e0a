// LobbyEscape / LobbyUnescape: the escaped text form in which byte blocks travel to and from
// the lobby web service.
//
// A byte from 32 to 126 stands for itself, except "$" (36); every other byte, and "$", is "$"
// and two upper-case hexadecimal digits ("$%02X"). Reading, "$" takes the next two characters:
// "Z" as the first of them ends the data (what follows is ignored), two hexadecimal digits
// (either case) give one byte, any other pair gives the byte "$" itself. Every other character
// is copied as its low byte.
//
// The one thing to know: both directions stop at kxLobbyBlockLimit bytes of output, and say
// so; the lobby client refuses such a block rather than sending or using a cut one. A "$" with
// fewer than two characters after it is cut short: it ends the decoding, and the result says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes of output each direction produces at most (the largest real request, the escaped host
// update, is at most 363).
constexpr size_t kxLobbyBlockLimit = 1024;

struct kxLobbyEscaped
{
    std::string text;       // empty when there were no bytes, or when overLimit
    bool overLimit = false; // the escaped form would pass kxLobbyBlockLimit
};

struct kxLobbyUnescaped
{
    std::vector<uint8_t> bytes; // what was decoded, at most kxLobbyBlockLimit
    bool ended = false;         // a "$Z" ended the data
    bool cutShort = false;      // a "$" with fewer than two characters after it
    bool overLimit = false;     // more than kxLobbyBlockLimit bytes: decoding stopped there
};

kxLobbyEscaped LobbyEscape(const uint8_t* bytes, size_t count);
kxLobbyUnescaped LobbyUnescape(std::string_view text);
