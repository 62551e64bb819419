#pragma once
// Small worlds for the road and traffic tests: a player car, a traffic pool of plain cars, road tiles of
// chosen lengths, all in a fresh headless game with the race state set to racing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/levels/level_kit.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/render/components.h"
#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/race_random.h"
#include "race/race_state.h"
#include "road/level_controller.h"
#include "road/level_tile.h"
#include "sound/sound_controller.h"
#include "support/headless_game.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_contacts.h"
#include "vehicles/car_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {

/// A ground mesh whose vertices span z from 0 to `length` (the tile measures itself from it).
inline MeshPtr groundOfLength(float length) {
    auto m = std::make_shared<Mesh>();
    m->vertices = {{-7, 0, 0}, {7, 0, 0}, {7, 0, length}, {-7, 0, length}};
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}

/// A road tile template under `level`; awake measures it.
inline LevelTile& addTile(LevelController& level, const std::string& name, int type, std::vector<int> next,
                          int minRepeat, int maxRepeat, float length) {
    GameObject& go = GameObject::create(name);
    go.setActive(false);
    go.transform().setParent(&level.transform(), false);
    auto& r = go.addComponent<MeshRenderer>();
    r.mesh = groundOfLength(length);
    auto& t = go.addComponent<LevelTile>();
    t.tileType = type;
    t.nextTileTypes = std::move(next);
    t.minRepeat = minRepeat;
    t.maxRepeat = maxRepeat;
    go.setActive(true);
    return t;
}

inline LevelController& makeLevel() {
    GameObject& root = GameObject::create("level");
    auto& level = root.addComponent<LevelController>();
    LevelKit::addLightingPoints(level);
    return level;
}

/// The player car as the road rules see it: position, speed, footprint and status.
inline CarController& makePlayerCar(float speed = 150, Vec3 at = {0, 0, 0}) {
    GameObject& go = GameObject::create("player");
    auto& car = go.addComponent<CarController>();
    car.model = "viper_gts";
    car.currentSpeed = speed;
    car.halfWidth = 0.9f;
    car.halfLength = 2.1f;
    car.carStatus = CarStatus::NORMAL;
    go.transform().setPosition(at);
    GameController::carController = &car;
    return car;
}

/// A plain traffic car (no meshes) with the given half extents; blinkers and brake lights included.
inline AIController& makeTrafficCar(GameObject& parent, float halfWidth = 0.9f, float halfLength = 2.0f) {
    GameObject& go = GameObject::create("traffic_car");
    go.transform().setParent(&parent.transform(), false);
    auto& ai = go.addComponent<AIController>();
    ai.aiTransform = &go.transform();
    ai.halfWidth = halfWidth;
    ai.halfLength = halfLength;
    auto lamp = [&](const char* name) {
        GameObject& l = GameObject::create(name);
        l.transform().setParent(&go.transform(), false);
        auto& r = l.addComponent<MeshRenderer>();
        r.visible = false;
        return &r;
    };
    ai.blinkerLeft = lamp("blinker_left");
    ai.blinkerRight = lamp("blinker_right");
    ai.stopsLeft = lamp("stop_left");
    ai.stopsRight = lamp("stop_right");
    GameObject& body = GameObject::create("body");
    body.transform().setParent(&go.transform(), false);
    ai.renderers.push_back(&body.addComponent<MeshRenderer>());
    return ai;
}

/// A traffic object with `count` cars, set up (enabled) with the player car that exists.
inline TrafficController& makeTraffic(int count, bool enable = true) {
    GameObject& root = GameObject::create("traffic");
    root.setActive(false);
    auto& tc = root.addComponent<TrafficController>();
    tc.setEnabled(false);
    for (int i = 0; i < count; ++i) makeTrafficCar(root);
    root.setActive(true);
    if (enable) tc.setEnabled(true);
    return tc;
}

/// Every test starts racing an endless race on a four-lane road with fresh class-wide state.
class RoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRaceClassWideState();
        RaceData::resetForTests();
        RaceData::setGameType(GameType::ENDLESS);
        RaceData::setLaneType(LaneType::FOURLANES);
        GameController::gameStatus = GameStatus::INGAME;
        Random::initState(7);
        RaceRandom::seedAll(7);
        SoundController::listenForRaceSounds(sounds_, [this](AudioType t) { sounds.push_back(t); });
        contacts_ =
            CarContacts::contactRecorded.subscribe([this](CollisionType t, AIController&, bool crashed) {
                recorded.push_back({t, crashed});
            });
    }
    void TearDown() override { GameController::carController = nullptr; }

    int count(AudioType t) const { return static_cast<int>(std::count(sounds.begin(), sounds.end(), t)); }

    HeadlessGame game;
    std::vector<AudioType> sounds;
    struct Recorded {
        CollisionType type;
        bool crashed;
    };
    std::vector<Recorded> recorded;

  private:
    SubscriptionBag sounds_;
    Subscription contacts_;
};

}  // namespace ks::testing
