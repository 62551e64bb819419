/*
 * Builds a tile for each playable room in the synced settings, handles presses on the tiles and
 * hands the chosen room to the matching. awake builds the screen, Display fills it through
 * updateContents, and update then asks for the live player counts, which reach the tiles through
 * OnlineChanged. A press goes through RoomClicked, which can lead to the unlock popup, the store's
 * offer or the chooseRoom routine. That routine may wait many frames for a download, so download_,
 * downloadRoom_ and choices_ hold its state for update, Hide and the tiles.
 */
#include "multiplayer/multi_player_rooms_controller.h"

#include "data/bundle_cache.h"
#include "data/data_controller.h"
#include "data/level_library.h"
#include "menus/init.h"
#include "menus/level_menu_controller.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/popup_controller.h"
#include "menus/shared_menus_controller.h"
#include "menus/store_controller.h"
#include "multiplayer/multiplayer_connection.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "platform/ui/scroll_list.h"
#include "race/race_data.h"
#include "services/application_controller.h"
#include "services/level_download.h"

namespace ks {

namespace {
using H = HudWidgets;
constexpr int columns = 4;
constexpr float tileGap = 12;
constexpr float rowGap = 14;
constexpr float listCentreY = -23;  // between the title and the Back button

// Only the first mark is replaced, and a text without it comes back unchanged, so a translation
// may leave a placeholder out.
std::string replaceFirst(std::string text, const std::string& mark, const std::string& with) {
    if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), with);
    return text;
}
}  // namespace

MultiPlayerRoomsController* MultiPlayerRoomsController::instance() {
    return cachedInstance<MultiPlayerRoomsController>(instance_);
}

// The keys also limit what can be played: isPlayable refuses a level with no price here, so the
// at() calls in RoomClicked and unlockLevel cannot throw for a room that passed it. A level at
// price 0 is unlocked without taking coins.
const std::map<std::string, int>& MultiPlayerRoomsController::levelPrices() {
    static const std::map<std::string, int> prices = {
        {"village", 0}, {"desert", 5000}, {"city", 10000}, {"winter", 20000}};
    return prices;
}

bool MultiPlayerRoomsController::isPlayable(const MultiPlayerGameType& room) {
    // A level of the game is built in, or streamed with its bundle listed in the manifest.
    const bool loadable =
        LevelLibrary::find(room.Level) != nullptr || BundleCache::streamed(room.Level) != nullptr;
    return room.TargetDistance > 0 && RaceData::hasLevel(room.Level) && levelPrices().count(room.Level) > 0 &&
           loadable;
}

void MultiPlayerRoomsController::build() {
    Widget& root = screen_.build("roomsScreen");
    Container = &root;
    MenuLook::title(root, "multiplayerrooms");
    StatusText = &H::termLabel(root, "StatusText", "roomsunavailable", 28, H::textDim, false);
    StatusText->wrap = true;
    StatusText->setRect({0.5f, 0.5f}, {0, 0}, {700, 140});
    // Four tiles have three gaps between them, so a row is four tile widths plus 36. The list is
    // two rows and one gap high; further rows are reached by scrolling.
    const float rowWidth = columns * Room::size.x + (columns - 1) * tileGap;
    auto& list = root.add<ScrollList>("RoomsContainer", true);
    list.setRect({0.5f, 0.5f}, {0, listCentreY}, {rowWidth + 8, 2 * Room::size.y + rowGap});
    list.padding = 0;
    list.spacing = rowGap;
    RoomsContainer = &list.content();
    MenuLook::backButton(root, "roomsBackButton", [this] { ButtonBackClicked(); });
    root.setActive(false);
}

void MultiPlayerRoomsController::awake() {
    instance_ = Ref<MultiPlayerRoomsController>(this);
    MenuScreen::rooms = this;
    build();
}

// Both handlers capture this, so onDisable has to drop them: they would otherwise outlive the
// screen, or run twice after the next enable.
void MultiPlayerRoomsController::onEnable() {
    subscriptions_ += MultiplayerConnection::OnlineChanged.subscribe([this] { updateOnlineCounts(); });
    // The tiles' composed texts (online, what unlocks a room) follow the language like the bound ones.
    subscriptions_ += Localization::instance().languageChanged.subscribe([this] {
        for (const auto& r : rooms) r->Setup(r->GameType);
        // The counts go on after Setup, the order updateContents keeps too.
        updateOnlineCounts();
    });
}

void MultiPlayerRoomsController::onDisable() { subscriptions_.clear(); }

// The menu's pointer is cleared only if it still points here, so another screen that registered
// itself in awake keeps its place. With Container null, isShown answers false and Hide returns
// early.
void MultiPlayerRoomsController::onDestroy() {
    if (MenuScreen::rooms == this) MenuScreen::rooms = nullptr;
    rooms.clear();
    screen_.release();
    Container = RoomsContainer = nullptr;
    StatusText = nullptr;
}

// Progress comes before the early return, so the tiles follow a download in frames where no count
// is due. Counts are asked for at most once per 30 real seconds: after a Display at 100 s the next
// update asks, and the following request waits until about 130 s.
void MultiPlayerRoomsController::update() {
    if (download_) showProgress();
    if (!isShown() || Time::realtimeSinceStartup() < nextRefresh_) return;
    nextRefresh_ = Time::realtimeSinceStartup() + onlineRefreshSeconds;
    MultiplayerConnection::instance().RefreshRoomsOnline();
}

// Needs awake to have run, since Container is used unchecked. The tiles are rebuilt on each call,
// so settings and unlocks that changed since the last one show.
void MultiPlayerRoomsController::Display() {
    MenuController::menuState = MenuState::ROOMSELECT;
    // Reached without the garage (the command line's --menu rooms): the car last chosen races.
    MultiplayerConnection& connection = MultiplayerConnection::instance();
    if (connection.CarData.CarModel.empty())
        if (const CarData* car =
                ApplicationController::getCarWithModel(DataController::instance().lastSelectedCarModel()))
            connection.CarData = MultiplayerConnection::carDataOf(*car);
    updateContents();
    Container->setActive(true);
    if (SharedMenusController* bar = SharedMenusController::instance()) {
        bar->setSignInActive(true);
        bar->displayCenterBG();
    }
    nextRefresh_ = 0;  // ask for the players online now
    MenuEvents::screenChanged.raise();
}

void MultiPlayerRoomsController::Hide() {
    MultiPlayerRoomsController* r = instance();
    if (!r || !r->Container) return;
    // Puts the number held by a waiting chooseRoom out of date, so it stops there even if the
    // player is back on the screen before the download ends.
    ++r->choices_;
    r->StatusText->setActive(true);
    r->Container->setActive(false);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->hideCenterBG();
}

void MultiPlayerRoomsController::ButtonBackClicked() {
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::CARSELECT);
}

// Replaces all the tiles, so no pointer to an old row may be kept across a call. Six playable
// rooms give row 0 with four tiles and row 1 with two.
void MultiPlayerRoomsController::updateContents() {
    rooms.clear();
    RoomsContainer->destroyChildren();
    std::vector<MultiPlayerGameType> shown;
    for (const MultiPlayerGameType& room : Init::syncedData().gameTypes)
        if (isPlayable(room)) shown.push_back(room);
    StatusText->setActive(shown.empty());
    for (size_t first = 0; first < shown.size(); first += columns) {
        const size_t count = std::min<size_t>(columns, shown.size() - first);
        Widget& row = RoomsContainer->add<Widget>("roomRow" + std::to_string(first / columns));
        row.sizeDelta = {columns * Room::size.x + (columns - 1) * tileGap, Room::size.y};
        for (size_t i = 0; i < count; ++i) {
            // Positions count in steps of a tile and its gap from the row's middle: four tiles sit
            // at -1.5, -0.5, 0.5 and 1.5 steps, two at -0.5 and 0.5.
            const MultiPlayerGameType& type = shown[first + i];
            // A short last row stays centred under the full ones.
            const float x =
                (static_cast<float>(i) - static_cast<float>(count - 1) / 2) * (Room::size.x + tileGap);
            // The click handler keeps its own copy of the room, because the list of shown rooms is
            // gone when a press comes.
            auto room = std::make_shared<Room>();
            room->build(row, "room_" + std::to_string(type.RoomID), {x, 0}, [this, type] {
                MenuEvents::click();
                RoomClicked(type);
            });
            room->Setup(type);
            rooms.push_back(std::move(room));
        }
    }
    updateOnlineCounts();
    // New tiles know nothing of a download already running, so its progress is put on again,
    // matched by RoomID.
    showProgress();
}

void MultiPlayerRoomsController::updateOnlineCounts() {
    const auto& live = MultiplayerConnection::instance().onlineByRoom;
    for (const auto& room : rooms) {
        auto it = live.find(room->GameType.RoomID);
        // A room the live map does not name falls back to the number in its settings.
        room->setOnline(it != live.end() ? it->second : room->GameType.Online);
    }
}

// The bet is only compared here, not taken: 500 coins are enough for a bet of 500. A locked level
// is handled before the coins, so its unlock is offered even to a player who could not pay the
// bet.
void MultiPlayerRoomsController::RoomClicked(const MultiPlayerGameType& room) {
    if (!isPlayable(room)) return;
    DataController& profile = DataController::instance();
    if (!profile.isLevelUnlocked(room.Level)) {
        const Localization& l10n = Localization::instance();
        const int price = levelPrices().at(room.Level);
        std::string message = l10n.translate("roomnotunlocked");
        message = replaceFirst(message, "{0}", l10n.translate("level_" + room.Level));
        message = replaceFirst(message, "{1}", formatN0(price));
        PopupController::display("error", message);
        PopupController::addButton("no", nullptr, PopupButtonColor::GRAY);
        // The popup's button is pressed after this call has returned, and room is only a
        // reference, so the handler needs its own copy of the name.
        const std::string level = room.Level;
        PopupController::addButton(
            "yes", [this, level] { unlockLevel(level); }, PopupButtonColor::YELLOW);
        return;
    }
    if (profile.coins() < room.Bet) {
        StoreController::offerWhenCoinsShort("notenoughcoinsforroom");
        return;
    }
    // A press while the level downloads waits for it: the download goes on to the room when it ends.
    if (download_) return;
    startRoutine(chooseRoom(room));
}

// The room is taken by value: the routine can go on long after the press, when updateContents may
// have destroyed the tile that held it.
Routine MultiPlayerRoomsController::chooseRoom(MultiPlayerGameType room) {
    const unsigned choice = ++choices_;
    // Ready means not streamed, already loaded, or cached and loaded here with success. A cached
    // bundle that does not load takes the download path.
    const bool ready = !BundleCache::streamed(room.Level) || LevelLibrary::isLoaded(room.Level) ||
                       (BundleCache::isCached(room.Level) && BundleCache::ensureLoaded(room.Level).empty());
    if (!ready) {
        download_ =
            std::make_shared<LevelDownload>(room.Level, LevelMenuController::levelDownloadUrl(room.Level));
        downloadRoom_ = room.RoomID;
        showProgress();
        co_await WaitUntil{[this] { return download_->done(); }};
        // Copied before the download is let go. After the reset, RoomClicked accepts presses again
        // and showProgress takes the progress off the tiles.
        const std::string error = download_->error();
        download_.reset();
        showProgress();
        // Stands before the check for a player who has left, so a failure is told either way.
        if (!error.empty()) {
            PopupController::display("error",
                                     Localization::instance().translate("leveldownloaderror") + error);
            PopupController::addButton("ok", nullptr, PopupButtonColor::GRAY);
            co_return;
        }
        // Finished after the player left the screen: the level is ready for next time, nothing more.
        if (choice != choices_ || !isShown()) co_return;
    }
    // Room and level are both set before goTo, so they are in place when the next screen starts.
    MultiplayerConnection::instance().SelectedRoomType = room;
    ApplicationController::selectedLevel = room.Level;
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::MATCHING);
}

void MultiPlayerRoomsController::showProgress() {
    // -1 stands for no download. A progress of 1 is still passed as 0.99 until chooseRoom lets the
    // download go.
    for (const auto& r : rooms)
        r->setDownload(download_ && r->GameType.RoomID == downloadRoom_
                           ? std::min(download_->progress(), 0.99f)
                           : -1.0f);
}

// The player chooses the room again once its level is unlocked: nothing starts by itself.
void MultiPlayerRoomsController::unlockLevel(const std::string& level) {
    // The popup opened without a look at the coins, so they are compared here. With 12000 coins
    // the desert leaves 7000; with 4000 the store's offer comes and nothing changes.
    DataController& profile = DataController::instance();
    const int price = levelPrices().at(level);
    if (profile.coins() < price) {
        StoreController::offerWhenCoinsShort("notenoughcoinsforroom");
        return;
    }
    if (price > 0) profile.removeCoins(price, CoinTransactionType::LEVELPURCHASE);
    profile.unlockLevel(level);
    MenuEvents::soundRequested.raise(AudioType::UI_PURCHASE);
    // Reached from the popup's button and not from a tile, so destroying the tiles does not
    // destroy the handler that is running.
    updateContents();
}

}  // namespace ks
