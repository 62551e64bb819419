#pragma once
// The 3D scene behind the menu until the garage scene arrives: the chosen car turning slowly on a lit
// turntable under a night sky, seen by the menu's camera. Built when the menu scene opens.
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class MenuBackdrop : public BehaviourOf<MenuBackdrop> {
  public:
    static MenuBackdrop* instance();
    /// Builds the backdrop into the scene being built.
    static MenuBackdrop& build();

    static constexpr float turnDegreesPerSecond = 14;

    /// The car on the turntable (its model), empty when none could be built.
    std::string shownModel;

    /// Puts this catalogue car on the turntable (nothing for an unknown model); `rebuild` replaces the car
    /// even when it already stands there (the garage dresses a fresh one).
    void showCar(const std::string& model, bool rebuild = false);
    /// The car on the turntable, if any.
    GameObject* car() const { return car_.get(); }
    /// The menu's camera and the point at the middle of the turntable that it looks at.
    GameObject* cameraObject = nullptr;
    Transform* carCentre = nullptr;
    /// The turntable turns only while this holds (the play-now view); in the garage the player turns the
    /// view.
    bool turning = true;

    void awake() override;
    void update() override;

  private:
    static inline Ref<MenuBackdrop> instance_;
    Ref<GameObject> car_;
    GameObject* turntable_ = nullptr;
};

}  // namespace ks
