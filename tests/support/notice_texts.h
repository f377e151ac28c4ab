// The welcome notice as the simulated alert prints it ("MESSAGE / INFORMATIVE / BUTTONS[ / box
// TITLE]"), for the bundle named "Demo" with a tray that shows its icon.
#pragma once

#include <string>

namespace vesko::testing {

inline const std::string kNoticeInformative
    = "It plays on your desktop, behind your windows. Use the sand icon in the menu bar to pause it or quit.";
// After a launch, with the box that silences later ones.
inline const std::string kLaunchNotice
    = "Demo is on / " + kNoticeInformative + " / OK, Show Me / box Don't show this again";
// On a second open of the running copy.
inline const std::string kAgainNotice = "Demo is already on / " + kNoticeInformative + " / OK, Show Me";

} // namespace vesko::testing
