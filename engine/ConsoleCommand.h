// kxConsoleCommand: one console command word and what it does.
//
// A command object is registered with an MLP (kxMLP::RegisterCommand), which becomes its owner;
// the console line "WORD argument" runs Execute with the argument text. Names are upper-case
// words, because the console upper-cases every line before dispatch.
//
// Also here: the argument rules the engine's commands share (boolean switches, numbers).
// Command objects are not deleted through this base: the engine's live until the process ends.
#pragma once

#include "engine/core/String.h"

class kxMLP;

class kxConsoleCommand
{
public:
    explicit kxConsoleCommand(kxString commandName) : name(std::move(commandName)) {}
    kxConsoleCommand(const kxConsoleCommand&) = delete;
    kxConsoleCommand& operator=(const kxConsoleCommand&) = delete;

    virtual void Execute(const kxString& argument) = 0;

    kxMLP* owner = nullptr; // set by RegisterCommand
    kxString name;

protected:
    ~kxConsoleCommand() = default;
};

// Boolean argument rule: leading blanks skipped; '0' gives false, '1' true, anything else (or
// nothing) the opposite of current.
bool ConsoleBooleanArgument(const kxString& argument, bool current);
// Number argument: leading white space skipped, text that is not a number gives 0 (never
// consults the process locale).
float ConsoleNumberArgument(const kxString& argument);
