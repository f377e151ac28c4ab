// The frame-rate governor: the one place that decides the page's rate and sends it. Every event
// that can change what the page should do ends here: the power source, low-power mode and the
// thermal state (read at each evaluation, and every 15 seconds by `powerTimer`), the user's
// pause, the screens' sleep, the session, and whether the window can be seen. At rate 0 the page
// is held still and silent as well, whatever it does with the rate. The rules themselves are
// in rate_rules.h.
//
// It also brings the page back after its process is lost: `recovery` budgets the reloads, and
// a reload that is owed is carried out once the page can be seen, so that one evaluation never
// both calls the wallpaper hidden and reloads it as seen.
//
// The fields carry the names the wallpaper's design gives them (`userPaused`, `appliedRate`,
// `powerTimer`, `recovery`).
#pragma once

#include "platform/platform.h"
#include "playback/recovery_policy.h"

#include <functional>
#include <memory>
#include <optional>

namespace vesko::playback {

class Governor : public std::enable_shared_from_this<Governor> {
public:
    // What the governor asks of the page it drives.
    struct Page {
        // Loads the entry page again: a reload after the page's process was lost.
        std::function<void()> reload;
        // Whether the scene shown may play sound, the pause and rate 0 aside.
        std::function<bool()> soundWanted;
    };

    // Timers and delayed steps hold the governor weakly, so it is owned by a shared_ptr. The
    // pause starts as the "wallpaperPaused" default has it.
    static std::shared_ptr<Governor> make(platform::Platform& platform, Page page);
    ~Governor();
    Governor(const Governor&) = delete;
    Governor& operator=(const Governor&) = delete;

    // Starts the periodic re-evaluation.
    void observeDisplay();
    // The window whose visibility counts.
    void setWindow(std::shared_ptr<platform::Window> window) { m_window = std::move(window); }
    // A new view for the page: it runs and sounds until the governor says otherwise.
    void setView(std::shared_ptr<platform::WebView> view);

    // Decides the rate from what it reads now and sends it where it changed; carries out a
    // recovery reload that is owed and allowed.
    void refreshRate();
    // The rate goes to the page again at the next evaluation: a new document starts at the rate
    // script's default.
    void resendRate() { appliedRate.reset(); }
    // A load of the entry page begins: a held page runs until the load has finished.
    void pageWillLoad();

    bool paused() const { return userPaused; }
    // The user's pause, stored in "wallpaperPaused".
    void togglePause();

    // Sleep, wake, session and screen events.
    void sleepDisplay();
    void wakeDisplay();
    void resignSession();
    void activateSession();

    // The page's process ended; a reload is owed.
    void pageProcessEnded();
    // The user asked for the page anew (a reload, another scene): the reload budget starts
    // afresh, and the rate goes to the new page.
    void userReloaded();

    // Silences the page, or lets it sound: never while paused or at rate 0, else as the page's
    // soundWanted says.
    void applySound();

private:
    Governor(platform::Platform& platform, Page page);
    // Whether the wallpaper can be seen: screens awake, session active, window visible.
    bool onScreen() const;
    void recoverPage(bool visible);

    platform::Platform& m_platform;
    const Page m_page;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::WebView> m_viewer;

    bool userPaused;
    bool screenSleeping = false;
    bool sessionActive = true;
    std::optional<int> appliedRate;
    std::shared_ptr<platform::Timer> powerTimer;
    RecoveryPolicy recovery;
    // What the view was last told: whether it is silent, and whether it is held still.
    bool m_pageMuted = false;
    bool m_pageHeld = false;
    // Whether the last target was 0.
    bool m_rateStopped = false;
};

} // namespace vesko::playback
