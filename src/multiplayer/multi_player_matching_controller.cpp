// Sections: building · the player's and the opponent's sides · the search · the found game.
#include "multiplayer/multi_player_matching_controller.h"

#include <algorithm>

#include "data/bundle_cache.h"
#include "data/data_controller.h"
#include "menus/init.h"
#include "menus/interface_particles.h"
#include "menus/loading_controller.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/popup_controller.h"
#include "menus/shared_menus_controller.h"
#include "menus/store_controller.h"
#include "multiplayer/multiplayer_connection.h"
#include "multiplayer/picture_fetch.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/gameservice/game_service.h"
#include "platform/l10n/localization.h"
#include "platform/ui/animator.h"
#include "services/application_controller.h"

namespace ks {

namespace {
using H = HudWidgets;
constexpr Vec2 cardSize{320, 420};
// The cards stand at -230 and 230. With a width of 320 their inner edges are 70 from the middle,
// which leaves 140 units for the VS and the pot.
constexpr float cardX = 230, cardY = -20;
constexpr float pictureSize = 96;
constexpr Color selfBand = H::accent;
constexpr Color opponentBand{0.30f, 0.78f, 1.0f, 1};  // the ghost's blue, as in the race
constexpr Color placeholderFace{0.20f, 0.24f, 0.32f, 1};
// The order is shared with the two value arrays in fillSide and with the index into statScale, so
// a change here has to be made there too.
const char* const statTerms[5] = {"garage_stat_maxspeed", "garage_stat_acceleration", "garage_stat_handling",
                                  "garage_stat_braking", "garage_stat_nitro"};
constexpr float spinnerDegreesPerSecond = 240;
// Must stay equal to the car image's offset in buildSide, because build derives the height of the
// coin bursts from it: -20 + 210 - 254 = -64.
constexpr float carPictureY = -254;  // the car picture's centre below a card's top edge
constexpr const char* gameReadyState = "gameready";

// The found opponent's card fades in and settles from a little larger while the coins fly.
AnimationClip gameReadyClip() {
    // The same length as the first wait in gameReadySequence, so the card is fully visible about
    // when the coins burst.
    const float in = MultiPlayerMatchingController::particleDelaySeconds;
    // The target is found by name, so it must match what buildSide makes of its prefix plus
    // "Card". The scale dips to 0.97 and returns to 1 within 0.15 seconds, a small bounce.
    return {gameReadyState,
            {{"OpponenentCard", UiProperty::Alpha, {{0, {0, 0, 0, 0}}, {in, {1, 0, 0, 0}}}},
             {"OpponenentCard",
              UiProperty::Scale,
              {{0, {1.12f, 1.12f, 0, 0}}, {in, {0.97f, 0.97f, 0, 0}}, {in + 0.15f, {1, 1, 0, 0}}}}}};
}

// Coins thrown up from a car, falling back and taking on the side's colour as they go.
void setUpCoinBurst(InterfaceParticles& burst, GameObject& owner, Color side) {
    ParticleSystem& ps = burst.attach(owner);
    burst.sprite = HudWidgets::disc();
    ps.startSpeed = 560;  // canvas units per second
    ps.spread = 0.42f;
    ps.gravity = {0, -1250, 0};
    ps.startLifetime = 1.2f;
    ps.startSize = 15;
    ps.endSize = 7;
    ps.startColor = HudWidgets::coin;
    ps.endColor = {side.r, side.g, side.b, 0};
    // Room for one burst, the number gameReadySequence asks for on each side.
    ps.maxParticles = MultiPlayerMatchingController::particleBurst;
}

// Maps 0..255 to 0..1, so 128 becomes about 0.5. The source's alpha is dropped and the result is
// opaque.
Color colorOf(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1}; }

// A text without the mark comes back unchanged, so a translation that lacks it still shows, just
// without the number.
std::string replaceFirst(std::string text, const std::string& mark, const std::string& with) {
    if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), with);
    return text;
}

// The first letter of a name for the placeholder picture (a whole UTF-8 character).
std::string initialOf(const std::string& name) {
    if (name.empty()) return "?";
    // UTF-8 continuation bytes start with the bits 10, so a two-byte letter such as É ends with n
    // = 2. The size test stops the loop on a text that is cut off inside a character.
    size_t n = 1;
    while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) ++n;
    return name.substr(0, n);
}

// The profile's username comes first and the game service's name fills in for an empty one. If
// both are empty, initialOf turns the result into a question mark.
std::string selfName() {
    std::string name = DataController::instance().username();
    if (name.empty()) name = gameService().playerName();
    return name;
}
}  // namespace

MultiPlayerMatchingController* MultiPlayerMatchingController::instance() {
    return cachedInstance<MultiPlayerMatchingController>(instance_);
}

// ---- building --------------------------------------------------------------------------------------------

Widget& MultiPlayerMatchingController::buildSide(Widget& parent, const std::string& prefix, float x,
                                                 Color band, Side& side) {
    // Both cards come from this code and differ by prefix, place and band colour. The side
    // receives plain pointers to the parts that fillSide and showPicture change later, so they are
    // good only while the widgets exist.
    Panel& card = H::panel(parent, prefix + "Card", MenuLook::tileFace, {0.5f, 0.5f}, {x, cardY}, cardSize,
                           {0.5f, 0.5f}, 20);
    H::panel(card, "band", band, {0.5f, 1}, {0, 0}, {cardSize.x - 40, 6}, {0.5f, 1}, 3);
    Panel& picture =
        H::panel(card, prefix + "Image", placeholderFace, {0.5f, 1}, {0, -66}, {pictureSize, pictureSize});
    picture.sprite = H::disc();
    picture.raycastTarget = false;
    side.picture = &picture;
    side.initial = &H::label(picture, "initial", "?", 48, H::textLight, true);
    side.name = &H::label(card, prefix + "Name", "", 28, H::textLight, true);
    side.name->setRect({0.5f, 1}, {0, -136}, {cardSize.x - 24, 34});
    side.country = &H::label(card, prefix + "Country", "", 19, H::textDim, false, Text::HAlign::Left);
    side.country->setRect({0, 1}, {20, -168}, {170, 24}, {0, 0.5f});
    side.wins = &H::label(card, prefix + "Wins", "", 19, H::textDim, false, Text::HAlign::Right);
    side.wins->setRect({1, 1}, {-20, -168}, {120, 24}, {1, 0.5f});
    auto& car = card.add<Image>(prefix + "CarImage");
    car.setRect({0.5f, 1}, {0, -254}, {240, 136});
    car.raycastTarget = false;
    car.color = {1, 1, 1, 0};  // nothing until a car is drawn
    side.car = &car;
    Widget& stats = card.add<Widget>(prefix + "Stats");
    stats.stretch();
    side.stats = &stats;
    for (int i = 0; i < 5; ++i) {
        // Rows are 16 units apart, from -338 for the first to -402 for the fifth, which still fits
        // the card's height of 420.
        const float y = -338 - 16.0f * static_cast<float>(i);
        Text& caption = H::termLabel(stats, std::string("caption") + std::to_string(i), statTerms[i], 14,
                                     H::textDim, false, Text::HAlign::Left);
        caption.setRect({0, 1}, {20, y}, {110, 16}, {0, 0.5f});
        caption.shadow = false;
        Panel& back = H::panel(stats, "bar" + std::to_string(i), {0.05f, 0.06f, 0.09f, 1}, {1, 1}, {-20, y},
                               {160, 8}, {1, 0.5f}, 4);
        back.raycastTarget = false;
        // The upgraded value behind, the model's own value in front: the brighter part is what upgrades add.
        Panel& upgrade = H::panel(back, "upgrade", H::positive, {0, 0.5f}, {0, 0}, {160, 8}, {0, 0.5f});
        upgrade.fillMethod = Image::FillMethod::Horizontal;
        upgrade.raycastTarget = false;
        // Both bars have the full width of 160 and differ only in fill. A base of 0.6 and an
        // upgraded value of 0.75 give 96 units in the band colour and 24 more of the upgrade
        // colour.
        Panel& base = H::panel(back, "base", band, {0, 0.5f}, {0, 0}, {160, 8}, {0, 0.5f});
        base.fillMethod = Image::FillMethod::Horizontal;
        base.raycastTarget = false;
        side.statUpgrade[i] = &upgrade;
        side.statBase[i] = &base;
    }
    return card;
}

// Creates every widget once and leaves the screen hidden until Display. The choice, the search and
// the opponent's card lie on the same spot, and the state changes further down switch between
// them.
void MultiPlayerMatchingController::build() {
    Widget& root = screen_.build("matchingScreen");
    Container = &root;
    title_ = &MenuLook::title(root, "matching");
    RoomText = &H::label(root, "RoomText", "", 30, H::textLight, true, Text::HAlign::Right);
    RoomText->setRect({1, 1}, {-40, -MenuLook::topBarHeight - 12}, {400, 56}, {1, 1});
    RoomText->outlineWidth = 2;
    RoomText->outlineColor = {0.02f, 0.03f, 0.07f, 0.9f};

    buildSide(root, "Self", -cardX, selfBand, self_);
    // These are second names for the widgets that buildSide has just stored in the side, not
    // further widgets, so they can be set only after that call.
    SelfImage = self_.picture;
    SelfCarImage = self_.car;
    SelfName = self_.name;
    SelfCountry = self_.country;
    SelfWins = self_.wins;
    SelfStats = self_.stats;

    // Between the sides: VS and the pot that the winner takes.
    Text& vs = H::label(root, "vs", "VS", 56, H::accent, true);
    vs.setRect({0.5f, 0.5f}, {0, cardY + 70}, {130, 70});
    vs.outlineWidth = 2;
    vs.outlineColor = {0.02f, 0.03f, 0.07f, 0.9f};
    H::termLabel(root, "potCaption", "matchpot", 20, H::textDim, false)
        .setRect({0.5f, 0.5f}, {0, cardY - 10}, {136, 26});
    SafeCoinText = &H::label(root, "SafeCoinText", "0", 30, H::coin, true);
    SafeCoinText->setRect({0.5f, 0.5f}, {0, cardY - 44}, {136, 40});

    // The opponent's side: first the choice, then the search, then the opponent.
    Panel& choice = H::panel(root, "OpponentTypeGO", {0.09f, 0.11f, 0.17f, 0.9f}, {0.5f, 0.5f},
                             {cardX, cardY}, cardSize, {0.5f, 0.5f}, 20);
    Panel& mystery =
        H::panel(choice, "mystery", placeholderFace, {0.5f, 1}, {0, -66}, {pictureSize, pictureSize});
    mystery.sprite = H::disc();
    H::label(mystery, "mark", "?", 56, H::textDim, true).shadow = false;
    // The button callbacks hold a bare this, so the buttons must not be used once the controller
    // is gone; onDestroy releases the screen they are on.
    Button& random = H::button(choice, "randomOpponentButton", "randomopponent", H::accent, H::accentDark,
                               {0.5f, 0.5f}, {0, -10}, {270, 84}, [this] { ButtonRandomOpponentClicked(); });
    // Sized for the longest caption of every language on the card's width.
    if (Text* caption = random.findAs<Text>("label")) caption->fontSize = 27;
    H::button(
        choice, "findFriendButton", "racefriend", H::secondary, H::secondaryDark, {0.5f, 0.5f}, {0, -120},
        {270, 68}, [this] { ButtonFindFriendClicked(); }, H::textLight);
    OpponentTypeGO = &choice;

    Panel& searching = H::panel(root, "SearchingGO", {0.09f, 0.11f, 0.17f, 0.9f}, {0.5f, 0.5f},
                                {cardX, cardY}, cardSize, {0.5f, 0.5f}, 20);
    Panel& spinner = H::panel(searching, "spinner", H::accent, {0.5f, 1}, {0, -110}, {110, 110});
    spinner.sprite = H::ring();
    // Three quarters of the ring, so its turning shows.
    spinner.fillMethod = Image::FillMethod::Radial360;
    spinner.fillAmount = 0.75f;
    spinner.raycastTarget = false;
    spinner_ = &spinner;
    Text& looking = H::termLabel(searching, "searchingText", "searchingopponent", 24, H::textLight, true);
    looking.wrap = true;
    looking.setRect({0.5f, 0.5f}, {0, -20}, {cardSize.x - 30, 70});
    H::button(
        searching, "cancelSearchButton", "cancel", H::secondary, H::secondaryDark, {0.5f, 0}, {0, 60},
        {220, 68}, [this] { ButtonCancelSearchClicked(); }, H::textLight);
    searching.setActive(false);
    SearchingGO = &searching;

    Widget& opponentCard = buildSide(root, "Opponenent", cardX, opponentBand, opponent_);
    OpponenentImage = opponent_.picture;
    OpponenentCarImage = opponent_.car;
    OpponenentName = opponent_.name;
    OpponenentCountry = opponent_.country;
    OpponenentWins = opponent_.wins;
    OpponenentStats = opponent_.stats;
    // Filled by OnGameReady while still hidden, and shown by gameReadySequence.
    opponentCard.setActive(false);
    OpponentGO = &opponentCard;

    MenuLook::backButton(root, "matchingBackButton", [this] { ButtonBackClicked(); });
    // Over everything else, so the coins fly across both cards.
    const float carY = cardY + cardSize.y / 2 + carPictureY;
    SelfParticleSystem = &root.add<InterfaceParticles>("SelfParticleSystem");
    SelfParticleSystem->setRect({0.5f, 0.5f}, {-cardX, carY}, {0, 0});
    OpponentParticleSystem = &root.add<InterfaceParticles>("OpponentParticleSystem");
    OpponentParticleSystem->setRect({0.5f, 0.5f}, {cardX, carY}, {0, 0});
    setUpCoinBurst(*SelfParticleSystem, gameObject(), selfBand);
    setUpCoinBurst(*OpponentParticleSystem, gameObject(), opponentBand);
    // Registered under the name that gameReadySequence plays, on the same animator.
    root.animator().addState(gameReadyClip());
    root.setActive(false);
}

void MultiPlayerMatchingController::awake() {
    instance_ = Ref<MultiPlayerMatchingController>(this);
    MenuScreen::matching = this;
    build();
}

void MultiPlayerMatchingController::onEnable() {
    subscriptions_ += Localization::instance().languageChanged.subscribe([this] {
        const Localization& l10n = Localization::instance();
        for (Side* side : {&self_, &opponent_})
            if (side->wins)
                side->wins->text =
                    replaceFirst(l10n.translate("matchwins"), "{0}", std::to_string(side->winCount));
    });
    // Search results reach this screen through this subscription and the next. Both handlers test
    // for SEARCHING, so an answer that comes when no search is running changes nothing here.
    subscriptions_ +=
        MultiplayerConnection::GameReady.subscribe([this](const GameData& g) { OnGameReady(g); });
    subscriptions_ += MultiplayerConnection::GameNotFound.subscribe([this] { OnGameNotFound(); });
}

// The handlers hold a bare this, so they are dropped as soon as the screen is disabled; onEnable
// subscribes again.
void MultiPlayerMatchingController::onDisable() { subscriptions_.clear(); }

void MultiPlayerMatchingController::onDestroy() {
    // A search still running when the menu goes (the app closes) leaves nothing on the server.
    if (state_ == State::SEARCHING) MultiplayerConnection::instance().CancelFindRandomOpponent();
    // The fetch callbacks write into the cards, so the fetches are let go before the screen is
    // released.
    opponentFetch_.reset();
    selfFetch_.reset();
    if (MenuScreen::matching == this) MenuScreen::matching = nullptr;
    screen_.release();
    // Cleared so that hide returns early instead of using a released widget.
    Container = nullptr;
}

void MultiPlayerMatchingController::update() {
    // Unscaled time keeps the ring turning when the game's time scale changes. At 60 frames per
    // second it turns 4 degrees a frame, and fmod keeps the angle from growing without end.
    if (spinner_ && SearchingGO && SearchingGO->activeInHierarchy())
        spinner_->rotation =
            std::fmod(spinner_->rotation - spinnerDegreesPerSecond * Time::unscaledDeltaTime(), 360.0f);
}

// ---- the player's and the opponent's sides ---------------------------------------------------------------

void MultiPlayerMatchingController::fillSide(Side& side, const std::string& name, const std::string& country,
                                             int wins, const MultiPlayerCarData& car,
                                             const RenderTexturePtr& carPicture) {
    side.name->text = name;
    side.country->text = country;
    side.wins->text =
        replaceFirst(Localization::instance().translate("matchwins"), "{0}", std::to_string(wins));
    // Goes back to the placeholder, so that a former opponent's picture does not stand beside a
    // new name. For this reason showPicture has to run after fillSide, as it does in Display.
    side.picture->sprite = H::disc();
    side.picture->color = placeholderFace;
    side.initial->text = initialOf(name);
    side.initial->setActive(true);
    // Alpha decides whether the car shows: 1 with a picture, 0 without. The widget stays active,
    // so the next fill can bring it back.
    side.car->color = {1, 1, 1, carPicture ? 1.0f : 0.0f};
    side.car->sprite = carPicture ? carPicture->asTexture() : nullptr;
    // The model can be null. The base bars are then empty, while the upgraded bars still show,
    // because their values come with the car itself.
    const CarData* model = ApplicationController::getCarWithModel(car.CarModel);
    const float base[5] = {model ? model->maxSpeed : 0, model ? model->acceleration : 0,
                           model ? model->handling : 0, model ? model->braking : 0, model ? model->nitro : 0};
    const float upgraded[5] = {car.MaxSpeed, car.Acceleration, car.Handling, car.Braking, car.Nitro};
    for (int i = 0; i < 5; ++i) {
        // A stat of 30 on a scale of 40 fills 0.75 of the bar; one beyond its scale stops at the
        // full width.
        side.statBase[i]->fillAmount = std::clamp(base[i] / statScale[i], 0.0f, 1.0f);
        side.statUpgrade[i]->fillAmount = std::clamp(upgraded[i] / statScale[i], 0.0f, 1.0f);
    }
}

// Null leaves the placeholder and its letter in place. Both fetch callbacks rely on this and pass
// on what they get without a test.
void MultiPlayerMatchingController::showPicture(Side& side, TexturePtr picture) {
    if (!picture) return;
    side.picture->sprite = std::move(picture);
    // White shows the picture in its own colours instead of the placeholder's dark tint. The
    // radius of half the side, 48 of 96, makes the square a circle.
    side.picture->color = {1, 1, 1, 1};
    side.picture->cornerRadius = pictureSize / 2;
    side.initial->setActive(false);
}

// Opens the screen with the player's card filled and the choice on the right. The connection's
// CarData must be set by then. Without a selected room the room name, its colour and the pot text
// keep what they had.
void MultiPlayerMatchingController::Display() {
    MenuController::menuState = MenuState::MATCHING;
    MultiplayerConnection& connection = MultiplayerConnection::instance();
    if (connection.SelectedRoomType) {
        RoomText->text = connection.SelectedRoomType->Name;
        RoomText->color = colorOf(connection.SelectedRoomType->Color);
        SafeCoinText->text = formatN0(0);
    }
    potShown_ = 0;
    // Drawn once per look of the car: the race's progress bar and result show the same pictures.
    connection.keepSelfCarPictures(connection.CarData);
    // Has to follow keepSelfCarPictures, because it reads the picture from the connection.
    fillSide(self_, selfName(), Init::syncedData().countryName, DataController::instance().wins(),
             connection.CarData, connection.SelfCarPicture);
    // The player's own picture is fetched once and shown again on every visit.
    const std::string pictureUrl = gameService().playerPictureUrl();
    // The pointer is kept after the fetch has ended, so it also marks that the fetch was started:
    // a failed one is not tried again on a later visit.
    if (!pictureUrl.empty() && !selfFetch_)
        selfFetch_ = std::make_shared<PictureFetch>(
            pictureUrl,
            [this](TexturePtr p, const std::string&) {
                // Kept for later visits, since fillSide puts the placeholder back each time. The
                // copy is made before the next line moves the pointer away.
                selfPicture_ = p;
                showPicture(self_, std::move(p));
            },
            PictureFetch::Limits{.side = pictureSide});
    if (selfPicture_) showPicture(self_, selfPicture_);
    // Runs before the container is shown, so the screen does not open with the panel of an earlier
    // visit.
    showChoice();
    Container->setActive(true);
    if (SharedMenusController* bar = SharedMenusController::instance()) {
        bar->setSignInActive(true);
        bar->displayCenterBG();
    }
    // Raised once more, because showChoice raised it before the container was made active.
    MenuEvents::screenChanged.raise();
}

void MultiPlayerMatchingController::hide() {
    // Only hides: state_ and a running search stay as they are, and ending the search is up to the
    // caller.
    MultiPlayerMatchingController* m = instance();
    if (!m || !m->Container) return;
    m->Container->setActive(false);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->hideCenterBG();
}

// The common way back to the start, for a new visit, a cancelled or failed search and a refused
// game. It does not end a search itself. The title is set again because a found game changes it.
void MultiPlayerMatchingController::showChoice() {
    state_ = State::CHOOSING;
    title_->setTerm("matching");
    OpponentTypeGO->setActive(true);
    SearchingGO->setActive(false);
    OpponentGO->setActive(false);
    MenuEvents::screenChanged.raise();  // the focus moves to what is shown now
}

// ---- the search ------------------------------------------------------------------------------------------

void MultiPlayerMatchingController::ButtonRandomOpponentClicked() {
    // A second press during a search is ignored, so this button cannot start two at once.
    if (state_ != State::CHOOSING) return;
    MenuEvents::click();
    OpponentTypeGO->setActive(false);
    SearchingGO->setActive(true);
    // Set before the search starts, because an answer raised within that call would otherwise be
    // dropped by the handlers' state test.
    state_ = State::SEARCHING;
    MenuEvents::screenChanged.raise();
    MultiplayerConnection::instance().FindRandomOpponent();
}

// Only shows a message. The state and the panels stay as they are, and neither popup button has an
// action of its own.
void MultiPlayerMatchingController::ButtonFindFriendClicked() {
    MenuEvents::click();
    PopupController::display("verysoon", "multiplayerfriendsoon");
    PopupController::addButton("cancel", nullptr, PopupButtonColor::GRAY);
    PopupController::addButton("ok", nullptr, PopupButtonColor::YELLOW);
}

// Leaves state_ and the panels to the caller, since cancel returns to the choice while back leaves
// the screen.
void MultiPlayerMatchingController::stopSearch() {
    MultiplayerConnection::instance().CancelFindRandomOpponent();
    opponentFetch_.reset();
}

void MultiPlayerMatchingController::ButtonCancelSearchClicked() {
    // A press that comes just after the game was found meets GAMEREADY and does nothing, so a
    // committed match cannot be cancelled here.
    if (state_ != State::SEARCHING) return;
    MenuEvents::click();
    stopSearch();
    showChoice();
}

void MultiPlayerMatchingController::ButtonBackClicked() {
    // From the found game on the match is committed: the bet is taken and the level loads.
    if (state_ == State::GAMEREADY) return;
    if (state_ == State::SEARCHING) stopSearch();
    // With the state back at CHOOSING, an answer that is still on its way is ignored.
    state_ = State::CHOOSING;
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::ROOMSELECT);
}

void MultiPlayerMatchingController::OnGameNotFound() {
    if (state_ != State::SEARCHING) return;
    // Sets the state back to CHOOSING, so the player can search again once the message is closed.
    showChoice();
    PopupController::display("error", "multiplayer_servererror");
    PopupController::addButton("ok", nullptr, PopupButtonColor::GRAY);
}

// ---- the found game --------------------------------------------------------------------------------------

// A found game that cannot be raced or paid for goes back to the server untouched: no bet, no race.
void MultiPlayerMatchingController::refuseGame(const std::string& messageTerm) {
    MultiplayerConnection::instance().GiveBackGame();
    showChoice();
    PopupController::display("error", messageTerm);
    PopupController::addButton("ok", nullptr, PopupButtonColor::GRAY);
}

// Takes a match from found to committed in a fixed order: the level is loaded and checked, the bet
// is taken, the race is prepared, and only then does the state become GAMEREADY and the sequence
// start. A step that fails ends in refuseGame.
void MultiPlayerMatchingController::OnGameReady(const GameData& gameData) {
    if (state_ != State::SEARCHING || !isShown()) return;
    // The store may have been opened during the search and would stay over the found match.
    if (StoreController* store = StoreController::instance(); store && store->isOpen()) store->hide(true);
    MultiplayerConnection& connection = MultiplayerConnection::instance();
    const std::optional<MultiPlayerGameType>& room = connection.SelectedRoomType;
    // An empty name when there is no room, so the warning below can be written without reading an
    // empty optional.
    const std::string level = room ? room->Level : std::string();
    // The race must be able to start before anything is paid for it.
    const std::string levelError = room ? BundleCache::ensureLoaded(level) : std::string("no room");
    // The test for a room comes first because the next one reads through it. A game for another
    // room is refused, as the level and the bet are both taken from the selected room.
    if (!room || room->RoomID != gameData.RoomID || !SceneManager::hasScene(level) || !levelError.empty()) {
        Log::warning("multiplayer: the level '" + level +
                     "' of the found game cannot be loaded: " + levelError);
        refuseGame("multiplayer_servererror");
        return;
    }
    // Copied as a plain number, since the sequence that uses it runs on for many frames.
    const int bet = room->Bet;
    DataController& profile = DataController::instance();
    // The bet is recorded by game, so a game announced again is not charged a second time. If it
    // is already taken, the second call is skipped and the match goes on.
    if (!profile.isMultiplayerBetTaken(gameData.GameID) &&
        !profile.takeMultiplayerBet(gameData.GameID, bet)) {
        refuseGame("notenoughcoinsforroom");
        return;
    }
    if (!connection.prepareRace()) {
        refuseGame("multiplayer_servererror");
        return;
    }
    // From here on the back and cancel buttons do nothing, as both test the state.
    state_ = State::GAMEREADY;
    title_->setTerm("opponentfound");
    SearchingGO->setActive(false);
    const GameUserData& opponent = gameData.Opponent;
    // Must come before fillSide, which reads the opponent's car picture from the connection.
    connection.keepOpponentCarPictures(opponent.CarData);
    fillSide(opponent_, opponent.Name, opponent.Country, opponent.Wins, opponent.CarData,
             connection.OpponentCarPicture);
    // The picture comes when it comes: the match never waits for it, and the placeholder stays on failure.
    if (!opponent.PictureURL.empty())
        opponentFetch_ = std::make_shared<PictureFetch>(
            opponent.PictureURL,
            [this](TexturePtr p, const std::string&) { showPicture(opponent_, std::move(p)); },
            PictureFetch::Limits{.side = pictureSide});
    sequence_ = startRoutine(gameReadySequence(bet));
}

// Spread over many frames: the card fades in, the coins burst, the pot counts up, a short pause
// follows and the race loads. It receives the bet by value and reads nothing of the found game
// again.
Routine MultiPlayerMatchingController::gameReadySequence(int bet) {
    OpponentGO->setActive(true);
    MenuEvents::screenChanged.raise();
    // Played on the container because build added the clip to the root's animator, and the two are
    // the same widget.
    Container->animator().play(gameReadyState);
    // Counted in frames as the pot is, so the celebration adds nothing to the wait before the race.
    for (float t = 0; t < particleDelaySeconds; t += Time::deltaTime()) co_await NextFrame{};
    SelfParticleSystem->burst(particleBurst);
    OpponentParticleSystem->burst(particleBurst);
    MenuEvents::soundRequested.raise(AudioType::COIN_COUNTING_LONG);
    // Both players' bets together: a bet of 500 gives a pot of 1000.
    const int pot = 2 * bet;
    for (float t = 0; t < potCountSeconds; t += Time::deltaTime()) {
        // The share of the time gone by becomes the share of the pot, cut to a whole number:
        // halfway through, a pot of 1000 shows 500.
        potShown_ = static_cast<int>(static_cast<float>(pot) * std::clamp(t / potCountSeconds, 0.0f, 1.0f));
        SafeCoinText->text = formatN0(potShown_);
        co_await NextFrame{};
    }
    // Set outright, because the loop ends before t / potCountSeconds is used at 1, so its last
    // value usually falls short of the pot.
    potShown_ = pot;
    SafeCoinText->text = formatN0(pot);
    co_await WaitForSeconds{loadDelaySeconds};
    loadRace();
}

void MultiPlayerMatchingController::loadRace() {
    // Taken from ApplicationController and not from the room, so selectedLevel must be set before
    // the sequence gets here.
    const std::string level = ApplicationController::selectedLevel;
    // Set before the level loads, so that code starting with the race already finds the right game
    // type.
    ApplicationController::gameType = GameType::MULTIPLAYER;
    LoadingController::display();
    MenuEvents::raceLoading.raise();  // the menu music stops for the race
    // A loader that has been set takes the place of the plain scene load and receives the same
    // level name.
    if (raceLoader)
        raceLoader(level);
    else
        SceneManager::loadScene(level);
}

}  // namespace ks
