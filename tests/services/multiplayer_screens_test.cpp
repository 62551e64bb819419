// The rooms and matching screens against the real game server over loopback HTTP, as a player goes
// through them: a room is chosen, an opponent is found, the bet is taken once and the room's level loads;
// Back leads one step back from every screen and state before the game is found, and leaves no game on the
// server; rooms the game cannot race are not offered.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "data/level_library.h"
#include "menus/interface_particles.h"
#include "menus/menu_events.h"
#include "menus/menu_focus.h"
#include "multiplayer/multi_player_matching_controller.h"
#include "multiplayer/multi_player_render_camera.h"
#include "multiplayer/multi_player_rooms_controller.h"
#include "multiplayer/multiplayer_connection.h"
#include "multiplayer/multiplayer_game.h"
#include "multiplayer/multiplayer_ui_controller.h"
#include "platform/l10n/localization.h"
#include "platform/net/http_client.h"
#include "platform/ui/animator.h"
#include "platform/ui/canvas.h"
#include "race/autopilot.h"
#include "services_fixture.h"
#include "sound/menu_sound_controller.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/game/race/screen_shots.h"

namespace ks::testing {
namespace {

using Matching = MultiPlayerMatchingController;

// Searches the whole capture, so a hit may stem from an earlier step. A test that waits for the
// same words twice starts a new capture in between.
bool logMentions(const std::string& fragment) {
    for (const std::string& line : Log::captured())
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}
constexpr int kVillageRoom = 1;  // village, 2 km, bet 250
constexpr int kDesertRoom = 3;   // desert, 3 km, bet 2,500; the desert is locked on a new profile
constexpr int kWinterRoom = 7;   // winter, 5 km, bet 10,000; the winter is streamed

// Boots the whole menu against a server on loopback and leaves each test on the rooms screen with
// an identity and a car. Tests act through presses, taps and keys, or call a screen's handler
// directly when no frame may pass, and then pump frames until the server's answer shows. The race
// is normally not loaded: the loader set here only notes the level's name, and a test that wants
// the real scene clears it. Connection, level library and loader are shared by the whole process,
// so both SetUp and TearDown reset them.
class MultiplayerScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MultiplayerConnection::resetInstance();
        LevelLibrary::reset();  // no streamed level is loaded before the player downloads it
        // Captures this fixture, so TearDown must clear it before the fixture goes.
        Matching::raceLoader = [this](const std::string& level) { loadedLevel = level; };
        server_.emplace(f.game().home() / "server");
        // Has to precede f.boot(), because the boot sends the first sync to this address.
        GameServerAddress::setBaseUrl(server_->baseUrl());
        HttpSettings http = HttpClient::shared().settings();
        // Short limits keep a request without an answer from outlasting the frames that pumpUntil
        // allows.
        http.connectTimeoutSeconds = 2;
        http.readTimeoutSeconds = 2;
        HttpClient::shared().setSettings(http);
        // Started before the boot so that its lines can be searched too.
        Log::startCapture();
        f.boot();
        f.dismissPrompts();
        // The headless clock runs ahead of the sync's answer, so the menu opened on its time-out.
        ASSERT_TRUE(pumpUntil([&] { return f.profile().user_id() > 0; }))
            << "the first sync gave the player no server identity";
        // The car the garage's Next would have sent: golf_r4 as bought, without upgrades.
        MultiplayerConnection::instance().CarData = {"golf_r4", 0, 0, 0, 150, 130, 140, 40, 2};
        // The test goes straight to the rooms, past the garage; that is why the car was set by
        // hand above.
        ASSERT_TRUE(f.menu()->openScreen("rooms"));
        f.game().step(2);
    }
    // Runs while the game and the server are still alive, as members are destroyed only after it.
    void TearDown() override {
        Matching::raceLoader = nullptr;
        LevelLibrary::reset();
        MultiplayerConnection::resetInstance();
    }
    /// Steps frames, letting real time pass for the server's answers.
    bool pumpUntil(const std::function<bool()>& condition, int frames = 3000) {
        // The condition comes first, so one that already holds costs no frame. The default 3000
        // rounds of at least 1 ms give the server three seconds or more.
        for (int i = 0; i < frames && !condition(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            f.game().step();
        }
        // Asks once more after the last frame, so a condition must bear being evaluated again.
        return condition();
    }
    // Dereferences without a check, so the matching controller must exist when this is called.
    Matching& matching() { return *Matching::instance(); }
    std::string room(int id) { return "room_" + std::to_string(id); }
    /// The players the server counts online in a room now.
    int onlineOnServer(int roomId) {
        MultiplayerConnection& c = MultiplayerConnection::instance();
        // Emptied first, so anything found in the map afterwards is a fresh answer and not an old
        // count.
        c.onlineByRoom.clear();
        c.RefreshRoomsOnline();
        if (!pumpUntil([&] { return !c.onlineByRoom.empty(); })) return -1;
        // A room missing from the answer reads as 0, while -1 above means that no answer came.
        return c.onlineByRoom[roomId];
    }
    /// A given-back game goes with a request of its own, which may still be on its way: asks a few times.
    bool noneOnlineSoon(int roomId) {
        // Up to 50 questions with 10 ms between them. A missing answer, -1, does not pass for an
        // empty room.
        for (int i = 0; i < 50; ++i) {
            if (onlineOnServer(roomId) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Empty when no popup is open, which lets tests wait for a message by waiting for text.
    std::string popupMessage() {
        PopupController* p = PopupController::instance();
        return p && p->isOpen() ? p->messageLabel : std::string();
    }

    // Declared before the server, so it is built first and destroyed last: the server's data lies
    // in this game's home folder.
    MenuFixture f;
    // Optional because its folder is known only once the game exists; SetUp fills it.
    std::optional<services_testing::GameServerOnLoopback> server_;
    // Empty means that no race load was asked for.
    std::string loadedLevel;
};

TEST_F(MultiplayerScreensTest, AFoundGameTakesTheBetOnceCountsThePotAndLoadsTheRoomsLevel) {
    int raceLoads = 0;
    Subscription music = MenuEvents::raceLoading.subscribe([&] { ++raceLoads; });
    // The balance before the search, against which the single payment is measured twice below.
    const int coins = f.profile().coins();
    ASSERT_TRUE(f.showing(room(kVillageRoom)));
    f.press(room(kVillageRoom));
    ASSERT_EQ(MenuController::menuState, MenuState::MATCHING);
    EXPECT_EQ(f.text("RoomText")->text, "Village Sprint");
    EXPECT_TRUE(f.showing("randomOpponentButton"));

    // Pressed without a frame after it, so the search is seen before its answer can come.
    f.screens().press("randomOpponentButton");
    EXPECT_EQ(matching().state(), Matching::State::SEARCHING);
    EXPECT_TRUE(f.showing("cancelSearchButton"));
    ASSERT_TRUE(pumpUntil([&] { return matching().state() == Matching::State::GAMEREADY; }))
        << "no opponent was found on a server with a bootstrap run in every room";
    ASSERT_TRUE(MultiplayerSession::game);
    // The id also keys the record of the paid bet in the profile, which is how a second payment
    // can be told from the first.
    const int32_t gameId = MultiplayerSession::game->GameID;
    EXPECT_GT(gameId, 0);
    EXPECT_EQ(f.profile().coins(), coins - 250) << "the bet is taken when the game is found";
    EXPECT_TRUE(f.profile().isMultiplayerBetTaken(gameId));
    EXPECT_TRUE(f.showing("OpponenentCard"));
    EXPECT_EQ(f.text("OpponenentName")->text, "Rookie Bot");

    // Back is tried as a key and as a button, and neither may leave a game that is paid for.
    f.tap(Key::Escape);
    f.press("matchingBackButton");
    EXPECT_EQ(MenuController::menuState, MenuState::MATCHING) << "Back led away from a game already paid for";
    EXPECT_EQ(matching().state(), Matching::State::GAMEREADY);

    ASSERT_TRUE(pumpUntil([&] { return !loadedLevel.empty(); }, 600)) << "the race never loaded";
    EXPECT_EQ(loadedLevel, "village");
    // Two bets of 250, one from each side.
    EXPECT_EQ(matching().potShown(), 500) << "the whole pot shows before the race loads";
    EXPECT_EQ(raceLoads, 1) << "the menu music is told to stop once";
    // Asked again after the load, since the count-up and the load come after the first check.
    EXPECT_EQ(f.profile().coins(), coins - 250) << "the bet was taken more than once";
    EXPECT_FLOAT_EQ(MultiplayerSession::game->TargetDistance, 2);
    EXPECT_EQ(MultiplayerSession::game->Bet, 250);
    ASSERT_TRUE(MultiplayerSession::upload) << "the race's run would go nowhere";
    // Nothing has given the game back, so the server must still count its player.
    EXPECT_EQ(onlineOnServer(kVillageRoom), 1) << "the player counts as online in the room";
}

TEST_F(MultiplayerScreensTest, TheFoundGamesRaceLoadsWithoutTheMenuMusic) {
    Matching::raceLoader = nullptr;  // the real race scene
    MenuSoundController* sound = MenuSoundController::instance();
    ASSERT_TRUE(sound);
    // A source that is missing or not yet made counts as silent, so the check before the race
    // needs a source that really plays.
    auto playing = [](const FadedSource& s) { return s.source() && s.source()->isPlaying(); };
    ASSERT_TRUE(playing(sound->menuMusicSource)) << "the menu plays its music";
    f.press(room(kVillageRoom));
    f.screens().press("randomOpponentButton");
    ASSERT_TRUE(pumpUntil([] { return SceneManager::activeSceneName() == "village"; }))
        << "the room's race never loaded";
    // Looks again some frames into the race, so music that fades out or starts late is judged by
    // where it ends up.
    f.game().step(30);
    EXPECT_FALSE(playing(sound->menuMusicSource)) << "the menu music plays on under the multiplayer race";
    EXPECT_EQ(ApplicationController::gameType, GameType::MULTIPLAYER);
    ASSERT_TRUE(MultiplayerSession::game);
    // The race must run the game the connection was given, not one left from before.
    EXPECT_EQ(MultiplayerSession::game->GameID, MultiplayerConnection::instance().gameData->GameID);
}

TEST_F(MultiplayerScreensTest, TheFoundGameCelebratesWithoutDelayingTheRace) {
    // -1 marks a moment that never came. All three are read from the game's clock, so slow answers
    // from the server do not blur the differences.
    float readyAt = -1, coinSoundAt = -1, loadedAt = -1;
    Subscription ready =
        MultiplayerConnection::GameReady.subscribe([&](const GameData&) { readyAt = Time::time(); });
    Subscription sound = MenuEvents::soundRequested.subscribe([&](AudioType a) {
        // Keeps the first coin sound only; a later one must not move the time.
        if (a == AudioType::COIN_COUNTING_LONG && coinSoundAt < 0) coinSoundAt = Time::time();
    });
    // Starts at 1, so a loader that is never called cannot pass for an empty screen.
    size_t particlesAtLoad = 1;
    // Takes the place of the fixture's loader but still sets loadedLevel, which the wait below
    // depends on.
    Matching::raceLoader = [&](const std::string& level) {
        loadedLevel = level;
        loadedAt = Time::time();
        particlesAtLoad = matching().SelfParticleSystem->system()->particles().size() +
                          matching().OpponentParticleSystem->system()->particles().size();
    };
    f.press(room(kVillageRoom));
    f.screens().press("randomOpponentButton");
    ASSERT_TRUE(pumpUntil([&] { return matching().state() == Matching::State::GAMEREADY; }));
    Widget* card = f.screens().canvas().find("OpponenentCard");
    ASSERT_TRUE(card);
    EXPECT_EQ(matching().Container->animator().currentState(), "gameready");
    // Read in the frame the game was found, when the fade has only begun.
    EXPECT_LT(card->alpha, 0.5f) << "the opponent's card did not start its fade-in";
    EXPECT_TRUE(matching().SelfParticleSystem->system()->particles().empty())
        << "the coins flew before the card";

    // Long enough for the delayed bursts to have started on both cards.
    f.game().stepSeconds(0.3);
    for (InterfaceParticles* burst : {matching().SelfParticleSystem, matching().OpponentParticleSystem})
        EXPECT_GT(burst->system()->particles().size(), 10u) << burst->name << ": no coins fly over the car";
    // A separate check, because the tolerance below would also accept a sound that came with the
    // card or just before it.
    EXPECT_GT(coinSoundAt, readyAt);
    EXPECT_NEAR(coinSoundAt - readyAt, Matching::particleDelaySeconds, 0.05f)
        << "the coin sound does not go with the coins";

    ASSERT_TRUE(pumpUntil([&] { return !loadedLevel.empty(); }, 600)) << "the race never loaded";
    // The opponent shows, the pot counts up, the whole pot stays a moment: nothing more before the load.
    const float expected =
        Matching::particleDelaySeconds + Matching::potCountSeconds + Matching::loadDelaySeconds;
    // Covers the delay, the count-up and the final pause as one sum, so an extra wait added
    // anywhere between them fails here.
    EXPECT_NEAR(loadedAt - readyAt, expected, 0.05f) << "the level loaded at another moment than before";
    EXPECT_EQ(particlesAtLoad, 0u) << "the celebration was still flying when the level loaded";
}

TEST_F(MultiplayerScreensTest, TheCarPicturesAreDrawnOncePerGameAndShownAgainInTheRace) {
    MultiplayerConnection& connection = MultiplayerConnection::instance();
    Matching::raceLoader = nullptr;  // the real race scene
    f.press(room(kVillageRoom));
    // Opening the matching screen is enough to have the player's own car drawn, from the side and
    // from above.
    ASSERT_TRUE(connection.SelfCarPicture && connection.SelfCarTopPicture);
    EXPECT_FALSE(connection.OpponentCarPicture) << "an opponent's picture before any opponent";
    EXPECT_EQ(matching().SelfCarImage->sprite, connection.SelfCarPicture->asTexture());
    // Kept for comparing by identity: the same pointer later means that nothing was drawn again.
    const RenderTexturePtr selfSide = connection.SelfCarPicture, selfTop = connection.SelfCarTopPicture;
    f.press("matchingBackButton");
    f.press(room(kVillageRoom));
    EXPECT_EQ(connection.SelfCarPicture, selfSide) << "a second visit drew the same car again";

    f.screens().press("randomOpponentButton");
    // The opponent's car is known only from the found game, so its pictures can exist from here
    // on.
    ASSERT_TRUE(pumpUntil([&] { return matching().state() == Matching::State::GAMEREADY; }));
    ASSERT_TRUE(connection.OpponentCarPicture && connection.OpponentCarTopPicture);
    EXPECT_EQ(matching().OpponenentCarImage->sprite, connection.OpponentCarPicture->asTexture());
    const RenderTexturePtr opponentSide = connection.OpponentCarPicture;
    const RenderTexturePtr opponentTop = connection.OpponentCarTopPicture;

    // The race shows the pictures the matching screen drew; its scene draws no car picture of its own.
    auto expectRaceShows = [&](const std::string& when) {
        SCOPED_TRACE(when);
        // An ASSERT inside the lambda leaves just the lambda; the test itself goes on.
        MultiplayerUIController* overlay = MultiplayerUIController::instance();
        ASSERT_TRUE(overlay && overlay->result);
        // Gives null for a missing parent or picture, so the comparison fails with a message and
        // does not crash.
        auto sprite = [](Widget* parent, const char* name) {
            const Image* image = parent ? parent->findAs<Image>(name) : nullptr;
            return image ? image->sprite : nullptr;
        };
        EXPECT_EQ(sprite(overlay->progressSelf, "Picture"), connection.SelfCarTopPicture->asTexture());
        EXPECT_EQ(sprite(overlay->progressOpponent, "Picture"),
                  connection.OpponentCarTopPicture->asTexture());
        EXPECT_EQ(sprite(overlay->result->find("SelfSide"), "CarPicture"),
                  connection.SelfCarPicture->asTexture());
        EXPECT_EQ(sprite(overlay->result->find("OpponentSide"), "CarPicture"),
                  connection.OpponentCarPicture->asTexture());
    };
    ASSERT_TRUE(pumpUntil([] { return SceneManager::activeSceneName() == "village"; }));
    f.game().step(3);
    expectRaceShows("the first race");
    EXPECT_TRUE(findObjectsOfType<MultiPlayerRenderCamera>().empty()) << "the race drew the cars again";

    // A rematch brings a new record of the same opponent, here in another paint: the race reloads with it.
    connection.gameData->Opponent.CarData.ColorID = 1;
    // The race reads the session's record, so it is built anew from the changed data before the
    // scene reloads.
    MultiplayerSession::game = connection.raceGame();
    // The matching screen is not visited, so the new picture has to be made on the race's own way
    // in.
    SceneManager::reloadScene();
    f.game().step(3);
    expectRaceShows("the rematch");
    // Together with the two checks after it: the opponent's pair is replaced, the player's pair is
    // left alone.
    EXPECT_NE(connection.OpponentCarPicture, opponentSide) << "the rematch shows the old paint";
    EXPECT_NE(connection.OpponentCarTopPicture, opponentTop);
    EXPECT_EQ(connection.SelfCarPicture, selfSide) << "the player's own car was drawn again for the rematch";
    EXPECT_EQ(connection.SelfCarTopPicture, selfTop);
}

TEST_F(MultiplayerScreensTest, KeptCarPicturesFollowTheLookOfTheCar) {
    MultiplayerConnection& c = MultiplayerConnection::instance();
    // The car every case departs from; a case changes one aspect of it, so a redraw has one
    // possible cause.
    const MultiPlayerCarData golf{"golf_r4", 0, 0, 0, 150, 130, 140, 40, 2};
    c.keepOpponentCarPictures(golf);
    ASSERT_TRUE(c.OpponentCarPicture && c.OpponentCarTopPicture);
    struct Case {
        const char* what;
        MultiPlayerCarData car;
        bool redrawn;
    };
    // Works on a copy, so golf stays the same for the next case.
    auto with = [&](auto change) {
        MultiPlayerCarData car = golf;
        change(car);
        return car;
    };
    const Case cases[] = {
        {"the same car", golf, false},
        {"upgraded stats only", with([](MultiPlayerCarData& x) { x.MaxSpeed = 200, x.Nitro = 5; }), false},
        {"another paint", with([](MultiPlayerCarData& x) { x.ColorID = 2; }), true},
        {"another decal", with([](MultiPlayerCarData& x) { x.DecalID = 1; }), true},
        {"other rims", with([](MultiPlayerCarData& x) { x.TireID = 1; }), true},
        {"another model", with([](MultiPlayerCarData& x) { x.CarModel = "viper_gts"; }), true},
    };
    for (const Case& k : cases) {
        // Back to the plain car first, which makes each case independent of the one before: after
        // the paint case the decal is again judged against the original paint.
        c.keepOpponentCarPictures(golf);
        // Taken after the return to golf, as that call may itself have drawn new pictures.
        const RenderTexturePtr side = c.OpponentCarPicture, top = c.OpponentCarTopPicture;
        c.keepOpponentCarPictures(k.car);
        // Compares both ways: a needless redraw fails as much as a missing one.
        EXPECT_EQ(c.OpponentCarPicture != side, k.redrawn) << k.what;
        EXPECT_EQ(c.OpponentCarTopPicture != top, k.redrawn) << k.what;
    }
    // No opponent means no pictures, so an old one cannot be shown for the next.
    c.keepOpponentCarPictures(std::nullopt);
    EXPECT_FALSE(c.OpponentCarPicture || c.OpponentCarTopPicture) << "pictures kept of no opponent";
    // An empty model name is treated like no car, even though the other fields are filled.
    c.keepOpponentCarPictures(with([](MultiPlayerCarData& x) { x.CarModel.clear(); }));
    EXPECT_FALSE(c.OpponentCarPicture) << "a picture of a car without a model";
}

TEST_F(MultiplayerScreensTest, BackGoesOneStepBackFromEveryStepAndACancelledSearchLeavesNoGame) {
    // Must hold through both cancelled searches below.
    const int coins = f.profile().coins();
    f.tap(Key::Escape);
    EXPECT_EQ(MenuController::menuState, MenuState::CARSELECT) << "Back on the rooms leads to the garage";

    ASSERT_TRUE(f.menu()->openScreen("rooms"));
    f.game().step(2);
    f.press(room(kVillageRoom));
    f.press("matchingBackButton");
    EXPECT_EQ(MenuController::menuState, MenuState::ROOMSELECT) << "Back before a search leads to the rooms";

    // Two ways out that end in different places: the back key returns to the rooms, Cancel stays
    // on the matching screen.
    struct Case {
        const char* what;
        std::function<void()> leave;
        MenuState after;
    };
    const Case cases[] = {
        {"the back key", [&] { f.menu()->backPressed(); }, MenuState::ROOMSELECT},
        {"the Cancel button", [&] { matching().ButtonCancelSearchClicked(); }, MenuState::MATCHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings each case to the same start, wherever the one before ended.
        f.menu()->goTo(MenuState::ROOMSELECT);
        f.game().step();
        f.press(room(kVillageRoom));
        // Left in the same frame the search starts: its answer is still on its way.
        matching().ButtonRandomOpponentClicked();
        // No frame is stepped since the search began, so the answer cannot have been handled yet.
        c.leave();
        EXPECT_EQ(MenuController::menuState, c.after);
        EXPECT_EQ(matching().state(), Matching::State::CHOOSING);
        EXPECT_FALSE(MultiplayerConnection::instance().isSearching());
        // The server makes its game regardless of the cancel, so the late answer must lead to a
        // give-back and not to a match.
        ASSERT_TRUE(pumpUntil([] { return logMentions("is given back"); }))
            << "the game the server made for the search was never given back";
        // Clears the line just found; otherwise the second case would be satisfied by the first
        // one's.
        Log::startCapture();
        // Time for a late answer to do harm before state, coins and level are checked.
        f.game().step(30);
        EXPECT_EQ(matching().state(), Matching::State::CHOOSING) << "a cancelled search still found a game";
        EXPECT_EQ(f.profile().coins(), coins) << "a cancelled search took the bet";
        EXPECT_TRUE(loadedLevel.empty());
    }
    // Asked once for both cases: a single game left by either keeps the count above 0.
    EXPECT_TRUE(noneOnlineSoon(kVillageRoom)) << "cancelled searches left games on the server";
}

TEST_F(MultiplayerScreensTest, LockedLevelsAndShortCoinsAreAnsweredOnTheRoomsScreen) {
    ASSERT_TRUE(f.showing(room(kDesertRoom)));
    MultiPlayerRoomsController* rooms = MultiPlayerRoomsController::instance();
    // Looks the tile up afresh on each call, because buying a level rebuilds the tiles and a kept
    // reference would point to an old one.
    auto tile = [&](int id) -> Room& {
        for (auto& r : rooms->rooms)
            if (r->GameType.RoomID == id) return *r;
        // Throwing ends the test at once, as there is no tile to return a reference to.
        throw std::runtime_error("no tile");
    };
    EXPECT_TRUE(tile(kDesertRoom).LockedGroup->activeSelf());
    EXPECT_EQ(tile(kDesertRoom).RoomLockedDescription->text, "Unlock Desert to play here");
    EXPECT_EQ(tile(kDesertRoom).TargetText->text, "3 KM");
    EXPECT_EQ(tile(kDesertRoom).BetText->text, "2,500");
    // Twice the bet of 2,500 shown beside it.
    EXPECT_EQ(tile(kDesertRoom).WinnerPaidText->text, "5,000");
    EXPECT_FALSE(tile(kVillageRoom).LockedGroup->activeSelf());

    // Too few coins to unlock: the store is offered, nothing is bought.
    f.profile().removeCoins(f.profile().coins() - 4000, CoinTransactionType::UPGRADE);
    f.press(room(kDesertRoom));
    f.game().step(2);
    EXPECT_EQ(popupMessage(), "Desert is locked. Do you want to unlock it for 5,000 coins?");
    // The last button is the one that agrees to the purchase, here and in the second try.
    PopupController::instance()->activeButtons.back()->onClick();
    f.game().step(2);
    EXPECT_EQ(popupMessage(), "notenoughcoinsforroom");
    EXPECT_FALSE(f.profile().isLevelUnlocked("desert"));
    // Closed before the next press, so the next message cannot be mistaken for this one.
    PopupController::hide();

    // Enough: the level is bought and the tiles rebuilt, and no search starts by itself.
    f.profile().addCoins(6000, CoinTransactionType::UPGRADE);
    const int coins = f.profile().coins();
    f.press(room(kDesertRoom));
    f.game().step(2);
    PopupController::instance()->activeButtons.back()->onClick();
    f.game().step(2);
    EXPECT_TRUE(f.profile().isLevelUnlocked("desert"));
    EXPECT_EQ(f.profile().coins(), coins - 5000);
    EXPECT_FALSE(tile(kDesertRoom).LockedGroup->activeSelf());
    // The remaining 5,000 would cover the bet of 2,500, so staying here shows that buying does not
    // choose the room as well.
    EXPECT_EQ(MenuController::menuState, MenuState::ROOMSELECT);

    // Fewer coins than the bet: the store is offered instead of the matching.
    f.profile().removeCoins(f.profile().coins() - 100, CoinTransactionType::UPGRADE);
    f.press(room(kVillageRoom));
    f.game().step(2);
    EXPECT_EQ(popupMessage(), "notenoughcoinsforroom");
    EXPECT_EQ(MenuController::menuState, MenuState::ROOMSELECT);
}

TEST_F(MultiplayerScreensTest, AFailedSearchOrABetThatCannotBePaidTakesNothingAndMayBeTriedAgain) {
    f.press(room(kVillageRoom));
    // Kept so that the working server can be put back after the failure.
    const std::string address = server_->baseUrl();
    GameServerAddress::setBaseUrl("http://127.0.0.1:1");  // nothing listens there
    f.press("randomOpponentButton");
    ASSERT_TRUE(pumpUntil([&] { return !popupMessage().empty(); }));
    EXPECT_EQ(popupMessage(), "multiplayer_servererror");
    EXPECT_EQ(matching().state(), Matching::State::CHOOSING);
    // The wait further down looks for a popup with text, so this one has to be gone by then.
    PopupController::hide();

    // The coins go elsewhere while the search runs: the game found is given back unpaid.
    GameServerAddress::setBaseUrl(address);
    f.game().step(2);
    f.screens().press("randomOpponentButton");
    // The search was started with enough coins; with 100 left the bet of 250 can no longer be paid
    // when the answer comes.
    f.profile().removeCoins(f.profile().coins() - 100, CoinTransactionType::UPGRADE);
    ASSERT_TRUE(pumpUntil([&] { return !popupMessage().empty(); }));
    EXPECT_EQ(matching().state(), Matching::State::CHOOSING);
    // Neither the whole bet nor what was left of the coins may be taken.
    EXPECT_EQ(f.profile().coins(), 100);
    EXPECT_TRUE(logMentions("given back unraced"));
    // Gives a race that was wrongly scheduled the time to load.
    f.game().step(30);
    EXPECT_TRUE(loadedLevel.empty()) << "a race started without its bet";
    EXPECT_TRUE(noneOnlineSoon(kVillageRoom)) << "the unpaid game stayed on the server";
}

TEST_F(MultiplayerScreensTest, AStreamedLevelIsDownloadedBeforeItsRoomIsMatched) {
    // Well above the bet of 10,000, so that a lack of coins cannot be what stops the room.
    f.profile().addCoins(20000, CoinTransactionType::UPGRADE);
    // The test proves nothing if the level is already there.
    ASSERT_FALSE(LevelLibrary::isLoaded("winter"));
    MultiPlayerRoomsController* rooms = MultiPlayerRoomsController::instance();

    // No server for the download: the error shows, and no matching starts.
    const std::string address = server_->baseUrl();
    GameServerAddress::setBaseUrl("http://127.0.0.1:1");
    f.press(room(kWinterRoom));
    ASSERT_TRUE(pumpUntil([&] { return !popupMessage().empty(); }));
    // Tests the start only, since the reason after the colon depends on how the connection failed.
    EXPECT_EQ(popupMessage().rfind("The level could not be downloaded: ", 0), 0u) << popupMessage();
    EXPECT_EQ(MenuController::menuState, MenuState::ROOMSELECT);
    // The failed download has to be cleared away, or the second press would find one still in
    // progress.
    EXPECT_FALSE(rooms->levelDownload());
    PopupController::hide();

    GameServerAddress::setBaseUrl(address);
    f.game().step(2);
    // Pressed without a frame after it, so the download is seen before it can end.
    for (const auto& tile : rooms->rooms)
        if (tile->GameType.RoomID == kWinterRoom) tile->tile->simulateClick();
    // The press starts the download and must not open the matching in the same step.
    EXPECT_TRUE(rooms->levelDownload()) << "the matching would start with a level that cannot load";
    // Goes through all tiles, so progress shown on a wrong room fails as well as none on the right
    // one.
    for (const auto& tile : rooms->rooms)
        EXPECT_EQ(tile->DownloadGroup->activeInHierarchy(), tile->GameType.RoomID == kWinterRoom)
            << "the download shows on room " << tile->GameType.RoomID;
    EXPECT_EQ(MenuController::menuState, MenuState::ROOMSELECT);
    // No second press: the end of the download itself must lead on to the matching.
    ASSERT_TRUE(pumpUntil([] { return MenuController::menuState == MenuState::MATCHING; }))
        << "the downloaded level never led on to the matching: " << popupMessage();
    EXPECT_TRUE(LevelLibrary::isLoaded("winter"));
    EXPECT_EQ(ApplicationController::selectedLevel, "winter");
}

TEST_F(MultiplayerScreensTest, ATouchOnATileOrItsInfoButtonDoesWhatThePressDoes) {
    Canvas& canvas = f.screens().canvas();
    // A fixed size and a layout pass first, since the touch points are taken from the widgets'
    // bounds.
    canvas.setScreenSize(1280, 720);
    canvas.layout();
    // With inside given, the name is sought within that widget, so the info button is the one on
    // the wanted tile and not merely the first on the canvas.
    auto tap = [&](const std::string& name, const std::string& inside = "") {
        Widget* w = canvas.find(inside.empty() ? name : inside);
        if (!inside.empty()) w = w ? w->find(name) : nullptr;
        ASSERT_TRUE(w) << name;
        const Rect r = w->canvasBounds();
        // The middle of the widget: one at x 100 with width 40 is touched at 120.
        const Vec2 at{r.x + r.width / 2, r.y + r.height / 2};
        // Down and up at one point with the same pointer make a click; a real touch, unlike
        // press(), can land on whatever lies on top.
        canvas.pointerDown(0, at);
        canvas.pointerUp(0, at);
        f.game().step(2);
    };
    // The info button lies within its tile, so the touch must stop there and not choose the room
    // too.
    tap("InfoClickable", room(kVillageRoom));
    EXPECT_EQ(popupMessage(), "The first to drive 2 km wins.") << "the info button told nothing";
    EXPECT_EQ(MenuController::menuState, MenuState::ROOMSELECT) << "the info button also chose the room";
    PopupController::hide();
    // A frame for the popup to go before the tile beneath is touched.
    f.game().step();
    tap(room(kVillageRoom));
    EXPECT_EQ(MenuController::menuState, MenuState::MATCHING)
        << "a touch on the tile did not choose the room";
}

TEST_F(MultiplayerScreensTest, TheKeysLeadFromARoomIntoTheSearchAndBackOut) {
    f.tap(Key::RightArrow);  // the first step lands on the first tile
    f.tap(Key::Return);
    ASSERT_EQ(MenuController::menuState, MenuState::MATCHING);
    f.tap(Key::RightArrow);
    EXPECT_EQ(MenuFocus::instance()->focused()->name, "randomOpponentButton")
        << "the opponent's side is not the first thing to the right";
    // Goes to the widget that has the focus, which the line before has pinned down.
    f.tap(Key::Return);
    // Not compared with SEARCHING, because the answer may already have come within the frames of
    // the key press.
    EXPECT_NE(matching().state(), Matching::State::CHOOSING) << "Return did not start the search";
    // Escape leaves a running search only; once the game is found and paid for, Back has no
    // effect.
    if (matching().state() == Matching::State::SEARCHING) {
        f.tap(Key::Escape);
        EXPECT_EQ(MenuController::menuState, MenuState::ROOMSELECT) << "Escape did not leave the search";
    }
}

// Needs neither menu nor server, as the rule looks at the room's data alone.
TEST(MultiplayerRooms, OnlyRoomsTheGameCanRaceAreOffered) {
    auto roomOf = [](const char* level, int targetKm) {
        MultiPlayerGameType r;
        r.Level = level;
        r.TargetDistance = targetKm;
        // Each room carries a score target, so the 0 km room is turned down as a race to a score
        // and not as an empty record.
        r.TargetPoint = 5000;
        return r;
    };
    struct Case {
        const char* what;
        MultiPlayerGameType room;
        bool offered;
    };
    const Case cases[] = {
        {"a distance room of a level of the game", roomOf("city", 4), true},
        {"a level this game does not have", roomOf("moon", 4), false},
        {"a race to a score", roomOf("village", 0), false},
        {"a negative distance", roomOf("village", -3), false},
    };
    // Offered takes both a level the game has and a distance above zero; each refused row breaks
    // just one of these.
    for (const Case& c : cases)
        EXPECT_EQ(MultiPlayerRoomsController::isPlayable(c.room), c.offered) << c.what;
}

}  // namespace
}  // namespace ks::testing

namespace ks::testing {
namespace {

TEST_F(MultiplayerScreensTest, TheRoomsAndMatchingScreensLookLikeTheGame) {
    ScreenShots shots(f.screens());
    // Without a GL context there are no pixels to judge, so the test is skipped and not failed.
    if (!shots.ok()) GTEST_SKIP() << "no off-screen GL here";
    // Set by hand so that the tiles show the same counts on each run; the event after it tells the
    // screen to redraw them.
    MultiplayerConnection::instance().onlineByRoom = {{kVillageRoom, 3}, {kDesertRoom, 12}};
    MultiplayerConnection::OnlineChanged.raise();
    Frame rooms = shots.take("rooms");
    // Eight tiles in two rows between the title and Back: the rows are lighter than the gap between them.
    EXPECT_GT(rooms.brightness(0.2f, 0.3f, 0.8f, 0.4f), rooms.brightness(0.2f, 0.505f, 0.8f, 0.515f))
        << "the tiles do not stand out from the screen behind them";
    // The extra shapes and the German texts are for looking at only: nothing is asserted on them.
    if (std::getenv("KESTRUNE_SCREENSHOT_DIR")) {
        // 900 by 720 is 5:4 and 1680 by 720 is 21:9, the narrow and the wide end of the layout.
        ScreenShots narrow(f.screens(), 900, 720), wide(f.screens(), 1680, 720);
        narrow.take("rooms_5x4");
        wide.take("rooms_21x9");
        Localization::instance().setLanguage("de");
        f.game().step();
        shots.take("rooms_de");
        // The language belongs to the whole process, so it goes back to English before the later
        // shots and tests.
        Localization::instance().setLanguage("en");
        f.game().step();
    }

    f.press(room(kVillageRoom));
    Frame choosing = shots.take("matching_choosing");
    // Looks at a small area inside the button and asks for the accent colour on under a third of
    // it, which leaves room for the caption.
    EXPECT_GT(choosing.accentShare(0.6f, 0.45f, 0.75f, 0.55f), 0.3f)
        << "the random opponent button is missing";
    if (std::getenv("KESTRUNE_SCREENSHOT_DIR")) {
        Localization::instance().setLanguage("de");
        f.game().step();
        shots.take("matching_choosing_de");
        Localization::instance().setLanguage("en");
        f.game().step();
    }
    matching().ButtonRandomOpponentClicked();
    // A single frame, so that the searching state is drawn before an answer is likely to replace
    // it.
    f.game().step();
    shots.take("matching_searching");
    ASSERT_TRUE(pumpUntil([&] { return matching().state() == Matching::State::GAMEREADY; }));
    // Lets the opponent's card finish fading in before its colour is measured.
    f.game().stepSeconds(1.5);
    Frame ready = shots.take("matching_ready");
    // A very thin strip, 0.004 of the height. A pixel counts as 1 when its blue is more than 80
    // above its red, so the average is the share of blue pixels.
    const float blue = ready.average(0.6f, 0.238f, 0.76f, 0.242f,
                                     [](const uint8_t* p) { return p[2] > p[0] + 80 ? 1.0 : 0.0; });
    EXPECT_GT(blue, 0.3f) << "the opponent's card does not show in the ghost's blue";
    if (std::getenv("KESTRUNE_SCREENSHOT_DIR")) {
        ScreenShots narrow(f.screens(), 900, 720);
        narrow.take("matching_ready_5x4");
        Localization::instance().setLanguage("de");
        f.game().step();
        shots.take("matching_ready_de");
        Localization::instance().setLanguage("en");
    }
}

}  // namespace
}  // namespace ks::testing

namespace ks::testing {
namespace {

// Share of a rectangle's pixels that are a car rather than the dark ground of its picture frame.
float carShare(const Frame& frame, float x0, float y0, float x1, float y1) {
    // A pixel counts when its channels lie more than 45 apart or the brightest is above 110. So
    // (100, 40, 40) counts by colour and (150, 150, 150) by brightness, while a dark (30, 30, 35)
    // is ground.
    return frame.average(x0, y0, x1, y1, [](const uint8_t* p) {
        const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        return hi - lo > 45 || hi > 110 ? 1.0 : 0.0;
    });
}

TEST_F(MultiplayerScreensTest, TheMatchAndItsRaceShowBothCarsFromTheSideAndFromAbove) {
    ScreenShots shots(f.screens());
    if (!shots.ok()) GTEST_SKIP() << "no off-screen GL here";
    Matching::raceLoader = nullptr;  // the real race scene
    // The player's car has to drive without input, as the race below runs for nine seconds.
    Autopilot::enabledForRaces = true;
    // Switches the autopilot off on each way out, also when an ASSERT returns early; the flag is
    // static and would otherwise reach later tests.
    struct AutopilotOff {
        ~AutopilotOff() { Autopilot::enabledForRaces = false; }
    } autopilotOff;

    // A car picture is drawn in the frame it is asked for: each is taken right away.
    f.screens().press(room(kVillageRoom));
    shots.take("matching_self_car");
    f.game().step(2);
    f.screens().press("randomOpponentButton");
    ASSERT_TRUE(pumpUntil([&] { return matching().state() == Matching::State::GAMEREADY; }));
    shots.take("matching_opponent_found");
    // Just past the start of the coin bursts, while they are still in the air.
    f.game().stepSeconds(0.35);
    Frame ready = shots.take("matching_gameready_coins");
    // The car pictures on both cards, under the stats' captions.
    EXPECT_GT(carShare(ready, 0.25f, 0.52f, 0.39f, 0.66f), 0.15f) << "no car on the player's card";
    EXPECT_GT(carShare(ready, 0.61f, 0.52f, 0.75f, 0.66f), 0.15f) << "no car on the opponent's card";
    // Coins over the cards: gold pixels above the car pictures.
    const float gold = ready.average(0.15f, 0.15f, 0.85f, 0.6f, [](const uint8_t* p) {
        // Gold is strong red, fairly strong green and little blue; the low share asked for below
        // suits small coins over a wide area.
        return p[0] > 200 && p[1] > 150 && p[2] < 110 ? 1.0 : 0.0;
    });
    EXPECT_GT(gold, 0.002f) << "no coins fly when the opponent is found";

    ASSERT_TRUE(pumpUntil([] { return SceneManager::activeSceneName() == "village"; }));
    // Far enough into the race for the progress bar to be up with both markers on it.
    f.game().stepSeconds(9);
    MultiplayerUIController* overlay = MultiplayerUIController::instance();
    ASSERT_TRUE(overlay);
    Frame racing = shots.take("multiplayer_race_progress");
    // The progress bar's two markers carry the cars seen from above.
    for (Widget* marker : {overlay->progressSelf, overlay->progressOpponent}) {
        const Rect r = marker->canvasBounds();
        const Vec2 size = f.screens().canvas().size();
        // Bounds become shares of the frame, with y turned over because the two count it from
        // opposite edges. On a canvas 720 high, y 36 with height 72 becomes 0.85 to 0.95.
        EXPECT_GT(carShare(racing, r.x / size.x, 1 - (r.y + r.height) / size.y, (r.x + r.width) / size.x,
                           1 - r.y / size.y),
                  0.3f)
            << marker->name << " shows no car";
    }

    // Called directly, so the result is shown without racing to the finish.
    overlay->DisplayEndingAnimation(true);
    // Lets the ending animation bring the result into place before the picture is taken.
    f.game().stepSeconds(1);
    Frame result = shots.take("multiplayer_result");
    // Both sides use the same child name, so the side is found first and the picture within it.
    auto sideCar = [&](const char* side) {
        const Rect r = overlay->result->find(side)->find("CarPicture")->canvasBounds();
        const Vec2 size = f.screens().canvas().size();
        return carShare(result, r.x / size.x, 1 - (r.y + r.height) / size.y, (r.x + r.width) / size.x,
                        1 - r.y / size.y);
    };
    // The share asked for is lower than on the cards, since the whole picture frame is measured
    // here and the car fills less of it.
    EXPECT_GT(sideCar("SelfSide"), 0.08f) << "the result shows no car for the player";
    EXPECT_GT(sideCar("OpponentSide"), 0.08f) << "the result shows no car for the opponent";
}

}  // namespace
}  // namespace ks::testing
