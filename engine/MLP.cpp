#include "engine/MLP.h"

#include "engine/ConsoleCommand.h"

kxMLP::kxMLP() = default;

kxMLP::~kxMLP()
{
    name = u"Destroyed MLP";
    // Commands that outlive us must not point back at a destroyed owner.
    for (auto& entry : m_commands)
    {
        if (entry.second->owner == this)
            entry.second->owner = nullptr;
    }
}

void kxMLP::RegisterCommand(kxConsoleCommand* command)
{
    if (command == nullptr)
        return;
    m_commands.emplace(command->name, command);
    command->owner = this;
}

void kxMLP::UnregisterCommand(kxConsoleCommand* command)
{
    if (command == nullptr)
        return;
    // A duplicate that was never inserted must not take the registered command with it.
    auto found = m_commands.find(command->name);
    if (found != m_commands.end() && found->second == command)
        m_commands.erase(found);
    command->owner = nullptr;
}

bool kxMLP::ExecuteCommand(const kxString& word, const kxString& argument)
{
    auto found = m_commands.find(word);
    if (found == m_commands.end())
        return false;
    found->second->Execute(argument);
    return true;
}
