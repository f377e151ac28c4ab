/*
 * Composes the status menu's list of entries and hands it to the platform's menu, each time as a
 * whole. Composing clears the model and records afresh the places of the entries that change, so
 * marks and titles are set only after it and are lost with the next one. On opening, the
 * application first updates itself, then one snapshot of its state feeds both the composing and
 * the marks. A choice returns as a place in the model, which runs the command stored there.
 */
#include "menu/status_menu.h"

#include "platform/bundle_info.h"
#include "platform/value_read.h"

namespace vesko::menu {

namespace {
    constexpr double kStatusImagePoints = 17;
}

StatusMenu::StatusMenu(platform::Platform& platform, std::string name, platform::UpdateController& updater,
    MenuCommands commands, std::function<MenuState()> state, std::function<void()> willOpen)
    : m_platform(platform)
    , m_name(std::move(name))
    , m_updater(updater)
    , m_commands(std::move(commands))
    , m_state(std::move(state))
    , m_willOpen(std::move(willOpen))
{
}

void StatusMenu::build()
{
    // The calls below depend on their order: the entries must exist before they are shown, and the
    // local pointer keeps the menu alive until the status item takes it over, since `statusMenu`
    // is only a weak reference.
    statusItem = m_platform.makeStatusItem();
    if (std::optional<platform::Image> image = m_platform.bundle().imageNamed("ZovoDize")) {
        image->width = kStatusImagePoints;
        image->height = kStatusImagePoints;
        statusItem->setImage(*image);
    } else {
        statusItem->setTitle(m_name);
    }
    statusItem->setToolTip(m_name);

    compose(m_state());

    std::shared_ptr<platform::Menu> menu = m_platform.makeMenu();
    menu->setDelegate(this);
    statusMenu = menu;
    show();
    statusItem->setMenu(std::move(menu));
}

// Every place recorded earlier is void once the model is cleared. This does not show the result:
// until `show()` follows, the port still displays the old list, whose places may no longer match
// the model.
void StatusMenu::compose(const MenuState& state)
{
    using platform::MenuItemKind;
    MenuModel& entries = statusEntries;
    entries.clear();
    entries.add({ .title = m_name + " " + platform::shortVersion(m_platform.bundle()).value_or(""),
        .enabled = false });
    entries.addSeparator();

    entries.add({ .title = "Show Wallpaper", .command = "peek" }, m_commands.peek);
    pauseItem = entries.add({ .title = "Pause Wallpaper", .command = "togglePause" }, m_commands.togglePause);
    // Offered only on a desktop whose icons lie on a window of their own.
    aboveIconsItem = entries.add({ .kind = MenuItemKind::check,
                                     .title = "Show Above Desktop Icons",
                                     .command = "toggleAboveDesktopIcons",
                                     .hidden = !state.desktopIconsFound },
        m_commands.toggleAboveDesktopIcons);
    entries.add({ .title = "Reload Wallpaper", .command = "reload" }, m_commands.reload);

    // The scenes, a section of their own where there is more than the bundle's; the mark of the
    // one shown is set each time the menu opens.
    sceneItems.clear();
    // A single scene leaves `sceneItems` empty. With two, the separator takes place 6 and the
    // scenes 7 and 8, after the six entries from the title to "Reload Wallpaper".
    if (state.scenes.size() > 1) {
        entries.addSeparator();
        for (const Choice& offered : state.scenes) {
            // The command holds its own copies of the callback and the name, as `state` may be
            // gone by the time the entry is chosen.
            sceneItems.push_back(entries.add({ .kind = MenuItemKind::radio,
                                                 .title = offered.title,
                                                 .command = "pickScene",
                                                 .choice = offered.name },
                [pick = m_commands.pickScene, name = offered.name] { pick(name); }));
        }
    }

    // The scene's own entries, a section after the wallpaper's controls: its camera views, and
    // its sound where the scene is the user's.
    viewItems.clear();
    if (!state.views.empty() || state.ownSound)
        entries.addSeparator();
    for (const Choice& view : state.views) {
        viewItems.push_back(entries.add(
            { .kind = MenuItemKind::radio, .title = view.title, .command = "pickView", .choice = view.name },
            [pick = m_commands.pickView, name = view.name] { pick(name); }));
    }
    // Added even when hidden, so that `soundItem` is a valid place after every composing and can
    // be marked without a check.
    soundItem = entries.add({ .kind = MenuItemKind::check,
                                .title = "Play Sound",
                                .command = "toggleSound",
                                .hidden = !state.ownSound },
        m_commands.toggleSound);
    if (!sceneItems.empty() || !viewItems.empty() || state.ownSound)
        entries.addSeparator();

    loginItem
        = entries.add({ .kind = MenuItemKind::check, .title = "Open at Login", .command = "toggleLogin" },
            [this] { toggleLogin(); });
    // The update controller's check: the core runs it when the entry is chosen.
    entries.add({ .title = "Check for Updates\u2026", .command = "checkForUpdates" },
        [this] { m_updater.checkForUpdates(); });
    autoItem = entries.add(
        { .kind = MenuItemKind::check, .title = "Automatic Updates", .command = "toggleUpdates" },
        [this] { toggleUpdates(); });
    entries.addSeparator();
    entries.add({ .title = "Quit " + m_name, .command = "quit", .keyEquivalent = "q" }, m_commands.quit);
}

void StatusMenu::show()
{
    // Does nothing before `build()` has made the menu, or once its owner has let it go.
    if (std::shared_ptr<platform::Menu> menu = statusMenu.lock())
        menu->show(statusEntries.entries());
}

void StatusMenu::offerAboveDesktopIcons()
{
    // Before the first composing the place is 0 and the model is empty, so this returns.
    if (!statusEntries.holds(aboveIconsItem))
        return;
    statusEntries[aboveIconsItem].hidden = false;
    show();
}

void StatusMenu::menuWillOpen()
{
    // `autoItem` is the last place recorded in composing; if the model holds it, it holds the
    // others used below.
    if (!statusEntries.holds(autoItem))
        return;
    // Scenes installed or removed since the last opening show now.
    m_willOpen();
    const MenuState state = m_state();
    compose(state);
    statusEntries[pauseItem].title = state.paused ? "Resume Wallpaper" : "Pause Wallpaper";
    statusEntries[autoItem].checked
        = m_updater.automaticallyChecksForUpdates() && m_updater.automaticallyDownloadsUpdates();
    statusEntries[loginItem].checked
        = m_platform.loginItemService().status() == platform::LoginItemStatus::enabled;
    statusEntries[aboveIconsItem].checked = state.aboveDesktopIcons;
    for (MenuModel::Entry entry : sceneItems) {
        platform::MenuEntry& item = statusEntries[entry];
        // A choice that holds no text reads as none, which equals no name, so the entry stays
        // unmarked.
        item.checked = platform::valueAs<std::string>(item.choice) == state.scene;
    }
    statusEntries[soundItem].checked = state.soundOn;
    for (MenuModel::Entry entry : viewItems) {
        platform::MenuEntry& item = statusEntries[entry];
        item.checked = platform::valueAs<std::string>(item.choice) == state.view;
    }
    show();
}

void StatusMenu::menuEntryChosen(std::size_t index)
{
    statusEntries.choose(index);
}

void StatusMenu::toggleLogin()
{
    // Any status but enabled leads to registering, one that still awaits approval included.
    platform::LoginItemService& service = m_platform.loginItemService();
    std::optional<std::string> failure = service.status() == platform::LoginItemStatus::enabled
        ? service.unregisterService()
        : service.registerService();
    if (failure) {
        m_platform.application().runModal({ "Open at Login", *failure, {}, false, {} });
        return;
    }
    // The status is read again because registering can succeed and still leave the item waiting
    // for the user's approval.
    if (service.status() == platform::LoginItemStatus::requiresApproval)
        service.openSystemSettingsLoginItems();
}

void StatusMenu::toggleUpdates()
{
    // One switch over both flags: a mixed state is turned fully on.
    bool bothOn = m_updater.automaticallyChecksForUpdates() && m_updater.automaticallyDownloadsUpdates();
    // Both setters use the value read before either ran: with checks on and downloads off,
    // `bothOn` is false and both become on; the next choice turns both off.
    m_updater.setAutomaticallyChecksForUpdates(!bothOn);
    m_updater.setAutomaticallyDownloadsUpdates(!bothOn);
}

} // namespace vesko::menu
