/*
 * Keeps the lobby web host, beacon address and game port in one shared settings object. Values
 * arrive from environment variables or console commands and pass through the same setter for each
 * setting, which checks the text and stores it only when valid. A refused value logs a warning and
 * leaves the old setting in place.
 */
#include "frontend/lobby/NetSettings.h"

#include "engine/ConsoleCommand.h"
#include "engine/MLP.h"
#include "engine/core/Log.h"
#include "engine/platform/Socket.h"

#include <cstdlib>

namespace
{
bool ParsePort(const kxString& text, int* port)
{
    if (text.IsEmpty())
        return false;
    // Digits only, so "+80" and "80 " are refused. The caller's port is written on success alone,
    // which lets SplitHostAndPort keep its default.
    for (int i = 0; i < text.Length(); ++i)
    {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    const int32_t value = text.ToInt();
    if (value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

bool SetLobbyHost(const kxString& text)
{
    // Host and port serve only as a check; the setting keeps the whole text, such as "name:8080".
    kxString host;
    int port = 0;
    if (!SplitHostAndPort(text, 80, &host, &port))
    {
        kxLog::Warning("Lobby web host \"%s\" refused: expected name or name:port", text);
        return false;
    }
    GetNetSettings().lobbyHost = text;
    return true;
}

bool SetBeaconAddress(const kxString& text)
{
    // The broadcast address is accepted by its exact text, even if the parser returns kxNoAddress
    // for it.
    if (ParseIPv4Address(text.ToNarrow()) == kxNoAddress && text != kxString(u"255.255.255.255"))
    {
        kxLog::Warning("Beacon address \"%s\" refused: expected a dotted IPv4 address", text);
        return false;
    }
    GetNetSettings().beaconAddress = text;
    return true;
}

bool SetGamePort(const kxString& text)
{
    int port = 0;
    if (!ParsePort(text, &port))
    {
        kxLog::Warning("Game port \"%s\" refused: expected a number from 1 to 65535", text);
        return false;
    }
    GetNetSettings().gamePort = port;
    return true;
}

// WORD without an argument logs the setting, with one sets it.
class kxNetSettingCommand : public kxConsoleCommand
{
public:
    using Setter = bool (*)(const kxString&);
    using Getter = kxString (*)();

    kxNetSettingCommand(const char16_t* word, Getter getter, Setter setter)
        : kxConsoleCommand(word), m_getter(getter), m_setter(setter)
    {
    }

    void Execute(const kxString& argument) override
    {
        // An argument of blanks counts as none and just prints the setting. After a refusal
        // nothing is printed here, as the setter has already logged it.
        const kxString value = argument.Trim();
        if (!value.IsEmpty() && !m_setter(value))
            return;
        kxLog::Print("%s %s", name, m_getter());
    }

private:
    Getter m_getter;
    Setter m_setter;
};

kxNetSettingCommand g_lobbyHostCommand(u"LOBBYHOST", [] { return GetNetSettings().lobbyHost; }, SetLobbyHost);
kxNetSettingCommand g_beaconAddressCommand(u"BEACONADDRESS", [] { return GetNetSettings().beaconAddress; },
                                           SetBeaconAddress);
kxNetSettingCommand g_gamePortCommand(u"GAMEPORT", [] { return FormatWide("%d", GetNetSettings().gamePort); },
                                      SetGamePort);
} // namespace

kxNetSettings& GetNetSettings()
{
    // Created on first use, so it does not depend on the order in which globals are initialised.
    static kxNetSettings settings;
    return settings;
}

bool SplitHostAndPort(const kxString& text, int defaultPort, kxString* host, int* port)
{
    // A result equal to the length means no colon. "host:8080" gives "host" and 8080, "host" keeps
    // the default port, and "host:" and ":80" are refused.
    const int colon = text.FindChar(u':');
    const kxString name = text.Mid(0, colon);
    int value = defaultPort;
    if (colon < text.Length() && !ParsePort(text.MidToEnd(colon + 1), &value))
        return false;
    if (name.IsEmpty())
        return false;
    *host = name;
    *port = value;
    return true;
}

void ReadNetSettingsFromEnvironment()
{
    // An unset variable is skipped and keeps the current value.
    if (const char* lobbyHost = std::getenv("KX_LOBBY_HOST"))
        SetLobbyHost(kxString::FromUtf8(lobbyHost));
    if (const char* beaconAddress = std::getenv("KX_BEACON_ADDRESS"))
        SetBeaconAddress(kxString::FromUtf8(beaconAddress));
    if (const char* gamePort = std::getenv("KX_GAME_PORT"))
        SetGamePort(kxString::FromUtf8(gamePort));
}

void RegisterNetSettingsCommands(kxMLP& mlp)
{
    // The commands are passed by address; they are globals and so last until the program ends.
    mlp.RegisterCommand(&g_lobbyHostCommand);
    mlp.RegisterCommand(&g_beaconAddressCommand);
    mlp.RegisterCommand(&g_gamePortCommand);
}
