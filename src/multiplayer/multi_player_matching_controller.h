#pragma once
// The matching screen: the player's side (picture, name, country, wins, car and its stats) against the
// opponent's, which is first the choice of opponent, then the search (with its cancel), then the opponent
// the server found. From the found game on the match is committed: the bet is taken once for the game, the
// pot counts up and the room's level loads, and Back no longer leads away. Before it, Back (or Cancel)
// stops the search, and a game the server made for it all the same is given back.
#include <functional>
#include <memory>
#include <string>

#include "menus/menu_screen.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/render/texture.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

struct GameData;
struct MultiPlayerCarData;
class InterfaceParticles;
class PictureFetch;

class MultiPlayerMatchingController : public BehaviourOf<MultiPlayerMatchingController>, public MenuScreen {
  public:
    static MultiPlayerMatchingController* instance();

    enum class State { CHOOSING, SEARCHING, GAMEREADY };

    static constexpr float particleDelaySeconds = 0.2f;  // game time, after the opponent shows
    static constexpr int particleBurst = 40;             // coins thrown up from each car
    static constexpr float potCountSeconds = 2.5f;       // game time
    static constexpr float loadDelaySeconds = 0.5f;      // game time, with the whole pot shown
    static constexpr int pictureSide = 128;              // pixels of a profile picture
    /// Stat bars: the value that fills a bar, per stat (top speed, acceleration, handling, braking, nitro).
    static constexpr float statScale[5] = {260, 100, 250, 250, 8};

    /// Loads the race scene of a level; empty: the scene manager (tests set their own).
    using RaceLoader = std::function<void(const std::string& level)>;
    static inline RaceLoader raceLoader;

    // The screen's parts.
    Widget* Container = nullptr;
    Text* RoomText = nullptr;
    Text* SafeCoinText = nullptr;
    Widget* SearchingGO = nullptr;
    Widget* OpponentTypeGO = nullptr;
    Widget* OpponentGO = nullptr;
    Image* SelfImage = nullptr;
    Image* SelfCarImage = nullptr;
    Text* SelfName = nullptr;
    Text* SelfCountry = nullptr;
    Text* SelfWins = nullptr;
    Widget* SelfStats = nullptr;
    Image* OpponenentImage = nullptr;
    Image* OpponenentCarImage = nullptr;
    Text* OpponenentName = nullptr;
    Text* OpponenentCountry = nullptr;
    Text* OpponenentWins = nullptr;
    Widget* OpponenentStats = nullptr;
    /// The celebration of a found game over each car, with the opponent card's "gameready" fade-in.
    InterfaceParticles* SelfParticleSystem = nullptr;
    InterfaceParticles* OpponentParticleSystem = nullptr;

    State state() const { return state_; }
    /// The pot as the count-up shows it now.
    int potShown() const { return potShown_; }

    void Display();
    static void hide();
    void ButtonBackClicked();
    void ButtonRandomOpponentClicked();
    void ButtonFindFriendClicked();
    void ButtonCancelSearchClicked();
    void OnGameReady(const GameData& gameData);
    void OnGameNotFound();

    // The menu's view of the screen.
    void displayScreen() override { Display(); }
    void hideScreen() override { hide(); }
    bool isScreenShown() const override { return isShown(); }
    void screenBackPressed() override { ButtonBackClicked(); }
    bool isShown() const { return Container && Container->activeSelf(); }

    void awake() override;
    void update() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    struct Side {
        Image* picture = nullptr;
        Text* initial = nullptr;
        Image* car = nullptr;
        Text *name = nullptr, *country = nullptr, *wins = nullptr;
        int winCount = 0;
        Widget* stats = nullptr;
        Image* statBase[5] = {};
        Image* statUpgrade[5] = {};
    };
    void build();
    Widget& buildSide(Widget& parent, const std::string& prefix, float x, Color band, Side& side);
    void fillSide(Side& side, const std::string& name, const std::string& country, int wins,
                  const MultiPlayerCarData& car, const RenderTexturePtr& carPicture);
    void showChoice();
    void stopSearch();
    void refuseGame(const std::string& messageTerm);
    void showPicture(Side& side, TexturePtr picture);
    void loadRace();
    Routine gameReadySequence(int bet);

    static inline Ref<MultiPlayerMatchingController> instance_;
    HudScreenRoot screen_;
    Subscriptions subscriptions_;
    Side self_, opponent_;
    Widget* spinner_ = nullptr;
    Text* title_ = nullptr;
    State state_ = State::CHOOSING;
    int potShown_ = 0;
    std::shared_ptr<PictureFetch> opponentFetch_, selfFetch_;
    TexturePtr selfPicture_;
    RoutineHandle sequence_;
};

}  // namespace ks
