#include "menus/level_picture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace ks {

namespace {

constexpr float horizonShare = 0.42f;   // the horizon, down from the top of the picture
constexpr float roadHalfShare = 0.62f;  // half the road's width at the bottom row, in picture widths

Color mix(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

Color greyOf(Color c) {
    const float g = (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * 0.7f;
    return {g, g, g * 1.03f, 1};
}

// What the picture needs of a level.
struct Scene {
    Color skyTop, skyHorizon, fog, asphalt, line, centreLine, shoulder, ground;
    struct Piece {
        Color color;
        bool pointed = false;  // a cone on top (trees): drawn as a spike, else as a block
        float tall = 1;        // height over width
    };
    std::vector<Piece> pieces;  // the roadside pieces seen most often, commonest first
};

Scene fromTint(Color tint) {
    Scene s;
    s.skyTop = mix(tint, Color{0.35f, 0.5f, 0.75f, 1}, 0.55f);
    s.skyHorizon = mix(tint, Color{1, 1, 1, 1}, 0.7f);
    s.fog = s.skyHorizon;
    s.asphalt = {0.3f, 0.31f, 0.34f, 1};
    s.line = s.centreLine = {0.92f, 0.92f, 0.9f, 1};
    s.shoulder = mix(tint, Color{0.5f, 0.5f, 0.5f, 1}, 0.4f);
    s.ground = mix(tint, Color{0, 0, 0, 1}, 0.15f);
    return s;
}

Scene fromLevel(const LevelDescription& level) {
    Scene s = fromTint(level.tile.preview);
    s.skyTop = level.look.skyTop;
    s.skyHorizon = level.look.skyHorizon;
    s.fog = level.look.fog;
    const auto road = level.roads.find("road");
    if (const LevelDescription::Road* r = road != level.roads.end() ? &road->second
                                          : !level.roads.empty()    ? &level.roads.begin()->second
                                                                    : nullptr) {
        s.asphalt = r->asphalt;
        s.line = r->line;
        s.centreLine = r->centreLine;
        s.shoulder = r->shoulder;
        s.ground = r->ground;
    }
    // The pieces placed most often beside the road, with the colour of their biggest part.
    std::map<std::string, int> placed;
    for (const LevelDescription::RoadTile& t : level.tiles)
        for (const LevelDescription::Prop& p : t.props)
            if (std::fabs(p.at.x) > 8) ++placed[p.mesh];
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto& [mesh, n] : placed) byCount.push_back({-n, mesh});
    std::sort(byCount.begin(), byCount.end());
    for (const auto& [negCount, mesh] : byCount) {
        const auto it = level.meshes.find(mesh);
        if (it == level.meshes.end() || it->second.empty()) continue;
        Scene::Piece piece;
        float biggest = -1, top = 0, wide = 0.1f;
        for (const LevelDescription::Part& part : it->second) {
            const std::vector<float>& n = part.numbers;
            // Every shape starts with its position; most follow with their size.
            const float y = n.size() > 1 ? n[1] : 0;
            const float sx = n.size() > 3 ? n[3] : 1, sy = n.size() > 4 ? n[4] : 1;
            const float size = sx * sy;
            top = std::max(top, y + sy);
            wide = std::max(wide, sx);
            if (part.shape == LevelDescription::Shape::Cone) piece.pointed = true;
            if (size > biggest) biggest = size, piece.color = part.color;
        }
        piece.tall = std::clamp(top / wide, 0.4f, 3.5f);
        s.pieces.push_back(piece);
        if (s.pieces.size() == 3) break;
    }
    return s;
}

class Canvas2D {
  public:
    Canvas2D(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}
    void set(int x, int y, Color c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
    }
    Color get(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    std::vector<uint8_t> rgba(bool grey) const {
        std::vector<uint8_t> out(px_.size() * 4);
        for (size_t i = 0; i < px_.size(); ++i) {
            const Color c = grey ? greyOf(px_[i]) : px_[i];
            out[i * 4 + 0] = static_cast<uint8_t>(std::lround(255 * std::clamp(c.r, 0.0f, 1.0f)));
            out[i * 4 + 1] = static_cast<uint8_t>(std::lround(255 * std::clamp(c.g, 0.0f, 1.0f)));
            out[i * 4 + 2] = static_cast<uint8_t>(std::lround(255 * std::clamp(c.b, 0.0f, 1.0f)));
            out[i * 4 + 3] = 255;
        }
        return out;
    }

  private:
    int w_, h_;
    std::vector<Color> px_;
};

// How much of the fog colour lies over something at depth d (1 at the bottom row, 0 at the horizon).
float fogAt(float d) { return std::pow(std::clamp(1 - d * 1.6f, 0.0f, 1.0f), 1.4f) * 0.85f; }

void paintScene(Canvas2D& c, const Scene& s) {
    const int w = LevelPicture::width, h = LevelPicture::height;
    const float horizon = h * horizonShare;
    for (int y = 0; y < h; ++y) {
        const float fy = static_cast<float>(y) + 0.5f;
        if (fy < horizon) {
            const Color sky = mix(s.skyTop, s.skyHorizon, std::pow(fy / horizon, 1.6f));
            for (int x = 0; x < w; ++x) c.set(x, y, sky);
            continue;
        }
        const float d = (fy - horizon) / (h - horizon);  // screen depth: 0 at the horizon, 1 at the bottom
        const float z = 1 / std::max(d, 0.02f);          // distance along the road, in bottom-row units
        const float half = d * w * roadHalfShare;
        const float fog = fogAt(d);
        for (int x = 0; x < w; ++x) {
            const float u =
                (static_cast<float>(x) + 0.5f - w / 2.0f) / std::max(half, 0.001f);  // -1..1 on the road
            const float au = std::fabs(u);
            Color col = s.ground;
            if (au < 1) {
                col = s.asphalt;
                const float lineHalf = std::max(0.012f, 0.9f / std::max(half, 1.0f));
                const bool dash = std::fmod(z * 1.3f, 1.0f) < 0.5f;
                if (std::fabs(au - 0.93f) < lineHalf) col = s.line;
                if (dash && std::fabs(au - 0.46f) < lineHalf) col = s.line;
                if (au < lineHalf * 1.2f) col = s.centreLine;
            } else if (au < 1.16f) {
                col = s.shoulder;
            }
            c.set(x, y, mix(col, s.fog, fog));
        }
    }
    // Roadside pieces on both sides, far ones first so near ones stand in front.
    if (s.pieces.empty()) return;
    constexpr float depths[] = {0.08f, 0.12f, 0.17f, 0.23f, 0.31f, 0.42f, 0.56f, 0.74f};
    for (size_t i = 0; i < std::size(depths); ++i) {
        const float d = depths[i];
        for (int side = -1; side <= 1; side += 2) {
            const Scene::Piece& p = s.pieces[(i + (side > 0 ? 1 : 0)) % s.pieces.size()];
            const float half = d * w * roadHalfShare;
            const float baseY = horizon + d * (h - horizon);
            const float centreX = w / 2.0f + side * half * (1.45f + 0.25f * static_cast<float>(i % 3));
            const float pw = std::max(2.0f, half * 0.5f), ph = pw * p.tall;
            const Color col = mix(p.color, s.fog, fogAt(d));
            for (int y = static_cast<int>(baseY - ph); y < static_cast<int>(baseY); ++y) {
                const float t = (baseY - static_cast<float>(y)) / ph;  // 0 at the foot, 1 at the top
                const float halfW = p.pointed ? pw / 2 * (1 - t) + 0.5f : pw / 2;
                for (int x = static_cast<int>(centreX - halfW); x <= static_cast<int>(centreX + halfW); ++x)
                    c.set(x, y, col);
            }
        }
    }
}

std::map<std::pair<std::string, bool>, TexturePtr>& cache() {
    static std::map<std::pair<std::string, bool>, TexturePtr> pictures;
    return pictures;
}

}  // namespace

std::vector<uint8_t> LevelPicture::paint(const LevelDescription* level, Color tint, bool grey) {
    Canvas2D c(width, height);
    paintScene(c, level ? fromLevel(*level) : fromTint(tint));
    return c.rgba(grey);
}

TexturePtr LevelPicture::of(const std::string& id, std::shared_ptr<const LevelDescription> level, Color tint,
                            bool grey) {
    // A picture painted without the description is kept under its own key, so the real one takes over once
    // the level has been downloaded.
    const std::string key = level ? id : id + "#tint";
    TexturePtr& t = cache()[{key, grey}];
    if (!t)
        t = std::make_shared<Texture>(width, height,
                                      [level = std::move(level), tint, grey](std::vector<uint8_t>& px) {
                                          px = paint(level.get(), tint, grey);
                                      });
    return t;
}

}  // namespace ks
