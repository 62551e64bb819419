// Trigger boxes: after lateUpdate, every pair of active boxes on interacting layers is tested for overlap.
#include "platform/engine/trigger.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>

#include "platform/engine/engine_impl.h"

namespace ks {

namespace {
constexpr int kLayers = 32;
std::array<std::bitset<kLayers>, kLayers>& layerMatrix() {
    static std::array<std::bitset<kLayers>, kLayers> m{};
    return m;
}
bool validLayer(int l) { return l >= 0 && l < kLayers; }

// The behaviours one notify() call reaches, kept as weak handles because a callback may destroy any of them.
// A callback may itself end in a notify (a box it disables sends its exits), so each depth of nesting keeps
// its own list; the lists keep their room, so steady frames allocate nothing here.
std::vector<std::vector<Ref<Behaviour>>>& notifyLists() {
    static std::vector<std::vector<Ref<Behaviour>>> lists;
    return lists;
}
size_t notifyDepth = 0;

void notify(TriggerBox& self, TriggerBox& other, bool enter) {
    auto& lists = notifyLists();
    if (lists.size() <= notifyDepth) lists.resize(notifyDepth + 1);
    std::vector<Ref<Behaviour>>& list = lists[notifyDepth];
    list.clear();
    for (auto& c : self.gameObject().components())
        if (c->isAlive()) list.emplace_back(c.get());
    struct Nest {
        Nest() { ++notifyDepth; }
        ~Nest() { --notifyDepth; }
    } nest;
    // By index: a nested notify may grow `lists` and move the vectors, though never this one's contents.
    for (size_t i = 0; i < lists[notifyDepth - 1].size(); ++i) {
        Ref<Behaviour>& r = lists[notifyDepth - 1][i];
        Behaviour* b = r.get();
        if (!b || !b->isActiveAndEnabled() || !other.isAlive()) continue;
        EngineAccess::guarded(*b, enter ? "onTriggerEnter" : "onTriggerExit", [&] {
            if (enter)
                b->onTriggerEnter(other);
            else
                b->onTriggerExit(other);
        });
    }
}

float largestScale(Vec3 s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }
// At least the length of v, without a square root.
float sumOfSizes(Vec3 v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }
bool turnIsRotation(const Quat& q) { return std::fabs(glm::dot(q, q) - 1.0f) < 1e-3f; }

// Whether an object's world matrix is its own local one (a root, or a child of an unmoved root), so its
// world place is its local position and its world turn and scale are its local ones.
bool placedInWorld(const Transform& t) { return !t.parent() || t.parent()->unmovedRoot(); }

// The reach along z of a box, without its world matrix: a range sure to hold every corner, from the world
// place of the box's object or of its parent (when that one sits directly in the world) and how far from
// it the corners can be, with scales taken at their largest. The margin dwarfs any rounding of the exact
// bounds. False when neither object sits directly in the world; odd values (a turn that is no rotation,
// infinities, NaN) end in false as well.
bool reachAlongZ(const TriggerBox& box, float& lo, float& hi) {
    const Transform& own = box.transform();
    if (!turnIsRotation(own.localRotation)) return false;
    float reach = largestScale(own.localScale) * (sumOfSizes(box.center) + sumOfSizes(box.size) * 0.5f);
    const Transform* anchor = &own;
    if (!placedInWorld(own)) {
        const Transform* parent = own.parent();
        if (!placedInWorld(*parent) || !turnIsRotation(parent->localRotation)) return false;
        reach = largestScale(parent->localScale) * (sumOfSizes(own.localPosition) + reach);
        anchor = parent;
    }
    // A long reach (a tunnel's zone) would meet most boxes and spare nothing; such boxes rarely move, so
    // their exact bounds mostly come from their cache.
    constexpr float longReach = 20;
    if (!(reach < longReach)) return false;  // NaN included
    const float z = anchor->localPosition.z;
    reach = reach * 1.01f + 1e-4f * std::fabs(z) + 1e-3f;
    if (!std::isfinite(z)) return false;
    lo = z - reach;
    hi = z + reach;
    return true;
}

void sendBoth(TriggerPair& p, bool enter) {
    TriggerBox* a = p.a.get();
    TriggerBox* b = p.b.get();
    if (a && b) {
        notify(*a, *b, enter);
        if ((a = p.a.get()) && (b = p.b.get())) notify(*b, *a, enter);
    }
}
}  // namespace

void TriggerBox::worldBounds(Vec3& mn, Vec3& mx) const {
    BoundsCache& c = bounds_;
    uint64_t version = 0;
    const Mat4& m = transform().localToWorldMatrix(version);
    if (c.worldVersion == version && std::memcmp(&c.center, &center, sizeof center) == 0 &&
        std::memcmp(&c.size, &size, sizeof size) == 0) {
        mn = c.min;
        mx = c.max;
        return;
    }
    Vec3 h = size * 0.5f;
    // The eight corners through the world matrix. A corner is (m0 x + m1 y) + (m2 z + m3), summed in the
    // order the matrix product sums, so the bounds are exactly the product's. Rounded addition never
    // decreases when a term grows, so on each world axis the lowest corner is the one that takes the lower
    // of the two x terms, of the two y terms and of the two z terms, and the highest likewise: the extent
    // comes from three picks per axis instead of from all eight corners.
    const Vec4 x0 = m[0] * (center.x + -h.x), x1 = m[0] * (center.x + h.x);
    const Vec4 y0 = m[1] * (center.y + -h.y), y1 = m[1] * (center.y + h.y);
    const Vec4 z0 = m[2] * (center.z + -h.z) + m[3], z1 = m[2] * (center.z + h.z) + m[3];
    for (int a = 0; a < 3; ++a) {
        const bool xLow = x0[a] <= x1[a], yLow = y0[a] <= y1[a], zLow = z0[a] <= z1[a];
        mn[a] = ((xLow ? x0[a] : x1[a]) + (yLow ? y0[a] : y1[a])) + (zLow ? z0[a] : z1[a]);
        mx[a] = ((xLow ? x1[a] : x0[a]) + (yLow ? y1[a] : y0[a])) + (zLow ? z1[a] : z0[a]);
    }
    c = {version, center, size, mn, mx};
}

void TriggerBox::onDisable() {
    if (Engine::exists()) EngineAccess::dropPairsOf(Engine::get().impl(), *this);
}

void TriggerBox::setLayerCollision(int a, int b, bool interact) {
    if (!validLayer(a) || !validLayer(b)) return;
    layerMatrix()[a][b] = interact;
    layerMatrix()[b][a] = interact;
}

bool TriggerBox::layersInteract(int a, int b) {
    return validLayer(a) && validLayer(b) && layerMatrix()[a][b];
}

void TriggerBox::resetLayerCollisions() { layerMatrix() = {}; }

void EngineAccess::dropPairsOf(Engine::Impl& im, TriggerBox& box) {
    // The exits are sent from a kept list per depth of nesting (an exit's callback may switch off another
    // box), so parking a car with boxes in a zone allocates nothing.
    static std::vector<std::vector<TriggerPair>> lists;
    static size_t depth = 0;
    if (lists.size() <= depth) lists.resize(depth + 1);
    std::vector<TriggerPair>& leaving = lists[depth];
    leaving.clear();
    for (auto& p : im.pairs)
        if (p.a.get() == &box || p.b.get() == &box) leaving.push_back(p);
    if (leaving.empty()) return;
    std::erase_if(im.pairs, [&](const TriggerPair& p) { return p.a.get() == &box || p.b.get() == &box; });
    const size_t mine = depth++;
    for (size_t i = 0; i < lists[mine].size(); ++i) sendBoth(lists[mine][i], false);
    --depth;
}

void EngineAccess::testTriggers(Engine::Impl& im) {
    // Each box's world bounds are worked out once, boxes on layers that meet nothing are left out, and the
    // rest are swept along z (the road): a race holds dozens of boxes spread over hundreds of metres, so
    // only neighbours along the road are ever compared.
    auto& boxes = im.scratchBoxes;
    boxes.clear();
    bool reachesOnly = false;
    for (TriggerBox* t : im.triggers) {
        // The layer first: it is one read, while being active walks the object's parents.
        int layer = t->gameObject().layer;
        if (!validLayer(layer) || layerMatrix()[layer].none()) continue;
        if (!t->isActiveAndEnabled()) continue;
        Engine::Impl::TriggerEntry e{t, &t->gameObject(), layer, {}, {}};
        if (reachAlongZ(*t, e.min.z, e.max.z)) {
            e.exact = false;
            reachesOnly = true;
        } else {
            t->worldBounds(e.min, e.max);
        }
        boxes.push_back(e);
    }
    auto alongZ = [](const auto& a, const auto& b) { return a.min.z < b.min.z; };
    if (reachesOnly) {
        // Moving boxes (the cars' sensors) are mostly far from anything they could touch (the tunnels): a
        // box whose reach meets no reach of a box on a layer it meets cannot touch one, and is left out
        // before its world matrix and bounds are ever worked out. Any two boxes that overlap have
        // overlapping reaches, so the pairs found are the same.
        std::sort(boxes.begin(), boxes.end(), alongZ);
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size() && boxes[j].min.z <= boxes[i].max.z; ++j)
                if (boxes[i].owner != boxes[j].owner && layerMatrix()[boxes[i].layer][boxes[j].layer])
                    boxes[i].needed = boxes[j].needed = true;
        std::erase_if(boxes, [](Engine::Impl::TriggerEntry& e) {
            if (e.exact) return false;
            if (!e.needed) return true;
            e.box->worldBounds(e.min, e.max);
            e.exact = true;
            return false;
        });
    }
    std::sort(boxes.begin(), boxes.end(), alongZ);
    auto& now = im.scratchPairs;
    now.clear();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto& a = boxes[i];
        // Touching faces do not count: a car resting exactly on a boundary is not inside it.
        for (size_t j = i + 1; j < boxes.size() && boxes[j].min.z < a.max.z; ++j) {
            const auto& b = boxes[j];
            if (a.owner == b.owner) continue;
            if (!layerMatrix()[a.layer][b.layer]) continue;
            if (!(a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y &&
                  b.min.z < a.max.z))
                continue;
            TriggerBox* first = a.box;
            TriggerBox* second = b.box;
            if (first->creationIndex() > second->creationIndex()) std::swap(first, second);
            now.push_back({first->creationIndex(), second->creationIndex(), Ref<TriggerBox>(first),
                           Ref<TriggerBox>(second)});
        }
    }
    std::sort(now.begin(), now.end());
    auto& exits = im.scratchExits;
    auto& enters = im.scratchEnters;
    exits.clear();
    enters.clear();
    std::set_difference(im.pairs.begin(), im.pairs.end(), now.begin(), now.end(), std::back_inserter(exits));
    std::set_difference(now.begin(), now.end(), im.pairs.begin(), im.pairs.end(), std::back_inserter(enters));
    im.pairs.swap(now);
    for (auto& p : exits) sendBoth(p, false);
    for (auto& p : enters) {
        // An earlier callback may have moved, disabled or destroyed one of the two.
        if (!std::binary_search(im.pairs.begin(), im.pairs.end(), p)) continue;
        sendBoth(p, true);
    }
}

}  // namespace ks
