#include "platform/render/components.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace ks {

Mat4 Camera::viewMatrix() const {
    // Scale never reaches the view: a camera parented under a scaled object still sees the world as it is.
    const Transform& t = transform();
    Mat4 world = glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    return glm::inverse(world);
}

Mat4 Camera::projectionMatrix(float aspect) const {
    // The engine's frame is left-handed with the camera looking along +z; the LH projections map that onto
    // GL's clip space (depth -1 at the near plane, +1 at the far plane).
    if (!(aspect > 0)) aspect = 1;
    if (projection == Projection::Orthographic) {
        float h = orthographicSize, w = h * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, nearClip, farClip);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

Vec3 Camera::worldToViewportPoint(Vec3 world, float aspect) const {
    Vec4 view = viewMatrix() * Vec4(world, 1);
    Vec4 clip = projectionMatrix(aspect) * view;
    float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z};
}

Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : findObjectsOfType<Camera>(false)) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->isMain) return c;
        if (!first) first = c;
    }
    return first;
}

RenderSettings& RenderSettings::current() {
    static RenderSettings settings;
    return settings;
}

float LightProbes::sample(Vec3 worldPos) const {
    if (darkStartZ > darkEndZ) return 1;
    float z = worldPos.z;
    float outside = z < darkStartZ ? darkStartZ - z : (z > darkEndZ ? z - darkEndZ : 0);
    if (outside <= 0) return darkLevel;
    if (fade <= 0 || outside >= fade) return 1;
    return darkLevel + (1 - darkLevel) * (outside / fade);
}

LightProbes& LightProbes::current() {
    static LightProbes probes;
    return probes;
}

// ---- particles ----

float ParticleSystem::nextRandom() {
    // Its own generator: effects must never consume the game's draws, or a race would replay differently
    // depending on what was on screen.
    uint32_t t = rng_[0] ^ (rng_[0] << 11);
    rng_[0] = rng_[1];
    rng_[1] = rng_[2];
    rng_[2] = rng_[3];
    rng_[3] = rng_[3] ^ (rng_[3] >> 19) ^ t ^ (t >> 8);
    return static_cast<float>(rng_[3] & 0x7FFFFF) / 8388607.0f;
}

void ParticleSystem::play() {
    playing_ = true;
    playTime_ = 0;
}

void ParticleSystem::stop(bool clear) {
    playing_ = false;
    emitAccumulator_ = 0;
    if (clear) particles_.clear();
}

void ParticleSystem::emit(int count) {
    Vec3 origin = worldSpace ? transform().position() : Vec3(0);
    Vec3 forward = worldSpace ? transform().forward() : Vec3(0, 0, 1);
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        Vec3 jitter{nextRandom() * 2 - 1, nextRandom() * 2 - 1, nextRandom() * 2 - 1};
        Vec3 dir = forward + jitter * clamp01(spread) * 2.0f;
        float len = glm::length(dir);
        dir = len > 1e-6f ? dir / len : forward;
        particles_.push_back(
            {origin, dir * startSpeed, 0, std::max(startLifetime, 1e-3f), startSize, startColor});
    }
}

void ParticleSystem::onEnable() {
    // Builders set playOnEnable after addComponent has already enabled the system, so it is honoured at the
    // first update rather than here.
    enabledSinceUpdate_ = true;
}

void ParticleSystem::update() {
    if (enabledSinceUpdate_) {
        enabledSinceUpdate_ = false;
        // Room for a full system up front, so a burst in the middle of a race (a crash, a skid) allocates
        // nothing; a very large limit grows on demand past the first few hundred.
        if (particles_.capacity() == 0)
            particles_.reserve(static_cast<size_t>(std::clamp(maxParticles, 0, 512)));
        if (playOnEnable && !playing_) play();
    }
    float dt = useRealTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        float t = clamp01(p.age / p.life);
        p.size = startSize + (endSize - startSize) * t;
        p.color = lerp(startColor, endColor, t);
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (!playing_) return;
    playTime_ += dt;
    // A one-shot system emits for one particle lifetime after play(); a looping one until stopped.
    if (!loop && playTime_ > startLifetime) {
        playing_ = false;
        emitAccumulator_ = 0;
        return;
    }
    emitAccumulator_ += emissionRate * dt;
    int n = static_cast<int>(emitAccumulator_);
    if (n > 0) {
        emitAccumulator_ -= static_cast<float>(n);
        emit(n);
    }
}

// ---- trails ----

void TrailRenderer::lateUpdate() {
    // At most one point a frame lives `time` seconds: room for that at 60 frames a second is taken at once,
    // so the trail never reallocates while it is drawn.
    if (points_.capacity() == 0) points_.reserve(static_cast<size_t>(std::max(0.0f, time) * 60.0f) + 2);
    float dt = Time::deltaTime();
    for (Point& p : points_) p.age += dt;
    std::erase_if(points_, [this](const Point& p) { return p.age > time; });
    if (!emitting) return;
    Vec3 here = transform().position();
    if (points_.empty() || glm::length(here - points_.back().position) >= minVertexDistance)
        points_.push_back({here, 0});
}

}  // namespace ks
