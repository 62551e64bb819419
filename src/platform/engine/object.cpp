// Transform, Behaviour and GameObject, and the activation rules that tie them together.
//
// Sections: Transform; activation and destruction helpers; Behaviour; GameObject.
#include "platform/engine/object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/engine_impl.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/trigger.h"

namespace ks {

// ---- Transform -------------------------------------------------------------------------------------------

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // The destroyed parent's memory goes at the next sweep, and a living child would be left
    // pointing at it.
    if (parent && parent->owner_->destroyed_) {
        Log::error("'" + owner_->name + "' cannot join the destroyed object '" + parent->owner_->name + "'");
        return;
    }
    // The walk starts at the new parent itself, so parenting an object to itself is caught as well
    // as a longer loop.
    for (Transform* t = parent; t; t = t->parent_) {
        if (t == this) {
            Log::error("'" + owner_->name + "' cannot become a child of its own descendant");
            return;
        }
    }
    // The world values have to be read before parent_ changes, since all three are worked out
    // through the parent chain.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        // Undone axis by axis: a world scale of 2 under a parent scaled by 4 becomes 0.5. Where
        // the parent's scale is 0 no local value could restore it, so the world scale is stored as
        // it is.
        for (int i = 0; i < 3; ++i) localScale[i] = ps[i] != 0 ? ws[i] / ps[i] : ws[i];
    }
    // Each scene owns its objects, so the whole subtree moves to the parent's scene to live and
    // die with it.
    if (parent_ && parent_->owner_->scene_ != owner_->scene_)
        EngineAccess::moveToScene(*owner_, *parent_->owner_->scene_);
    // The flags must be right before refresh, which reads them to decide on the callbacks.
    owner_->updateActiveInHierarchy();
    if (Engine::exists()) EngineAccess::refresh(*owner_);
}

Transform* Transform::find(std::string_view name) const {
    auto slash = name.find('/');
    // For "a/b/c" the head is "a" and the rest goes to the recursive call; without a slash the
    // head is the whole name.
    std::string_view head = name.substr(0, slash);
    for (auto* c : children_) {
        if (c->owner_->name == head && !c->owner_->destroyed()) {
            if (slash == std::string_view::npos) return c;
            // When the rest of the path is missing under this child the loop goes on, as a later
            // sibling may have the same name.
            if (auto* f = c->find(name.substr(slash + 1))) return f;
        }
    }
    return nullptr;
}

namespace {
template <class T>
bool sameBits(const T& a, const T& b) {
    // Unlike ==, this tells 0 from -0, and it lets a NaN match itself, so such a value does not
    // force new work on every read.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
// One counter serves all transforms, so no two computed matrices share a version and a child
// cannot mistake one parent's state for another's. Starting at 1 keeps 0 free for "never worked
// out".
uint64_t nextWorldVersion = 1;
}  // namespace

// Gives a true answer only once the parent's own cache is up to date, because it compares the
// parent's version and not its values.
bool Transform::cacheValid() const {
    const WorldCache& c = cache_;
    return c.version != 0 && c.parent == parent_ &&
           (!parent_ || parent_->cache_.version == c.parentVersion) && sameBits(c.position, localPosition) &&
           sameBits(c.rotation, localRotation) && sameBits(c.scale, localScale);
}

const Mat4& Transform::localToWorldMatrix() const {
    if (parent_) parent_->localToWorldMatrix();  // brings the parent's version up to date first
    if (cacheValid()) return cache_.world;
    WorldCache& c = cache_;
    // Translation * rotation * scale, put together directly: the same numbers as multiplying the three
    // matrices out, without the two full products (this runs for every moving object every frame).
    Mat4 m = glm::mat4_cast(localRotation);
    // Scaling the three rotation columns equals multiplying by the scale matrix on the right, so
    // scale acts before rotation.
    m[0] *= localScale.x;
    m[1] *= localScale.y;
    m[2] *= localScale.z;
    m[3] = Vec4(localPosition, 1);
    c.world = parent_ ? parent_->cache_.world * m : m;
    c.position = localPosition;
    c.rotation = localRotation;
    c.scale = localScale;
    c.parent = parent_;
    c.parentVersion = parent_ ? parent_->cache_.version : 0;
    // A new number is what tells the children: if the parent goes from 7 to 9, a child holding
    // parentVersion 7 fails cacheValid and is worked out again on its next read.
    c.version = nextWorldVersion++;
    return c.world;
}

const Mat4& Transform::worldToLocalMatrix() const {
    const Mat4& world = localToWorldMatrix();
    // The inverse is made only when asked for. After the call above the version is never 0, so the
    // initial inverseVersion of 0 forces the first computation.
    if (cache_.inverseVersion != cache_.version) {
        cache_.inverse = glm::inverse(world);
        cache_.inverseVersion = cache_.version;
    }
    return cache_.inverse;
}

void Transform::setPosition(Vec3 p) { localPosition = parent_ ? parent_->inverseTransformPoint(p) : p; }
Quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation : localRotation; }
// Taking the parent's rotation off on the left makes rotation(), which multiplies it back on,
// return q.
void Transform::setRotation(Quat q) { localRotation = parent_ ? glm::inverse(parent_->rotation()) * q : q; }
// Multiplies the scales axis by axis and leaves rotations out, so under a turned, unevenly scaled
// parent it only approximates what the matrix does.
Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale : localScale; }
Vec3 Transform::forward() const { return rotation() * Vec3(0, 0, 1); }
Vec3 Transform::right() const { return rotation() * Vec3(1, 0, 0); }
Vec3 Transform::up() const { return rotation() * Vec3(0, 1, 0); }
namespace {
// Kept out of line so the quick case below stays small where it is inlined.
[[gnu::noinline]] Vec3 throughMatrix(const Transform& t, Vec3 p) {
    return Vec3(t.localToWorldMatrix() * Vec4(p, 1));
}
}  // namespace

bool Transform::unmovedRoot() const {
    constexpr uint32_t one = 0x3f800000;  // 1.0f
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    const Vec3 &t = localPosition, &s = localScale;
    const Quat& r = localRotation;
    // One OR tests six values at once; the sign bit of a -0 also makes it non-zero, so only +0
    // passes.
    return !parent_ && (bits(t.x) | bits(t.y) | bits(t.z) | bits(r.x) | bits(r.y) | bits(r.z)) == 0 &&
           bits(r.w) == one && bits(s.x) == one && bits(s.y) == one && bits(s.z) == one;
}

Vec3 Transform::transformPoint(Vec3 p) const {
    // An unmoved root is the common parent of pooled objects. Through its identity matrix the product
    // comes to each coordinate plus zeros, which is the coordinate itself with a zero made positive, so
    // for finite points the answer is p + 0 to the bit, without checking and applying the matrix.
    if (unmovedRoot() && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) [[likely]]
        return p + Vec3(0.0f);
    // Infinite and NaN coordinates come here even for an unmoved root, because infinity times a
    // zero of the matrix is NaN, which p + 0 would not give.
    return throughMatrix(*this, p);
}
// Goes through the parent's matrix only, so moving this object and reading its position does not
// rebuild its own matrix.
Vec3 Transform::position() const { return parent_ ? parent_->transformPoint(localPosition) : localPosition; }
Vec3 Transform::inverseTransformPoint(Vec3 p) const { return Vec3(worldToLocalMatrix() * Vec4(p, 1)); }
Vec3 Transform::transformDirection(Vec3 d) const { return rotation() * d; }
// Multiplied on the right, so the turn is about the object's own axes as they stand now.
void Transform::rotate(Vec3 e) { localRotation = localRotation * eulerToQuat(e); }

// ---- Activation and destruction --------------------------------------------------------------------------

void EngineAccess::collectSubtree(GameObject& go, std::vector<GameObject*>& out) {
    // The object goes in before its children, which gives callbacks their parent-first order.
    out.push_back(&go);
    for (auto* c : go.transform_.children_) collectSubtree(*c->owner_, out);
}

std::vector<Ref<Behaviour>> EngineAccess::behavioursOf(GameObject& root) {
    std::vector<GameObject*> objs;
    collectSubtree(root, objs);
    // Collected as Refs because a callback on one behaviour may destroy another further down the
    // list; callers check get() before each use.
    std::vector<Ref<Behaviour>> out;
    for (auto* o : objs)
        for (auto& c : o->components_)
            if (c->isAlive()) out.emplace_back(c.get());
    return out;
}

void EngineAccess::sync(Behaviour& b) {
    GameObject& go = *b.owner_;
    bool active = b.isAlive() && !go.destroyed_ && go.activeInHierarchy();
    // enabled_ is not asked here: a disabled behaviour on an active object still gets its one
    // awake().
    if (active && !b.awoken_) {
        b.awoken_ = true;
        guarded(b, "awake", [&] { b.awake(); });
        if (!b.isAlive()) return;
        // awake() may have deactivated or destroyed the object, so the state is read again before
        // onEnable is considered.
        active = !go.destroyed_ && go.activeInHierarchy();
    }
    bool should = active && b.enabled_;
    if (should && !b.enabledCalled_) {
        // Set before the call so that nested calls see it: a behaviour that disables itself inside
        // onEnable gets its onDisable at once, and onEnable is not delivered twice.
        b.enabledCalled_ = true;
        guarded(b, "onEnable", [&] { b.onEnable(); });
    } else if (!should && b.enabledCalled_) {
        b.enabledCalled_ = false;
        guarded(b, "onDisable", [&] { b.onDisable(); });
    }
}

void EngineAccess::refresh(GameObject& root) {
    auto list = behavioursOf(root);
    for (auto& r : list)
        if (auto* b = r.get()) sync(*b);
    auto& im = impl();
    // A second pass, after all the callbacks, so routines started inside an onDisable are stopped
    // as well.
    for (auto& r : list)
        if (auto* b = r.get(); b && !b->owner_->activeInHierarchy()) stopRoutinesOf(im, b);
}

void EngineAccess::registerBehaviour(Behaviour& b) {
    auto& im = impl();
    b.creationIndex_ = im.nextCreationIndex++;
    // These lists hold plain pointers; sweepObjects takes dead behaviours out of them before the
    // memory is released.
    im.behaviours.push_back(&b);
    im.updaters.push_back(&b);
    im.lateUpdaters.push_back(&b);
    im.unstarted.push_back(&b);
    // Needs the finished object: called from a base constructor, the cast would not see the
    // derived type.
    if (auto* t = dynamic_cast<TriggerBox*>(&b)) im.triggers.push_back(t);
}

void EngineAccess::moveToScene(GameObject& root, Scene& to) {
    std::vector<GameObject*> objs;
    collectSubtree(root, objs);
    for (auto* o : objs) {
        Scene* from = o->scene_;
        if (from == &to) continue;
        auto it =
            std::find_if(from->objects_.begin(), from->objects_.end(), [&](auto& p) { return p.get() == o; });
        if (it == from->objects_.end()) continue;
        // Only the owning pointer moves. The object keeps its address, so references and the links
        // between transforms stay good.
        to.objects_.push_back(std::move(*it));
        from->objects_.erase(it);
        o->scene_ = &to;
    }
}

void EngineAccess::destroyObject(GameObject& go) {
    if (go.destroyed_) return;
    std::vector<GameObject*> objs;
    collectSubtree(go, objs);
    std::vector<Ref<Behaviour>> list;
    for (auto* o : objs)
        for (auto& c : o->components_)
            if (c->isAlive()) list.emplace_back(c.get());
    std::vector<Ref<GameObject>> objRefs(objs.begin(), objs.end());
    // The whole subtree is marked before any callback, so from inside one, setActive does nothing,
    // find skips these objects and setParent refuses them as parents.
    for (auto* o : objs) o->destroyed_ = true;
    for (auto& r : list) {
        Behaviour* b = r.get();
        // onDisable goes only to behaviours whose onEnable was delivered, and all of them get it
        // before the first onDestroy below.
        if (!b || !b->enabledCalled_) continue;
        b->enabledCalled_ = false;
        guarded(*b, "onDisable", [&] { b->onDisable(); });
    }
    auto& im = impl();
    for (auto& r : list) {
        Behaviour* b = r.get();
        if (!b) continue;
        // Pairs with awake(): a behaviour whose object was never active gets no onDestroy.
        if (b->awoken_) guarded(*b, "onDestroy", [&] { b->onDestroy(); });
        // Comes after onDestroy so that routines and delayed calls begun there are ended too.
        stopRoutinesOf(im, b);
        cancelCallsOf(im, b);
        b->markDestroyed();
    }
    for (auto& r : objRefs)
        if (auto* o = r.get()) o->markDestroyed();
    // Nothing is freed here, since callers up the stack may still be using these objects; sweep()
    // does that.
    im.sweepNeeded = im.objectsDied = true;
}

void EngineAccess::destroyScene(Engine::Impl& im, Scene& scene) {
    // onDestroy may spawn objects (an explosion effect) into the dying scene; a few passes take those too.
    for (int pass = 0; pass < 8; ++pass) {
        auto roots = scene.rootObjects();
        if (roots.empty()) return;
        for (GameObject* r : roots) destroyObject(*r);
    }
    // Whatever keeps spawning beyond that goes without callbacks, so no pointer outlives the scene.
    for (auto& o : scene.objects_) {
        if (o->destroyed_) continue;
        o->destroyed_ = true;
        for (auto& c : o->components_) {
            stopRoutinesOf(im, c.get());
            cancelCallsOf(im, c.get());
            c->markDestroyed();
        }
        o->markDestroyed();
    }
    Log::warning("scene '" + scene.name() + "' kept creating objects while it was destroyed");
    im.sweepNeeded = im.objectsDied = true;
}

void EngineAccess::destroyBehaviour(Behaviour& b) {
    if (!b.isAlive()) return;
    // A callback may destroy this same behaviour. The nested call then finishes the work, and the
    // checks on r stop this one from repeating it.
    Ref<Behaviour> r(&b);
    if (b.enabledCalled_) {
        b.enabledCalled_ = false;
        guarded(b, "onDisable", [&] { b.onDisable(); });
    }
    if (!r) return;
    if (b.awoken_) guarded(b, "onDestroy", [&] { b.onDestroy(); });
    if (!r) return;
    auto& im = impl();
    stopRoutinesOf(im, &b);
    cancelCallsOf(im, &b);
    b.markDestroyed();
    im.sweepNeeded = im.objectsDied = true;
}

void EngineAccess::sweep(Engine::Impl& im) {
    if (!im.sweepNeeded && im.graveScenes.empty()) return;
    // Cleared before the work, so a request made during it is kept for the next sweep.
    im.sweepNeeded = false;
    if (im.objectsDied || !im.graveScenes.empty()) sweepObjects(im);
    // Up to 64 finished entries are reset and kept for reuse. One that is dead but still running
    // is left alone, as its code is on the stack.
    for (auto& e : im.routines)
        if (e->dead && !e->running && im.spareRoutines.size() < 64) {
            *e = RoutineEntry{};
            im.spareRoutines.push_back(std::move(e));
        }
    // Slots moved to the spare list are null by now, hence the first test.
    std::erase_if(im.routines, [](auto& e) { return !e || (e->dead && !e->running); });
    std::erase_if(im.calls, [](auto& c) { return c->dead; });
    for (auto& t : im.tweens)
        if (t->dead && im.spareTweens.size() < 64) {
            *t = TweenEntry{};
            im.spareTweens.push_back(std::move(t));
        }
    std::erase_if(im.tweens, [](auto& t) { return !t || t->dead; });
}

void EngineAccess::sweepObjects(Engine::Impl& im) {
    im.objectsDied = false;
    // Unhook the dead from the living first, then let the memory go.
    std::erase_if(im.behaviours, [](Behaviour* b) { return !b->isAlive(); });
    std::erase_if(im.updaters, [](Behaviour* b) { return !b->isAlive(); });
    std::erase_if(im.lateUpdaters, [](Behaviour* b) { return !b->isAlive(); });
    std::erase_if(im.unstarted, [](Behaviour* b) { return !b->isAlive(); });
    std::erase_if(im.triggers, [](TriggerBox* b) { return !b->isAlive(); });
    std::vector<std::unique_ptr<GameObject>> deadObjects;
    std::vector<std::unique_ptr<Behaviour>> deadBehaviours;
    // Scenes in graveScenes are not searched, as they are released whole at the end.
    for (Scene* s : {im.persistent.get(), im.active.get()}) {
        for (auto& o : s->objects_) {
            if (o->destroyed_) {
                // Only a living parent needs its child list mended; a dead one goes in the same
                // sweep.
                if (o->transform_.parent_ && !o->transform_.parent_->owner_->destroyed_)
                    std::erase(o->transform_.parent_->children_, &o->transform_);
                continue;
            }
            for (auto& c : o->components_)
                if (!c->isAlive()) deadBehaviours.push_back(std::move(c));
            std::erase_if(o->components_, [](auto& c) { return !c; });
        }
        // The dead are gathered first and freed after both scenes are done, because the parent
        // links read above may lead to another dead object.
        for (auto& o : s->objects_)
            if (o->destroyed_) deadObjects.push_back(std::move(o));
        std::erase_if(s->objects_, [](auto& o) { return !o; });
    }
    deadBehaviours.clear();
    deadObjects.clear();
    im.graveScenes.clear();
}

// ---- Behaviour -------------------------------------------------------------------------------------------

Behaviour::Behaviour(const Behaviour& o) : Object(o), enabled_(o.enabled_) {}
Behaviour::~Behaviour() = default;

Transform& Behaviour::transform() const { return owner_->transform(); }

// An override that calls this base version sets the flag too, and would be taken for a behaviour
// without an update.
void Behaviour::update() { noUpdate_ = true; }
void Behaviour::lateUpdate() { noLateUpdate_ = true; }

void Behaviour::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // Before attach there is no owner, so the value is only stored, and attach's own sync acts on
    // it.
    if (owner_ && Engine::exists()) EngineAccess::sync(*this);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && owner_ && isAlive() && !owner_->destroyed() && owner_->activeInHierarchy();
}

// ---- GameObject ------------------------------------------------------------------------------------------

GameObject::GameObject(std::string n, Scene* scene) : name(std::move(n)), transform_(*this), scene_(scene) {}
GameObject::~GameObject() = default;

GameObject& GameObject::create(std::string name) {
    Scene& s = Engine::get().activeScene();
    auto p = std::make_unique<GameObject>(std::move(name), &s);
    GameObject& ref = *p;
    // The scene's list owns the object; the reference stays good as the list grows, since only the
    // pointers move.
    s.objects_.push_back(std::move(p));
    return ref;
}

void GameObject::updateActiveInHierarchy() {
    const Transform* p = transform_.parent_;
    // Trusts the parent's stored flag, so changes must be worked out from the top down, as the
    // recursion below does.
    bool now = activeSelf_ && (!p || p->owner_->activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // then nothing below changes either
    activeInHierarchy_ = now;
    for (auto* c : transform_.children_) c->owner_->updateActiveInHierarchy();
}

void GameObject::setActive(bool active) {
    if (destroyed_ || activeSelf_ == active) return;
    activeSelf_ = active;
    // Flags for the whole subtree come first, so a callback reading a child's activeInHierarchy()
    // sees the new state.
    updateActiveInHierarchy();
    EngineAccess::refresh(*this);
}

void GameObject::attach(std::unique_ptr<Behaviour> b) {
    Behaviour& ref = *b;
    // Owner and list entry are set before sync, because awake() may already use gameObject() or
    // getComponent().
    ref.owner_ = this;
    components_.push_back(std::move(b));
    EngineAccess::registerBehaviour(ref);
    if (destroyed_) {
        ref.markDestroyed();  // goes with its object at the end of the frame, never called
        return;
    }
    EngineAccess::sync(ref);
}

GameObject& EngineAccess::cloneTree(const GameObject& src, Scene& scene, Transform* parent) {
    // Copies one object only: name, layer and local transform. Components and children are left to
    // cloneInto.
    auto p = std::make_unique<GameObject>(src.name, &scene);
    GameObject& dst = *p;
    scene.objects_.push_back(std::move(p));
    dst.layer = src.layer;
    const Transform& st = src.transform();
    Transform& dt = dst.transform();
    dt.localPosition = st.localPosition;
    dt.localRotation = st.localRotation;
    dt.localScale = st.localScale;
    // The refresh inside setParent finds no components yet, so no callback runs here.
    if (parent) dt.setParent(parent, false);
    return dst;
}

void EngineAccess::cloneInto(const GameObject& src, GameObject& dst, Scene& scene) {
    dst.activeSelf_ = src.activeSelf_;
    dst.updateActiveInHierarchy();
    for (auto& c : src.components_) {
        if (!c->isAlive()) continue;
        std::unique_ptr<Behaviour> copy = c->clone();
        if (!copy) {
            Log::error("'" + src.name + "' has a behaviour that cannot be copied; the clone goes without it");
            continue;
        }
        // The same steps as attach without the sync: awake and onEnable wait for the refresh at
        // the end of instantiate.
        copy->owner_ = &dst;
        Behaviour& ref = *copy;
        dst.components_.push_back(std::move(copy));
        EngineAccess::registerBehaviour(ref);
    }
    for (auto* ch : src.transform_.children_) {
        if (ch->owner_->destroyed_) continue;
        GameObject& d = cloneTree(*ch->owner_, scene, &dst.transform_);
        cloneInto(*ch->owner_, d, scene);
    }
}

GameObject& GameObject::instantiate(const GameObject& original, Transform* parent) {
    // Built in the parent's scene from the start, so joining the parent later needs no move.
    Scene& scene = parent ? *parent->gameObject().scene() : Engine::get().activeScene();
    // The root is built inactive and in place, so no callback sees a half-copied tree.
    GameObject& root = EngineAccess::cloneTree(original, scene, nullptr);
    root.activeSelf_ = false;
    root.updateActiveInHierarchy();
    if (!parent) {
        // A copy without a parent takes the original's world position and rotation, while its
        // scale stays the local one.
        root.transform_.localPosition = original.transform().position();
        root.transform_.localRotation = original.transform().rotation();
    }
    EngineAccess::cloneInto(original, root, scene);
    bool wantActive = original.activeSelf_;
    // cloneInto has copied the original's flag onto the root, so it is switched off again;
    // otherwise setParent's refresh would already run the callbacks.
    root.activeSelf_ = false;
    root.updateActiveInHierarchy();
    // Joined only after copying: a clone placed under its own original would otherwise turn up
    // among the children being copied.
    if (parent) root.transform_.setParent(parent, false);
    root.activeSelf_ = wantActive;
    root.updateActiveInHierarchy();
    // The one point where callbacks run: the tree is complete, and each behaviour gets awake then
    // onEnable, parents before children.
    EngineAccess::refresh(root);
    return root;
}

void GameObject::destroy(GameObject& obj) { EngineAccess::destroyObject(obj); }
void GameObject::destroy(Behaviour& b) { EngineAccess::destroyBehaviour(b); }

void GameObject::dontDestroyOnLoad(GameObject& obj) {
    // Only whole trees persist: a child takes its root along.
    GameObject* root = &obj;
    while (root->transform_.parent_) root = root->transform_.parent_->owner_;
    EngineAccess::moveToScene(*root, Engine::get().persistentScene());
}

}  // namespace ks
