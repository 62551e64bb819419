#pragma once
// Named animation states: key-framed tracks of widget properties, played by name on game or real time.
//
//   AnimationClip appear{"extraLifeAppear", {
//       {"", UiProperty::Scale, {{0, {0.5f, 0.5f}}, {0.25f, {1, 1}}}},
//       {"", UiProperty::Alpha, {{0, {0}}, {0.25f, {1}}}}}};
//   offer.animator().addState(appear);
//   offer.animator().play("extraLifeAppear");
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace ks {

class Widget;

enum class UiProperty {
    Position,    // anchoredPosition (x, y)
    Rotation,    // degrees (x)
    Scale,       // (x, y)
    Color,       // colour (r, g, b, a)
    Alpha,       // group alpha (x)
    FillAmount,  // images only (x)
    Size,        // sizeDelta (x, y)
    Active,      // shown while x > 0.5 (a badge popping in mid-animation)
};

struct Keyframe {
    float time = 0;
    Vec4 value{0, 0, 0, 0};
};

struct AnimationTrack {
    std::string target;  // path below the animated widget, "" for the widget itself
    UiProperty property = UiProperty::Position;
    std::vector<Keyframe> keys;  // in time order; values between keys are linear, outside they hold
    Vec4 sample(float t) const;
};

struct AnimationClip {
    std::string name;
    std::vector<AnimationTrack> tracks;
    bool loop = false;
    float length() const;  // the last key's time
};

class Animator {
  public:
    explicit Animator(Widget& owner) : owner_(&owner) {}

    void addState(AnimationClip clip);
    bool hasState(const std::string& name) const;
    /// Starts the state from its beginning, applying its first values at once; unknown names are logged.
    void play(const std::string& name);
    void stop();
    bool isPlaying() const { return playing_ >= 0; }
    bool isPlaying(const std::string& name) const;
    /// The state playing, or the one that played last.
    std::string currentState() const;
    float time() const { return time_; }
    /// Applies `name`'s values at `t` seconds without playing it.
    void sample(const std::string& name, float t);

    bool useRealTime = false;  // real time keeps animating while the game is paused or slowed
    float speed = 1;
    /// Raised with the state's name when a non-looping state reaches its end.
    Event<const std::string&> finished;

    void update(float dt, float unscaledDt);

  private:
    struct Bound {
        const AnimationTrack* track;
        Ref<Widget> target;
    };
    int indexOf(const std::string& name) const;
    void bind(int index);
    void apply(float t);

    Widget* owner_;
    std::vector<AnimationClip> states_;
    std::vector<Bound> bound_;
    int playing_ = -1, last_ = -1, boundIndex_ = -1;
    float time_ = 0;
};

}  // namespace ks
