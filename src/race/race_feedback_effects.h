#pragma once
// What the race feels like beyond its numbers: a callout and a brief edge flash on every near pass (with the
// chain count), a wider field of view and speed streaks rushing out of the road ahead while nitro burns,
// and a cool-tinted vignette while slow motion runs.
// It only listens to the race's events; at the lowest quality level it shows nothing of these. A wreck also
// shows its hit at every quality: the car's model swings round while the wreck rolls out (the car's own
// transform, which the race reads, stays straight).
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "race/subscription_bag.h"

namespace ks {

class RaceFeedbackEffects : public BehaviourOf<RaceFeedbackEffects> {
  public:
    static RaceFeedbackEffects* instance();

    static constexpr float nitroExtraFov = 12;     // degrees added while nitro burns
    static constexpr float fovBlendPerSecond = 4;  // how fast the view widens and narrows
    static constexpr float calloutSeconds = 0.9f;  // real time a near-pass callout stays
    static constexpr float flashSeconds = 0.18f;   // real time of the edge flash
    static constexpr float slowMotionTintAlpha = 0.55f;
    static constexpr float wreckYawDegrees = 38;     // how far the wreck's model swings round
    static constexpr float wreckSwingPerSecond = 5;  // how fast it gets there
    static constexpr int streakCount = 44;
    static constexpr float streakFadePerSecond = 5;  // how fast the streaks come and go with the nitro
    static constexpr float streakAlpha = 0.65f;      // the brightest a streak gets, in the middle of its run

    // ---- widgets ----
    Image* slowMotionTint = nullptr;
    Image* flash = nullptr;
    Text* callout = nullptr;
    Widget* streaks = nullptr;  // holds the streak lines
    /// How strongly the speed streaks show now (0 to 1).
    float streakStrength() const { return streakStrength_; }

    /// Degrees the wreck's model is turned by now (0 while the car is not a wreck).
    float wreckYaw() const { return wreckYaw_; }
    /// Degrees the view is widened by now.
    float appliedFov() const { return appliedFov_; }
    /// Whether effects show at all (not at the lowest quality level).
    static bool enabledAtQuality(int qualityLevel) { return qualityLevel > 0; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;

  private:
    void build();
    void nearPass(int points);
    void crashed();
    void turnWreck(float yaw);
    void moveStreaks(float dt);
    void restoreWreck();
    static inline Ref<RaceFeedbackEffects> instance_;
    HudScreenRoot screen_;
    SubscriptionBag subs_;
    bool nitro_ = false, slowMotion_ = false;
    float appliedFov_ = 0, fovTarget_ = 0;
    float calloutAt_ = -100, tintAlpha_ = 0;
    float streakStrength_ = 0, streakClock_ = 0;
    std::vector<Image*> streakLines_;
    // The wreck's parts as they sat before the hit, turned about the car's middle while it is a wreck.
    struct PartPose {
        Transform* part;
        Vec3 position;
        Quat rotation;
    };
    std::vector<PartPose> wreckParts_;
    float wreckYaw_ = 0, wreckSign_ = 1, wreckSince_ = 0;
};

}  // namespace ks
