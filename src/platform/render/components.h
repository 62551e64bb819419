#pragma once
// The scene-side render components. Game code adds these to GameObjects; the active backend draws every
// active, enabled one each frame (scene cameras in depth order, then the UI).
#include <vector>

#include "platform/engine/object.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace ks {

class MeshRenderer : public BehaviourOf<MeshRenderer> {
  public:
    MeshPtr mesh;
    MaterialPtr material;      // shared between renderers that look alike: they are drawn instanced
    bool visible = true;       // hidden without disabling (blinking)
    bool castsShadow = false;  // blob shadows are meshes of their own; reserved
    /// Light level of this object, 1 = full daylight. Set by the game from the lighting anchor (LightProbes).
    float lightLevel = 1.0f;
    /// When set, lightLevel follows the level sampled at this renderer's position every frame.
    bool useLightProbes = true;
};

class Camera : public BehaviourOf<Camera> {
  public:
    enum class Projection { Perspective, Orthographic };
    Projection projection = Projection::Perspective;
    float fieldOfView = 60;      // vertical, degrees
    float orthographicSize = 5;  // half height
    float nearClip = 0.3f, farClip = 1000;
    float depth = 0;                    // lower draws first
    uint32_t cullingMask = 0xFFFFFFFF;  // bit per layer
    Rect viewport{0, 0, 1, 1};          // normalised
    Color backgroundColor{0.5f, 0.7f, 0.9f, 1};
    enum class Clear { Skybox, SolidColor, DepthOnly, Nothing };
    Clear clearFlags = Clear::Skybox;
    RenderTexturePtr targetTexture;  // null: the screen

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix(float aspect) const;
    /// World point to normalised viewport coordinates (x right, y up, z = distance); z < 0 behind the camera.
    Vec3 worldToViewportPoint(Vec3 world, float aspect) const;
    static Camera* main();  // the first enabled camera tagged main (isMain), else the first enabled camera
    bool isMain = false;
};

/// Scene lighting and atmosphere. One per app; levels set it when they load.
struct RenderSettings {
    Vec3 lightDirection{-0.3f, -1.0f, 0.5f};  // direction the light travels
    Color lightColor{1, 0.97f, 0.9f, 1};
    Color ambientColor{0.45f, 0.47f, 0.52f, 1};
    bool fog = true;
    Color fogColor{0.75f, 0.82f, 0.9f, 1};
    float fogStart = 60, fogEnd = 260;
    Color skyTop{0.35f, 0.55f, 0.85f, 1}, skyHorizon{0.8f, 0.86f, 0.92f, 1};
    static RenderSettings& current();
};

/// The movable lighting anchor behind the light and dark zones: objects sample a light level from it.
/// Inside [darkStartZ, darkEndZ] along the road the level is `darkLevel`, fading over `fade` units.
struct LightProbes {
    float darkStartZ = 1e9f, darkEndZ = -1e9f, darkLevel = 0.35f, fade = 4;
    float sample(Vec3 worldPos) const;
    static LightProbes& current();
};

/// A simple CPU particle system: spawns billboards with velocity, lifetime, size and colour over life.
class ParticleSystem : public BehaviourOf<ParticleSystem> {
  public:
    struct Particle {
        Vec3 position, velocity;
        float age, life, size;
        Color color;
    };
    MaterialPtr material;
    float emissionRate = 0;  // per second while playing
    float startLifetime = 1, startSpeed = 5, startSize = 0.5f, endSize = 0.1f;
    Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 0};
    Vec3 gravity{0, -9.8f, 0};
    float spread = 0.5f;  // random cone, 0..1
    int maxParticles = 200;
    /// A looping system emits until stop(); a one-shot one for startLifetime seconds after play().
    bool loop = false, playOnEnable = false, worldSpace = true;
    bool useRealTime = false;

    void play();
    void stop(bool clear = false);
    void emit(int count);
    bool isPlaying() const { return playing_; }
    const std::vector<Particle>& particles() const { return particles_; }
    void update() override;
    void onEnable() override;

  private:
    float nextRandom();
    std::vector<Particle> particles_;
    float emitAccumulator_ = 0, playTime_ = 0;
    bool playing_ = false;
    bool enabledSinceUpdate_ = false;  // playOnEnable is read at the first update, after set-up code ran
    uint32_t rng_[4] = {0x12345678u, 0x9abcdef1u, 0x0fedcba9u, 0x87654321u};
};

/// A ribbon behind a moving object (skid marks, light trails).
class TrailRenderer : public BehaviourOf<TrailRenderer> {
  public:
    MaterialPtr material;
    float time = 0.5f;  // seconds a point lives
    float width = 0.3f;
    float minVertexDistance = 0.2f;
    bool emitting = true;
    struct Point {
        Vec3 position;
        float age;
    };
    const std::vector<Point>& points() const { return points_; }
    void clear() { points_.clear(); }
    void lateUpdate() override;

  private:
    std::vector<Point> points_;
};

}  // namespace ks
