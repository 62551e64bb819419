#include "menus/init.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/data_controller.h"
#include "menus/free_car_popup_controller.h"
#include "menus/menu_controller.h"
#include "menus/popup_controller.h"
#include "minigame/mini_game_controller.h"
#include "multiplayer/multiplayer_connection.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "platform/render/texture.h"
#include "race/hud_screen_root.h"
#include "race/hud_widgets.h"
#include "services/application_controller.h"

namespace ks {

namespace {

// Night sky above the horizon glow: deep blue at the top, the game's orange faintly at the bottom edge.
TexturePtr splashGradient() {
    static constexpr int height = 128;
    static TexturePtr gradient = [] {
        auto t = std::make_shared<Texture>(1, height);
        const Color top{0.02f, 0.03f, 0.07f, 1}, middle{0.06f, 0.08f, 0.15f, 1},
            bottom{0.30f, 0.15f, 0.05f, 1};
        for (int y = 0; y < height; ++y) {
            float f = (y + 0.5f) / height;
            // Most of the screen is the calm blue; the warm glow only rises over the last third.
            Color c = f < 0.65f ? lerp(top, middle, f / 0.65f)
                                : lerp(middle, bottom, std::pow((f - 0.65f) / 0.35f, 1.6f));
            uint8_t* px = &t->pixels[static_cast<size_t>(y) * 4];
            px[0] = static_cast<uint8_t>(std::lround(255 * c.r));
            px[1] = static_cast<uint8_t>(std::lround(255 * c.g));
            px[2] = static_cast<uint8_t>(std::lround(255 * c.b));
            px[3] = 255;
        }
        return t;
    }();
    return gradient;
}

// What the player sees while the first sync runs: the name of the game and a turning ring, so a slow server
// never looks like a hung game. The scene change to the menu takes it away.
class BootSplash : public BehaviourOf<BootSplash> {
  public:
    void awake() override {
        using H = HudWidgets;
        Widget& root = screen_.build("bootSplash");
        Panel& bg = root.add<Panel>("splashBackground");
        bg.sprite = splashGradient();
        bg.stretch();
        Text& title = H::label(bg, "splashTitle", "KESTRUNE", 132, H::textLight, true);
        // A dark rim and a deep drop keep the big letters crisp-edged against the glow behind them.
        title.outlineWidth = 3;
        title.outlineColor = {0.02f, 0.03f, 0.07f, 1};
        title.shadowOffset = {0, -7};
        title.shadowColor = {H::accentDark.r, H::accentDark.g, H::accentDark.b, 0.85f};
        title.setAnchor({0.5f, 0.5f});
        title.sizeDelta = {1100, 160};
        title.anchoredPosition = {0, 40};
        H::panel(bg, "splashAccent", H::accent, {0.5f, 0.5f}, {0, -52}, {420, 8}, {0.5f, 0.5f}, 4);
        Panel& spinner = H::panel(bg, "splashSpinner", H::accent, {0.5f, 0}, {0, 150}, {56, 56});
        spinner.sprite = H::ring();
        spinner.fillMethod = Image::FillMethod::Radial360;
        spinner.fillAmount = 0.7f;
        spinner_ = &spinner;
        Text& loading = H::termLabel(bg, "splashLoading", "loading", 26, H::textDim, false);
        loading.setAnchor({0.5f, 0});
        loading.sizeDelta = {600, 40};
        loading.anchoredPosition = {0, 90};
    }
    void update() override {
        // Real time: the game clock may stand still while the boot waits.
        if (spinner_) spinner_->rotation -= Time::unscaledDeltaTime() * 360;
    }
    void onDestroy() override {
        spinner_ = nullptr;
        screen_.release();
    }

  private:
    HudScreenRoot screen_;
    Panel* spinner_ = nullptr;
};

}  // namespace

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
        GameObject::create("BootSplash").addComponent<BootSplash>();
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
    // Without its car catalogue the game cannot run, and a sync would tell the server the player owns no
    // cars: start-up stops here and says what is wrong.
    if (ApplicationController* app = ApplicationController::instance(); app && !app->catalogueError.empty()) {
        showStartupError(app->catalogueError);
        return;
    }
    // Runs of earlier sessions the server has not acknowledged yet go out now.
    MultiplayerConnection::instance().sendPendingUploads();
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
    errorScreen_.release();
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

void Init::SyncCallback(bool success) {
    Log::info("synccallback");
    if (success) MultiplayerConnection::instance().sendPendingUploads();  // the id may be new
    if (timeout_.isRunning()) stopRoutine(timeout_);
    if (loadStarted) return;
    loadStarted = true;
    loadMenu();
}

void Init::loadMenu() { SceneManager::loadScene(menuScene); }

void Init::showStartupError(const std::string& what) {
    using H = HudWidgets;
    startupError = what;
    Log::error("start-up stopped: " + what);
    Widget& root = errorScreen_.build("startupError");
    Panel& bg = root.add<Panel>("startupErrorBackground", Color{0.05f, 0.03f, 0.05f, 1});
    bg.stretch();
    bg.raycastTarget = true;
    Text& title = H::termLabel(bg, "startupErrorTitle", "startuperror", 44, H::accent, true);
    title.setAnchors({0, 0.5f}, {1, 0.5f});
    title.sizeDelta = {-80, 70};
    title.anchoredPosition = {0, 110};
    Text& detail = H::label(bg, "startupErrorText", what, 26, H::textLight, false);
    detail.wrap = true;
    detail.setAnchors({0, 0.5f}, {1, 0.5f});
    detail.sizeDelta = {-120, 160};
    detail.anchoredPosition = {0, -10};
    Text& hint = H::termLabel(bg, "startupErrorHint", "startuperrorhint", 22, H::textDim, false);
    hint.wrap = true;
    hint.setAnchors({0, 0.5f}, {1, 0.5f});
    hint.sizeDelta = {-120, 80};
    hint.anchoredPosition = {0, -130};
}

void Init::installPushPopups() {
    ApplicationController::PushPopups popups;
    popups.freeTickets = [](int tickets) {
        const Localization& l10n = Localization::instance();
        std::string message = l10n.translate("pushfreeticket");
        if (auto at = message.find("%1"); at != std::string::npos)
            message.replace(at, 2, std::to_string(tickets));
        PopupController::display(l10n.translate("congratulations"), message);
        PopupController::addButton(l10n.translate("no"), nullptr, PopupButtonColor::GRAY);
        // "Yes" spends them at once: the prize game opens over the menu (outside the menu it only closes).
        PopupController::addButton(
            l10n.translate("yes"),
            [] {
                MiniGameController* prize = MiniGameController::instance();
                if (!prize || prize->isOpen()) return;
                if (MenuController* menu = MenuController::instance()) menu->hideActiveScreen();
                prize->display();
            },
            PopupButtonColor::YELLOW);
    };
    popups.freeCoins = [] {
        const Localization& l10n = Localization::instance();
        PopupController::display(l10n.translate("congratulations"), l10n.translate("coinsadded"));
        PopupController::addButton(l10n.translate("ok"), nullptr, PopupButtonColor::YELLOW);
    };
    // The car's own window in the menu; a grant that comes during a race waits for the menu. The services
    // refuse a model the catalogue does not have before it gets here.
    popups.freeCar = [](const std::string& carModel, int hours) {
        FreeCarPopupController::display(carModel, hours);
    };
    ApplicationController::pushPopups = std::move(popups);
}

}  // namespace ks
