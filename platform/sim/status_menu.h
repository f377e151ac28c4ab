// The status item, its menu and the menu's entries. The menu is shown only when the port is
// asked to open it; choosing an entry names it to the menu's delegate, as a click would.
#pragma once

#include "platform/platform.h"
#include "platform/sim/trace.h"
#include "platform/sim/world.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesko::platform::sim {

class SimMenu final : public Menu {
public:
    explicit SimMenu(Trace& trace);

    void setDelegate(MenuDelegate* delegate) override;
    void show(const std::vector<MenuEntry>& entries) override;

    // The entries last shown, hidden ones included, in order.
    std::vector<MenuEntry> entries;
    MenuDelegate* delegate = nullptr;

    // The lines "N TITLE[ disabled][ on][ key=K][ target=updater][ object=VALUE]" and "N -" of
    // the entries not hidden, numbered from 1.
    std::vector<std::string> describe() const;
    // Whether a user can choose the entry.
    bool canChoose(const MenuEntry& entry) const;
    // The index of the first entry shown titled `title`; none when there is none.
    std::optional<std::size_t> entryTitled(const std::string& title) const;

private:
    Trace& m_trace;
};

class SimStatusItem final : public StatusItem {
public:
    SimStatusItem(Trace& trace, const World& world);

    void setImage(const Image& image) override;
    void setTitle(const std::string& title) override;
    void setToolTip(const std::string& toolTip) override;
    void setMenu(std::shared_ptr<Menu> menu) override;
    bool isShown() const override;
    // The platform the simulator stands for shows status items in its menu bar.
    std::string placeName() const override { return "the menu bar"; }

    std::optional<Image> image;
    std::string title;
    std::string toolTip;
    std::shared_ptr<Menu> menu;

private:
    Trace& m_trace;
    const World& m_world;
};

} // namespace vesko::platform::sim
