// Sections: rims · decals · registration
#include "content/cars/car_items.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/texture_library.h"
#include "race/race_data.h"

namespace ks {

namespace {

constexpr float pi = 3.14159265358979f;

bool has(const std::string& name, const char* word) { return name.find(word) != std::string::npos; }

// A small hash of the design's name: designs without a known word still differ from each other.
uint32_t nameHash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// ---- rims
// --------------------------------------------------------------------------------------------------

struct RimDesign {
    int spokes;
    float spokeWidth;  // fraction of the rim radius
    Color rim, spoke;
    bool dish;  // a bright outer lip
    bool ring;  // a ring between hub and lip instead of bare spokes
};

const Color silver = Color::hex(0xb9bfc6), chrome = Color::hex(0xe3e8ee), gunmetal = Color::hex(0x4a4f57),
            black = Color::hex(0x1d1e21), gold = Color::hex(0xd4a534), white = Color::hex(0xeeeeea),
            bronze = Color::hex(0x9c6a3a), cyan = Color::hex(0x38c8e8), orange = Color::hex(0xf0802a),
            platinum = Color::hex(0xdcdde6), steel = Color::hex(0x6c7178);

RimDesign rimDesignOf(const std::string& f) {
    RimDesign d{6, 0.22f, silver, silver, false, false};
    const uint32_t h = nameHash(f);
    d.spokes = 5 + static_cast<int>(h % 5);
    if (has(f, "steel")) d = {8, 0.12f, steel, steel, false, true};
    if (has(f, "sport") || has(f, "five")) d = {5, 0.26f, silver, silver, false, false};
    if (has(f, "mesh") || has(f, "multi")) d = {16, 0.07f, silver, silver, true, false};
    if (has(f, "gravel")) d = {6, 0.3f, white, white, false, false};
    if (has(f, "tarmac")) d = {5, 0.2f, black, black, true, false};
    if (has(f, "turbine")) d = {14, 0.09f, chrome, gunmetal, false, true};
    if (has(f, "split")) d = {10, 0.1f, gunmetal, silver, false, false};
    if (has(f, "deep") || has(f, "dish")) d = {5, 0.18f, chrome, silver, true, false};
    if (has(f, "truck")) d = {10, 0.09f, steel, steel, false, true};
    if (has(f, "forged")) d = {7, 0.2f, gunmetal, gunmetal, false, false};
    if (has(f, "orbit")) d = {3, 0.1f, silver, silver, false, true};
    if (has(f, "comet")) d = {3, 0.34f, cyan, cyan, false, false};
    if (has(f, "nova")) d = {8, 0.14f, orange, orange, true, false};
    // Finishes named in the folder win over the design's own colour.
    if (has(f, "gold")) d.rim = d.spoke = gold;
    if (has(f, "chrome")) d.rim = d.spoke = chrome;
    if (has(f, "black") || has(f, "carbon")) d.rim = d.spoke = black;
    if (has(f, "magnesium")) d.rim = d.spoke = bronze;
    if (has(f, "platinum")) d.rim = d.spoke = platinum;
    return d;
}

Mat4 spokeTransform(float x, float angleDeg) {
    return glm::rotate(glm::translate(Mat4(1), Vec3(x, 0, 0)), glm::radians(angleDeg), Vec3(1, 0, 0));
}

MeshPtr buildRim(const std::string& folder) {
    const float R = CarItems::wheelDiameter / 2, width = 0.24f, rimR = R * 0.64f;
    MeshBuilder b;
    const Color tyre = Color::hex(0x141516);
    if (folder == "lowpoly") {
        b.cylinder(MeshBuilder::Axis::X, {0, 0, 0}, R, width, 8, tyre);
        b.cylinder(MeshBuilder::Axis::X, {0, 0, 0}, rimR, width + 0.02f, 6, silver);
        return b.build();
    }
    const RimDesign d = rimDesignOf(folder);
    b.cylinder(MeshBuilder::Axis::X, {0, 0, 0}, R, width, 20, tyre);
    // On both faces (the same wheel serves either side of the car), from the tyre outwards: the bright lip,
    // the dark well, an optional ring, the spokes and the hub, each a little proud of the one before.
    for (float side : {-1.0f, 1.0f}) {
        const float face = side * width / 2;
        auto disc = [&](float out, float radius, Color c) {
            b.cylinder(MeshBuilder::Axis::X, {face + side * out, 0, 0}, radius, 0.008f, 24, c);
        };
        disc(0.004f, rimR, d.dish ? chrome : d.rim);
        disc(0.010f, rimR * 0.84f, Color::hex(0x121315));
        if (d.ring) {
            disc(0.016f, rimR * 0.58f, d.rim);
            disc(0.020f, rimR * 0.46f, Color::hex(0x121315));
        }
        for (int i = 0; i < d.spokes; ++i) {
            b.setTransform(spokeTransform(face + side * 0.022f, 360.0f * static_cast<float>(i) / d.spokes));
            b.box({0, rimR * 0.46f, 0}, {0.012f, rimR * 0.78f, rimR * d.spokeWidth}, d.spoke);
        }
        b.setTransform(Mat4(1));
        disc(0.028f, rimR * 0.22f, d.spoke);
    }
    return b.build();
}

// ---- decals
// -------------------------------------------------------------------------------------------------
// The body's decal coordinates run u along the car (0 at the tail, 1 at the nose) and v across it (over the
// roof and bonnet from left to right, up the sides from the sills to the roof line).

constexpr int decalW = 256, decalH = 128;

struct Canvas {
    // Clear everywhere the design does not paint: the bare lacquer shows through.
    TexturePtr tex = [] {
        auto t = std::make_shared<Texture>(decalW, decalH);
        std::fill(t->pixels.begin(), t->pixels.end(), 0);
        return t;
    }();
    void put(int x, int y, Color c) {
        if (x < 0 || y < 0 || x >= decalW || y >= decalH) return;
        uint8_t* p = &tex->pixels[(static_cast<size_t>(y) * decalW + static_cast<size_t>(x)) * 4];
        // Over what is there already, so layered shapes blend.
        const float a = c.a, keep = 1 - a;
        p[0] = static_cast<uint8_t>(std::lround(c.r * 255 * a + p[0] * keep));
        p[1] = static_cast<uint8_t>(std::lround(c.g * 255 * a + p[1] * keep));
        p[2] = static_cast<uint8_t>(std::lround(c.b * 255 * a + p[2] * keep));
        p[3] = static_cast<uint8_t>(std::min(255L, std::lround(a * 255 + p[3] * keep)));
    }
    // Fills every texel whose (u, v) centre `inside` accepts.
    template <class F>
    void fill(Color c, F inside) {
        for (int y = 0; y < decalH; ++y)
            for (int x = 0; x < decalW; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / decalW;
                const float v = (static_cast<float>(y) + 0.5f) / decalH;
                if (inside(u, v)) put(x, y, c);
            }
    }
};

Color decalColourOf(const std::string& f, Color fallback) {
    if (has(f, "red")) return Color::hex(0xd22a22);
    if (has(f, "gold")) return gold;
    if (has(f, "black") || has(f, "carbon")) return Color::hex(0x16171a);
    return fallback;
}

TexturePtr buildDecal(const std::string& f) {
    Canvas c;
    const uint32_t h = nameHash(f);
    auto band = [](float v, float a, float b) { return v >= a && v <= b; };
    if (has(f, "checker")) {
        // A chequered band along the lower body, flag-style.
        c.fill(Color{1, 1, 1, 1}, [&](float u, float v) {
            return band(v, 0.12f, 0.3f) && ((static_cast<int>(u * 24) + static_cast<int>(v * 40)) % 2 == 0);
        });
        c.fill(Color::hex(0x111111), [&](float u, float v) {
            return band(v, 0.12f, 0.3f) && ((static_cast<int>(u * 24) + static_cast<int>(v * 40)) % 2 == 1);
        });
    } else if (has(f, "flame")) {
        // Flames licking back from the nose: orange tongues with yellow cores.
        for (int i = 0; i < 7; ++i) {
            const float v0 = 0.1f + 0.8f * static_cast<float>(i) / 6, len = 0.35f + 0.1f * ((h >> i) & 3);
            c.fill(Color::hex(0xf05a14), [&](float u, float v) {
                const float t = (1 - u) / len;  // 0 at the nose
                return t <= 1 && std::fabs(v - v0) < 0.07f * (1 - t) + 0.005f;
            });
            c.fill(Color::hex(0xffd23a), [&](float u, float v) {
                const float t = (1 - u) / (len * 0.7f);
                return t <= 1 && std::fabs(v - v0) < 0.035f * (1 - t);
            });
        }
    } else if (has(f, "mud") || has(f, "splash")) {
        // Rally mud thrown up from the wheels: blotches thick at the sills, thinning upward.
        uint32_t s = h | 1;
        for (int i = 0; i < 90; ++i) {
            s ^= s << 13, s ^= s >> 17, s ^= s << 5;
            const float cu = static_cast<float>(s % 1000) / 1000;
            const float cv = 0.35f * std::pow(static_cast<float>((s >> 10) % 1000) / 1000, 2.0f);
            const float r = 0.01f + 0.03f * static_cast<float>((s >> 20) % 100) / 100;
            for (float vv : {cv, 1 - cv})
                c.fill(Color{0.36f, 0.25f, 0.14f, 0.9f}, [&](float u, float v) {
                    const float du = (u - cu) * 2, dv = v - vv;
                    return du * du + dv * dv < r * r;
                });
        }
    } else if (has(f, "scale")) {
        // Snake scales: rows of overlapping arcs over the whole body.
        c.fill(Color{0.05f, 0.2f, 0.08f, 0.55f}, [&](float u, float v) {
            const float su = u * 28, sv = v * 14 + (static_cast<int>(u * 28) % 2) * 0.5f;
            const float fu = su - std::floor(su) - 0.5f, fv = sv - std::floor(sv) - 0.5f;
            const float d = fu * fu + fv * fv;
            return d > 0.12f && d < 0.22f;
        });
    } else if (has(f, "wing") || has(f, "chevron")) {
        // Wings: chevrons pointing to the nose.
        c.fill(Color::hex(0xf2f2ee), [&](float u, float v) {
            const float x = u * 6 + std::fabs(v - 0.5f) * 5;
            return x - std::floor(x) < 0.22f && u > 0.3f;
        });
    } else if (has(f, "carbon")) {
        // A carbon-weave bonnet: the front third in a dark twill.
        c.fill(Color::hex(0x17181b), [&](float u, float) { return u > 0.7f; });
        c.fill(Color::hex(0x2c2e33), [&](float u, float v) {
            return u > 0.7f && ((static_cast<int>(u * 120) + static_cast<int>(v * 60)) % 4 < 2);
        });
    } else if (has(f, "fade")) {
        // A fade from dark at the tail to the bare paint at the nose.
        for (int x = 0; x < decalW; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / decalW,
                        a = std::clamp(1.2f - u * 1.6f, 0.0f, 1.0f);
            for (int y = 0; y < decalH; ++y) c.put(x, y, Color{0.06f, 0.05f, 0.09f, a * 0.9f});
        }
    } else if (has(f, "comet") || has(f, "tail")) {
        // A comet over the flank: a bright head near the nose and a widening tail behind it.
        c.fill(Color{0.55f, 0.9f, 1.0f, 0.85f}, [&](float u, float v) {
            const float t = (0.85f - u) / 0.75f;
            return t >= 0 && t <= 1 && std::fabs(v - 0.5f) < 0.03f + 0.2f * t * (1 - t * 0.5f);
        });
        c.fill(Color{1, 1, 1, 1}, [&](float u, float v) {
            const float du = (u - 0.85f) * 2, dv = v - 0.5f;
            return du * du + dv * dv < 0.006f;
        });
    } else if (has(f, "star")) {
        uint32_t s = h | 1;
        for (int i = 0; i < 160; ++i) {
            s ^= s << 13, s ^= s >> 17, s ^= s << 5;
            const int x = static_cast<int>(s % decalW), y = static_cast<int>((s >> 12) % decalH);
            const int r = (s >> 24) % 5 == 0 ? 2 : 1;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (dx * dx + dy * dy <= r * r) c.put(x + dx, y + dy, Color{1, 0.97f, 0.85f, 1});
        }
    } else if (has(f, "livery")) {
        // A rally livery: a diagonal sweep in two colours and a white number roundel on the doors.
        c.fill(Color::hex(0xffcc22), [&](float u, float v) {
            const float d = u - 0.4f - std::fabs(v - 0.5f) * 0.6f;
            return d > 0 && d < 0.12f;
        });
        c.fill(Color::hex(0x1b3fa0), [&](float u, float v) {
            const float d = u - 0.52f - std::fabs(v - 0.5f) * 0.6f;
            return d > 0 && d < 0.08f;
        });
        c.fill(Color{1, 1, 1, 1}, [&](float u, float v) {
            const float du = (u - 0.45f) * 2, dv = std::fabs(v - 0.5f) - 0.32f;
            return du * du + dv * dv < 0.012f;
        });
    } else {
        // Stripes: "pinstripe" thin lines, "twin" two wide stripes, "haulage" one broad band, else racing
        // stripes.
        const Color col = decalColourOf(f, has(f, "pin") ? gold : Color{0.96f, 0.96f, 0.94f, 1});
        std::vector<std::pair<float, float>> bands;
        if (has(f, "pin"))
            bands = {{0.3f, 0.315f}, {0.34f, 0.348f}, {0.652f, 0.66f}, {0.685f, 0.7f}};
        else if (has(f, "twin"))
            bands = {{0.33f, 0.43f}, {0.57f, 0.67f}};
        else if (has(f, "haulage"))
            bands = {{0.2f, 0.36f}, {0.64f, 0.8f}};
        else
            bands = {{0.38f, 0.46f}, {0.54f, 0.62f}};
        for (auto [a, b] : bands) c.fill(col, [&](float, float v) { return band(v, a, b); });
    }
    c.tex->repeat = false;
    return c.tex;
}

}  // namespace

MeshPtr CarItems::rimMesh(const std::string& folder) {
    static std::map<std::string, MeshPtr> cache;
    MeshPtr& m = cache[folder];
    if (!m) m = buildRim(folder);
    return m;
}

TexturePtr CarItems::decalTexture(const std::string& folder) { return buildDecal(folder); }

// ---- registration
// -------------------------------------------------------------------------------------------

void CarItems::registerAll() {
    auto registerRim = [](const std::string& folder) {
        Resources::registerPrefab("Tires/" + folder + "/model", [folder]() -> GameObject& {
            GameObject& go = GameObject::create("tire_" + folder);
            auto& r = go.addComponent<MeshRenderer>();
            r.mesh = rimMesh(folder);
            static MaterialPtr lit = std::make_shared<Material>("lit");
            r.material = lit;
            return go;
        });
    };
    registerRim("lowpoly");
    for (const std::string& model : RaceData::carModels()) {
        const RaceCarStats* car = RaceData::car(model);
        if (!car) continue;
        const RaceCarStats stats = *car;  // RaceData hands out one shared record
        for (const std::string& folder : stats.tireFolders) registerRim(folder);
        for (const std::string& folder : stats.decalFolders) {
            if (folder == "0") continue;
            TextureLibrary::registerTexture("Decals/" + folder + "/decal",
                                            [folder] { return decalTexture(folder); });
        }
    }
}

}  // namespace ks
