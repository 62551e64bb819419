#pragma once
// The app-wide services object: the car catalogue, the player's choice for the next race, and (with the
// game-service and notification side) the sign-in state and the entry points of push messages. It lives on
// a persistent object for the whole run of the app; a copy that arrives with a later scene removes itself.
#include <string>
#include <vector>

#include "data/car_data.h"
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
    static inline std::string selectedLevel = "desert";
    static inline GameType gameType = GameType::ENDLESS;
    static inline LaneType laneType = LaneType::FOURLANES;
    // Where the menu goes when a race returns to it.
    static inline bool shouldForwardToRooms = false;
    static inline bool shouldForwardToStore = false;
    static inline bool isFirstLaunch = false;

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

    void awake() override;
    void onEnable() override;
    void onDestroy() override;

    /// Puts the race choice and the once-per-process flags back to their start values (tests).
    static void resetClassState();

  private:
    /// The once-per-process part of becoming active: quality and frame rate from the profile, the
    /// first-launch flag, the catalogue indices. Sign-in is started here by the game-service side.
    void initialise();

    static inline Ref<ApplicationController> instance_;
};

}  // namespace ks
