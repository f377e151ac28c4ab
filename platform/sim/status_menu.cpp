#include "platform/sim/status_menu.h"

#include "platform/sim/services.h"

#include <algorithm>

namespace vesko::platform::sim {

SimMenuItem::SimMenuItem(Trace& trace, MenuItemKind itemKind)
    : kind(itemKind)
    , m_trace(trace)
{
}

void SimMenuItem::setTitle(const std::string& title)
{
    m_trace.call("menuItem.setTitle " + title);
    currentTitle = title;
}

std::string SimMenuItem::title() const
{
    m_trace.call("menuItem.title -> " + currentTitle);
    return currentTitle;
}

void SimMenuItem::setTarget(MenuTarget* newTarget)
{
    m_trace.call("menuItem.setTarget " + currentTitle + (newTarget ? "" : " none"));
    target = newTarget;
}

void SimMenuItem::setAction(MenuAction newAction)
{
    m_trace.call("menuItem.setAction " + currentTitle + " " + std::string(menuActionName(newAction)));
    action = newAction;
}

void SimMenuItem::setKeyEquivalent(const std::string& key)
{
    m_trace.call("menuItem.setKeyEquivalent " + currentTitle + " " + key);
    keyEquivalent = key;
}

void SimMenuItem::setEnabled(bool value)
{
    m_trace.call("menuItem.setEnabled " + currentTitle + (value ? " true" : " false"));
    enabled = value;
}

void SimMenuItem::setChecked(bool checked)
{
    // The platform's own state values: 1 for a check mark, 0 for none.
    const int value = checked ? 1 : 0;
    m_trace.call("menuItem.setState " + currentTitle + " " + std::to_string(value));
    if (kind != MenuItemKind::check)
        m_trace.warning("menuItem.setChecked on a plain entry: " + currentTitle);
    state = value;
}

void SimMenuItem::setRepresentedObject(std::optional<Value> value)
{
    m_trace.call(
        "menuItem.setRepresentedObject " + currentTitle + " " + (value ? formatValue(*value) : "none"));
    object = std::move(value);
}

std::optional<Value> SimMenuItem::representedObject() const
{
    m_trace.call(
        "menuItem.representedObject " + currentTitle + " -> " + (object ? formatValue(*object) : "none"));
    return object;
}

SimMenu::SimMenu(Trace& trace)
    : m_trace(trace)
{
}

void SimMenu::setDelegate(MenuDelegate* newDelegate)
{
    m_trace.call(newDelegate ? "menu.setDelegate" : "menu.setDelegate none");
    delegate = newDelegate;
}

std::shared_ptr<MenuItem> SimMenu::addItem(
    const std::string& title, MenuAction action, const std::string& key)
{
    m_trace.call("menu.addItem " + title + " " + std::string(menuActionName(action)) + " key=" + key);
    auto item = std::make_shared<SimMenuItem>(m_trace, MenuItemKind::plain);
    item->currentTitle = title;
    item->action = action;
    item->keyEquivalent = key;
    entries.push_back(item);
    return item;
}

void SimMenu::addItem(std::shared_ptr<MenuItem> item)
{
    if (!item) {
        m_trace.warning("menu.addItem with no item");
        return;
    }
    m_trace.call("menu.addItem existing");
    entries.push_back(std::move(item));
}

void SimMenu::insertItem(std::shared_ptr<MenuItem> item, const MenuItem& after)
{
    if (!item) {
        m_trace.warning("menu.insertItem with no item");
        return;
    }
    m_trace.call("menu.insertItem existing");
    auto at = std::find_if(
        entries.begin(), entries.end(), [&](const auto& entry) { return entry.get() == &after; });
    entries.insert(at == entries.end() ? at : at + 1, std::move(item));
}

void SimMenu::addSeparator()
{
    m_trace.call("menu.addSeparator");
    entries.push_back(nullptr);
}

std::vector<std::string> SimMenu::describe() const
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string line = std::to_string(i + 1);
        auto* item = dynamic_cast<SimMenuItem*>(entries[i].get());
        if (!item) {
            lines.push_back(line + " -");
            continue;
        }
        line += " " + item->currentTitle;
        if (!canChoose(*item))
            line += " disabled";
        if (item->state == 1)
            line += " on";
        if (!item->keyEquivalent.empty())
            line += " key=" + item->keyEquivalent;
        if (dynamic_cast<UpdateController*>(item->target))
            line += " target=updater";
        if (item->object)
            line += " object=" + formatValue(*item->object);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool SimMenu::canChoose(const SimMenuItem& item) const
{
    return item.enabled;
}

std::shared_ptr<MenuItem> SimMenu::entryTitled(const std::string& title) const
{
    for (const auto& entry : entries) {
        auto* item = dynamic_cast<SimMenuItem*>(entry.get());
        if (item && item->currentTitle == title)
            return entry;
    }
    return nullptr;
}

SimStatusItem::SimStatusItem(Trace& trace)
    : m_trace(trace)
{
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
    menu = std::move(newMenu);
}

} // namespace vesko::platform::sim
