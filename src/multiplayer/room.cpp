/*
 * Builds the widgets of one room tile and fills them from a game type. build runs first: it stores
 * plain pointers to the widgets, and Setup, setOnline and setDownload write through them without a
 * null test. Setup keeps a copy of the game type, which the info button reads when it is clicked,
 * and shows either the locked or the unlocked group. The download group is switched on its own by
 * setDownload, and Setup leaves it as it is.
 */
#include "multiplayer/room.h"

#include "data/data_controller.h"
#include "data/level_library.h"
#include "menus/level_menu_controller.h"
#include "menus/level_picture.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/popup_controller.h"
#include "multiplayer/multi_player_rooms_controller.h"
#include "platform/engine/format.h"
#include "platform/l10n/localization.h"

namespace ks {

namespace {
using H = HudWidgets;
// Shared by the picture, its colour wash, the download shade, the crop and the name's offset, so
// these move together when it changes.
constexpr float pictureHeight = 92;

// Maps channels from 0..255 to 0..1, so 51 becomes 0.2 and 255 becomes 1.
Color colorOf(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// The level's colour as its tile on the level screen shows it; another level keeps the tile's face.
Color levelColor(const std::string& level) {
    for (const auto& t : LevelMenuController::levelTiles())
        if (t.id == level) return t.preview;
    return MenuLook::tileEdge;
}

// Only the first mark is replaced, and a text without the mark comes back unchanged, so a
// translation lacking it still shows.
std::string replaceFirst(std::string text, const std::string& mark, const std::string& with) {
    if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), with);
    return text;
}

// Captions stand 14 in from the left edge and rowValue's texts 14 in from the right; giving both
// the same `y` makes them one row.
Text& rowCaption(Widget& parent, const std::string& name, const std::string& term, float y) {
    Text& t = H::termLabel(parent, name, term, 19, H::textDim, false, Text::HAlign::Left);
    t.setRect({0, 0}, {14, y}, {110, 24}, {0, 0.5f});
    return t;
}

Text& rowValue(Widget& parent, const std::string& name, float y, Color color) {
    Text& t = H::label(parent, name, "", 21, color, true, Text::HAlign::Right);
    t.setRect({1, 0}, {-14, y}, {100, 24}, {1, 0.5f});
    return t;
}
}  // namespace

void Room::build(Widget& parent, const std::string& name, Vec2 position, std::function<void()> onClick) {
    Button& b = MenuLook::tile(parent, name, {0.5f, 0.5f}, position, size, std::move(onClick));
    tile = &b;

    // The level's picture, as its tile on the level screen shows it; the band across its middle fills the
    // room tile's wider picture area.
    Panel& bg = H::panel(b, "BgImage", MenuLook::tileEdge, {0.5f, 1}, {0, -8}, {size.x - 16, pictureHeight},
                         {0.5f, 1});
    bg.cornerRadius = 12;
    // `band` is the share of the picture's height that fits the area's shape. The area is 184 by
    // 92, a ratio of 0.5; a picture 1.5 times as wide as tall would give 0.75, and the crop would
    // start at 0.125 to stay centred.
    const float band = (pictureHeight / (size.x - 16)) *
                       (static_cast<float>(LevelPicture::width) / static_cast<float>(LevelPicture::height));
    bg.uvRect = {0, (1 - band) / 2, 1, band};
    // The picture covers much of the tile, so it stays out of hit testing and a press on it can
    // reach the tile's button. The other decorative panels do the same.
    bg.raycastTarget = false;
    BgImage = &bg;
    // The room's colour washed over the picture, so rooms of one level still look apart.
    Panel& overlay = H::panel(bg, "OverlayImage", {1, 1, 1, 0.22f}, {0.5f, 0.5f}, {0, 0},
                              {size.x - 16, pictureHeight}, {0.5f, 0.5f}, 12);
    overlay.raycastTarget = false;
    OverlayImage = &overlay;
    TargetText = &H::label(bg, "TargetText", "", 34, H::textLight, true);
    TargetText->outlineWidth = 2;
    TargetText->outlineColor = {0.02f, 0.03f, 0.07f, 0.9f};
    TargetText->setRect({0.5f, 0.5f}, {0, -6}, {size.x - 30, 44});

    // Shade, bar and percentage share one parent, so a single setActive shows or hides them
    // together.
    Widget& download = bg.add<Widget>("DownloadGroup");
    download.stretch();
    Panel& shade = H::panel(download, "downloadShade", {0.02f, 0.03f, 0.06f, 0.65f}, {0.5f, 0.5f}, {0, 0},
                            {size.x - 16, pictureHeight}, {0.5f, 0.5f}, 12);
    shade.raycastTarget = false;
    Panel& bar = H::panel(download, "DownloadBar", H::accent, {0, 0}, {10, 10}, {size.x - 36, 8}, {0, 0}, 4);
    bar.fillMethod = Image::FillMethod::Horizontal;
    bar.raycastTarget = false;
    DownloadBar = &bar;
    DownloadText = &H::label(download, "DownloadText", "", 24, H::textLight, true);
    DownloadText->setRect({0.5f, 0.5f}, {0, 6}, {size.x - 30, 34});
    DownloadGroup = &download;
    // Hidden until setDownload is given a progress of 0 or more.
    download.setActive(false);

    Panel& pill =
        H::panel(bg, "onlinePill", {0.02f, 0.03f, 0.06f, 0.72f}, {0, 1}, {6, -6}, {110, 26}, {0, 1}, 13);
    pill.raycastTarget = false;
    Panel& dot = H::panel(pill, "onlineDot", H::positive, {0, 0.5f}, {14, 0}, {10, 10});
    dot.sprite = H::disc();
    dot.raycastTarget = false;
    OnlineCountText = &H::label(pill, "OnlineCountText", "", 17, H::textLight, true, Text::HAlign::Left);
    OnlineCountText->setRect({0, 0.5f}, {24, 0}, {84, 24}, {0, 0.5f});
    OnlineCountText->shadow = false;

    Button& info = b.add<Button>("InfoClickable");
    info.setRect({1, 1}, {-24, -24}, {34, 34});
    info.sprite = H::disc();
    info.color = {0.02f, 0.03f, 0.06f, 0.72f};
    H::label(info, "symbol", "i", 22, H::textLight, true).shadow = false;
    // The handler captures `this`, so the Room must stay alive at the same address for as long as
    // the button can be clicked.
    info.subscriptions() += info.onClicked.subscribe([this] {
        MenuEvents::click();
        InfoClickableClicked();
    });
    InfoClickable = &info;

    NameLabel = &H::label(b, "NameLabel", "", 22, H::textLight, true);
    // 92 + 24 puts the name 116 below the tile's top; the picture starts at 8 and ends at 100.
    NameLabel->setRect({0.5f, 1}, {0, -pictureHeight - 24}, {size.x - 16, 30});

    // This group and LockedGroup fill the same space below the name. Both are left as created
    // here, and Setup then shows exactly one.
    Widget& unlocked = b.add<Widget>("UnlockedGroup");
    unlocked.stretch();
    rowCaption(unlocked, "betCaption", "roombet", 62);
    BetText = &rowValue(unlocked, "BetText", 62, H::textLight);
    rowCaption(unlocked, "prizeCaption", "roomprize", 32);
    WinnerPaidText = &rowValue(unlocked, "WinnerPaidText", 32, H::coin);
    UnlockedGroup = &unlocked;

    Widget& locked = b.add<Widget>("LockedGroup");
    locked.stretch();
    Panel& lock = H::panel(locked, "lockIcon", {0.05f, 0.06f, 0.1f, 0.9f}, {0, 0}, {36, 48}, {44, 44});
    lock.sprite = H::disc();
    lock.raycastTarget = false;
    H::label(lock, "lockSymbol", "$", 26, H::coin, true).shadow = false;
    RoomLockedDescription =
        &H::label(locked, "RoomLockedDescription", "", 16, H::textDim, false, Text::HAlign::Left);
    RoomLockedDescription->wrap = true;
    RoomLockedDescription->setRect({0, 0}, {66, 56}, {size.x - 76, 50}, {0, 0.5f});
    LockedPriceText = &H::label(locked, "LockedPriceText", "", 19, H::coin, true, Text::HAlign::Left);
    LockedPriceText->setRect({0, 0}, {66, 18}, {size.x - 76, 22}, {0, 0.5f});
    LockedGroup = &locked;
}

void Room::Setup(const MultiPlayerGameType& gameType) {
    // The copy is what InfoClickableClicked reads later, so the caller's object need not outlive
    // this call.
    GameType = gameType;
    const Color tint = colorOf(gameType.Color);
    NameLabel->text = gameType.Name;
    NameLabel->color = tint;
    BgImage->sprite = LevelPicture::of(gameType.Level, LevelLibrary::find(gameType.Level),
                                       levelColor(gameType.Level), false);
    // build gave the panel the tile edge's colour; white lets the sprite's own colours through.
    BgImage->color = {1, 1, 1, 1};
    // The room's own alpha is dropped for a fixed 0.22, so an opaque room colour cannot hide the
    // picture.
    OverlayImage->color = {tint.r, tint.g, tint.b, 0.22f};
    setOnline(gameType.Online);
    // The winner is shown both players' bets. 2LL makes the product 64-bit: a bet of 1500000000
    // gives 3000000000, more than a 32-bit int holds.
    WinnerPaidText->text = formatN0(2LL * gameType.Bet);
    BetText->text = formatN0(gameType.Bet);
    // A distance of 0 or less marks a room won by score. InfoClickableClicked makes the same test,
    // and the two must agree or the tile and its explanation would differ.
    TargetText->text = gameType.TargetDistance <= 0 ? formatN0(gameType.TargetPoint)
                                                    : std::to_string(gameType.TargetDistance) + " KM";
    // The lock is read once per call, so a tile on display needs another Setup after its level is
    // unlocked.
    const bool unlocked = DataController::instance().isLevelUnlocked(gameType.Level);
    LockedGroup->setActive(!unlocked);
    UnlockedGroup->setActive(unlocked);
    const Localization& l10n = Localization::instance();
    RoomLockedDescription->text = replaceFirst(l10n.translate("roomnotunlockedshort"), "{0}",
                                               l10n.translate("level_" + gameType.Level));
    const auto& prices = MultiPlayerRoomsController::levelPrices();
    const auto price = prices.find(gameType.Level);
    // A level without a listed price shows no figure instead of a misleading 0.
    LockedPriceText->text = price != prices.end() ? formatN0(price->second) : std::string();
}

// Changes only the text; the count in GameType stays as Setup stored it.
void Room::setOnline(int players) {
    OnlineCountText->text =
        replaceFirst(Localization::instance().translate("roomonline"), "{0}", formatN0(players));
}

void Room::setDownload(float progress) {
    DownloadGroup->setActive(progress >= 0);
    // The bar and text keep their last values while hidden; the next progress of 0 or more
    // overwrites both.
    if (progress < 0) return;
    DownloadBar->fillAmount = progress;
    // The cast cuts off the fraction, so 0.999 shows 99% and 100% appears only once progress
    // reaches 1.
    DownloadText->text = std::to_string(static_cast<int>(progress * 100)) + "%";
}

void Room::InfoClickableClicked() const {
    const Localization& l10n = Localization::instance();
    const bool score = GameType.TargetDistance <= 0;
    const std::string message =
        score ? replacePercent1(l10n.translate("firstwhoreachscore"), formatN0(GameType.TargetPoint))
              : replacePercent1(l10n.translate("firstwhoreachdistance"),
                                std::to_string(GameType.TargetDistance));
    // addButton is not told which popup it belongs to, so it follows the display call.
    PopupController::display("multiplayergametype", message);
    PopupController::addButton("ok", nullptr, PopupButtonColor::YELLOW);
}

}  // namespace ks
