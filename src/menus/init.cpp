#include "menus/init.h"

#include "data/data_controller.h"
#include "menus/popup_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/l10n/localization.h"
#include "services/application_controller.h"

namespace ks {

Init* Init::instance() { return cachedInstance<Init>(instance_); }

SyncedData& Init::syncedData() {
    if (Init* init = instance()) return init->syncedData_;
    // A race started straight from the command line never boots; it plays with the built-in settings.
    static SyncedData withoutBoot = SyncedData::builtIn();
    return withoutBoot;
}

void Init::registerBootScene() {
    SceneManager::registerScene(bootScene, [] {
        // Init first: the launch must be counted before the services look for the first launch.
        GameObject::create("Init").addComponent<Init>();
        GameObject::create("ApplicationController").addComponent<ApplicationController>();
    });
}

void Init::awake() {
    if (Init* first = instance_.get(); first && first != this) {
        GameObject::destroy(gameObject());
        return;
    }
    instance_ = Ref<Init>(this);
    GameObject::dontDestroyOnLoad(gameObject());
    SyncedData::setLive(&syncedData_);
    installPushPopups();
    DataController& profile = DataController::instance();
    profile.setLaunchCount(profile.launchCount() + 1);
    syncedData_.Initialize();
}

// The rest waits for start(): the sync runs on the app services object, which the boot scene creates
// after this one.
void Init::start() {
    if (instance_.get() != this || booted_) return;
    booted_ = true;
    timeout_ = startRoutine(syncTimeout());
    if (syncedData_.isSynced()) {
        Log::info("prev_sync");
        Log::info("loadgame");
        loadStarted = true;
        loadMenu();
        Log::info("activateapp");
        return;
    }
    syncedData_.SyncWithWeb([self = Ref<Init>(this)](bool success) {
        if (Init* init = self.get()) init->SyncCallback(success);
    });
}

void Init::onDestroy() {
    if (instance_.get() != this) return;
    if (SyncedData::live() == &syncedData_) SyncedData::setLive(nullptr);
    instance_.reset();
}

Routine Init::syncTimeout() {
    Log::info("SyncTimeout basladi");
    co_await WaitForRealSeconds{syncTimeoutSeconds};
    if (loadStarted) {
        Log::info("SyncTimeout iptal");
        co_return;
    }
    loadStarted = true;
    Log::info("SyncTimeout tetiklendi");
    loadMenu();
}

void Init::SyncCallback(bool /*success*/) {
    Log::info("synccallback");
    if (timeout_.isRunning()) stopRoutine(timeout_);
    if (loadStarted) return;
    loadStarted = true;
    loadMenu();
}

void Init::loadMenu() { SceneManager::loadScene(menuScene); }

void Init::installPushPopups() {
    ApplicationController::PushPopups popups;
    popups.freeTickets = [](int tickets) {
        const Localization& l10n = Localization::instance();
        std::string message = l10n.translate("pushfreeticket");
        if (auto at = message.find("%1"); at != std::string::npos)
            message.replace(at, 2, std::to_string(tickets));
        PopupController::display(l10n.translate("congratulations"), message);
        PopupController::addButton(l10n.translate("no"), nullptr, PopupButtonColor::GRAY);
        // The prize game comes later; until then "yes" only closes, like "no".
        PopupController::addButton(l10n.translate("yes"), nullptr, PopupButtonColor::YELLOW);
    };
    popups.freeCoins = [] {
        const Localization& l10n = Localization::instance();
        PopupController::display(l10n.translate("congratulations"), l10n.translate("coinsadded"));
        PopupController::addButton(l10n.translate("ok"), nullptr, PopupButtonColor::YELLOW);
    };
    popups.freeCar = [](const std::string& /*carModel*/, int hours) {
        // Until the menu has its free-car window with the car's picture, the general popup tells it.
        const Localization& l10n = Localization::instance();
        std::string message = l10n.translate("freecardescription");
        if (auto at = message.find("%1"); at != std::string::npos)
            message.replace(at, 2, std::to_string(hours));
        PopupController::display(l10n.translate("congratulations"), message);
        PopupController::addButton(l10n.translate("ok"), nullptr, PopupButtonColor::YELLOW);
    };
    ApplicationController::pushPopups = std::move(popups);
}

}  // namespace ks
