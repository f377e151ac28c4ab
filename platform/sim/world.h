// The values the simulated platform reports: what a scenario or a test sets, and what the
// services answer from. Changing a value posts nothing; the core sees it at its next read.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesko::platform::sim {

enum class PowerSource {
    ac, // "AC Power"
    battery, // "Battery Power"
    ups, // "UPS Power"
    none, // no snapshot
    untyped, // a snapshot that names no providing type
};

// The user's answer to the next modal alert.
struct QueuedAnswer {
    bool secondButton = false; // false: the first button
    bool ticked = false; // the suppression box, when the alert shows it
    bool dismissed = false; // closed without a button
};

// What the simulated network answers for one address.
struct ServedAnswer {
    int status = 200;
    std::string body;
    bool redirectLoop = false;
    bool truncated = false; // the connection ends before the announced length
};

struct World {
    // Bundle and process; read at every call, but meant to be set before launch.
    double uptime = 1000.0; // at the start of virtual time
    std::optional<std::string> displayName = "Demo";
    std::optional<std::string> version = "1.4";
    std::optional<std::string> bundleIdentifier = "app.vesko.demo";
    std::string bundlePath = "/Applications/Demo.app";
    bool resources = true; // the bundle reports its resources folder
    bool image = true; // the status image exists
    std::int32_t pid = 100;
    bool launchedAsLoginItem = false;
    std::map<std::string, Value> defaults;
    // The bundle's declared camera views (information key "VeskoSceneViews"); none: no such key.
    std::optional<std::vector<InfoRecord>> sceneViews;
    // The web address the command line asks to show ("set page").
    std::optional<std::string> requestedPage;

    // The clock the log's time stamps come from: this moment plus the virtual time passed.
    std::int64_t startSecondsSinceEpoch = 1735689600; // 2025-01-01T00:00:00Z
    std::int32_t utcOffsetSeconds = 0;

    // Values that change while the application runs.
    std::vector<Rect> screens { Rect { 0, 0, 1920, 1080 } };
    PowerSource power = PowerSource::ac;
    bool lowPowerMode = false;
    ThermalState thermal = ThermalState::nominal;
    bool windowVisible = true; // the occlusion state holds the visible flag
    bool desktopIcons = false; // another program's desktop window shows the icons over the window
    bool tray = true; // a tray of the desktop shows the status item
    LoginItemStatus loginStatus = LoginItemStatus::notRegistered;
    std::optional<std::string> loginFailure; // the next register or unregister fails so
    std::optional<LoginItemStatus> loginStatusAfter; // the status after the next success
    bool automaticallyChecksForUpdates = false;
    bool automaticallyDownloadsUpdates = false;
    std::deque<QueuedAnswer> alertAnswers; // none left: the first button, box off

    // Software updates: further information values of the bundle (SUFeedURL, SUPublicEDKey),
    // what the network serves, and how the file system and a started copy behave.
    std::map<std::string, std::string> info;
    std::map<std::string, ServedAnswer> served; // by URL; any other URL cannot be reached
    double fetchSeconds = 1.0; // every fetch takes this long
    bool bundleWritable = true;
    bool diskFull = false;
    bool newCopyStarts = true; // false: the executable cannot be started
    std::int32_t newCopyPid = 200;
};

// A simulated signature is valid when it is this text: the signatures themselves are the Linux
// port's to check.
inline constexpr const char* kValidSignature = "good";

// The image the bundle holds, and the size it has before anyone resizes it.
inline constexpr const char* kStatusImageName = "ZovoDize";
inline constexpr double kStatusImageNaturalSize = 32;

// The information key of the declared camera views.
inline constexpr const char* kSceneViewsInfoKey = "VeskoSceneViews";

} // namespace vesko::platform::sim
