#pragma once
// A burst of particles over the menu screens. The engine's particle system moves them (on an object far
// below the world, where no camera looks) and this widget draws them as small discs on the interface, one
// canvas unit per world unit from the point they leave, so a celebration shows on top of the cards.
#include <string>

#include "platform/engine/ref.h"
#include "platform/render/components.h"
#include "platform/render/texture.h"
#include "platform/ui/widget.h"

namespace ks {

class GameObject;

class InterfaceParticles : public Widget {
  public:
    explicit InterfaceParticles(std::string name = "InterfaceParticles") : Widget(std::move(name)) {}

    /// Makes the particle system on an object under `owner`, which it goes with; shooting up the screen.
    ParticleSystem& attach(GameObject& owner);
    /// The system behind the widget (none before attach or after its object is gone).
    ParticleSystem* system() const { return system_.get(); }
    /// One burst of `count` particles from the widget's pivot.
    void burst(int count);

    TexturePtr sprite;  // each particle's shape; a square when empty

    void draw(DrawContext& ctx) override;

  private:
    Ref<ParticleSystem> system_;
};

}  // namespace ks
