/*
 * Keeps what the core last set on its menu and status item, and records the calls in the trace.
 * show() replaces the list of entries that describe(), entryTitled() and the platform's menu
 * events then read, so an index is valid only until the next show().
 */
#include "platform/sim/status_menu.h"

#include "platform/sim/services.h"

#include <algorithm>

namespace vesko::platform::sim {

SimMenu::SimMenu(Trace& trace)
    : m_trace(trace)
{
}

void SimMenu::setDelegate(MenuDelegate* newDelegate)
{
    // The delegate is a borrowed pointer: it must outlive its use here or be removed by passing
    // nullptr.
    m_trace.call(newDelegate ? "menu.setDelegate" : "menu.setDelegate none");
    delegate = newDelegate;
}

void SimMenu::show(const std::vector<MenuEntry>& shown)
{
    m_trace.call("menu.show " + std::to_string(shown.size()) + " entries");
    for (const MenuEntry& entry : shown) {
        // A misplaced check mark is only reported. The entry is stored unchanged, and describe()
        // leaves out its " on".
        if (entry.checked && entry.kind != MenuItemKind::check && entry.kind != MenuItemKind::radio)
            m_trace.warning("menu.show a check mark on a plain entry: " + entry.title);
    }
    entries = shown;
}

std::vector<std::string> SimMenu::describe() const
{
    std::vector<std::string> lines;
    for (const MenuEntry& item : entries) {
        if (item.hidden)
            continue;
        // Numbers come from the lines written so far, so separators use one up and hidden entries
        // do not. After two hidden entries, a checked, enabled check entry "Sound" with key "s"
        // reads "1 Sound on key=s", although its index is 2.
        std::string line = std::to_string(lines.size() + 1);
        if (item.kind == MenuItemKind::separator) {
            lines.push_back(line + " -");
            continue;
        }
        line += " " + item.title;
        if (!canChoose(item))
            line += " disabled";
        if (item.checked && (item.kind == MenuItemKind::check || item.kind == MenuItemKind::radio))
            line += " on";
        if (!item.keyEquivalent.empty())
            line += " key=" + item.keyEquivalent;
        // The one entry whose command goes on to the update controller.
        if (item.command == "checkForUpdates")
            line += " target=updater";
        if (item.choice)
            line += " object=" + formatValue(*item.choice);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool SimMenu::canChoose(const MenuEntry& entry) const
{
    // Hidden entries are not ruled out here; chooseMenuEntry() relies on entryTitled() having
    // skipped them.
    return entry.enabled;
}

std::optional<std::size_t> SimMenu::entryTitled(const std::string& title) const
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& entry = entries[i];
        // Titles must match exactly, and of several equal ones the first wins, even if it is
        // disabled and a later one is not.
        if (!entry.hidden && entry.kind != MenuItemKind::separator && entry.title == title)
            return i;
    }
    return std::nullopt;
}

SimStatusItem::SimStatusItem(Trace& trace, const World& world)
    : m_trace(trace)
    , m_world(world)
{
}

bool SimStatusItem::isShown() const
{
    // Read from the world at each call, so a change to tray shows in the next answer.
    m_trace.call("statusItem.isShown", "->", m_world.tray);
    return m_world.tray;
}

void SimStatusItem::setImage(const Image& newImage)
{
    m_trace.record("status",
        "image " + newImage.name + " " + formatNumber(newImage.width) + "x" + formatNumber(newImage.height));
    image = newImage;
}

void SimStatusItem::setTitle(const std::string& newTitle)
{
    m_trace.record("status", "title " + newTitle);
    title = newTitle;
}

void SimStatusItem::setToolTip(const std::string& newToolTip)
{
    m_trace.record("status", "tooltip " + newToolTip);
    toolTip = newToolTip;
}

void SimStatusItem::setMenu(std::shared_ptr<Menu> newMenu)
{
    m_trace.call(newMenu ? "statusItem.setMenu" : "statusItem.setMenu none");
    // Shares ownership, which keeps the menu reachable for statusMenu(); passing null releases it.
    menu = std::move(newMenu);
}

} // namespace vesko::platform::sim
