#pragma once
// GameObject, Transform and Behaviour: the engine's object model.
//
// Activation rules: an object is active in the hierarchy when it and all its parents are active-self.
// A behaviour gets callbacks only when it is enabled and its object is active in the hierarchy.
// Deactivating an object calls onDisable on its behaviours (and its children's) and stops their routines;
// disabling one behaviour calls onDisable but leaves its routines running; destroying calls onDisable (if
// enabled), onDestroy, and cancels routines and delayed calls. Delayed calls keep their schedule through
// deactivation and disabling; only destruction (or cancelInvoke) ends them.
//
// addComponent runs awake() and onEnable() before it returns when the object is active, so settings that
// onEnable needs go through the behaviour's constructor (addComponent<T>(args...)). Callbacks that throw are
// logged and the frame goes on.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

namespace ks {

class GameObject;
class Scene;
class TriggerBox;
struct EngineAccess;  // the engine's own bookkeeping, in engine_impl.h

class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    Vec3 localPosition{0, 0, 0};
    Quat localRotation{1, 0, 0, 0};
    Vec3 localScale{1, 1, 1};

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const { return parent_; }
    /// Re-parents; with worldPositionStays the world position, rotation and scale are kept.
    void setParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Transform* child(size_t i) const { return children_[i]; }
    /// Direct child by name, or a path "a/b/c".
    Transform* find(std::string_view name) const;

    Vec3 position() const;
    void setPosition(Vec3 p);
    Quat rotation() const;
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return ks::eulerAngles(rotation()); }
    void setEulerAngles(Vec3 e) { setRotation(eulerToQuat(e)); }
    Vec3 localEulerAngles() const { return ks::eulerAngles(localRotation); }
    void setLocalEulerAngles(Vec3 e) { localRotation = eulerToQuat(e); }
    Vec3 lossyScale() const;

    Vec3 forward() const;  // +z rotated
    Vec3 right() const;    // +x rotated
    Vec3 up() const;       // +y rotated
    /// Cached: worked out again only when this transform's local values, or a parent's, have changed since.
    const Mat4& localToWorldMatrix() const;
    const Mat4& worldToLocalMatrix() const;
    /// Changes whenever the world matrix does (never 0), so a cache of something derived from it can tell.
    uint64_t worldVersion() const {
        localToWorldMatrix();
        return cache_.version;
    }
    /// The world matrix and its version from one check of the parent chain (a cache keyed on the version
    /// that misses needs the matrix too).
    const Mat4& localToWorldMatrix(uint64_t& version) const {
        const Mat4& m = localToWorldMatrix();
        version = cache_.version;
        return m;
    }
    /// A root left where it was made: at the origin, unturned and unscaled (bit for bit), so its world
    /// matrix is the identity and its children's world matrices are their own.
    bool unmovedRoot() const;
    Vec3 transformPoint(Vec3 p) const;
    Vec3 inverseTransformPoint(Vec3 p) const;
    Vec3 transformDirection(Vec3 d) const;
    void translate(Vec3 delta) { setPosition(position() + delta); }
    void rotate(Vec3 eulerDegrees);  // local rotation by the Euler rotation

  private:
    friend class GameObject;
    friend struct EngineAccess;
    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    // The world matrix cache. The local values are public fields that game code writes directly, so the
    // cache keeps the values it was made from and compares them (bit for bit) on every read; a parent's
    // change shows as a new version number. A matrix read from the cache is the one the same values would
    // give when worked out afresh.
    struct WorldCache {
        Vec3 position{0, 0, 0};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1, 1, 1};
        const Transform* parent = nullptr;
        uint64_t parentVersion = 0;
        uint64_t version = 0;  // 0: never worked out
        uint64_t inverseVersion = 0;
        Mat4 world{1};
        Mat4 inverse{1};
    };
    mutable WorldCache cache_;
    bool cacheValid() const;
};

class Behaviour : public Object {
  public:
    Behaviour() = default;
    Behaviour(const Behaviour& o);  // a clone: same settings, new engine bookkeeping
    Behaviour& operator=(const Behaviour&) = delete;
    ~Behaviour() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    /// Enabled and the object active in the hierarchy.
    bool isActiveAndEnabled() const;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update();
    virtual void lateUpdate();
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onTriggerEnter(TriggerBox& /*other*/) {}
    virtual void onTriggerExit(TriggerBox& /*other*/) {}

    /// Copies this behaviour for GameObject cloning; BehaviourOf<T> provides it.
    virtual std::unique_ptr<Behaviour> clone() const = 0;

    RoutineHandle startRoutine(Routine r);
    void stopRoutine(RoutineHandle h);
    void stopAllRoutines();

    /// Delayed calls by name on game time.
    void invoke(const std::string& name, float delaySeconds, std::function<void()> fn);
    void invokeRepeating(const std::string& name, float delaySeconds, float repeatSeconds,
                         std::function<void()> fn);
    void cancelInvoke(const std::string& name);
    void cancelInvoke();  // all of this behaviour's
    bool isInvoking(const std::string& name) const;
    bool isInvoking() const;

    // Engine bookkeeping.
    uint64_t creationIndex() const { return creationIndex_; }
    bool started() const { return started_; }

  private:
    friend class GameObject;
    friend class Engine;
    friend struct EngineAccess;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
    bool awoken_ = false;
    bool enabledCalled_ = false;  // onEnable delivered and onDisable not yet
    // Set by the engine's own empty update() and lateUpdate(): a behaviour that does not override them is
    // visited once and then left out of those steps.
    bool noUpdate_ = false;
    bool noLateUpdate_ = false;
    uint64_t creationIndex_ = 0;
};

/// Base for concrete behaviours: gives them clone() by copy construction. A behaviour that cannot be copied
/// (it owns a unique_ptr, say) still compiles; cloning an object that carries it leaves it out and logs.
template <class Derived>
class BehaviourOf : public Behaviour {
  public:
    std::unique_ptr<Behaviour> clone() const override {
        if constexpr (std::is_copy_constructible_v<Derived>)
            return std::make_unique<Derived>(static_cast<const Derived&>(*this));
        else
            return nullptr;
    }
};

class GameObject : public Object {
  public:
    /// Creates an empty object in the active scene (or the scene being built).
    static GameObject& create(std::string name = "GameObject");
    /// Clones a live object with its children and components into the active scene; awake/onEnable run now.
    static GameObject& instantiate(const GameObject& original, Transform* parent = nullptr);
    /// Destroys the object and its children: onDisable/onDestroy now, memory released at the end of the
    /// frame.
    static void destroy(GameObject& obj);
    static void destroy(Behaviour& b);
    static void dontDestroyOnLoad(GameObject& obj);

    GameObject(std::string name, Scene* scene);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }
    bool activeSelf() const { return activeSelf_; }
    /// Kept up to date whenever an object's activation or parent changes, so reading it costs nothing.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    bool destroyed() const { return destroyed_; }

    template <class T, class... A>
    T& addComponent(A&&... args) {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *p;
        attach(std::move(p));
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (c->isAlive())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (c->isAlive())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Behaviour>>& components() const { return components_; }

  private:
    friend class Engine;
    friend class Scene;
    friend class Transform;
    friend struct EngineAccess;
    void attach(std::unique_ptr<Behaviour> b);
    /// Works out activeInHierarchy again for this object and, where it changed, for its children.
    void updateActiveInHierarchy();
    Transform transform_;
    Scene* scene_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    std::vector<std::unique_ptr<Behaviour>> components_;
};

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (includeInactive || activeInHierarchy())
        if (auto* t = getComponent<T>()) return t;
    for (auto* c : transform_.children())
        if (auto* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (includeInactive || activeInHierarchy())
        for (auto* t : getComponents<T>()) out.push_back(t);
    for (auto* c : transform_.children())
        for (auto* t : c->gameObject().getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

}  // namespace ks
