// The real core as a scenario drives it: the entry point's steps without the event loop, since
// the scenario is the loop. Shared by vesko-sim and the behaviour tests.
#pragma once

#include "app/wallpaper_app.h"
#include "tools/scenario/scenario.h"

#include <memory>
#include <string>
#include <vector>

namespace vesko {

class WallpaperScenarioCore final : public scenario::ScenarioCore {
public:
    void start(platform::sim::SimPlatform& platform) override
    {
        m_app = WallpaperApp::make(platform);
        platform.application().setActivationPolicyAccessory();
        platform.application().setDelegate(m_app.get());
    }

    std::string handOverName() const override { return WallpaperApp::quitNote(); }

    std::vector<std::string> missing() const override
    {
        return m_app ? m_app->schemeHandler().missing() : std::vector<std::string>();
    }

    bool available() const override { return m_app && m_app->schemeHandler().isAvailable(); }

    // The application object, once `launch` has made it.
    WallpaperApp* app() const { return m_app.get(); }

private:
    std::shared_ptr<WallpaperApp> m_app;
};

} // namespace vesko
