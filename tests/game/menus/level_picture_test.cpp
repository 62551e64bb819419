// The pictures on the level tiles: each level's own sky over its own road, told apart from the others; grey
// while the level cannot be raced; a streamed level not downloaded yet still gets a road under its colour.
#include "menus/level_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/level_library.h"

namespace ks::testing {
namespace {

// Paints level pictures straight into RGBA bytes and samples them at points given as shares of the
// width and height, so the checks do not depend on the picture's size. The samples are compared
// with the level's own sky and asphalt colours or with the tile's tint by a summed channel
// difference. No menu or window is needed.
struct Pixels {
    std::vector<uint8_t> rgba;
    Color at(float xShare, float yShare) const {
        // A share of 1 would land one pixel past the edge and is clamped to the last one. Shares
        // below 0 are not caught.
        const int x = std::min(LevelPicture::width - 1, static_cast<int>(xShare * LevelPicture::width));
        const int y = std::min(LevelPicture::height - 1, static_cast<int>(yShare * LevelPicture::height));
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * LevelPicture::width + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    }
};

float distance(Color a, Color b) {
    // Runs from 0 for equal colours to 3 for black against white; alpha is left out.
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// With KESTRUNE_SCREENSHOT_DIR set the pictures are written there to look at (as PPM).
void keep(const std::string& name, const Pixels& p) {
    const char* dir = std::getenv("KESTRUNE_SCREENSHOT_DIR");
    if (!dir) return;
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6 " << LevelPicture::width << " " << LevelPicture::height << " 255\n";
    // Binary PPM has three bytes per pixel, so the loop moves on by four and writes three,
    // dropping alpha.
    for (size_t i = 0; i < p.rgba.size(); i += 4) out.write(reinterpret_cast<const char*>(&p.rgba[i]), 3);
}

TEST(LevelPicture, EachLevelShowsItsOwnSkyOverItsOwnRoad) {
    std::vector<Pixels> pictures;
    for (const char* id : {"village", "desert", "city"}) {
        SCOPED_TRACE(id);
        const auto level = LevelLibrary::find(id);
        ASSERT_NE(level, nullptr);
        const Pixels p{LevelPicture::paint(level.get(), level->tile.preview, false)};
        keep(std::string("level_picture_") + id, p);
        EXPECT_LT(distance(p.at(0.5f, 0.01f), level->look.skyTop), 0.15f) << "the top is not the level's sky";
        const Color road = p.at(0.6f, 0.98f);
        EXPECT_LT(distance(road, level->roads.at("road").asphalt), 0.15f) << "no asphalt at the bottom";
        pictures.push_back(p);
    }
    // Adds the difference in the sky to the one at the left edge further down, so two levels may
    // share one of them and still pass.
    EXPECT_GT(distance(pictures[0].at(0.5f, 0.05f), pictures[1].at(0.5f, 0.05f)) +
                  distance(pictures[0].at(0.02f, 0.6f), pictures[1].at(0.02f, 0.6f)),
              0.2f)
        << "the village and the desert look alike";
}

TEST(LevelPicture, AnUndownloadedLevelGetsARoadUnderItsColourAndUnavailableOnesAreGrey) {
    const Color tint{0.78f, 0.86f, 0.94f, 1};
    // Without a level there is no look or road to read, so the picture has to be made from the
    // tint alone.
    const Pixels p{LevelPicture::paint(nullptr, tint, false)};
    keep("level_picture_undownloaded", p);
    EXPECT_LT(distance(p.at(0.02f, 0.6f), tint), 0.35f) << "the ground is not in the tile's colour";
    const Color road = p.at(0.6f, 0.98f);
    EXPECT_LT(road.r, 0.45f) << "no dark road at the bottom";

    const Pixels grey{LevelPicture::paint(LevelLibrary::find("village").get(), tint, true)};
    for (float y : {0.05f, 0.5f, 0.9f}) {
        const Color c = grey.at(0.1f, y);
        // In a grey the three channels are equal, so the sum of their differences is close to 0
        // whatever the brightness.
        EXPECT_LT(std::fabs(c.r - c.g) + std::fabs(c.g - c.b), 0.05f) << "colour left in the grey picture";
    }
}

}  // namespace
}  // namespace ks::testing
