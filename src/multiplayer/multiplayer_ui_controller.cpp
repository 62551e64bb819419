/*
 * Draws the overlay of a multiplayer race and plays its ending. The screen is built once in start,
 * and the widget pointers are null until then, so the per-frame work and the ending first check
 * that the screen exists. After that, update polls shared state (car positions, the session's
 * target distance, the race controller's connection flag) and moves pins, markers and panels to
 * match. Two race controller events drive the rest: the player's finish starts a coroutine that
 * fills in the result and counts out the pot, and a later opponent finish refreshes one time.
 * Coins are only displayed here, not paid.
 */
#include "multiplayer/multiplayer_ui_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/data_controller.h"
#include "multiplayer/multiplayer_connection.h"
#include "multiplayer/multiplayer_race_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "platform/render/components.h"
#include "platform/ui/canvas.h"
#include "race/game_controller.h"
#include "race/hud_widgets.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr Color selfColour{1.0f, 0.62f, 0.10f, 1};      // the game's orange
constexpr Color opponentColour{0.30f, 0.78f, 1.0f, 1};  // the ghost's blue
constexpr Color panelInk{0.06f, 0.07f, 0.11f, 0.78f};
constexpr Vec2 panelSize{300, 56};
// UpdateProgress derives the markers' travel from barHeight, so the bar as built and the movement
// along it stay in step.
constexpr float barHeight = 380, barWidth = 46;
constexpr float pinSize = 58;
constexpr float liftUnits = 45;  // how far a pin for a car behind the view is lifted, at most

float degrees(float radians) { return radians * 57.29578f; }
float tanDegrees(float d) { return std::tan(d * 0.017453292f); }

// Returns 0 when there is no session; UpdateProgress then leaves the markers alone and
// UpdateScores shows both distances as 0.
float targetKm() { return MultiplayerSession::game ? MultiplayerSession::game->TargetDistance : 0; }
}  // namespace

MultiplayerUIController* MultiplayerUIController::instance() {
    return cachedInstance<MultiplayerUIController>(instance_);
}

// ---- rules the overlay follows
// -----------------------------------------------------------------------------

float MultiplayerUIController::nearLimit(const PinView& v) {
    // The angle is that of the view's lower edge, measured from straight down. With pitch 40,
    // field of view 60, height 11 and z 0 it is 20 degrees, so the edge meets height 1 at tan(20)
    // * 10, about 3.6 ahead. Both limits assume a camera higher than 1; below that the term
    // changes sign.
    return tanDegrees(90 - v.pitch - v.fieldOfView / 2) * (v.height - 1) + v.z;
}

float MultiplayerUIController::farLimit(const PinView& v) {
    // When the upper edge is level or points above the horizon it never comes down to the road, so
    // no car is too far ahead. Pitch 20 with field of view 60 gives -10 and ends here. The negated
    // test also catches a pitch that is not a number.
    if (!(v.pitch - v.fieldOfView / 2 > 0)) return std::numeric_limits<float>::infinity();
    return tanDegrees(90 - v.pitch + v.fieldOfView / 2) * (v.height - 1) + v.z;
}

PinPlacement MultiplayerUIController::placePin(float carZ, float u, float w, float depth, float nearZ,
                                               float farZ) {
    PinPlacement p;
    // carZ is the car's real position, while u and w come from a point already clamped into the
    // view. That is why the two z tests are needed: the projection alone would not reveal a car
    // behind or beyond it.
    p.offScreen = carZ < nearZ || carZ > farZ || u < 0 || u > 1;
    // The angle runs from the screen's centre to the projected point, turned so that 0 means
    // straight down: the middle of the bottom edge gives 0, the middle of the right edge 90, the
    // left 270. A car beyond the far limit gets a plain 180, pointing up.
    if (p.offScreen) p.rotation = carZ > farZ ? 180.0f : -degrees(std::atan2(u - 0.5f, w - 0.5f)) + 180.0f;
    // Only u is clamped here; placePinFor clamps the vertical part when it sets the anchor.
    p.anchor = {std::clamp(u, 0.0f, 1.0f), w};
    // Full size up to depth 30, 0.75 at depth 40, and 0.6 from depth 50 on. A depth of 0 or less
    // takes the smallest size and avoids the division.
    p.scale = depth > 0 ? std::clamp(30 / depth, 0.6f, 1.0f) : 0.6f;
    if (carZ < nearZ) {
        // Turned sideways toward a car behind and beside the view, the pin rises off the bottom edge.
        float r = std::fmod(p.rotation, 360.0f);
        // Brings the rotation into -180 to 180, so 270 becomes -90 and left and right get the same
        // lift.
        if (r < 0) r += 360;
        if (r > 180) r -= 360;
        // There is no lift until the pin turns more than 45 degrees, which is the direction of a
        // bottom corner. With u = 2 and w = 0 the rotation is about 71.6, and sin(26.6) * 45 lifts
        // it by about 20 units.
        p.lift = std::sin(std::max(std::fabs(r) - 45.0f, 0.0f) * 0.017453292f) * liftUnits;
    }
    return p;
}

std::string MultiplayerUIController::timeText(float seconds) {
    // Rounding to whole milliseconds first keeps float error out of the hundredths: 0.29f is
    // slightly below 0.29 and would otherwise be cut to 28. Negative, infinite and not-a-number
    // times show as zero.
    const long ms =
        std::isfinite(seconds) && seconds > 0 ? std::lround(static_cast<double>(seconds) * 1000) : 0;
    const long capped = std::min(ms, 99L * 60000 + 59999);  // the text has room for 99 minutes
    // The last digits are cut, not rounded: 83.456 s is 83456 ms, giving 1 minute, 23 seconds and
    // 45 hundredths.
    return formatClock(static_cast<int>(capped / 60000), static_cast<int>(capped / 1000 % 60),
                       static_cast<int>(capped / 10 % 100));
}

// ---- building
// ----------------------------------------------------------------------------------------------

void MultiplayerUIController::onEnable() {
    // The handlers capture this, so their subscriptions are kept in a member and dropped in
    // onDisable; enabling again then starts from an empty list and does not double them.
    subscriptions_.push_back(
        MultiplayerRaceController::finished.subscribe([this](bool won) { DisplayEndingAnimation(won); }));
    subscriptions_.push_back(MultiplayerRaceController::opponentFinishedAfterPlayer.subscribe(
        [this] { UpdateOpponentFinishTime(); }));
}

void MultiplayerUIController::onDisable() { subscriptions_.clear(); }

void MultiplayerUIController::start() {
    instance_ = Ref<MultiplayerUIController>(this);
    // The player's own pin is timed from here, not from the start of the game clock.
    sceneStart_ = Time::time();
    build();
}

void MultiplayerUIController::build() {
    Widget& root = screen_.build("MultiplayerOverlay");
    const MultiplayerRaceController* race = MultiplayerRaceController::instance();
    // Read once: the opponent's panel, marker and pin are shown or hidden by this value, and
    // nothing later in this class turns them on. The race controller must have its opponent before
    // start runs.
    const bool hasOpponent = race && race->opponent;
    const std::string selfName = DataController::instance().username();
    const std::string opponentName =
        MultiplayerSession::game && !MultiplayerSession::game->OpponentName.empty()
            ? MultiplayerSession::game->OpponentName
            : "Ghost";

    // Both panels are built at the top position; UpdateScores separates them on its first run. The
    // distance label is handed back through the reference so that it can be rewritten each frame.
    auto playerPanel = [&](const std::string& name, const std::string& who, Color colour, Text*& distance) {
        Panel& p = HudWidgets::panel(root, name, panelInk, {0, 1}, {20, panelTop}, panelSize, {0, 1}, 14);
        HudWidgets::panel(p, "Stripe", colour, {0, 0.5f}, {0, 0}, {8, panelSize.y - 12}, {0, 0.5f}, 3);
        Text& n = HudWidgets::label(p, "Name", who, 24, HudWidgets::textLight, true, Text::HAlign::Left);
        n.setRect({0, 0.5f}, {22, 0}, {170, 40}, {0, 0.5f});
        distance = &HudWidgets::label(p, "Distance", "0.00 km", 24, colour, true, Text::HAlign::Right);
        distance->setRect({1, 0.5f}, {-14, 0}, {110, 40}, {1, 0.5f});
        return &p;
    };
    selfPanel = playerPanel("SelfPanel", selfName, selfColour, selfDistance);
    opponentPanel = playerPanel("OpponentPanel", opponentName, opponentColour, opponentDistance);
    opponentPanel->visible = hasOpponent;
    opponentPanel->setActive(hasOpponent);

    // The progress bar on the left edge under the panels (the right one holds the nitro gauge): start at
    // the bottom, the finish flag at the top.
    Panel& bar = HudWidgets::panel(root, "Progress", panelInk, {0, 0.5f}, {24, -40}, {barWidth, barHeight},
                                   {0, 0.5f}, 12);
    HudWidgets::panel(bar, "Track", {1, 1, 1, 0.18f}, {0.5f, 0.5f}, {0, 0}, {6, barHeight - 24}, {0.5f, 0.5f},
                      3);
    Panel& flag =
        HudWidgets::panel(bar, "Finish", {1, 1, 1, 0.9f}, {0.5f, 1}, {0, -4}, {barWidth - 10, 6}, {0.5f, 1});
    (void)flag;
    auto marker = [&](const std::string& name, float x, Color colour) {
        // A car seen from above: body, windscreen.
        Panel& m = HudWidgets::panel(bar, name, colour, {x, 0}, {0, 0}, {14, 26}, {0.5f, 0.5f}, 5);
        HudWidgets::panel(m, "Glass", {0.1f, 0.12f, 0.16f, 0.9f}, {0.5f, 0.7f}, {0, 0}, {10, 6},
                          {0.5f, 0.5f});
        return &m;
    };
    progressSelf = marker("ProgressSelf", 0.25f, selfColour);
    progressOpponent = marker("ProgressOpponent", 0.75f, opponentColour);
    // The cars' own pictures from above replace the plain markers; the colour stays as a rim. They are the
    // pictures the matching screen showed, kept by the client; a race from a run file (or a rematch against
    // a car in another look) has them drawn now.
    MultiplayerConnection& pictures = MultiplayerConnection::instance();
    auto picture = [](Widget& m, const RenderTexturePtr& top) {
        // Without a picture the plain coloured marker simply stays.
        if (!top) return;
        auto& img = m.add<Image>("Picture");
        img.sprite = top->asTexture();
        img.setRect({0.5f, 0.5f}, {0, 0}, {12, 24});
        img.raycastTarget = false;
    };
    if (MultiplayerSession::game) {
        // Both keep calls must come before the pictures are read, for the markers here and again
        // for the result's side views further down.
        pictures.keepSelfCarPictures(MultiplayerSession::game->SelfCarData);
        pictures.keepOpponentCarPictures(MultiplayerSession::game->OpponentCarData);
        picture(*progressSelf, pictures.SelfCarTopPicture);
        picture(*progressOpponent, pictures.OpponentCarTopPicture);
    }
    progressOpponent->setActive(hasOpponent);

    auto pin = [&](const std::string& name, Color colour, const std::string& who) {
        Panel& p =
            HudWidgets::panel(root, name, colour, {0.5f, 0.5f}, {0, 0}, {pinSize, pinSize}, {0.5f, 0.5f});
        p.sprite = HudWidgets::disc();
        // The point under the disc shows which way the car is.
        Panel& tip = HudWidgets::panel(p, "Tip", colour, {0.5f, 0}, {0, 2}, {16, 16}, {0.5f, 0.5f});
        tip.rotation = 45;
        Panel& face = HudWidgets::panel(p, "Picture", {0.08f, 0.09f, 0.13f, 1}, {0.5f, 0.5f}, {0, 0},
                                        {pinSize - 10, pinSize - 10}, {0.5f, 0.5f});
        face.sprite = HudWidgets::disc();
        Text& initial = HudWidgets::label(face, "Initial", who.substr(0, 1), 28, colour);
        initial.setRect({0.5f, 0.5f}, {0, 0}, {pinSize, pinSize});
        return &p;
    };
    selfPin = pin("SelfPin", selfColour, selfName);
    opponentPin = pin("OpponentPin", opponentColour, opponentName);
    opponentPin->setActive(hasOpponent);

    Panel& lost = HudWidgets::panel(root, "ConnectionLost", {0.55f, 0.08f, 0.08f, 0.9f}, {0.5f, 0.5f},
                                    {0, 140}, {560, 70}, {0.5f, 0.5f}, 16);
    HudWidgets::termLabel(lost, "Text", "connectionlost", 34).setRect({0.5f, 0.5f}, {0, 0}, {540, 60});
    connectionLostLabel = &lost;
    lost.setActive(false);

    // The result, shown by the ending.
    Panel& r = HudWidgets::panel(root, "Result", {0.05f, 0.06f, 0.10f, 0.97f}, {0.5f, 0.5f}, {0, -30},
                                 {760, 500}, {0.5f, 0.5f}, 24);
    result = &r;
    resultTitle = &HudWidgets::label(r, "Title", "", 64, HudWidgets::accent);
    resultTitle->setRect({0.5f, 1}, {0, -50}, {700, 80});
    auto side = [&](const std::string& name, float x, const std::string& who, Color colour, Text*& time) {
        Panel& s = HudWidgets::panel(r, name, {0.10f, 0.11f, 0.15f, 1}, {x, 0.5f}, {0, 16}, {320, 250},
                                     {0.5f, 0.5f}, 16);
        HudWidgets::panel(s, "Stripe", colour, {0.5f, 1}, {0, 0}, {320, 8}, {0.5f, 1}, 3);
        HudWidgets::label(s, "Name", who, 30).setRect({0.5f, 1}, {0, -38}, {300, 40});
        time = &HudWidgets::label(s, "Time", timeText(0), 40, colour);
        time->setRect({0.5f, 0}, {0, 34}, {300, 50});
    };
    side("SelfSide", 0.28f, selfName, selfColour, selfTime);
    side("OpponentSide", 0.72f, opponentName, opponentColour, opponentTime);
    // Each side's car from the side, between the name and the time.
    auto carPicture = [&](const char* sideName, const RenderTexturePtr& side) {
        // Looks the side up by the name given to it above, so the two strings must match; a side
        // that is not found gets no picture.
        Widget* s = r.find(sideName);
        if (!side || !s) return;
        auto& img = s->add<Image>("CarPicture");
        img.sprite = side->asTexture();
        img.setRect({0.5f, 0.5f}, {0, 8}, {212, 120});
        img.raycastTarget = false;
    };
    if (MultiplayerSession::game) {
        carPicture("SelfSide", pictures.SelfCarPicture);
        carPicture("OpponentSide", pictures.OpponentCarPicture);
    }
    HudWidgets::termLabel(r, "PotCaption", "matchpot", 22, HudWidgets::textDim)
        .setRect({0.3f, 0}, {0, 56}, {200, 30});
    potText = &HudWidgets::label(r, "Pot", "0", 34, HudWidgets::coin);
    potText->setRect({0.3f, 0}, {0, 26}, {200, 40});
    HudWidgets::termLabel(r, "CoinCaption", "matchcoins", 22, HudWidgets::textDim)
        .setRect({0.7f, 0}, {0, 56}, {200, 30});
    coinText =
        &HudWidgets::label(r, "Coins", formatN0(DataController::instance().coins()), 34, HudWidgets::coin);
    coinText->setRect({0.7f, 0}, {0, 26}, {200, 40});
    // The way on: a rematch (asked of the opponent) or home.
    HudWidgets::button(r, "rematchButton", "rematch", HudWidgets::accent, HudWidgets::accentDark, {0.5f, 0},
                       {-120, -40}, {210, 64}, [] {
                           // The controller is looked up at the click rather than captured at
                           // build time, so the button does nothing if there is none by then.
                           if (MultiplayerRaceController* m = MultiplayerRaceController::instance())
                               m->restartButtonClicked();
                       });
    HudWidgets::button(
        r, "homeButton", "home", HudWidgets::secondary, HudWidgets::secondaryDark, {0.5f, 0}, {120, -40},
        {210, 64},
        [] {
            if (GameController* race = GameController::instance()) race->homeButtonClicked();
        },
        HudWidgets::textLight);
    newBest = &HudWidgets::termLabel(r, "NewBest", "matchnewbest", 22, HudWidgets::positive);
    newBest->setRect({0.28f, 0.5f}, {0, -124}, {300, 30});
    newBest->setActive(false);
    // Built hidden, with placeholder times and amounts; the ending fills these in when it turns
    // the panel on.
    r.setActive(false);
}

// ---- per frame
// ---------------------------------------------------------------------------------------------

void MultiplayerUIController::update() {
    if (!screen_.get()) return;
    UpdateAvatars();
    UpdateProgress();
    UpdateScores();
    if (const MultiplayerRaceController* race = MultiplayerRaceController::instance())
        connectionLostLabel->setActive(race->connectionLostShown);
}

// Gathers the camera's values, projects the car's point and turns the placement from placePin into
// widget settings. The pin keeps its last place when there is no canvas.
void MultiplayerUIController::placePinFor(Widget& pin, Vec3 car, const Camera& camera) {
    Canvas* canvas = Canvas::main();
    if (!canvas || !screen_.onCanvas()) return;
    const Transform& t = camera.transform();
    const float pitch = eulerAngles(t.rotation()).x;
    // Euler angles may come as 0 to 360, so a camera tilted up by 10 degrees reads 350; the limits
    // need it as -10.
    PinView view{pitch > 180 ? pitch - 360 : pitch, camera.fieldOfView, t.position().y, t.position().z};
    const float nearZ = nearLimit(view), farZ = farLimit(view);
    // A point behind the camera would not project usefully, so z is pulled to the nearest edge of
    // the view first. The height of 1 above the car matches the plane the limits are computed for.
    const float z = std::clamp(car.z, nearZ, farZ);
    const Vec3 at = canvas->worldToCanvasPoint(camera, {car.x, car.y + 1, z});
    const Vec2 size = canvas->size();
    const PinPlacement p = placePin(car.z, at.x / size.x, at.y / size.y, at.z, nearZ, farZ);
    pin.setAnchor({p.anchor.x, std::clamp(p.anchor.y, 0.0f, 1.0f)});
    // The disc sits above the point it marks; a pin at an edge stays on screen.
    const float half = pinSize * p.scale * 0.5f;
    // At a side edge the pin moves inward by half its scaled size, 29 units at full scale, so the
    // whole disc stays visible.
    float x = p.anchor.x <= 0 ? half : p.anchor.x >= 1 ? -half : 0;
    // Away from the edges the disc's centre sits half its size plus 6 above the point, 35 units at
    // full scale. The lift counts only at the bottom edge.
    float y = p.anchor.y <= 0 ? half + p.lift : p.anchor.y >= 1 ? -half : half + 6;
    pin.anchoredPosition = {x, y};
    pin.rotation = p.rotation;
    pin.scale = {p.scale, p.scale};
    // The picture inside stays upright.
    for (const auto& c : pin.children())
        if (c->name == "Picture") c->rotation = -p.rotation;
}

void MultiplayerUIController::UpdateAvatars() {
    const Camera* camera = Camera::main();
    // Checked before the camera test, so the pin expires on time even while there is no camera.
    if (selfCursorVisible && Time::time() - sceneStart_ > selfPinSeconds) {
        selfCursorVisible = false;
        selfPin->setActive(false);
    }
    if (!camera) return;
    if (selfCursorVisible)
        if (CarController* car = GameController::carController.get())
            placePinFor(*selfPin, car->transform().position(), *camera);
    if (CarController* ghost = GameController::opponentController.get())
        placePinFor(*opponentPin, ghost->transform().position(), *camera);
}

void MultiplayerUIController::UpdateProgress() {
    const float km = targetKm();
    // Also guards the division by km below.
    if (!(km > 0)) return;
    auto fraction = [km](const CarController* car) {
        return car ? std::clamp(car->transform().position().z / 1000 / km, 0.0f, 1.0f) : 0.0f;
    };
    // Leaves 18 units free at each end of the bar so a marker does not run over it. For a 2.5 km
    // target and a car at z 1000, the fraction is 0.4 and the anchor about 0.047 + 0.905 * 0.4 =
    // 0.41.
    const float usable = (barHeight - 36) / barHeight;
    const float bottom = (1 - usable) / 2;
    progressSelf->setAnchor({0.25f, bottom + usable * fraction(GameController::carController.get())});
    progressOpponent->setAnchor(
        {0.75f, bottom + usable * fraction(GameController::opponentController.get())});
}

void MultiplayerUIController::UpdateScores() {
    const float km = targetKm();
    auto distance = [km](const CarController* car) {
        const float d = car ? car->transform().position().z / 1000 : 0;
        // The finite check comes first because clamp would let a value that is not a number
        // through. Capping at the target stops the display there even if the car rolls on.
        return std::clamp(std::isfinite(d) ? d : 0.0f, 0.0f, km > 0 ? km : 0.0f);
    };
    const float self = distance(GameController::carController.get());
    const float other = distance(GameController::opponentController.get());
    selfDistance->text = format0_00(self) + " km";
    opponentDistance->text = format0_00(other) + " km";
    // Equal distances, such as both cars at the start or both past the target, put the player on
    // top.
    const bool selfOnTop = selfLeads(self, other) || !GameController::opponentController.get();
    selfPanel->anchoredPosition.y = selfOnTop ? panelTop : panelBottom;
    opponentPanel->anchoredPosition.y = selfOnTop ? panelBottom : panelTop;
}

// ---- ending
// ------------------------------------------------------------------------------------------------

void MultiplayerUIController::DisplayEndingAnimation(bool didWin) {
    // The flag lets the ending run once however often the event is raised. It is set only after
    // the screen check, so an event that comes before the screen is built does not use it up.
    if (endingShown || !screen_.get()) return;
    endingShown = true;
    const MultiplayerRaceController* race = MultiplayerRaceController::instance();
    const int pot = race ? race->outcome.pot : 0;
    // The race controller has paid the pot already; the count starts from the coins before it.
    const int coinsNow = DataController::instance().coins();
    // With a pot of 200 and 1200 coins now, a winner's count starts at 1000; a loser's coins stay
    // as they are.
    startRoutine(ending(didWin, didWin ? coinsNow - pot : coinsNow, pot));
}

Routine MultiplayerUIController::ending(bool didWin, int coinsBefore, int pot) {
    result->setActive(true);
    screen_.bringToFront();
    resultTitle->text = tr(didWin ? "matchwon" : "matchlost");
    resultTitle->color = didWin ? HudWidgets::positive : Color{1.0f, 0.35f, 0.30f, 1};
    selfTime->text = timeText(GameController::multiplayerSelfFinishTime);
    if (const MultiplayerRaceController* race = MultiplayerRaceController::instance())
        newBest->setActive(race->outcome.newBest);
    // An opponent who finished first raises no later event, so the time has to be filled in here
    // as well.
    UpdateOpponentFinishTime();
    potShown = pot;
    potText->text = formatN0(pot);
    coinText->text = formatN0(coinsBefore);
    co_await WaitForSeconds{2};
    const float begin = Time::time();
    for (;;) {
        // The share counted so far, from 0 to 1 over potCountSeconds. After 1 second it is 0.4: a
        // pot of 200 shows 120, and a winner's coins have gone up by 80. On a loss the pot still
        // runs down while the coins stand still.
        const float k = std::clamp((Time::time() - begin) / potCountSeconds, 0.0f, 1.0f);
        potShown = static_cast<int>(std::lround(pot * (1 - k)));
        potText->text = formatN0(potShown);
        if (didWin) coinText->text = formatN0(coinsBefore + static_cast<int>(std::lround(pot * k)));
        // Tested after the texts are written, so the last step is shown at exactly 1 before the
        // loop ends.
        if (k >= 1) break;
        co_await NextFrame{};
    }
    potShown = 0;
    potText->text = "0";
    if (didWin) coinText->text = formatN0(coinsBefore + pot);
}

void MultiplayerUIController::UpdateOpponentFinishTime() {
    // The event can arrive between onEnable and start, when the label does not exist yet.
    if (opponentTime) opponentTime->text = timeText(GameController::multiplayerOpponentFinishTime);
}

}  // namespace ks
