#pragma once
// The boot of the game: count the launch, restore the stored server settings, and open the main menu at
// once when a stored copy exists, otherwise when the first sync with the server answers or after 10 s,
// whichever comes first. Init lives on for the whole run and holds the server settings every screen reads.
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "race/hud_screen_root.h"
#include "services/synced_data.h"

namespace ks {

class Init : public BehaviourOf<Init> {
  public:
    static Init* instance();
    /// The server settings of this run: the built-in record until boot restored or received another.
    static SyncedData& syncedData();

    static constexpr const char* bootScene = "boot";
    static constexpr const char* menuScene = "mainmenu";
    /// The longest a first launch waits for the server before the menu opens anyway, seconds of real time.
    static constexpr float syncTimeoutSeconds = 10.0f;

    /// The menu scene has been asked for; whichever of the sync's end and the time-out comes second only
    /// logs.
    bool loadStarted = false;
    /// Why start-up stopped (the car catalogue's file, car and field); empty while all is well.
    std::string startupError;

    /// The end of the first sync; whether it succeeded does not matter, the menu opens either way.
    void SyncCallback(bool success);

    /// The boot scene: this object, the app services and the splash shown while the first sync runs.
    /// Registered once at program start.
    static void registerBootScene();
    /// Shows the push messages' grants with the general popup of the current scene.
    static void installPushPopups();

    void awake() override;
    void start() override;
    void onDestroy() override;

  private:
    Routine syncTimeout();
    void loadMenu();
    /// Covers the splash with the reason start-up stopped; the menu never opens.
    void showStartupError(const std::string& what);
    HudScreenRoot errorScreen_;

    SyncedData syncedData_ = SyncedData::builtIn();
    RoutineHandle timeout_;
    bool booted_ = false;
    static inline Ref<Init> instance_;
};

}  // namespace ks
