#include "platform/render/render_queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/engine/scene.h"

namespace ks {

namespace {

// Appends `from`'s triangles to `into` after its own; both are effect meshes with every stream filled.
void appendEffect(Mesh& into, const Mesh& from) {
    const auto base = static_cast<uint32_t>(into.vertices.size());
    into.vertices.insert(into.vertices.end(), from.vertices.begin(), from.vertices.end());
    into.normals.insert(into.normals.end(), from.normals.begin(), from.normals.end());
    into.uvs.insert(into.uvs.end(), from.uvs.begin(), from.uvs.end());
    into.colors.insert(into.colors.end(), from.colors.begin(), from.colors.end());
    for (uint32_t i : from.indices) into.indices.push_back(base + i);
}

bool renderable(const MeshRenderer& r) {
    return r.isActiveAndEnabled() && r.visible && r.mesh && r.material && !r.mesh->vertices.empty() &&
           !r.mesh->indices.empty();
}

// Planes of the view frustum (Gribb–Hartmann), normals pointing inwards.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        Vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]}, r1{m[0][1], m[1][1], m[2][1], m[3][1]};
        Vec4 r2{m[0][2], m[1][2], m[2][2], m[3][2]}, r3{m[0][3], m[1][3], m[2][3], m[3][3]};
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
        for (Vec4& p : planes) {
            float len = glm::length(Vec3(p));
            if (len > 0) p /= len;
        }
    }
    bool sees(Vec3 c, float radius) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), c) + p.w < -radius) return false;
        return true;
    }
};

float maxScale(const Mat4& m) {
    return std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
}

}  // namespace

MaterialPtr defaultEffectMaterial() {
    static MaterialPtr m = [] {
        auto mat = std::make_shared<Material>("transparent");
        mat->renderQueue = 3000;
        return mat;
    }();
    return m;
}

const RenderCollector::Sphere& RenderCollector::boundsOf(const Mesh& mesh) {
    Sphere& s = bounds_[mesh.id()];
    if (s.version != mesh.version() || s.radius <= 0) {
        Vec3 lo = mesh.vertices[0], hi = mesh.vertices[0];
        for (const Vec3& v : mesh.vertices) {
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        s.center = (lo + hi) * 0.5f;
        s.radius = std::max(glm::length(hi - lo) * 0.5f, 1e-3f);
        s.closedSolid = !mesh.dynamic && isClosedSolid(mesh);
        // Dynamic meshes change without a new version until markChanged; never cull them on stale bounds.
        s.version = mesh.dynamic ? 0 : mesh.version();
        if (mesh.dynamic) s.radius = 1e30f;
    }
    s.lastFrame = frame_;
    return s;
}

// A closed solid: every edge, with vertices welded by position, is crossed once each way, and every
// connected piece encloses a positive volume (its faces wound outwards). Seen from outside, such a mesh
// shows only faces turned towards the viewer; anything else (open strips, single quads, pieces wound
// inwards) keeps both sides drawn.
bool RenderCollector::isClosedSolid(const Mesh& mesh) {
    const size_t n = mesh.vertices.size();
    if (mesh.indices.size() < 12 || mesh.indices.size() % 3 != 0) return false;
    struct PositionHash {
        size_t operator()(const Vec3& v) const {
            uint32_t b[3];
            std::memcpy(b, &v, sizeof b);
            return (static_cast<size_t>(b[0]) * 73856093u) ^ (static_cast<size_t>(b[1]) * 19349663u) ^
                   (static_cast<size_t>(b[2]) * 83492791u);
        }
    };
    std::unordered_map<Vec3, uint32_t, PositionHash> welded;
    std::vector<uint32_t> weld(n);
    std::vector<Vec3> points;
    for (size_t i = 0; i < n; ++i) {
        auto [it, fresh] = welded.try_emplace(mesh.vertices[i], static_cast<uint32_t>(points.size()));
        if (fresh) points.push_back(mesh.vertices[i]);
        weld[i] = it->second;
    }
    std::unordered_map<uint64_t, int> edges;
    auto edgeKey = [](uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; };
    std::vector<uint32_t> parent(points.size());
    for (uint32_t i = 0; i < parent.size(); ++i) parent[i] = i;
    auto root = [&parent](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        if (i0 >= n || i1 >= n || i2 >= n) return false;
        const uint32_t a = weld[i0], b = weld[i1], c = weld[i2];
        if (a == b || b == c || a == c) continue;  // no area: hides nothing, shows nothing
        ++edges[edgeKey(a, b)];
        ++edges[edgeKey(b, c)];
        ++edges[edgeKey(c, a)];
        parent[root(a)] = root(b);
        parent[root(b)] = root(c);
    }
    if (edges.empty()) return false;
    for (const auto& [key, count] : edges) {
        auto back = edges.find((key << 32) | (key >> 32));
        if (back == edges.end() || back->second != count) return false;
    }
    std::unordered_map<uint32_t, double> volume;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const uint32_t a = weld[mesh.indices[t]], b = weld[mesh.indices[t + 1]],
                       c = weld[mesh.indices[t + 2]];
        if (a == b || b == c || a == c) continue;
        const glm::dvec3 pa(points[a]), pb(points[b]), pc(points[c]);
        volume[root(a)] += glm::dot(pa, glm::cross(pb, pc));
    }
    for (const auto& [piece, v] : volume)
        if (!(v > 0)) return false;
    return true;
}

Mesh& RenderCollector::scratchMesh() {
    if (scratchUsed_ == scratch_.size()) {
        scratch_.push_back(std::make_shared<Mesh>());
        scratch_.back()->dynamic = true;
    }
    Mesh& m = *scratch_[scratchUsed_++];
    m.vertices.clear();
    m.normals.clear();
    m.uvs.clear();
    m.colors.clear();
    m.indices.clear();
    m.markChanged();
    return m;
}

void RenderCollector::addParticles(CameraPass& pass, ParticleSystem& ps, std::vector<RenderBatch>& out) {
    if (ps.particles().empty()) return;
    Mesh& m = scratchMesh();
    Mat4 toWorld = ps.worldSpace ? Mat4(1) : ps.transform().localToWorldMatrix();
    Mat4 camWorld = glm::inverse(pass.view);
    Vec3 right = glm::normalize(Vec3(camWorld[0])), up = glm::normalize(Vec3(camWorld[1]));
    Vec3 back = -glm::normalize(Vec3(camWorld[2]));
    for (const auto& p : ps.particles()) {
        Vec3 c = Vec3(toWorld * Vec4(p.position, 1));
        float h = p.size * 0.5f;
        auto base = static_cast<uint32_t>(m.vertices.size());
        for (Vec2 corner : {Vec2{-1, -1}, Vec2{1, -1}, Vec2{1, 1}, Vec2{-1, 1}}) {
            m.vertices.push_back(c + right * (corner.x * h) + up * (corner.y * h));
            m.normals.push_back(back);
            m.uvs.push_back({corner.x * 0.5f + 0.5f, 0.5f - corner.y * 0.5f});
            m.colors.push_back(p.color);
        }
        // Wound to face the camera: transparent faces turned away are culled, which hid every particle.
        m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    Material* mat = ps.material ? ps.material.get() : defaultEffectMaterial().get();
    float d = glm::length(ps.transform().position() - pass.eye);
    out.push_back({&m, mat, {{Mat4(1), 1, d}}, d});
    out.back().effect = true;
}

void RenderCollector::addTrail(CameraPass& pass, TrailRenderer& trail, std::vector<RenderBatch>& out) {
    const auto& pts = trail.points();
    if (pts.size() < 2) return;
    Mesh& m = scratchMesh();
    float life = trail.time > 0 ? trail.time : 1;
    for (size_t i = 0; i < pts.size(); ++i) {
        Vec3 p = pts[i].position;
        Vec3 along = i + 1 < pts.size() ? pts[i + 1].position - p : p - pts[i - 1].position;
        Vec3 toEye = pass.eye - p;
        Vec3 side = glm::cross(along, toEye);
        float len = glm::length(side);
        side = len > 1e-6f ? side / len * (trail.width * 0.5f) : Vec3(trail.width * 0.5f, 0, 0);
        float fade = 1 - clamp01(pts[i].age / life);
        Color col{1, 1, 1, fade};
        float v = static_cast<float>(i) / static_cast<float>(pts.size() - 1);
        m.vertices.push_back(p - side);
        m.vertices.push_back(p + side);
        Vec3 n = len > 1e-6f ? glm::normalize(toEye) : Vec3(0, 1, 0);
        m.normals.insert(m.normals.end(), {n, n});
        m.uvs.insert(m.uvs.end(), {{0, v}, {1, v}});
        m.colors.insert(m.colors.end(), {col, col});
        if (i + 1 < pts.size()) {
            auto b = static_cast<uint32_t>(i * 2);
            m.indices.insert(m.indices.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
        }
    }
    Material* mat = trail.material ? trail.material.get() : defaultEffectMaterial().get();
    float d = glm::length(trail.transform().position() - pass.eye);
    out.push_back({&m, mat, {{Mat4(1), 1, d}}, d});
    out.back().effect = true;
}

std::vector<CameraPass> RenderCollector::collect(int screenWidth, int screenHeight) {
    ++frame_;
    scratchUsed_ = 0;
    std::vector<CameraPass> passes;

    // One walk over the loaded scenes finds everything a frame draws, each kind in the order separate
    // searches would give (objects in creation order, components in the order they were added).
    std::vector<Camera*>& cameras = cameras_;
    std::vector<MeshRenderer*>& renderers = renderers_;
    std::vector<ParticleSystem*>& particles = particles_;
    std::vector<TrailRenderer*>& trails = trails_;
    cameras.clear();
    renderers.clear();
    particles.clear();
    trails.clear();
    detail::forEachObject([&](GameObject& go) {
        if (go.destroyed() || !go.activeInHierarchy()) return true;
        for (const auto& c : go.components()) {
            if (!c->isAlive()) continue;
            Behaviour* b = c.get();
            if (auto* r = dynamic_cast<MeshRenderer*>(b))
                renderers.push_back(r);
            else if (auto* cam = dynamic_cast<Camera*>(b))
                cameras.push_back(cam);
            else if (auto* ps = dynamic_cast<ParticleSystem*>(b))
                particles.push_back(ps);
            else if (auto* t = dynamic_cast<TrailRenderer*>(b))
                trails.push_back(t);
        }
        return true;
    });
    std::erase_if(cameras, [](Camera* c) { return !c->isActiveAndEnabled(); });
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](Camera* a, Camera* b) { return a->depth < b->depth; });
    if (cameras.empty()) return passes;

    const LightProbes& probes = LightProbes::current();
    std::erase_if(renderers, [](MeshRenderer* r) { return !renderable(*r); });
    for (MeshRenderer* r : renderers)
        if (r->useLightProbes) r->lightLevel = probes.sample(r->transform().position());
    std::erase_if(particles,
                  [](ParticleSystem* p) { return !p->isActiveAndEnabled() || p->particles().empty(); });
    std::erase_if(trails,
                  [](TrailRenderer* t) { return !t->isActiveAndEnabled() || t->points().size() < 2; });

    // World matrices once per frame, not once per camera.
    std::vector<Mat4>& models = models_;
    models.resize(renderers.size());
    for (size_t i = 0; i < renderers.size(); ++i) models[i] = renderers[i]->transform().localToWorldMatrix();

    for (Camera* cam : cameras) {
        CameraPass pass{};
        pass.camera = cam;
        pass.target = cam->targetTexture.get();
        pass.targetWidth = pass.target ? pass.target->width() : screenWidth;
        pass.targetHeight = pass.target ? pass.target->height() : screenHeight;
        const Rect& vp = cam->viewport;
        float x0 = clamp01(vp.x), y0 = clamp01(vp.y), x1 = clamp01(vp.x + vp.width),
              y1 = clamp01(vp.y + vp.height);
        pass.x = static_cast<int>(std::lround(x0 * pass.targetWidth));
        pass.y = static_cast<int>(std::lround(y0 * pass.targetHeight));
        pass.width = static_cast<int>(std::lround(x1 * pass.targetWidth)) - pass.x;
        pass.height = static_cast<int>(std::lround(y1 * pass.targetHeight)) - pass.y;
        if (pass.width <= 0 || pass.height <= 0) continue;
        pass.view = cam->viewMatrix();
        pass.projection =
            cam->projectionMatrix(static_cast<float>(pass.width) / static_cast<float>(pass.height));
        pass.eye = cam->transform().position();
        Frustum frustum(pass.projection * pass.view);
        // Pixels per world unit at distance 1: what is smaller than a pixel far away is left out, as it
        // would only shimmer and still cost its vertices.
        const float pixelsAtOne =
            cam->projection == Camera::Projection::Perspective
                ? static_cast<float>(pass.height) / (2 * std::tan(glm::radians(cam->fieldOfView) / 2))
                : 0;

        // Opaque: one batch per (queue, mesh, material), nearest batch first within a queue.
        std::map<std::tuple<int, const Mesh*, const Material*, bool>, size_t> opaqueIndex;
        std::vector<RenderBatch> opaque, transparent;
        for (size_t i = 0; i < renderers.size(); ++i) {
            MeshRenderer* r = renderers[i];
            if (!(cam->cullingMask & (1u << (static_cast<unsigned>(r->gameObject().layer) & 31u)))) continue;
            const Sphere& s = boundsOf(*r->mesh);
            Vec3 c = Vec3(models[i] * Vec4(s.center, 1));
            const float radius = s.radius * maxScale(models[i]);
            if (!frustum.sees(c, radius)) continue;
            float dist = glm::length(c - pass.eye);
            if (pixelsAtOne > 0 && dist > radius && 2 * radius * pixelsAtOne < dist) continue;
            Material* mat = r->material.get();
            if (mat->transparent()) {
                transparent.push_back({r->mesh.get(), mat, {{models[i], r->lightLevel, dist}}, dist});
                continue;
            }
            // Culling the far side is safe only when nothing of the copy is cut by the near plane (the cut
            // would open the solid) and its matrix does not mirror it (that turns its winding round).
            const bool cull = s.closedSolid &&
                              glm::dot(Vec3(frustum.planes[4]), c) + frustum.planes[4].w > radius &&
                              glm::determinant(glm::mat3(models[i])) > 0;
            auto key = std::make_tuple(mat->renderQueue, r->mesh.get(), mat, cull);
            auto [it, fresh] = opaqueIndex.try_emplace(key, opaque.size());
            if (fresh) {
                opaque.push_back({r->mesh.get(), mat, {}, dist});
                opaque.back().cullBackFaces = cull;
            }
            RenderBatch& b = opaque[it->second];
            b.instances.push_back({models[i], r->lightLevel, dist});
            b.distance = std::min(b.distance, dist);
        }
        for (ParticleSystem* p : particles)
            if (cam->cullingMask & (1u << (static_cast<unsigned>(p->gameObject().layer) & 31u)))
                addParticles(pass, *p, transparent);
        for (TrailRenderer* t : trails)
            if (cam->cullingMask & (1u << (static_cast<unsigned>(t->gameObject().layer) & 31u)))
                addTrail(pass, *t, transparent);

        // Nearest copies first inside a batch too: what they hide is then rejected by depth before shading.
        for (RenderBatch& b : opaque)
            std::stable_sort(
                b.instances.begin(), b.instances.end(),
                [](const RenderInstance& x, const RenderInstance& y) { return x.distance < y.distance; });
        std::stable_sort(opaque.begin(), opaque.end(), [](const RenderBatch& a, const RenderBatch& b) {
            if (a.material->renderQueue != b.material->renderQueue)
                return a.material->renderQueue < b.material->renderQueue;
            return a.distance < b.distance;
        });
        std::stable_sort(transparent.begin(), transparent.end(),
                         [](const RenderBatch& a, const RenderBatch& b) {
                             if (a.material->renderQueue != b.material->renderQueue)
                                 return a.material->renderQueue < b.material->renderQueue;
                             return a.distance > b.distance;
                         });
        pass.batches = std::move(opaque);
        // Neighbours in back-to-front order that share mesh and material still go out as one instanced draw.
        for (RenderBatch& b : transparent) {
            if (!pass.batches.empty()) {
                RenderBatch& last = pass.batches.back();
                if (last.material->transparent() && last.mesh == b.mesh && last.material == b.material &&
                    !b.mesh->dynamic) {
                    last.instances.insert(last.instances.end(), b.instances.begin(), b.instances.end());
                    continue;
                }
                // Effects next to each other with one material (the snow's emitters, say) become one mesh,
                // the later one's triangles after the earlier one's: a draw blends its triangles in order,
                // so the picture is the one two draws would give.
                if (last.effect && b.effect && last.material == b.material) {
                    appendEffect(*last.mesh, *b.mesh);
                    continue;
                }
            }
            pass.batches.push_back(std::move(b));
        }
        passes.push_back(std::move(pass));
    }

    // Forget bounds of meshes not seen for a while (they are usually gone).
    if (frame_ % 600 == 0)
        std::erase_if(bounds_, [this](const auto& kv) { return frame_ - kv.second.lastFrame > 600; });
    return passes;
}

}  // namespace ks
