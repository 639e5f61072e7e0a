// kxNetSettings: where the multiplayer screens send what leaves this machine.
//
// Three settings: the lobby web host ("name" or "name:port", port 80 when none), the address
// the host's LAN beacons go to (255.255.255.255, the whole local network, unless set) and the
// game port (24958: TCP connections and beacons). Start-up takes them from the environment
// (KX_LOBBY_HOST, KX_BEACON_ADDRESS, KX_GAME_PORT) when set there; the console commands
// LOBBYHOST, BEACONADDRESS and GAMEPORT show and change them while the game runs. Tests point
// all of them at 127.0.0.1 and a free port, so nothing they do leaves the machine.
//
// The one thing to know: a host reads them when it starts (StartLobbyHost) and a finder when it
// is made; a change applies to the next host, finder or request, not to a running one.
#pragma once

#include "engine/core/String.h"

#include <cstdint>

class kxMLP;

struct kxNetSettings
{
    kxString lobbyHost = u"localhost";
    kxString beaconAddress = u"255.255.255.255";
    int32_t gamePort = 24958;
};

kxNetSettings& GetNetSettings();

// Reads KX_LOBBY_HOST, KX_BEACON_ADDRESS and KX_GAME_PORT where set; a port outside 1..65535 or
// an address that does not parse is refused with a log line and the setting stays.
void ReadNetSettingsFromEnvironment();

// "name[:port]" split into name and port (defaultPort without a colon). False when the port is
// not a number from 1 to 65535 or the name is empty.
bool SplitHostAndPort(const kxString& text, int defaultPort, kxString* host, int* port);

// Registers LOBBYHOST, BEACONADDRESS and GAMEPORT with the MLP (each without an argument logs
// the value, with one sets it).
void RegisterNetSettingsCommands(kxMLP& mlp);
