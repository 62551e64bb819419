#pragma once
// The app-wide services object: the car catalogue, the player's choice for the next race, the sign-in state
// of the game service and the entry points of push messages, the push token and the install referrer. It
// lives on a persistent object for the whole run of the app and hosts the settings sync, which must survive
// scene changes; a copy that arrives with a later scene removes itself.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/car_data.h"
#include "data/constants.h"
#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace ks {

class ApplicationController : public BehaviourOf<ApplicationController> {
  public:
    static ApplicationController* instance();

    /// The catalogue in garage order; loaded from assets/catalogue.json when the object is created.
    std::vector<CarData> cars;
    /// Why the catalogue could not be loaded (file, car and field); empty when it loaded. Start-up shows it
    /// and goes no further.
    std::string catalogueError;

    static inline bool didInitExecute = false;
    static inline bool isLoggedIn = false;
    // The next race: set by the garage, the level and mode screens and the rooms screen; not stored.
    static inline std::string selectedCar = "viper_gts";
    static inline std::string selectedLevel = Constants::defaultLevel;
    static inline GameType gameType = GameType::ENDLESS;
    static inline LaneType laneType = LaneType::FOURLANES;
    // Where the menu goes when a race returns to it.
    static inline bool shouldForwardToRooms = false;
    static inline bool shouldForwardToStore = false;
    static inline bool isFirstLaunch = false;

    /// The signed-in player's picture as the game service gives it (an address or a file); empty when
    /// there is none. Screens that show it load it from there.
    static inline std::string playerImageTexture;

    static inline Event<> profileChanged;
    static inline Event<> profileImageChanged;
    static inline Event<> authenticationSucceeded;

    /// The first car of the catalogue with this model, or nullptr.
    static CarData* getCarWithModel(const std::string& model);

    /// Reads the catalogue from a file (start-up uses CarCatalogue::defaultFile()); on failure `cars` is left
    /// empty and `catalogueError` says why.
    bool loadCatalogue(const std::string& file);
    /// Gives every car its catalogue position and every item its list position, and hands the catalogue to
    /// the profile.
    void assignIndices();

    // Sign-in through the platform's game service.
    /// Asks the service to sign the player in; the answer goes to processAuthentication.
    static void login();
    /// Asks the service to sign in with no follow-up of its own (the sign-in offer, the high-score button);
    /// a success reaches the game through the service's own notifications.
    void PGSSignin();
    /// The service's answer: on success the player's name and picture become the profile's.
    static void processAuthentication(bool success);

    // Entry points of the platform's notification and sign-in services (main thread, between frames).
    /// A push message: free tickets, free coins and a car lent for some hours, each shown with a popup.
    void pushNotificationReceived(const std::string& jsonData);
    void openedFromNotification(const std::string& extraData);
    void pushRegistrationComplete(const std::string& token);
    void referrerReceived(const std::string& referrer);
    void userSignedOut();
    void onProfileChanged();

    // Push messages come from outside the game: only amounts from 1 to these caps are granted.
    static constexpr int64_t maxPushTickets = 1000;
    static constexpr int64_t maxPushCoins = 10'000'000;
    static constexpr int64_t maxPushFreeSeconds = 30 * 24 * 3600;  // a car lent for at most 30 days

    /// How the push messages are shown. The popups belong to the menus, which install these at boot;
    /// without them a grant still lands in the profile, only its popup is missing.
    struct PushPopups {
        std::function<void(int tickets)> freeTickets;
        std::function<void()> freeCoins;
        std::function<void(const std::string& carModel, int hours)> freeCar;
    };
    static inline PushPopups pushPopups;

    void awake() override;
    void onEnable() override;
    void update() override;
    void onDestroy() override;

    /// Puts the race choice and the once-per-process flags back to their start values (tests).
    static void resetClassState();

  private:
    /// The once-per-process part of becoming active: quality and frame rate from the profile, the
    /// first-launch flag, the catalogue indices. Sign-in is started here by the game-service side.
    void initialise();
    /// Hands this launch's notifications (the command line's stand-ins for a phone's) to the entry points.
    void deliverLaunchNotifications();
    static void requestSync();

    bool launchNotificationsPending_ = false;

    static inline Ref<ApplicationController> instance_;
};

}  // namespace ks
