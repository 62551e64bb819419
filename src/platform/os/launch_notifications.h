#pragma once
// What the desktop hands the game at launch in place of a phone's notification service: a push payload, the
// push registration token and the install referrer. The application services read them once they are up.
#include <optional>
#include <string>
#include <vector>

namespace ks {

struct LaunchNotifications {
    std::optional<std::string> pushPayload;  // --push-payload JSON (a JSON object of text values)
    std::optional<std::string> pushToken;    // --push-token TEXT
    std::optional<std::string> referrer;     // --referrer TEXT
    bool signedOut = false;                  // --sign-out: the game service reports the player signed out
    bool profileChanged = false;             // --profile-changed: the service's player profile changed

    /// Takes "--push-payload X" / "--push-payload=X" (and the other two) out of `args`, leaving every other
    /// argument in order for the rest of the command line. A flag without its value is logged and dropped.
    static LaunchNotifications takeFromArguments(std::vector<std::string>& args);
};

/// The values of this launch (empty until the app stores them).
const LaunchNotifications& launchNotifications();
void setLaunchNotifications(LaunchNotifications n);

}  // namespace ks
