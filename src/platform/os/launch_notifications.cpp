/*
 * Pulls the notification flags out of the command line and keeps one set of values for the whole
 * process. Parsing does not store anything: its result has to go through setLaunchNotifications
 * before launchNotifications() shows it.
 */
#include "platform/os/launch_notifications.h"

#include "platform/engine/log.h"

namespace ks {

namespace {
LaunchNotifications current;
}

LaunchNotifications LaunchNotifications::takeFromArguments(std::vector<std::string>& args) {
    LaunchNotifications n;
    struct Flag {
        const char* name;
        std::optional<std::string> LaunchNotifications::*field;
    };
    // Each flag is paired with a pointer to the member it fills, so one loop serves all three. A
    // repeated flag overwrites the earlier value.
    const Flag flags[] = {{"--push-payload", &LaunchNotifications::pushPayload},
                          {"--push-token", &LaunchNotifications::pushToken},
                          {"--referrer", &LaunchNotifications::referrer}};
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool taken = false;
        for (const Flag& f : flags) {
            std::string name = f.name;
            if (a == name) {
                taken = true;
                // Advancing i here consumes the value too: {"--referrer", "abc", "x"} leaves only
                // {"x"}.
                if (i + 1 < args.size())
                    n.*f.field = args[++i];
                else
                    Log::warning(name + " needs a value; ignored");
            } else if (a.rfind(name + "=", 0) == 0) {
                taken = true;
                n.*f.field = a.substr(name.size() + 1);
            }
            if (taken) break;
        }
        if (!taken) rest.push_back(a);
    }
    args = std::move(rest);
    return n;
}

const LaunchNotifications& launchNotifications() { return current; }
void setLaunchNotifications(LaunchNotifications n) { current = std::move(n); }

}  // namespace ks
