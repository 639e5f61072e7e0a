// Helpers for tests that run a second program beside the one in the test process: a port free
// on 127.0.0.1, and this test binary started again to run one named test as the peer.
//
// The peer gets the caller's environment without its KX_, GTEST_ and SDL_ variables, the
// headless SDL drivers, and the variables the caller adds (its role, where to write what it saw,
// the game port): so nothing it does leaves the machine or opens a window.
#pragma once

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

// The button code the scripted mouse presses for its left button.
constexpr int32_t kMouseLeft = 255;

// A variable of the environment a peer was started with, or "" when it is not set.
inline std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The "name=value" lines a peer wrote of what it saw, by name.
inline std::map<std::string, std::string> ReadResult(const std::string& path)
{
    std::map<std::string, std::string> result;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            result[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return result;
}

// A TCP and UDP port free on 127.0.0.1 now; 0 when none was found.
inline int FreeLoopbackPort()
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(tcp, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(tcp);
            continue;
        }
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const bool udpFree = bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(udp);
        close(tcp);
        if (udpFree)
            return ntohs(address.sin_port);
    }
    return 0;
}

// This binary again, running only the test `filter` names; its process id, or -1.
inline pid_t StartTestPeer(const std::string& filter, std::vector<std::string> variables)
{
    variables.push_back("SDL_VIDEODRIVER=offscreen");
    variables.push_back("SDL_AUDIODRIVER=dummy");
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string variable = *entry;
        if (variable.rfind("KX_", 0) != 0 && variable.rfind("GTEST_", 0) != 0 && variable.rfind("SDL_", 0) != 0)
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filterArgument = "--gtest_filter=" + filter;
    char* argv[] = {self.data(), filterArgument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}
