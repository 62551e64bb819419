#include "menus/interface_particles.h"

#include "platform/engine/object.h"
#include "platform/ui/draw_context.h"

namespace ks {

namespace {
// Far below the road and the garage: the particles live there in world units that are canvas units.
constexpr Vec3 hiddenOrigin{0, -50000, 0};
}  // namespace

ParticleSystem& InterfaceParticles::attach(GameObject& owner) {
    GameObject& go = GameObject::create(name + "System");
    go.transform().setParent(&owner.transform(), false);
    go.transform().setPosition(hiddenOrigin);
    go.transform().setRotation(eulerToQuat(-90, 0, 0));  // forward is up the screen
    auto& ps = go.addComponent<ParticleSystem>();
    ps.worldSpace = true;
    system_ = Ref<ParticleSystem>(&ps);
    return ps;
}

void InterfaceParticles::burst(int count) {
    if (ParticleSystem* ps = system()) ps->emit(count);
}

void InterfaceParticles::draw(DrawContext& ctx) {
    ParticleSystem* ps = system();
    if (!ps) return;
    const Vec3 origin = ps->transform().position();
    const Rect whole{0, 0, 1, 1};
    for (const ParticleSystem::Particle& p : ps->particles()) {
        const Vec2 at{p.position.x - origin.x, p.position.y - origin.y};
        const float h = p.size * 0.5f;
        Color c = p.color;
        c.a *= ctx.groupAlpha;
        ctx.quad(*this, {at.x - h, at.y - h}, {at.x + h, at.y + h}, whole, c, sprite);
    }
}

}  // namespace ks
