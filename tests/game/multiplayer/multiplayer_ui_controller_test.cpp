// The multiplayer overlay's rules: the race times it shows, the leader's panel on top, where the pins go for
// cars in and out of the race camera's view, and the pot counted out at the end.
#include "multiplayer/multiplayer_ui_controller.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks {
namespace {

TEST(MultiplayerUIController, RaceTimesAreMinutesSecondsAndHundredths) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {{0, "00:00:00"},      {20.25f, "00:20:25"}, {61.999f, "01:01:99"},
                          {125.5f, "02:05:50"}, {-3, "00:00:00"},     {std::nanf(""), "00:00:00"},
                          {1e9f, "99:59:99"}};
    for (const auto& c : cases) EXPECT_EQ(MultiplayerUIController::timeText(c.seconds), c.text) << c.seconds;
}

TEST(MultiplayerUIController, LeaderOnTopThePlayerWhenEqual) {
    EXPECT_TRUE(MultiplayerUIController::selfLeads(0.5f, 0.4f));
    EXPECT_TRUE(MultiplayerUIController::selfLeads(0.5f, 0.5f));
    EXPECT_FALSE(MultiplayerUIController::selfLeads(0.4f, 0.5f));
}

TEST(MultiplayerUIController, ViewLimitsAlongTheRoad) {
    // A camera 4 up at z = 10, pitched 20 degrees down with a 60 degree view: the lower edge of the view
    // (50 degrees down) meets the height 1 at 3 / tan 50 ahead; the upper edge points 10 degrees up and never
    // meets it.
    const PinView view{20, 60, 4, 10};
    EXPECT_NEAR(MultiplayerUIController::nearLimit(view), 10 + 3 / std::tan(50 * 0.0174533f), 1e-3);
    EXPECT_TRUE(std::isinf(MultiplayerUIController::farLimit(view)));
    const PinView steep{45, 60, 11, 0};
    EXPECT_NEAR(MultiplayerUIController::farLimit(steep), 10 / std::tan(15 * 0.0174533f), 1e-2);
}

TEST(MultiplayerUIController, PinsPointAtCarsOutOfView) {
    const float nearZ = 5, farZ = 300;
    struct Case {
        const char* what;
        float carZ, u, w, depth;
        bool offScreen;
        float rotation, lift;
    };
    const Case cases[] = {
        {"in view", 50, 0.5f, 0.4f, 30, false, 0, 0},
        {"behind, straight below", 0, 0.5f, 0.0f, 10, true, 0, 0},
        // Behind and far to the right: the pin turns toward the car and rises off the bottom edge.
        {"behind, to the right", 0, 1.6f, 0.0f, 10, true, -std::atan2(1.1f, -0.5f) * 57.29578f + 180, -1},
        {"beyond the far edge", 400, 0.5f, 0.9f, 200, true, 180, 0},
        {"beside the view", 50, -0.2f, 0.4f, 30, true, -std::atan2(-0.7f, -0.1f) * 57.29578f + 180, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PinPlacement p = MultiplayerUIController::placePin(c.carZ, c.u, c.w, c.depth, nearZ, farZ);
        EXPECT_EQ(p.offScreen, c.offScreen);
        EXPECT_NEAR(p.rotation, c.rotation, 1e-3);
        EXPECT_GE(p.anchor.x, 0);
        EXPECT_LE(p.anchor.x, 1);
        if (c.lift < 0) {
            float r = std::fmod(p.rotation, 360.0f);
            if (r > 180) r -= 360;
            EXPECT_NEAR(p.lift, std::sin((std::fabs(r) - 45) * 0.0174533f) * 45, 1e-3);
            EXPECT_GT(p.lift, 0);
            EXPECT_LE(p.lift, 45);
        } else {
            EXPECT_EQ(p.lift, c.lift);
        }
    }
    // Nearer cars give bigger pins, within 0.6 to 1.
    EXPECT_EQ(MultiplayerUIController::placePin(50, 0.5f, 0.5f, 10, nearZ, farZ).scale, 1);
    EXPECT_FLOAT_EQ(MultiplayerUIController::placePin(50, 0.5f, 0.5f, 40, nearZ, farZ).scale, 0.75f);
    EXPECT_FLOAT_EQ(MultiplayerUIController::placePin(50, 0.5f, 0.5f, 400, nearZ, farZ).scale, 0.6f);
}

}  // namespace
}  // namespace ks
