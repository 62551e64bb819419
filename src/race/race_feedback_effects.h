#pragma once
// What the race feels like beyond its numbers: a callout and a brief edge flash on every near pass (with the
// chain count), a wider field of view while nitro burns, and a cool-tinted vignette while slow motion runs.
// It only listens to the race's events; at the lowest quality level it shows nothing.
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

    // ---- widgets ----
    Image* slowMotionTint = nullptr;
    Image* flash = nullptr;
    Text* callout = nullptr;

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
    static inline Ref<RaceFeedbackEffects> instance_;
    HudScreenRoot screen_;
    SubscriptionBag subs_;
    bool nitro_ = false, slowMotion_ = false;
    float appliedFov_ = 0, fovTarget_ = 0;
    float calloutAt_ = -100, tintAlpha_ = 0;
};

}  // namespace ks
