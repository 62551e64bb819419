#pragma once
// The overlay of a multiplayer race: a panel per player with the leader on top, a vertical progress bar
// with a marker per car, a pin over each car (or at the screen's edge pointing to it when the car is out of
// view), the connection warning, and the ending: the result with both sides' names and finish times and the
// pot counted out.
//
// Sections of the .cpp: building · pins · progress and panels · ending.
#include <optional>
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "race/hud_screen_root.h"

namespace ks {

class Camera;
class Image;
class Panel;
class Text;
class Widget;

/// Where a pin goes for a car seen by the race camera.
struct PinPlacement {
    Vec2 anchor{0.5f, 0.5f};  // on the screen, 0-1 each way
    float rotation = 0;       // degrees; 0 points down at the car
    float scale = 1;
    float lift = 0;  // canvas units upward, for a car behind the lower edge of the view
    bool offScreen = false;
};

/// The race camera as the pins need it.
struct PinView {
    float pitch = 0, fieldOfView = 60;  // degrees
    float height = 0, z = 0;            // the camera's position
};

class MultiplayerUIController : public BehaviourOf<MultiplayerUIController> {
  public:
    static MultiplayerUIController* instance();

    /// Where the view's lower and upper edges meet the height 1 above the road (the upper may be infinite).
    static float nearLimit(const PinView& view);
    static float farLimit(const PinView& view);
    /// The pin for a car at world z whose point 1 above the car (clamped into the view) projects to (u, w)
    /// at depth `depth`.
    static PinPlacement placePin(float carZ, float u, float w, float depth, float nearZ, float farZ);
    /// A race time as the result shows it: minutes, seconds and hundredths, "00:00:00".
    static std::string timeText(float seconds);
    /// Which panel is on top: the player's unless the opponent has gone farther.
    static bool selfLeads(float selfKm, float opponentKm) { return !(opponentKm > selfKm); }

    static constexpr float panelTop = -15, panelBottom = -79;  // anchored heights of the two panels
    static constexpr float selfPinSeconds = 3;                 // the player's own pin shows this long
    static constexpr float potCountSeconds = 2.5f;

    bool selfCursorVisible = true;
    bool endingShown = false;
    int potShown = 0;

    // The widgets tests and screenshots look at.
    Widget* selfPanel = nullptr;
    Widget* opponentPanel = nullptr;
    Text* selfDistance = nullptr;
    Text* opponentDistance = nullptr;
    Widget* progressSelf = nullptr;
    Widget* progressOpponent = nullptr;
    Widget* selfPin = nullptr;
    Widget* opponentPin = nullptr;
    Widget* connectionLostLabel = nullptr;
    Widget* result = nullptr;
    Text* resultTitle = nullptr;
    Text* selfTime = nullptr;
    Text* opponentTime = nullptr;
    Text* potText = nullptr;
    Text* coinText = nullptr;
    Text* newBest = nullptr;

    void start() override;
    void update() override;
    void onEnable() override;
    void onDisable() override;

    void DisplayEndingAnimation(bool didWin);
    void UpdateOpponentFinishTime();

  private:
    void build();
    void UpdateAvatars();
    void UpdateProgress();
    void UpdateScores();
    void placePinFor(Widget& pin, Vec3 carPosition, const Camera& camera);
    Routine ending(bool didWin, int coinsBefore, int pot);

    static inline Ref<MultiplayerUIController> instance_;
    HudScreenRoot screen_;
    float sceneStart_ = 0;
    std::vector<Subscription> subscriptions_;
};

}  // namespace ks
