// The status menu as the core keeps it: its entries in order, each of a kind fixed when it is
// added and each with the command it runs. The port is shown the whole list each time; a choice
// comes back naming the entry by its place in the list last shown, and the model runs that
// entry's command.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace vesko::menu {

class MenuModel {
public:
    // An entry's place in the model; it keeps it until the model is cleared.
    using Entry = std::size_t;
    using Command = std::function<void()>;

    void clear()
    {
        m_entries.clear();
        m_commands.clear();
    }

    // Adds an entry that runs `command` when chosen; its `command` field names it for the port.
    Entry add(platform::MenuEntry entry, Command command = {})
    {
        m_entries.push_back(std::move(entry));
        m_commands.push_back(std::move(command));
        return m_entries.size() - 1;
    }
    Entry addSeparator()
    {
        platform::MenuEntry separator;
        separator.kind = platform::MenuItemKind::separator;
        return add(std::move(separator));
    }

    platform::MenuEntry& operator[](Entry entry) { return m_entries[entry]; }
    const platform::MenuEntry& operator[](Entry entry) const { return m_entries[entry]; }
    bool holds(std::size_t index) const { return index < m_entries.size(); }

    const std::vector<platform::MenuEntry>& entries() const { return m_entries; }

    // Runs the command of the entry at `index` where it can be chosen (shown and enabled). The
    // command may compose the model anew, so it runs from a copy.
    void choose(std::size_t index) const
    {
        if (!holds(index) || !m_entries[index].enabled || m_entries[index].hidden || !m_commands[index])
            return;
        Command command = m_commands[index];
        command();
    }

private:
    std::vector<platform::MenuEntry> m_entries;
    std::vector<Command> m_commands;
};

} // namespace vesko::menu
