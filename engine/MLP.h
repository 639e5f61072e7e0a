// kxMLP: a main-loop process, i.e. one screen of the program (the game screen, each menu, the
// loading screen, the graphical console, and the engine object itself).
//
// The engine keeps the current MLP and a stack of covered ones and drives them through the
// seven virtual operations below (all empty here). Each MLP also owns a map of console commands;
// a line typed on the console is offered to the stacked MLPs, the current one, the engine and the
// console in a fixed order (kxEngine::DispatchCommandLine).
//
// The one thing to know: the MLP does not own its commands. Registering stores a pointer; the
// command objects outlive the map or unregister themselves.
#pragma once

#include <cstdint>
#include <map>

#include "engine/core/String.h"

class kxConsoleCommand;

// Bits of kxMLP::flags.
enum kxMLPFlags : uint32_t
{
    kxMLP_OwnInputStep = 1u << 0,      // runs the engine's input step itself, once per fixed tick
    kxMLP_UpdateWhenCovered = 1u << 1, // updated while covered by another screen
    kxMLP_StayWhenCovered = 1u << 2,   // stays on the stack while covered
};

class kxMLP
{
public:
    kxMLP();
    // Renames the MLP "Destroyed MLP" first; the command objects are not deleted.
    virtual ~kxMLP();
    kxMLP(const kxMLP&) = delete;
    kxMLP& operator=(const kxMLP&) = delete;

    // The frame time is the engine's smoothed frame time.
    virtual void Input() {}
    virtual void Update() {}
    virtual void Render() {}
    // The MLP becomes current / stops being current.
    virtual void Open() {}
    virtual void Close() {}
    // It is taken off the engine's stack.
    virtual void Removed() {}

    // Inserts the command under its name and makes this MLP its owner. A name already in the map
    // keeps its entry (the new command still gets this owner).
    void RegisterCommand(kxConsoleCommand* command);
    // Erases the entry under the command's name when that entry is this command; clears the
    // command's owner.
    void UnregisterCommand(kxConsoleCommand* command);
    // Exact, case-sensitive lookup; runs the command with the argument. False when unknown.
    bool ExecuteCommand(const kxString& word, const kxString& argument);

    const std::map<kxString, kxConsoleCommand*>& GetCommands() const { return m_commands; }

    float activeTime = 0.0f; // seconds since it last became current
    float fade = 0.0f;       // 0..1; 1.0 or more is fully shown
    kxString name = u"Unknown MLP";
    uint32_t flags = 0; // kxMLPFlags

private:
    std::map<kxString, kxConsoleCommand*> m_commands; // ordered by UTF-16 code units
};
