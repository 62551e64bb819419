// Easing curves and the tween runner (step 4 of the frame).
#include "platform/engine/tween.h"

#include <cmath>

#include "platform/engine/engine_impl.h"
#include "platform/engine/time.h"

namespace ks {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Four arcs of one parabola, each shifted to its own low point: 0, 0.75, 0.9375 and 0.984375. The
// offsets make neighbours meet at 1: at t = 2/2.75 the second arc gives 7.5625 × (0.5/2.75)² +
// 0.75 = 0.25 + 0.75. Changing one constant alone opens a jump between arcs.
double outBounce(double t) {
    const double n1 = 7.5625, d1 = 2.75;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5 / d1;
        return n1 * t * t + 0.75;
    }
    if (t < 2.5 / d1) {
        t -= 2.25 / d1;
        return n1 * t * t + 0.9375;
    }
    t -= 2.625 / d1;
    return n1 * t * t + 0.984375;
}

// The raw formulas, meant for t strictly between 0 and 1; evaluateEase answers the ends itself.
// The Circ curves need that range, since t above 1 would put a negative number under the square
// root.
double ease(Ease e, double t) {
    const double c1 = 1.70158, c2 = c1 * 1.525, c3 = c1 + 1;
    const double c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5;
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3);
        case Ease::InOutCubic:
            return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
        case Ease::InCirc:
            return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                           : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
        case Ease::InExpo:
            return std::pow(2, 10 * t - 10);
        case Ease::OutExpo:
            return 1 - std::pow(2, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        // Passes 1 before settling: at t = 0.5 it is 1 - 0.338 + 0.425, about 1.088.
        case Ease::OutBack:
            return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
        case Ease::InOutBack:
            return t < 0.5 ? (std::pow(2 * t, 2) * ((c2 + 1) * 2 * t - c2)) / 2
                           : (std::pow(2 * t - 2, 2) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InElastic:
            return -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * c4);
        case Ease::OutElastic:
            return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * c4) + 1;
        case Ease::InOutElastic:
            return t < 0.5 ? -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c5)) / 2
                           : (std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c5)) / 2 + 1;
        case Ease::InBounce:
            return 1 - outBounce(1 - t);
        case Ease::OutBounce:
            return outBounce(t);
        // Each half runs a whole bounce at double speed and half height. At t = 0.25 the first
        // half takes outBounce(0.5) = 0.765625 and returns (1 - 0.765625) / 2, about 0.117.
        case Ease::InOutBounce:
            return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
        case Ease::Curve:
            return t;
    }
    return t;
}

// Back and Elastic curves overshoot past 0 and 1; far past them the arc's weights drift off unit length.
Quat tweenRotation(const Quat& a, const Quat& b, float t) { return glm::normalize(slerpUnclamped(a, b, t)); }

// Both the start time in addEntry and the progress in advanceTweens are read here with the tween's
// own flag, so the two can be subtracted.
double clockNow(bool realTime) { return realTime ? Time::preciseRealtime() : Time::preciseTime(); }

// Cancels the slot's live tween before adding the new one, so a target and property have at most
// one live entry. The returned reference stays good when the list grows, because the list holds
// pointers to the entries.
TweenEntry& addEntry(const void* target, const std::string& property, std::function<void(float)> apply,
                     TweenSettings s, const Object* owner) {
    auto& im = Engine::get().impl();
    Tweens::cancel(target, property);  // the newer tween wins; the replaced one never completes
    std::unique_ptr<TweenEntry> t;
    if (!im.spareTweens.empty()) {
        t = std::move(im.spareTweens.back());
        im.spareTweens.pop_back();
    } else {
        t = std::make_unique<TweenEntry>();
    }
    // A handle keeps this id, not a pointer, so a handle to a finished tween does not match a
    // later one that reuses the same entry.
    t->id = im.nextTweenId++;
    t->target = target;
    t->property = property;
    t->apply = std::move(apply);
    // Must come before the settings are moved away on the next line. A negative delay counts as
    // none; a clock at 12.0 with a delay of 0.5 starts the tween at 12.5.
    t->start = clockNow(s.realTime) + std::max(0.0f, s.delay);
    t->settings = std::move(s);
    // The flag tells a tween that never had an owner from one whose owner is gone; only the latter
    // is ended in advanceTweens.
    if (owner) {
        t->owner = owner->liveness();
        t->hasOwner = true;
    }
    im.tweens.push_back(std::move(t));
    return *im.tweens.back();
}

TweenHandle add(const void* target, const std::string& property, std::function<void(float)> apply,
                TweenSettings s, const Object* owner) {
    return TweenHandle(addEntry(target, property, std::move(apply), std::move(s), owner).id);
}

// Dead entries can stay in the list until they are swept, so they are skipped here. Id 0 is the
// default handle, which refers to no tween.
TweenEntry* findTween(uint64_t id) {
    if (id == 0 || !Engine::exists()) return nullptr;
    for (auto& t : Engine::get().impl().tweens)
        if (t->id == id && !t->dead) return t.get();
    return nullptr;
}

}  // namespace

// The ends are returned exactly because some formulas miss them: InExpo at 0 would give 2^-10,
// about 0.001. Curve passes t through, as its keys are in the settings and not known here.
float evaluateEase(Ease e, float t) {
    if (e == Ease::Curve) return t;
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return static_cast<float>(ease(e, t));
}

// Expects keys in ascending x. Outside them the nearest end value holds, and without keys the
// curve is linear. Keys (0, 0) and (0.5, 1) give 0.5 at t = 0.25.
float EaseCurve::evaluate(float t) const {
    if (keys.empty()) return t;
    if (t <= keys.front().x) return keys.front().y;
    if (t >= keys.back().x) return keys.back().y;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Vec2& a = keys[i - 1];
        const Vec2& b = keys[i];
        // Here t is already past a.x, so the first key at or beyond t closes the right segment.
        // Two keys with the same x make a step: exactly there the earlier value counts, just after
        // it the later one.
        if (t <= b.x) {
            float span = b.x - a.x;
            return span > 0 ? a.y + (b.y - a.y) * ((t - a.x) / span) : b.y;
        }
    }
    return keys.back().y;
}

bool TweenHandle::isRunning() const { return findTween(id_) != nullptr; }

// Only marks the entry, since this may be called from a tween's callback while advanceTweens is
// walking the list. The completion callback does not run.
void TweenHandle::cancel() {
    if (auto* t = findTween(id_)) {
        t->dead = true;
        Engine::get().impl().sweepNeeded = true;
    }
}

TweenHandle Tweens::value(const void* target, const std::string& property, float from, float to,
                          std::function<void(float)> apply, TweenSettings s, const Object* owner) {
    return add(
        target, property, [from, to, apply = std::move(apply)](float e) { apply(from + (to - from) * e); },
        std::move(s), owner);
}

// The start is read at the call, not when the delay ends, so movement during the delay is
// overwritten by the first step.
TweenHandle Tweens::move(Transform& t, Vec3 to, TweenSettings s) {
    Vec3 from = t.position();
    TweenEntry& entry = addEntry(&t, "position", nullptr, std::move(s), &t.gameObject());
    entry.transform = &t;
    entry.from = from;
    entry.to = to;
    TweenEntry* self = &entry;  // the entry owns the step, so the pointer lives as long as it does
    // Set after the entry exists because the step reads its ends through the entry's address.
    entry.apply = [self](float e) { self->transform->setPosition(self->from + (self->to - self->from) * e); };
    return TweenHandle(entry.id);
}

TweenHandle Tweens::moveLocal(Transform& t, Vec3 to, TweenSettings s) {
    Vec3 from = t.localPosition;
    // The raw pointer is followed only after advanceTweens has found the owning object alive.
    Transform* tp = &t;
    // Shares the "position" slot with move(): two tweens steering one position would fight.
    return add(
        &t, "position", [tp, from, to](float e) { tp->localPosition = from + (to - from) * e; }, std::move(s),
        &t.gameObject());
}

TweenHandle Tweens::rotate(Transform& t, Quat to, TweenSettings s) {
    Quat from = t.localRotation;
    Transform* tp = &t;
    return add(
        &t, "rotation", [tp, from, to](float e) { tp->localRotation = tweenRotation(from, to, e); },
        std::move(s), &t.gameObject());
}

// Curves that dip below 0 carry over to the scale: from 0 to 1, InBack is at about -0.09 halfway.
TweenHandle Tweens::scale(Transform& t, Vec3 to, TweenSettings s) {
    Vec3 from = t.localScale;
    Transform* tp = &t;
    return add(
        &t, "scale", [tp, from, to](float e) { tp->localScale = from + (to - from) * e; }, std::move(s),
        &t.gameObject());
}

TweenHandle Tweens::color(const void* target, const std::string& property, Color from, Color to,
                          std::function<void(Color)> apply, TweenSettings s, const Object* owner) {
    return add(
        target, property,
        [from, to, apply = std::move(apply)](float e) {
            apply({from.r + (to.r - from.r) * e, from.g + (to.g - from.g) * e, from.b + (to.b - from.b) * e,
                   from.a + (to.a - from.a) * e});
        },
        std::move(s), owner);
}

// Targets match by address and properties by text. Entries are marked here and removed later.
void Tweens::cancel(const void* target, const std::string& property) {
    if (!Engine::exists()) return;
    auto& im = Engine::get().impl();
    for (auto& t : im.tweens)
        if (!t->dead && t->target == target && t->property == property) t->dead = true;
    im.sweepNeeded = true;
}

void Tweens::cancelAll(const void* target) {
    if (!Engine::exists()) return;
    auto& im = Engine::get().impl();
    for (auto& t : im.tweens)
        if (t->target == target) t->dead = true;
    im.sweepNeeded = true;
}

// A tween still in its delay counts as tweening.
bool Tweens::isTweening(const void* target, const std::string& property) {
    if (!Engine::exists()) return false;
    for (auto& t : Engine::get().impl().tweens)
        if (!t->dead && t->target == target && t->property == property) return true;
    return false;
}

size_t Tweens::runningCount() {
    if (!Engine::exists()) return 0;
    size_t n = 0;
    for (auto& t : Engine::get().impl().tweens) n += t->dead ? 0 : 1;
    return n;
}

// Steps each live tween once: owner check, delay, progress, easing, apply, then completion.
// Callbacks may add or cancel tweens meanwhile, so the loop goes by index and nothing is removed
// from the list here.
void EngineAccess::advanceTweens(Engine::Impl& im) {
    const size_t n = im.tweens.size();  // tweens started by a completion callback begin next frame
    for (size_t i = 0; i < n; ++i) {
        TweenEntry& t = *im.tweens[i];
        if (t.dead) continue;
        if (t.hasOwner) {
            // The object may be marked dead while its liveness record still exists, so both are
            // checked. Such a tween ends without a last step or its completion callback.
            auto live = t.owner.lock();
            if (!live || !live->alive) {
                t.dead = true;
                im.sweepNeeded = true;
                continue;
            }
        }
        double now = clockNow(t.settings.realTime);
        if (!reached(now, t.start)) continue;  // still in its delay
        // Start 12.5, duration 0.5 and now 12.6 give 0.2. A zero duration skips the division and
        // finishes on the first step after the delay.
        double frac = t.settings.duration > 0 ? std::max(0.0, now - t.start) / t.settings.duration : 1.0;
        bool done = reached(now, t.start + t.settings.duration);
        // Exactly 1 on the last step, so a long frame neither overshoots nor stops short of the
        // curve's end.
        float f = done ? 1.0f : static_cast<float>(frac);
        float eased =
            t.settings.ease == Ease::Curve ? t.settings.curve.evaluate(f) : evaluateEase(t.settings.ease, f);
        // An exception ends this tween and lets the others go on; its completion callback still
        // runs below.
        try {
            t.apply(eased);
        } catch (const std::exception& e) {
            Log::error(std::string("a tween failed: ") + e.what());
            done = true;
        }
        // The step itself may have cancelled or replaced this tween, in which case completion must
        // not be reported.
        if (done && !t.dead) {
            // Marked before the callback, so inside it the handle no longer reports this tween as
            // running.
            t.dead = true;
            im.sweepNeeded = true;
            if (t.settings.onComplete) {
                auto cb = t.settings.onComplete;  // may start a tween on the same slot
                try {
                    cb();
                } catch (const std::exception& e) {
                    Log::error(std::string("a tween's completion failed: ") + e.what());
                }
            }
        }
    }
}

}  // namespace ks
