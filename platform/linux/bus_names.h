// The names under which copies of the application meet on the D-Bus session bus.
//
// Each running copy owns the well-known name "<bus name>.Instance<pid>", where the bus name is
// its bundle identifier made valid for the bus, and exports the object /app/vesko/Copy with the
// interface app.vesko.Copy and its read-only property BundlePath (s). Distributed notifications
// are the signal app.vesko.Notifications.Posted (s name, s object, b hasUserInfo, a{sv} userInfo)
// emitted by the object /app/vesko/Notifications to the whole bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::platform::os {

inline constexpr const char* kCopyObjectPath = "/app/vesko/Copy";
inline constexpr const char* kCopyInterface = "app.vesko.Copy";
inline constexpr const char* kCopyBundlePathProperty = "BundlePath";
// The method that asks a copy to show that it is on, as an application opened again does.
inline constexpr const char* kCopyReopenMethod = "Reopen";
inline constexpr const char* kNotificationObjectPath = "/app/vesko/Notifications";
inline constexpr const char* kNotificationInterface = "app.vesko.Notifications";
inline constexpr const char* kNotificationSignal = "Posted";

// A bundle identifier as a well-known bus name: every character outside A-Z, a-z, 0-9 and "_"
// becomes "_", an element that starts with a digit gets a leading "_", and empty elements are
// dropped. None when fewer than two elements are left or the instance names would be too long.
std::optional<std::string> busNameForBundleIdentifier(std::string_view bundleIdentifier);

// "<busName>.Instance<pid>".
std::string instanceBusName(std::string_view busName, std::int32_t pid);

// The process identifier in an instance name of `busName`; none for any other name.
std::optional<std::int32_t> instanceProcessIdentifier(std::string_view name, std::string_view busName);

} // namespace vesko::platform::os
