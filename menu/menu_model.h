// The status menu as the core keeps it: its entries in order, each of a kind fixed when it is
// added. menu/status_menu.cpp composes them (anew when the scenes change), menuWillOpen
// (menu/commands.cpp) refreshes their state, and the port is shown the whole list each time; a
// choice comes back naming the entry by its place in the list last shown, and the core runs
// that entry's action.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace vesko::menu {

class MenuModel {
public:
    // An entry's place in the model; it keeps it until the model is cleared.
    using Entry = std::size_t;

    void clear() { m_entries.clear(); }

    Entry add(platform::MenuEntry entry)
    {
        m_entries.push_back(std::move(entry));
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

private:
    std::vector<platform::MenuEntry> m_entries;
};

} // namespace vesko::menu
