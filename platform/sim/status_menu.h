// The status item, its menu and the menu's entries. The menu is shown only when the port is
// asked to open it; choosing an entry sends its action to its target, as a click would.
#pragma once

#include "platform/platform.h"
#include "platform/sim/trace.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesko::platform::sim {

class SimMenuItem final : public MenuItem {
public:
    SimMenuItem(Trace& trace, MenuItemKind kind);

    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setTarget(MenuTarget* target) override;
    void setAction(MenuAction action) override;
    void setKeyEquivalent(const std::string& key) override;
    void setEnabled(bool enabled) override;
    void setChecked(bool checked) override;
    void setRepresentedObject(std::optional<Value> object) override;
    std::optional<Value> representedObject() const override;

    // What the entry holds now, for tests and for printing the menu.
    MenuItemKind kind;
    std::string currentTitle;
    MenuTarget* target = nullptr;
    MenuAction action = MenuAction::none;
    std::string keyEquivalent;
    bool enabled = true;
    int state = 0;
    std::optional<Value> object;

private:
    Trace& m_trace;
};

class SimMenu final : public Menu {
public:
    explicit SimMenu(Trace& trace);

    void setDelegate(MenuDelegate* delegate) override;
    std::shared_ptr<MenuItem> addItem(
        const std::string& title, MenuAction action, const std::string& key) override;
    void addItem(std::shared_ptr<MenuItem> item) override;
    void insertItem(std::shared_ptr<MenuItem> item, const MenuItem& after) override;
    void addSeparator() override;

    // An entry, or a separator (nullptr).
    std::vector<std::shared_ptr<MenuItem>> entries;
    MenuDelegate* delegate = nullptr;

    // The lines "N TITLE[ disabled][ on][ key=K][ target=updater]" and "N -", numbered from 1.
    std::vector<std::string> describe() const;
    // Whether a user can choose the entry.
    bool canChoose(const SimMenuItem& item) const;
    // The first entry titled `title`; nullptr when there is none.
    std::shared_ptr<MenuItem> entryTitled(const std::string& title) const;

private:
    Trace& m_trace;
};

class SimStatusItem final : public StatusItem {
public:
    explicit SimStatusItem(Trace& trace);

    void setImage(const Image& image) override;
    void setTitle(const std::string& title) override;
    void setToolTip(const std::string& toolTip) override;
    void setMenu(std::shared_ptr<Menu> menu) override;

    std::optional<Image> image;
    std::string title;
    std::string toolTip;
    std::shared_ptr<Menu> menu;

private:
    Trace& m_trace;
};

} // namespace vesko::platform::sim
