#pragma once
// Tweens: animate a value over a duration with an easing curve, on game or real time. A tween on the same
// target and property replaces the running one (its completion callback does not run).
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace ks {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InCirc,
    OutCirc,
    InOutCirc,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
    Curve,  // the custom key curve of TweenSettings::curve
};

/// Penner's formulas: t in [0, 1] to the eased fraction.
float evaluateEase(Ease e, float t);

/// A custom easing curve of (time, value) keys, evaluated piecewise-linearly between keys.
struct EaseCurve {
    std::vector<Vec2> keys;
    float evaluate(float t) const;
};

/// Real time is the unscaled, uncapped clock (realtimeSinceStartup). Build with named fields, e.g.
///   TweenSettings s; s.duration = 0.3f; s.ease = Ease::OutBack;
/// (designated initialisers trip -Wmissing-field-initializers under -Wextra).
struct TweenSettings {
    float duration = 1;
    Ease ease = Ease::Linear;
    EaseCurve curve;
    bool realTime = false;  // real time instead of game time
    float delay = 0;
    std::function<void()> onComplete;
};

class TweenHandle {
  public:
    TweenHandle() = default;
    explicit TweenHandle(uint64_t id) : id_(id) {}
    bool isRunning() const;
    void cancel();

  private:
    uint64_t id_ = 0;
};

class Tweens {
  public:
    /// The general form: `apply` receives the eased value each step. `target`+`property` identify the tween
    /// for replacement; `owner` (optional) ends it when that object is destroyed.
    static TweenHandle value(const void* target, const std::string& property, float from, float to,
                             std::function<void(float)> apply, TweenSettings s,
                             const Object* owner = nullptr);
    /// Transform tweens use the Transform as target and "position" (move and moveLocal share it), "rotation"
    /// or "scale" as property; they end when the object is destroyed. Values start from the current ones.
    static TweenHandle move(Transform& t, Vec3 to, TweenSettings s);  // world position
    static TweenHandle moveLocal(Transform& t, Vec3 to, TweenSettings s);
    static TweenHandle rotate(Transform& t, Quat to, TweenSettings s);  // local rotation, slerped
    static TweenHandle scale(Transform& t, Vec3 to, TweenSettings s);   // local scale
    static TweenHandle color(const void* target, const std::string& property, Color from, Color to,
                             std::function<void(Color)> apply, TweenSettings s,
                             const Object* owner = nullptr);
    static void cancel(const void* target, const std::string& property);
    static void cancelAll(const void* target);
    static bool isTweening(const void* target, const std::string& property);
    static size_t runningCount();
};

}  // namespace ks
