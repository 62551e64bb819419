// The player cars as a player sees them from the race camera: rendered off-screen on the flat road, each car
// stands out from the road in its own paint, and no two cars look the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

struct Shot {
    int carPixels = 0;  // pixels that are neither road, verge, ground nor sky
    int width = 0, height = 0;
    std::map<uint32_t, int> colours;  // quantised colours inside the car's area
};

// Colours of the empty scene, measured from a frame without a car.
Shot measure(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& empty, int w, int h) {
    Shot s;
    s.width = w;
    s.height = h;
    for (int y = h / 3; y < h; ++y) {
        for (int x = w / 4; x < w * 3 / 4; ++x) {
            size_t i = (static_cast<size_t>(y) * w + x) * 4;
            int d = std::abs(rgba[i] - empty[i]) + std::abs(rgba[i + 1] - empty[i + 1]) +
                    std::abs(rgba[i + 2] - empty[i + 2]);
            if (d < 40) continue;
            ++s.carPixels;
            uint32_t q = (rgba[i] / 32u) << 16 | (rgba[i + 1] / 32u) << 8 | (rgba[i + 2] / 32u);
            ++s.colours[q];
        }
    }
    return s;
}

TEST(PlayerCarLook, EveryCarStandsOutOnTheRoadAndLooksItsOwn) {
    auto renderer = createGlRenderer(WindowOptions{640, 360, false, true, "test"});
    if (!renderer) GTEST_SKIP() << "no GL context on this machine";
    std::vector<uint8_t> empty;
    std::set<std::pair<int, uint32_t>> looks;
    const char* dir = std::getenv("KESTRUNE_SCREENSHOT_DIR");
    for (const std::string& model : RaceData::carModels()) {
        SCOPED_TRACE(model);
        RaceFixture race;
        race.start(GameType::ENDLESS, model);
        race.drive(0.5, false);
        CarController* car = race.car();
        // The empty road first, with the car hidden, then the car.
        for (MeshRenderer* r : car->renderers) r->visible = false;
        renderer->renderFrame(nullptr);
        empty = renderer->readPixels();
        car->showAllRenderers();
        car->setBrakeLights(true);
        renderer->renderFrame(nullptr);
        std::vector<uint8_t> shot = renderer->readPixels();
        if (dir) renderer->saveScreenshot(std::string(dir) + "/" + model + ".png");
        Shot s = measure(shot, empty, renderer->width(), renderer->height());
        EXPECT_GT(s.carPixels, s.width * s.height / 100) << "the car is hardly visible from the race camera";
        uint32_t dominant = 0;
        int best = 0;
        for (auto& [c, n] : s.colours)
            if (n > best) best = n, dominant = c;
        // Size on screen (to a tenth) and main colour together tell the cars apart.
        looks.insert({s.carPixels * 10 / std::max(1, s.width * s.height / 100), dominant});
    }
    EXPECT_EQ(looks.size(), RaceData::carModels().size()) << "two cars look alike from the race camera";
}

}  // namespace
}  // namespace ks::testing
