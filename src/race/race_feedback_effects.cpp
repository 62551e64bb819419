#include "race/race_feedback_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "platform/render/components.h"
#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/hud_widgets.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr Color slowMotionColor{0.35f, 0.75f, 1.0f, 1};
constexpr Color flashColor{1, 1, 1, 1};
constexpr Color streakColor{0.86f, 0.93f, 1.0f, 1};
// Where the road meets the sky in the chase views, in shares of the screen: the streaks rush out of it.
constexpr Vec2 streakOrigin{0.5f, 0.56f};
constexpr float pi = std::numbers::pi_v<float>;
constexpr float goldenTurn = 0.381966f;  // spreads the streaks round the circle without a random draw

float fraction(float v) { return v - std::floor(v); }
}  // namespace

RaceFeedbackEffects* RaceFeedbackEffects::instance() {
    return cachedInstance<RaceFeedbackEffects>(instance_);
}

void RaceFeedbackEffects::build() {
    using H = HudWidgets;
    Widget& root = screen_.build("raceFeedback");
    root.interactable = false;  // effects never take a press
    // Under every race screen: the tint and the flash colour the road, never the HUD or a window over it.
    if (screen_.onCanvas()) root.setSiblingIndex(0);
    auto overlay = [&](const char* name, Color c) -> Image& {
        auto& img = root.add<Image>(name);
        img.stretch();
        img.sprite = H::vignette();
        img.color = c;
        img.alpha = 0;
        img.raycastTarget = false;
        return img;
    };
    slowMotionTint = &overlay("slowMotionTint", slowMotionColor);
    // Thin lines round the middle of the view, each on its own run outwards; hidden until nitro burns.
    streaks = &root.add<Widget>("nitroStreaks");
    streaks->stretch();
    streaks->raycastTarget = false;
    for (int i = 0; i < streakCount; ++i) {
        auto& line = streaks->add<Image>("streak" + std::to_string(i));
        line.setAnchor(streakOrigin);
        line.pivot = {0, 0.5f};
        line.color = streakColor;
        line.alpha = 0;
        line.raycastTarget = false;
        line.rotation = 360 * fraction(i * goldenTurn);
        streakLines_.push_back(&line);
    }
    streaks->setActive(false);
    flash = &overlay("nearPassFlash", flashColor);
    callout = &H::label(root, "nearPassCallout", "", 40, H::accent, true);
    callout->setAnchors({0, 1}, {1, 1});
    callout->pivot = {0.5f, 1};
    callout->sizeDelta = {0, 56};
    callout->anchoredPosition = {0, -190};  // under the high-speed notice
    callout->outlineWidth = 2;
    callout->outlineColor = {0.2f, 0.08f, 0, 1};
    callout->alpha = 0;
}

void RaceFeedbackEffects::awake() {
    instance_ = Ref<RaceFeedbackEffects>(this);
    build();
}

void RaceFeedbackEffects::onDestroy() { screen_.release(); }

void RaceFeedbackEffects::onEnable() {
    subs_.push_back(RaceEvents::nearPass.subscribe([this](int, int points) { nearPass(points); }));
    subs_.push_back(RaceEvents::nitroStarted.subscribe([this] { nitro_ = true; }));
    subs_.push_back(RaceEvents::nitroEnded.subscribe([this] { nitro_ = false; }));
    subs_.push_back(RaceEvents::slowMotionStarted.subscribe([this] { slowMotion_ = true; }));
    subs_.push_back(RaceEvents::slowMotionEnded.subscribe([this] { slowMotion_ = false; }));
    subs_.push_back(RaceEvents::gameRestarted.subscribe([this] {
        nitro_ = slowMotion_ = false;
        restoreWreck();
    }));
    subs_.push_back(RaceEvents::crash.subscribe([this](CollisionType) { crashed(); }));
    subs_.push_back(RaceEvents::realigned.subscribe([this] { restoreWreck(); }));
}

void RaceFeedbackEffects::onDisable() {
    subs_.clear();
    restoreWreck();
}

void RaceFeedbackEffects::crashed() {
    CarController* car = GameController::carController.get();
    if (!car || !wreckParts_.empty()) return;
    for (Transform* part : car->transform().children())
        if (part->gameObject().name != "crashParticle")  // the sparks stay where the hit was
            wreckParts_.push_back({part, part->localPosition, part->localRotation});
    // It swings away from the middle of the road, the way the hit throws it.
    wreckSign_ = car->transform().position().x >= 0 ? 1.0f : -1.0f;
    wreckSince_ = Time::time();
    wreckYaw_ = 0;
}

void RaceFeedbackEffects::turnWreck(float yaw) {
    const Quat turn = eulerToQuat(0, yaw, 0);
    for (const PartPose& p : wreckParts_) {
        p.part->localPosition = turn * p.position;
        p.part->localRotation = turn * p.rotation;
    }
    wreckYaw_ = yaw;
}

void RaceFeedbackEffects::restoreWreck() {
    for (const PartPose& p : wreckParts_) {
        p.part->localPosition = p.position;
        p.part->localRotation = p.rotation;
    }
    wreckParts_.clear();
    wreckYaw_ = 0;
}

void RaceFeedbackEffects::nearPass(int points) {
    if (!enabledAtQuality(RaceData::qualityLevel())) return;
    calloutAt_ = Time::realtimeSinceStartup();
    // The chain so far: the multiplier has already gone up for this pass.
    const int chain = std::max(1, GameController::selfScoreMultiplier - 1);
    callout->text =
        tr("nearpass") + (chain > 1 ? "  x" + std::to_string(chain) : "") + "  +" + std::to_string(points);
}

// Presentation runs on real time, so the effects keep their pace in slow motion and settle while paused.
void RaceFeedbackEffects::update() {
    const bool on = enabledAtQuality(RaceData::qualityLevel());
    const float dt = Time::unscaledDeltaTime();
    const float since = Time::realtimeSinceStartup() - calloutAt_;
    const float callAlpha =
        on && since < calloutSeconds ? 1 - std::clamp((since - 0.5f) / 0.4f, 0.0f, 1.0f) : 0;
    callout->alpha = callAlpha;
    const float pop = std::clamp(since / 0.12f, 0.0f, 1.0f);
    callout->scale = Vec2{1, 1} * (1.25f - 0.25f * pop);
    flash->alpha = on && since < flashSeconds ? 0.45f * (1 - since / flashSeconds) : 0;
    const float tintTarget = on && slowMotion_ ? slowMotionTintAlpha : 0;
    tintAlpha_ += std::clamp(tintTarget - tintAlpha_, -3 * dt, 3 * dt);
    slowMotionTint->alpha = tintAlpha_;
    fovTarget_ = on && nitro_ && GameController::isNitroActive ? nitroExtraFov : 0;
    moveStreaks(dt);
}

void RaceFeedbackEffects::moveStreaks(float dt) {
    const float target = fovTarget_ > 0 ? 1.0f : 0.0f;
    streakStrength_ +=
        std::clamp(target - streakStrength_, -streakFadePerSecond * dt, streakFadePerSecond * dt);
    const bool show = streakStrength_ > 0;
    if (streaks->activeSelf() != show) streaks->setActive(show);
    if (!show) return;
    streakClock_ += dt;
    // From the origin to the farthest corner of the view, whatever the window's shape.
    const Vec2 size = streaks->size();
    const float reach = std::sqrt(size.x * size.x + size.y * size.y) * 0.6f;
    for (size_t i = 0; i < streakLines_.size(); ++i) {
        Image& line = *streakLines_[i];
        const float k = static_cast<float>(i);
        // Each line has its own pace (1.6 to 2.6 runs a second) and starts at its own point of the run.
        const float run = fraction(fraction(k * 0.618034f) + streakClock_ * (1.6f + fraction(k * 0.7548f)));
        const float r = reach * (0.28f + 0.8f * run);
        const float turn = line.rotation * pi / 180;
        line.anchoredPosition = {std::cos(turn) * r, std::sin(turn) * r};
        line.sizeDelta = {reach * (0.05f + 0.22f * run), 2 + 3 * run};
        // Faint where it starts and where it leaves, brightest on the way.
        line.alpha = streakStrength_ * streakAlpha * std::sin(pi * run);
    }
}

// After the camera controller has placed the camera: the widening is added on top of whatever field of view
// the camera mode sets, and taken back the same way. The wreck turns on game time, with the race.
void RaceFeedbackEffects::lateUpdate() {
    if (!wreckParts_.empty()) {
        CarController* car = GameController::carController.get();
        if (!car || car->carStatus != CarStatus::CRASHED) {
            restoreWreck();
        } else {
            const float t = Time::time() - wreckSince_;
            turnWreck(wreckSign_ * wreckYawDegrees * (1 - std::exp(-wreckSwingPerSecond * t)));
        }
    }
    CameraController* cc = CameraController::instance();
    Camera* cam = cc ? cc->cam : nullptr;
    if (!cam) return;
    const float dt = Time::unscaledDeltaTime();
    const float next =
        appliedFov_ + std::clamp(fovTarget_ - appliedFov_, -fovBlendPerSecond * nitroExtraFov * dt,
                                 fovBlendPerSecond * nitroExtraFov * dt);
    cam->fieldOfView += next - appliedFov_;
    appliedFov_ = next;
}

}  // namespace ks
