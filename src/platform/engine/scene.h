#pragma once
// Scenes own their objects. loadScene takes effect at the start of the next frame: the old scene's objects
// are destroyed (persistent ones survive) and the new scene's builder runs.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace ks {

class Scene {
  public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    /// Root objects in creation order.
    std::vector<GameObject*> rootObjects() const;
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  private:
    friend class Engine;
    friend class GameObject;
    friend struct EngineAccess;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> objects_;  // every object of the scene, children included
};

using SceneBuilder = std::function<void()>;  // creates the scene's objects with GameObject::create etc.
using PrefabBuilder = std::function<GameObject&()>;  // builds one object tree in the active scene

class SceneManager {
  public:
    static void registerScene(const std::string& name, SceneBuilder builder);
    static bool hasScene(const std::string& name);
    /// Loads at the start of the next frame; an unknown name is logged and ignored.
    static void loadScene(const std::string& name);
    static void reloadScene();
    static std::string activeSceneName();
    static bool isLoadPending();
};

class Resources {
  public:
    static void registerPrefab(const std::string& path, PrefabBuilder builder);
    static bool has(const std::string& path);
    /// Builds the prefab at `path` ("Cars/golf_r4") into the active scene; nullptr (logged) when unknown.
    static GameObject* instantiate(const std::string& path);
};

/// First object of type T in the loaded scenes (the persistent root first), active or not.
template <class T>
T* findObjectOfType(bool includeInactive = true);

/// Every object of type T, in creation order.
template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive = true);

namespace detail {
void forEachObject(const std::function<bool(GameObject&)>& fn);  // stops when fn returns false
}

template <class T>
T* findObjectOfType(bool includeInactive) {
    T* found = nullptr;
    detail::forEachObject([&](GameObject& go) {
        if (go.destroyed() || (!includeInactive && !go.activeInHierarchy())) return true;
        if (auto* t = go.getComponent<T>()) {
            found = t;
            return false;
        }
        return true;
    });
    return found;
}

template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    detail::forEachObject([&](GameObject& go) {
        if (go.destroyed() || (!includeInactive && !go.activeInHierarchy())) return true;
        for (auto* t : go.getComponents<T>()) out.push_back(t);
        return true;
    });
    return out;
}

/// The singleton lookup the game's controllers use: the remembered instance, or the first one found.
///   static GameController* instance() { return cachedInstance<GameController>(cache_); }
template <class T>
T* cachedInstance(Ref<T>& cache) {
    if (auto* p = cache.get()) return p;
    T* found = findObjectOfType<T>(true);
    cache = Ref<T>(found);
    return found;
}

}  // namespace ks
